// The window's day book handlers: opening a base, the calendar's change
// notification, and writing the shown day before the window closes.
#include <QCloseEvent>

#include "app/dovek.h"

void TForm1::DBCalChange(TObject*) { DayBook->CalendarChanged(); }

void TForm1::ButtonOpenClick(TObject*) {
  const bool chosen = FDialogRunner ? FDialogRunner(*OpenDialog) : OpenDialog->Execute();
  if (chosen) OpenBasePath(OpenDialog->FileName());
}

void TForm1::OpenBasePath(const QString& path) {
  // Opening disconnects, which would drop the shown day's changes unsaved.
  if (!WriteShownDayOrAsk(QStringLiteral(
          "The changes of the shown day could not be saved. Open the other base without them?")))
    return;
  DayBook->OpenBase(path.toStdString());
  MoveCalendarTo(*DBCal, DBCal->Today());
  UpdateMonthHeader();
  DBCalChange(this);
  new_loc->SetVisible(true);
  new_pay->SetVisible(true);
  new_veh->SetVisible(true);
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
