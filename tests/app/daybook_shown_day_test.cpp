// The shown day stays the day that edits go to: after the summary window has
// written it (also on a day without a record, also right after a base is
// opened), after a save the file refused, and whatever the flags say, no
// day record or row ever moves to another day. Read back with mdbtools.
#include <gtest/gtest.h>

#include <QApplication>

#include "app/summary_window.h"
#include "tests/app/day_book_window.h"

namespace {

using daybooktest::ReadRows;
using daybooktest::RowsWhere;

// Today is 9 October 2026; in the sample 3 December has a day record and two
// expenses, 4 December has neither.
class ShownDay : public DayBookWindow {
 protected:
  void SetUp() override {
    DayBookWindow::SetUp();
    path_ = OpenSampleOnTheNinth();
    mains_ = ReadRows(path_, "Main");
    expenses_ = ReadRows(path_, "Expenses");
  }

  // F8, and the summary window closed again, as the user does it.
  void SummaryAndBack() {
    QTest::keyClick(form_.get(), Qt::Key_F8);
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* summary = dynamic_cast<TSummaryWindow*>(w); summary && summary->isVisible())
        summary->close();
    form_->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(form_.get()));
  }

  // The rows of the file but those of `day` are as they were when it was
  // opened.
  void ExpectOtherDaysUntouched(const QString& day) const {
    const auto others = [&](std::vector<QJsonObject> rows, const char* column) {
      rows.erase(std::remove_if(rows.begin(), rows.end(),
                                [&](const QJsonObject& row) { return row[column].toString() == day; }),
                 rows.end());
      return rows;
    };
    EXPECT_EQ(others(ReadRows(path_, "Main"), "Date"), others(mains_, "Date"));
    EXPECT_EQ(others(ReadRows(path_, "Expenses"), "date"), others(expenses_, "date"));
  }

  std::string path_;
  std::vector<QJsonObject> mains_, expenses_;
};

TEST_F(ShownDay, TheSummaryOnADayWithoutARecordLeavesTheNewDayShown) {
  GoTo(2026, 12, 3);
  Pick(4);
  SummaryAndBack();
  ASSERT_TRUE(boxes_.empty()) << Error();
  EXPECT_EQ(Book().InvariantBroken(), "");
  EXPECT_EQ(form_->CurrentDay(), Day(2026, 12, 4));
  EXPECT_EQ(Book().Main->State(), TDataSetState::dsInsert);
  EXPECT_EQ(form_->DBCheckBoxMeal->State(), TCheckBoxState::cbGrayed);
  EXPECT_EQ(form_->DBLookupComboBox1->Text(), "");
  EXPECT_EQ(Book().Expenses->RecordCount(), 0);
  ClickBox(form_->DBCheckBoxMeal);
  Pick(8);
  ASSERT_TRUE(boxes_.empty()) << Error();
  const auto fourth = RowsWhere(path_, "Main", "Date", "2026-12-04 00:00:00");
  ASSERT_EQ(fourth.size(), 1u);
  EXPECT_EQ(fourth[0]["Meal"].toInt(), 1);
  EXPECT_EQ(RowsWhere(path_, "Main", "Date", "2026-12-03 00:00:00").size(), 1u);
  ExpectOtherDaysUntouched("2026-12-04 00:00:00");
}

TEST_F(ShownDay, AnExpenseTypedAfterTheSummaryGoesToTheShownDay) {
  GoTo(2026, 12, 3);
  Pick(4);
  SummaryAndBack();
  form_->DBGrid2->InputWidget()->setFocus();
  Type("Ferry");
  Key(Qt::Key_Tab);
  Type("Fjord");
  Key(Qt::Key_Tab);
  Type("45");
  Pick(8);
  ASSERT_TRUE(boxes_.empty()) << Error();
  const auto ferry = RowsWhere(path_, "Expenses", "description", "Ferry");
  ASSERT_EQ(ferry.size(), 1u);
  EXPECT_EQ(ferry[0]["date"].toString(), "2026-12-04 00:00:00");
  EXPECT_EQ(RowsWhere(path_, "Expenses", "date", "2026-12-03 00:00:00").size(), 2u);
  ExpectOtherDaysUntouched("2026-12-04 00:00:00");
}

