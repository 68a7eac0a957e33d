// The main window on a pinned "today" with a day-book file to open: the open
// dialog and the Yes/No question answered by the test, the error boxes
// collected.
#pragma once

#include <QPushButton>

#include <optional>

#include "platform/widgets/Dialogs.h"
#include "tests/app/day_book_files.h"
#include "tests/app/main_window_fixture.h"

class DayBookWindow : public MainWindow {
 protected:
  void TearDown() override {
    form_.reset();
    SetQuestionBoxPresenter(nullptr);
    MainWindow::TearDown();
  }

  // Creates the window on `today`, with the dialog and question seams set.
  void Start(int year, int month, int day) {
    Open(year, month, day);
    form_->SetDialogRunner([this](TOpenDialog& dialog) {
      ++dialogs_;
      if (!chosenFile_) return false;
      dialog.SetFileName(QString::fromStdString(*chosenFile_));
      return true;
    });
    SetQuestionBoxPresenter([this](QMessageBox& box) {
      questions_.push_back({box.windowTitle(), box.text(), box.standardButtons(),
                            box.standardButton(box.defaultButton()) == QMessageBox::No});
      return static_cast<int>(answer_ ? QMessageBox::Yes : QMessageBox::No);
    });
  }

  // Presses "Open Dovek Base" with the dialog returning `path`, or cancelled.
  void OpenBase(std::optional<std::string> path) {
    chosenFile_ = std::move(path);
    Click(form_->openbase);
  }

  // What the user does on the calendar: one pick of a day of the shown
  // month (one notification).
  void Pick(int day) { form_->DBCal->SetDatePart(3, day); }
  // The same, as the window system delivers it: an error shows in the error
  // box instead of reaching the test.
  void PickHandled(int day) {
    DispatchHandled(form_->DBCal, [&] { Pick(day); });
  }
  // A pick of any day: through the month steps and a pick, as a user would.
  void GoTo(int year, int month, int day) {
    while (form_->DBCal->GetDatePart(1) * 12 + form_->DBCal->GetDatePart(2) < year * 12 + month)
      form_->NextMonthClick(nullptr);
    while (form_->DBCal->GetDatePart(1) * 12 + form_->DBCal->GetDatePart(2) > year * 12 + month)
      form_->PrevMonthClick(nullptr);
    Pick(day);
  }

  TDayBook& Book() const { return *form_->DayBook; }
  TDateTime Day(int year, int month, int day) const { return EncodeDate(year, month, day); }
  // The day the current record of Main is for (0 while its date is empty).
  TDateTime MainDay() const { return Book().MainDate->AsDateTime(); }
  std::string Error(std::size_t i = 0) const {
    return i < boxes_.size() ? boxes_[i].text.toStdString() : std::string("(no error box)");
  }

  std::optional<std::string> chosenFile_;
  int dialogs_ = 0;
  bool answer_ = false;
  struct AskedQuestion {
    QString title, text;
    QMessageBox::StandardButtons buttons;
    bool noByDefault;
  };
  std::vector<AskedQuestion> questions_;
  daybooktest::Files files_;
};
