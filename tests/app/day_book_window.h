// The main window on a pinned "today" with a day-book file to open: the open
// dialog and the Yes/No question answered by the test, the error boxes
// collected.
#pragma once

#include <QApplication>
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

  // Today 9 October 2026, a day with a record in the sample, and a copy of
  // the sample opened; returns the copy's path.
  std::string OpenSampleOnTheNinth(const std::string& sample = "dovek-sample2000.mdb") {
    Start(2026, 10, 9);
    const std::string path = files_.CopyOf(sample, sample.ends_with(".accdb") ? "copy.accdb" : "copy.mdb");
    OpenBase(path);
    EXPECT_TRUE(boxes_.empty()) << Error();
    return path;
  }

  // Presses "Open Dovek Base" with the dialog returning `path`, or cancelled.
  void OpenBase(std::optional<std::string> path) {
    chosenFile_ = std::move(path);
    Click(form_->openbase);
  }

  // What the user does on the calendar: one pick of a day of the shown
  // month (one notification).
  void Pick(int day) { form_->DBCal->SetDatePart(dpDay, day); }
  // The same, as the window system delivers it: an error shows in the error
  // box instead of reaching the test.
  void PickHandled(int day) {
    DispatchHandled(form_->DBCal, [&] { Pick(day); });
  }
  // A pick of any day: through the month steps and a pick, as a user would.
  void GoTo(int year, int month, int day) {
    while (form_->DBCal->GetDatePart(dpYear) * 12 + form_->DBCal->GetDatePart(dpMonth) < year * 12 + month)
      form_->NextMonthClick(nullptr);
    while (form_->DBCal->GetDatePart(dpYear) * 12 + form_->DBCal->GetDatePart(dpMonth) > year * 12 + month)
      form_->PrevMonthClick(nullptr);
    Pick(day);
  }

  // The user's mouse and keys on the day record and the grids.
  static void ClickBox(TDBCheckBox* box) {
    QTest::mouseClick(box->InputWidget(), Qt::LeftButton, {}, QPoint(6, 8));
  }
  static void Type(const QString& text) {
    for (const QChar c : text) QTest::keyClick(QApplication::focusWidget(), c.toLatin1());
  }
  static void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(QApplication::focusWidget(), key, modifiers);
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
