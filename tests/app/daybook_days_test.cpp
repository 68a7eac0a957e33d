// Day records and their dates: choosing days, what is written when, how new
// records and rows are stamped, and the data-day list that follows.
#include <gtest/gtest.h>

#include "tests/app/day_book_window.h"

namespace {

using daybooktest::ReadRows;
using daybooktest::RowsWhere;

// Today is 9 October 2026, a day with a record (A); the 10th (B) and the
// 11th (C) have none.
class Days : public DayBookWindow {
 protected:
  void SetUp() override {
    DayBookWindow::SetUp();
    path_ = OpenSampleOnTheNinth();
    mainRows_ = ReadRows(path_, "Main").size();
  }

  // An expense row typed into the grid and left (posted).
  void AddExpense(const std::string& description, int amount) {
    Book().Expenses->Append();
    Book().Expensesdescription->SetAsString(description);
    Book().Expensesamount->SetAsInteger(amount);
    Book().Expensespmt_method->SetAsInteger(2);
    Book().Expenses->Post();
  }

  std::string path_;
  std::size_t mainRows_ = 0;
};

TEST_F(Days, ATypicalDayIsWrittenWhenTheNextDayIsChosen) {
  // 1. B has no record: a new one is started, its fields empty.
  Pick(10);
  EXPECT_EQ(form_->CurrentDay(), Day(2026, 10, 10));
  EXPECT_TRUE(form_->NewDayPending());
  EXPECT_EQ(Book().Main->State(), TDataSetState::dsInsert);
  EXPECT_TRUE(Book().MainMeal->IsNull());
  EXPECT_TRUE(Book().MainLocation->IsNull());
  EXPECT_EQ(Book().Expenses->RecordCount(), 0);
  // 2. The meal deduction is ticked: nothing is written yet.
  Book().MainMeal->SetAsBoolean(true);
  EXPECT_TRUE(RowsWhere(path_, "Main", "Date", "2026-10-10 00:00:00").empty());
  // 3. An expense row is typed and left: it is written, stamped with B.
  AddExpense("Taxi", 23);
  auto expenses = RowsWhere(path_, "Expenses", "date", "2026-10-10 00:00:00");
  ASSERT_EQ(expenses.size(), 1u);
  EXPECT_EQ(expenses[0]["description"].toString(), "Taxi");
  EXPECT_EQ(expenses[0]["amount"].toInt(), 23);
  EXPECT_EQ(expenses[0]["pmt_method"].toInt(), 2);
  // A second row stays in its edit while the day changes.
  Book().Expenses->Append();
  Book().Expensesdescription->SetAsString("Lunch");
  // 4. C is chosen: the row, then the day record are written under B.
  Pick(11);
  ASSERT_TRUE(boxes_.empty()) << Error();
  expenses = RowsWhere(path_, "Expenses", "date", "2026-10-10 00:00:00");
  ASSERT_EQ(expenses.size(), 2u);
  EXPECT_EQ(expenses[1]["description"].toString(), "Lunch");
  const auto days = RowsWhere(path_, "Main", "Date", "2026-10-10 00:00:00");
  ASSERT_EQ(days.size(), 1u);
  EXPECT_EQ(days[0]["Meal"].toInt(), 1);
  EXPECT_EQ(days[0]["Lodging"].toInt(), 0);  // untouched: Access stores no empty Yes/No
  EXPECT_FALSE(days[0].contains("Location") && !days[0]["Location"].isNull());
  EXPECT_TRUE(RowsWhere(path_, "Main", "Date", "2026-10-11 00:00:00").empty());
  // 5. B is a data day; C is the new pending day.
  EXPECT_TRUE(form_->DBCal->IsDataDay(Day(2026, 10, 10)));
  EXPECT_EQ(form_->DBCal->DataDayCount(), static_cast<int>(mainRows_ + 1));
  EXPECT_TRUE(form_->NewDayPending());
  EXPECT_EQ(form_->CurrentDay(), Day(2026, 10, 11));
  // Back on B: its record and both rows are shown (C's unchanged record is
  // dropped; its pending flag stays until the next post of a day).
  Pick(10);
  EXPECT_TRUE(form_->NewDayPending());
  EXPECT_EQ(MainDay(), Day(2026, 10, 10));
  EXPECT_TRUE(Book().MainMeal->AsBoolean());
  EXPECT_FALSE(Book().MainLodging->AsBoolean());
  EXPECT_EQ(Book().Expenses->RecordCount(), 2);
}

TEST_F(Days, AnUnchangedNewDayIsWrittenNowhere) {
  const QByteArray before = daybooktest::FileBytes(path_);
  Pick(10);
  Pick(11);
  Pick(13);
  GoTo(2026, 11, 3);
  EXPECT_TRUE(form_->NewDayPending());
  EXPECT_EQ(form_->DBCal->DataDayCount(), static_cast<int>(mainRows_));
  EXPECT_FALSE(form_->DBCal->IsDataDay(Day(2026, 10, 10)));
  EXPECT_EQ(daybooktest::FileBytes(path_), before);
}

TEST_F(Days, AChangeOfAnExistingDayIsWrittenWithItsOwnDate) {
  Book().Main->Edit();
  Book().MainLodging->SetAsBoolean(false);
  Book().MainLocation->SetAsInteger(6);
  Pick(12);  // a day with a record
  ASSERT_TRUE(boxes_.empty()) << Error();
  const auto day = RowsWhere(path_, "Main", "Date", "2026-10-09 00:00:00");
  ASSERT_EQ(day.size(), 1u);
  EXPECT_EQ(day[0]["Lodging"].toInt(), 0);
  EXPECT_EQ(day[0]["Location"].toInt(), 6);
  EXPECT_EQ(ReadRows(path_, "Main").size(), mainRows_);
  EXPECT_FALSE(form_->NewDayPending());
  EXPECT_EQ(MainDay(), Day(2026, 10, 12));
}

TEST_F(Days, ATickedBoxIsWrittenUnderTheDayItWasStartedFor) {
  GoTo(2026, 11, 3);
  Book().MainLodging->SetAsBoolean(true);
  GoTo(2026, 12, 2);  // through three notifications of the month step
  ASSERT_TRUE(boxes_.empty()) << Error();
  const auto day = RowsWhere(path_, "Main", "Date", "2026-11-03 00:00:00");
  ASSERT_EQ(day.size(), 1u);
  EXPECT_EQ(day[0]["Lodging"].toInt(), 1);
  EXPECT_EQ(day[0]["Meal"].toInt(), 0);
  EXPECT_EQ(ReadRows(path_, "Main").size(), mainRows_ + 1);
  EXPECT_TRUE(form_->DBCal->IsDataDay(Day(2026, 11, 3)));
}

TEST_F(Days, AGridRowOfANewDayIsStampedAndStaysInSightWithoutItsDayRecord) {
  Pick(10);
  AddExpense("Parking", 4);
  Book().Milage->Append();
  Book().Milagestart_milage->SetAsInteger(100);
  Book().Milageend_milage->SetAsInteger(130);
  Book().Milage->Post();
  // While B's record is still pending, the grids show B's rows.
  EXPECT_EQ(Book().Expenses->RecordCount(), 1);
  EXPECT_EQ(Book().Milage->RecordCount(), 1);
  EXPECT_EQ(Book().Milagetotal_milage->AsInteger(), 30);
  Pick(11);  // B's record was not changed: it is discarded
  EXPECT_TRUE(RowsWhere(path_, "Main", "Date", "2026-10-10 00:00:00").empty());
  EXPECT_EQ(RowsWhere(path_, "Expenses", "date", "2026-10-10 00:00:00").size(), 1u);
  EXPECT_EQ(RowsWhere(path_, "Milage", "date", "2026-10-10 00:00:00").size(), 1u);
  EXPECT_EQ(Book().Expenses->RecordCount(), 0);  // C has none
  // Back on B: a new record is pending again, and B's rows are there.
  Pick(10);
  EXPECT_TRUE(form_->NewDayPending());
  EXPECT_EQ(Book().Main->State(), TDataSetState::dsInsert);
  ASSERT_EQ(Book().Expenses->RecordCount(), 1);
  EXPECT_EQ(Book().Expensesdescription->AsString(), "Parking");
  EXPECT_EQ(Book().Milage->RecordCount(), 1);
}

TEST_F(Days, ANewRowOfADayWithARecordTakesItsDate) {
  Book().Expenses->Append();
  EXPECT_EQ(Book().Expensesdate->AsDateTime(), Day(2026, 10, 9));
  EXPECT_FALSE(Book().Expenses->Modified());
  Book().Expensespayee->SetAsString("Garage");
  Pick(9);
  const auto rows = RowsWhere(path_, "Expenses", "payee", "Garage");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0]["date"].toString(), "2026-10-09 00:00:00");
}