TEST_F(ShownDay, TheSummaryRightAfterOpeningLeavesTodayShown) {
  // Reopened on the 10th, a day without a record: the file's first record is
  // the one Main would fall back on.
  form_.reset();
  Start(2026, 10, 10);
  OpenBase(path_);
  SummaryAndBack();
  ASSERT_TRUE(boxes_.empty()) << Error();
  EXPECT_EQ(Book().InvariantBroken(), "");
  ClickBox(form_->DBCheckBoxLodging);
  Pick(11);
  ASSERT_TRUE(boxes_.empty()) << Error();
  EXPECT_EQ(RowsWhere(path_, "Main", "Date", "2026-10-10 00:00:00").at(0)["Lodging"].toInt(), 1);
  ExpectOtherDaysUntouched("2026-10-10 00:00:00");
}

// The old summary write brought back: Main is left on another day's record,
// and the post of the edit made there is refused instead of moving it.
TEST_F(ShownDay, APostOfAnotherDaysRecordIsRefused) {
  Book().PlantFault(TDayBook::kKeepDroppedDay);
  GoTo(2026, 12, 3);
  Pick(4);
  SummaryAndBack();
  EXPECT_NE(Book().InvariantBroken(), "");
  const QByteArray before = daybooktest::FileBytes(path_);
  ClickBox(form_->DBCheckBoxMeal);
  PickHandled(8);
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_NE(Error().find("not of the day shown (" + DateToStr(Day(2026, 12, 4)) + ")"), std::string::npos)
      << Error();
  EXPECT_EQ(daybooktest::FileBytes(path_), before);
}

// A save the file refused, edits made while the calendar is back on their
// day, and the retry once the file takes writes: every edit is on the day the
// screen showed when it was made.
TEST_F(ShownDay, EditsAfterARefusedSaveLandOnTheDayShownWhenTheyWereMade) {
  GoTo(2026, 12, 3);
  Pick(4);
  ClickBox(form_->DBCheckBoxMeal);
  daybooktest::RefusedWrites refused;
  PickHandled(8);
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_NE(Error().find("The changes of " + DateToStr(Day(2026, 12, 4)) + " are kept"), std::string::npos)
      << Error();
  EXPECT_EQ(form_->DBCal->GetDatePart(dpDay), 4);
  EXPECT_EQ(Book().InvariantBroken(), "");
  // What the user does now is for the 4th, the day shown.
  ClickBox(form_->DBCheckBoxLodging);
  refused.Lift();
  PickHandled(8);
  ASSERT_EQ(boxes_.size(), 1u) << Error(1);
  const auto fourth = RowsWhere(path_, "Main", "Date", "2026-12-04 00:00:00");
  ASSERT_EQ(fourth.size(), 1u);
  EXPECT_EQ(fourth[0]["Meal"].toInt(), 1);
  EXPECT_EQ(fourth[0]["Lodging"].toInt(), 1);
  EXPECT_EQ(form_->CurrentDay(), Day(2026, 12, 8));
  ExpectOtherDaysUntouched("2026-12-04 00:00:00");
}

// A month step refused part-way comes back to the month of the pending day,
// header and all.
TEST_F(ShownDay, ARefusedMonthStepReturnsToTheMonthOfTheEdits) {
  Book().Main->Edit();
  ClickBox(form_->DBCheckBoxMeal);
  const QString header = Header();
  daybooktest::RefusedWrites refused;
  DispatchHandled(form_->NextMonth, [&] { form_->NextMonthClick(nullptr); });
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(form_->DBCal->GetDatePart(dpMonth), 10);
  EXPECT_EQ(form_->DBCal->GetDatePart(dpDay), 9);
  EXPECT_EQ(Header(), header);
  EXPECT_EQ(Book().InvariantBroken(), "");
}

}  // namespace
