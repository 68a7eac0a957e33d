// The window's day book handlers: opening a base, the calendar's change
// notification, and writing the shown day before the window closes.
#include <QCloseEvent>
#include <QDir>

#include "app/dovek.h"

void TForm1::DBCalChange(TObject*) {
  try {
    DayBook->CalendarChanged();
  } catch (...) {
    // A failed write takes the calendar back to the day of its edits,
    // maybe in another month.
    UpdateMonthHeader();
    throw;
  }
}

void TForm1::ButtonOpenClick(TObject*) {
  const bool chosen = FDialogRunner ? FDialogRunner(*OpenDialog) : OpenDialog->Execute();
  if (chosen) OpenBasePath(OpenDialog->FileName());
}

void TForm1::OpenBasePath(const QString& path) {
  // Qt's dialogs give '/' on Windows too; the user knows the file by the
  // system's own form, and the engine names it in its errors as given.
  const QString file = QDir::toNativeSeparators(path);
  // Opening disconnects, which would drop the shown day's changes unsaved.
  if (!WriteShownDayOrAsk(QStringLiteral(
          "The changes of the shown day could not be saved. Open the other base without them?")))
    return;
  bool askedReadOnly = false;
  try {
    try {
      DayBook->Open(file.toStdString());
    } catch (const EDatabaseInUse& e) {
      if (!AskYesNo(file + QStringLiteral(" is in use by ") + QString::fromStdString(e.Who()) +
                        QStringLiteral(". Open it read-only?"),
                    Application->Title()))
        return;
      askedReadOnly = true;
      DayBook->Open(file.toStdString(), TDayBook::TAccess::ReadOnly);
    }
  } catch (...) {
    // The calendar may have moved, and the base opened, before the failing
    // step (a day search on a damaged page).
    ShowOpenedBase();
    throw;
  }
  ShowOpenedBase();
  if (DayBook->ReadOnly() && !askedReadOnly) {
    const std::string& why = DayBook->Database1->ReadOnlyReason();
    ShowInformation(file + QStringLiteral(" is read-only: ") +
                        (why.empty() ? QString() : QString::fromStdString(why) + QStringLiteral(". ")) +
                        QStringLiteral("Dovek shows its days but cannot change them."),
                    Application->Title());
  }
}

void TForm1::ShowOpenedBase() {
  UpdateMonthHeader();
  if (!DayBook->Database1->Connected()) return;
  for (const TEntryGroup& group : {LocationGroup(), PaymentGroup(), VehicleGroup()}) {
    if (DayBook->ReadOnly()) ShowIdle(group);
    group.New->SetVisible(true);
  }
}

void TForm1::closeEvent(QCloseEvent* event) {
  if (!WriteShownDayOrAsk(QStringLiteral(
          "The changes of the shown day could not be saved. Close Dovek without them?"))) {
    event->ignore();
    return;
  }
  TForm::closeEvent(event);
}

bool TForm1::WriteShownDayOrAsk(const QString& question) {
  try {
    DayBook->WriteShownDay();
    return true;
  } catch (...) {
    Application->ShowException(std::current_exception());
  }
  return AskYesNo(question, Application->Title());
}