TEST_F(Days, PickingTheShownDayAgainWritesItsChanges) {
  Book().Main->Edit();
  Book().MainMeal->SetAsBoolean(true);
  Pick(9);
  EXPECT_EQ(RowsWhere(path_, "Main", "Date", "2026-10-09 00:00:00").at(0)["Meal"].toInt(), 1);
  EXPECT_EQ(MainDay(), Day(2026, 10, 9));
  EXPECT_EQ(Book().Main->State(), TDataSetState::dsBrowse);
  // An unchanged new record is discarded and started again.
  Pick(10);
  Pick(10);
  EXPECT_TRUE(form_->NewDayPending());
  EXPECT_EQ(Book().Main->State(), TDataSetState::dsInsert);
  EXPECT_TRUE(RowsWhere(path_, "Main", "Date", "2026-10-10 00:00:00").empty());
}

TEST_F(Days, ChoosingADayWithARecordKeepsALeftoverPendingFlag) {
  Pick(10);  // new, then discarded unchanged
  Pick(12);  // has a record
  EXPECT_TRUE(form_->NewDayPending());
  EXPECT_EQ(MainDay(), Day(2026, 10, 12));
  // The next post of a day record clears it, stamping the record's own day.
  Book().Main->Edit();
  Book().MainMeal->SetAsBoolean(true);
  Pick(14);
  EXPECT_FALSE(form_->NewDayPending());
  EXPECT_EQ(RowsWhere(path_, "Main", "Date", "2026-10-12 00:00:00").at(0)["Meal"].toInt(), 1);
  EXPECT_EQ(ReadRows(path_, "Main").size(), mainRows_);
}

