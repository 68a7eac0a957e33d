// The data-day list read from a real table: every date kept, the current
// record put back by its date, an empty table left with a new record.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "calendar/DBACalendar.h"
#include "jet/db/database.h"
#include "jet/db/new_base.h"
#include "jet/db/table_writer.h"
#include "jet/db/transaction.h"
#include "platform/data/DBTables.h"

namespace {

// A new base whose table "Main" holds the given dates (its primary key on
// "Date", as in a day book, unless not `keyed`), and a calendar bound to
// "Date" of Main on it.
class CalendarDataDays : public ::testing::Test {
 protected:
  void Make(const std::vector<jet::Value>& dates, bool keyed = true) {
    path_ = dir_.filePath("days.mdb").toStdString();
    jet::NewTable table{"Main", jet::kUserTable, false, {}, {}};
    table.columns.push_back({"Date", jet::ColumnType::DateTime});
    table.columns.push_back({"Meal", jet::ColumnType::Boolean});
    if (keyed)
      table.indexes.push_back({"PrimaryKey", {"Date"}, jet::kIndexTypePrimary,
                              jet::kIndexJet4Flag | jet::kIndexUnique | jet::kIndexRequired});
    jet::createDatabase(path_, {table}, jet::localNow());
    auto db = jet::Database::open(path_, jet::PageStore::Mode::ReadWrite);
    jet::Transaction tx(*db);
    jet::TableWriter main(tx, "Main");
    for (const jet::Value& date : dates) main.insert({{"Date", date}, {"Meal", false}});
    tx.commit();
    db.reset();

    database_ = std::make_unique<TDatabase>(nullptr);
    database_->SetDatabaseName("calendartest");
    database_->Params().push_back("DATABASE NAME=" + path_);
    table_ = std::make_unique<TTable>(nullptr);
    table_->SetDatabaseName("calendartest");
    table_->SetTableName("Main");
    source_ = std::make_unique<TDataSource>(nullptr);
    source_->SetDataSet(table_.get());
    source_->SetOnDataChange([this](TObject*, TField*) { ++dataChanges_; });
    calendar_ = std::make_unique<TDBACalendar>(nullptr);
    calendar_->SetDataSource(source_.get());
    calendar_->SetDataField("Date");
    table_->Open();
  }

  TDateTime CurrentDate() const { return table_->FieldByName("date")->AsDateTime(); }

  QTemporaryDir dir_;
  std::string path_;
  std::unique_ptr<TDatabase> database_;
  std::unique_ptr<TTable> table_;
  std::unique_ptr<TDataSource> source_;
  std::unique_ptr<TDBACalendar> calendar_;
  int dataChanges_ = 0;
};

std::vector<jet::Value> Days(int count, TDateTime first) {
  std::vector<jet::Value> days;
  for (int i = 0; i < count; ++i) days.push_back(jet::DateTime{first + i});
  return days;
}

TEST_F(CalendarDataDays, AnEmptyTableLeavesANewRecord) {
  Make({});
  calendar_->LoadDataDays();
  EXPECT_EQ(calendar_->DataDayCount(), 0);
  EXPECT_EQ(table_->State(), TDataSetState::dsInsert);
  EXPECT_FALSE(table_->Modified());
}

class CalendarDataDayCounts : public CalendarDataDays, public ::testing::WithParamInterface<int> {};

TEST_P(CalendarDataDayCounts, EveryDateIsKept) {
  const int count = GetParam();
  const TDateTime first = EncodeDate(2024, 1, 1);
  Make(Days(count, first));
  calendar_->LoadDataDays();
  EXPECT_EQ(calendar_->DataDayCount(), count);
  for (int i = 0; i < count; ++i) ASSERT_TRUE(calendar_->IsDataDay(first + i)) << i;
  EXPECT_FALSE(calendar_->IsDataDay(first + count));
  EXPECT_FALSE(calendar_->IsDataDay(first - 1));
  EXPECT_EQ(table_->State(), TDataSetState::dsBrowse);
}

INSTANTIATE_TEST_SUITE_P(Counts, CalendarDataDayCounts, ::testing::Values(1, 101, 102, 400));

TEST_F(CalendarDataDays, TheCurrentRecordIsFoundAgainAndControlsHearOnce) {
  const TDateTime first = EncodeDate(2024, 1, 1);
  Make(Days(300, first));
  ASSERT_TRUE(table_->Locate("Date", TVariant::FromDateTime(first + 123), loCaseInsensitive));
  dataChanges_ = 0;
  calendar_->LoadDataDays();
  EXPECT_EQ(CurrentDate(), first + 123);
  EXPECT_EQ(table_->State(), TDataSetState::dsBrowse);
  // One refresh when the scan ends and one for the move back, not one a record.
  EXPECT_LE(dataChanges_, 3);
}

TEST_F(CalendarDataDays, EmptyAndTimedDatesAreStoredAsRead) {
  // A base written elsewhere, without the key on "Date".
  Make({jet::Null{}, jet::DateTime{EncodeDate(2024, 5, 1) + 0.25}, jet::DateTime{EncodeDate(2024, 5, 2)}},
       /*keyed=*/false);
  calendar_->LoadDataDays();
  EXPECT_EQ(calendar_->DataDayCount(), 3);
  EXPECT_TRUE(calendar_->IsDataDay(0.0));
  EXPECT_TRUE(calendar_->IsDataDay(EncodeDate(2024, 5, 1) + 0.25));
  EXPECT_FALSE(calendar_->IsDataDay(EncodeDate(2024, 5, 1)));
  EXPECT_TRUE(calendar_->IsDataDay(EncodeDate(2024, 5, 2)));
}

// A damaged or hostile file may hold dates no calendar shows; they stay out
// of the list, whose order the painter's search needs, and the first and
// last day that can be encoded stay in.
TEST_F(CalendarDataDays, DatesThatAreNoDaysAreLeftOut) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const TDateTime first = EncodeDate(1, 1, 1), last = EncodeDate(9999, 12, 31);
  std::vector<jet::Value> dates;
  for (double odd : {nan, inf, -inf, 1e300, -1e300, first - 1, last + 1})
    dates.push_back(jet::DateTime{odd});
  for (TDateTime day : {first, last, EncodeDate(2024, 5, 2), EncodeDate(2024, 5, 9)})
    dates.push_back(jet::DateTime{day});
  Make(dates, /*keyed=*/false);
  calendar_->LoadDataDays();
  EXPECT_EQ(calendar_->DataDayCount(), 4);
  for (TDateTime day : {first, last, EncodeDate(2024, 5, 2), EncodeDate(2024, 5, 9)})
    EXPECT_TRUE(calendar_->IsDataDay(day)) << day;
  EXPECT_FALSE(calendar_->IsDataDay(EncodeDate(2024, 5, 3)));
}

TEST_F(CalendarDataDays, ANewRecordBeingInsertedIsStartedAgain) {
  Make(Days(5, EncodeDate(2024, 1, 1)));
  table_->Append();
  calendar_->LoadDataDays();
  EXPECT_EQ(calendar_->DataDayCount(), 5);
  EXPECT_EQ(table_->State(), TDataSetState::dsInsert);
  EXPECT_TRUE(table_->FieldByName("Date")->IsNull());
}

TEST_F(CalendarDataDays, AClosedTableIsRefusedAndTheListKept) {
  Make(Days(3, EncodeDate(2024, 1, 1)));
  calendar_->LoadDataDays();
  table_->Close();
  EXPECT_THROW(calendar_->LoadDataDays(), EDatabaseError);
  EXPECT_EQ(calendar_->DataDayCount(), 3);
}

}  // namespace
