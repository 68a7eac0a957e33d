// The way from the main window to the summary window: the calendar's context
// menu and the key F8, both for the month the calendar shows, and both doing
// nothing while no base is open.
#include <QAction>
#include <QContextMenuEvent>
#include <QMenu>
#include <QShortcut>

#include "app/dovek.h"
#include "app/summary_window.h"

void TForm1::CreateSummaryEntries() {
  // The key works on the whole window; ShowSummary ignores it while no base
  // is open.
  SummaryAction = new QAction(QStringLiteral("Summary of the month…"), this);
  SummaryAction->setShortcut(QKeySequence(Qt::Key_F8));
  SummaryAction->setShortcutContext(Qt::WindowShortcut);
  addAction(SummaryAction);
  QObject::connect(SummaryAction, &QAction::triggered, this, [this] { ShowSummary(); });
  // A right click on the calendar picks no day (the grid picks with the
  // left button only); its menu offers the summary, disabled without a base.
  DBCal->setContextMenuPolicy(Qt::CustomContextMenu);
  QObject::connect(DBCal, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("CalendarMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction* entry = menu->addAction(SummaryAction->text(), this, [this] { ShowSummary(); });
    entry->setShortcut(SummaryAction->shortcut());
    entry->setEnabled(BaseOpen());
    menu->popup(DBCal->mapToGlobal(at));
  });
}

TSummaryWindow* TForm1::ShowSummary() {
  if (!BaseOpen()) return nullptr;
  QString note;
  try {
    DayBook->WriteShownDay();
  } catch (const std::exception& e) {
    note = QStringLiteral("The shown day's unsaved changes could not be written and are not included (") +
           QString::fromStdString(e.what()) + QStringLiteral(").");
  }
  std::string path;
  for (const std::string& p : DayBook->Database1->Params())
    if (p.rfind("DATABASE NAME=", 0) == 0) path = p.substr(14);
  const int year = DBCal->GetDatePart(1), month = DBCal->GetDatePart(2);
  const QDate first(year, month, 1);
  auto* window = new TSummaryWindow(this, path, first, first.addMonths(1).addDays(-1), note);
  window->setAttribute(Qt::WA_DeleteOnClose);
  window->show();
  return window;
}