TEST_F(Days, MileageTotalsFollowTheReadings) {
  Book().Milage->Append();
  EXPECT_EQ(Book().Milagetotal_milage->AsInteger(), 0);
  Book().Milageend_milage->SetAsInteger(1234);
  EXPECT_EQ(Book().Milagetotal_milage->AsInteger(), 1234);
  Book().Milagestart_milage->SetAsInteger(1000);
  EXPECT_EQ(Book().Milagetotal_milage->AsInteger(), 234);
  Book().Milageend_milage->Clear();
  EXPECT_EQ(Book().Milagetotal_milage->AsInteger(), -1000);
  Book().Milageend_milage->SetAsInteger(900);
  EXPECT_EQ(Book().Milagetotal_milage->AsInteger(), -100);
  Book().Milagevehicle->SetAsInteger(99);  // no such vehicle
  EXPECT_EQ(Book().Milagemyvehicle->AsString(), "");
  Book().Milagevehicle->SetAsInteger(3);
  EXPECT_EQ(Book().Milagemyvehicle->AsString(), "Ford F-150");
  Pick(9);
  const auto rows = RowsWhere(path_, "Milage", "end_milage", "900");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_FALSE(rows[0].contains("total_milage"));  // calculated, never stored
  EXPECT_EQ(rows[0]["date"].toString(), "2026-10-09 00:00:00");
}

TEST(MilesBetween, WrapsAs32BitArithmetic) {
  struct Case {
    int start, end, total;
  };
  for (const Case c : {Case{1000, 1234, 234}, Case{0, 1234, 1234}, Case{1000, 0, -1000},
                       Case{0, 0, 0}, Case{-2147483647 - 1, 0, -2147483647 - 1},
                       Case{-1, 2147483647, -2147483647 - 1},
                       Case{1, -2147483647 - 1, 2147483647}})
    EXPECT_EQ(MilesBetween(c.start, c.end), c.total) << c.start << " " << c.end;
}

TEST_F(DayBookWindow, BeforeABaseIsOpenPicksTouchNothing) {
  Start(2026, 10, 9);
  Pick(20);
  form_->NextMonthClick(nullptr);
  EXPECT_EQ(form_->CurrentDay(), Day(2026, 10, 9));
  EXPECT_FALSE(form_->NewDayPending());
  EXPECT_FALSE(Book().Main->Active());
  EXPECT_TRUE(boxes_.empty());
}

TEST_F(DayBookWindow, ARecordWithATimeOfDayIsNeverFound) {
  Start(2026, 10, 9);
  const std::string path = files_.NewBase();
  daybooktest::InsertRows(path, "Main",
                          {{{"Date", jet::DateTime{Day(2026, 10, 10) + 0.5}}, {"Meal", true}},
                           {{"Date", jet::DateTime{Day(2026, 10, 9)}}, {"Meal", false}}});
  OpenBase(path);
  ASSERT_TRUE(boxes_.empty()) << Error();
  EXPECT_EQ(form_->DBCal->DataDayCount(), 2);
  EXPECT_FALSE(form_->DBCal->IsDataDay(Day(2026, 10, 10)));
  EXPECT_FALSE(form_->NewDayPending());
  Pick(10);
  EXPECT_TRUE(form_->NewDayPending());
  EXPECT_EQ(Book().Main->State(), TDataSetState::dsInsert);
  EXPECT_TRUE(Book().MainMeal->IsNull());
}

TEST_F(DayBookWindow, TheDataDayListHoldsEveryDayPastTheHundredFirst) {
  Start(2026, 10, 9);
  const std::string path = files_.NewBase();
  std::vector<jet::ColumnValues> days;
  for (int i = 0; i < 150; ++i)
    days.push_back({{"Date", jet::DateTime{Day(2026, 1, 1) + i}}, {"Meal", i % 2 == 0}});
  daybooktest::InsertRows(path, "Main", days);
  OpenBase(path);
  ASSERT_TRUE(boxes_.empty()) << Error();
  EXPECT_EQ(form_->DBCal->DataDayCount(), 150);
  EXPECT_TRUE(form_->DBCal->IsDataDay(Day(2026, 1, 1) + 149));
  EXPECT_FALSE(form_->DBCal->IsDataDay(Day(2026, 1, 1) + 150));
  // Today (9 October) has no record; ticking a box and moving on adds it.
  Book().MainMeal->SetAsBoolean(true);
  Pick(10);
  ASSERT_TRUE(boxes_.empty()) << Error();
  EXPECT_EQ(form_->DBCal->DataDayCount(), 151);
  EXPECT_TRUE(form_->DBCal->IsDataDay(Day(2026, 10, 9)));
  EXPECT_TRUE(form_->DBCal->IsDataDay(Day(2026, 1, 1) + 120));
  EXPECT_EQ(ReadRows(path, "Main").size(), 151u);
}

}  // namespace
