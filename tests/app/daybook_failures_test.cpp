// A day change that fails part-way (a search, an append, the reload of the
// data days after a write) and a file whose dates are no dates: no record of
// the file ever gets another day's date, and the next edit goes into the
// record of the day it was made for.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>

#include "tests/app/day_book_window.h"

namespace {

using daybooktest::ReadRows;
using daybooktest::RowsWhere;

constexpr const char* kSample = "dovek-sample2000.mdb";

// The dates of every row of the day book's dated tables, with each row's
// other columns, as mdbtools reads them.
std::multimap<QString, QString> DatedRows(const std::string& path) {
  std::multimap<QString, QString> rows;
  for (const char* table : {"Main", "Expenses", "Milage"})
    for (QJsonObject row : ReadRows(path, table)) {
      const QString date = row.take(table == std::string("Main") ? "Date" : "date").toString();
      rows.emplace(QString(table) + " " + date,
                   QString::fromUtf8(QJsonDocument(row).toJson(QJsonDocument::Compact)));
    }
  return rows;
}

class Failures : public DayBookWindow {
 protected:
  void SetUp() override {
    DayBookWindow::SetUp();
    path_ = OpenSampleOnTheNinth();
  }

  // Makes Main's next read of kind `kind` fail as a damaged page would; with
  // `whileScanning`, only a read of the data-day scan (controls disabled).
  void FailNextRead(const char* kind, bool whileScanning = false) {
    Book().Main->SetReadHook([this, kind, whileScanning](const char* read) {
      if (std::string(read) != kind || (whileScanning && !Book().Main->ControlsDisabled())) return;
      Book().Main->SetReadHook(nullptr);
      throw EDatabaseError("Cannot read table Main: a damaged page");
    });
  }

  std::string path_;
};

// The search for the picked day fails after an untouched new day was
// dropped: the day record Main stays on keeps its own date when it is next
// changed and written.
TEST_F(Failures, AFailedSearchLeavesNoOtherDayToStamp) {
  const auto before = DatedRows(path_);
  Pick(10);  // no record: a new one, untouched
  ASSERT_TRUE(form_->NewDayPending());
  FailNextRead("locate");
  PickHandled(11);
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_NE(Error().find("damaged page"), std::string::npos) << Error();
  // Whatever record Main stays on, the stamp would write that record's own day.
  EXPECT_FALSE(form_->NewDayPending() && MainDay() != form_->CurrentDay());
  Book().Main->Edit();
  Book().MainMeal->SetAsBoolean(!Book().MainMeal->AsBoolean());
  PickHandled(12);
  ASSERT_EQ(boxes_.size(), 1u) << Error(1);
  // Only the Meal of the record shown changed; every row keeps its date.
  const auto after = DatedRows(path_);
  ASSERT_EQ(after.size(), before.size());
  auto was = before.begin();
  for (auto row = after.begin(); row != after.end(); ++row, ++was) EXPECT_EQ(row->first, was->first);
  EXPECT_NE(after, before);  // the change was written
  EXPECT_EQ(form_->CurrentDay(), Day(2026, 10, 12));
}

// The reload of the data days after a new day was written fails half-way:
// Main is back on the written record, so the box ticked next goes into it
// and into no other day's record.
TEST_F(Failures, AFailedReloadAfterAWriteLeavesMainOnTheWrittenDay) {
  Pick(10);
  Book().MainMeal->SetAsBoolean(true);
  const auto untouched = RowsWhere(path_, "Main", "Lodging", "1");
  FailNextRead("read", /*whileScanning=*/true);
  PickHandled(11);
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_NE(Error().find("damaged page"), std::string::npos) << Error();
  ASSERT_EQ(RowsWhere(path_, "Main", "Date", "2026-10-10 00:00:00").size(), 1u);
  if (Book().Main->Active()) {
    EXPECT_EQ(MainDay(), Day(2026, 10, 10));
    EXPECT_EQ(form_->CurrentDay(), Day(2026, 10, 10));
    EXPECT_FALSE(form_->NewDayPending());
    ClickBox(form_->DBCheckBoxLodging);
    PickHandled(11);
    ASSERT_EQ(boxes_.size(), 1u) << Error(1);
    const auto day = RowsWhere(path_, "Main", "Date", "2026-10-10 00:00:00");
    ASSERT_EQ(day.size(), 1u);
    EXPECT_EQ(day[0]["Lodging"].toInt(), 1);
  }
  // No other record took the tick.
  EXPECT_EQ(RowsWhere(path_, "Main", "Lodging", "1").size(), untouched.size() + 1);
}

// Dates no calendar shows (not a number, infinite, before year 1 or after
// 9999), as a damaged or hostile file holds them, stay out of the data-day
// list; the other days are still data days and are still found.
TEST_F(DayBookWindow, DatesThatAreNoDaysStayOutOfTheDataDays) {
  Start(2026, 10, 9);
  const std::string path = files_.CopyOf(kSample);
  const int days = static_cast<int>(ReadRows(path, "Main").size());
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  std::vector<jet::ColumnValues> rows;
  for (double odd : {nan, inf, -inf, -700000.0, 2958466.0, 1e300})
    rows.push_back({{"Date", jet::DateTime{odd}}, {"Meal", true}});
  daybooktest::InsertRows(path, "Main", rows);
  OpenBase(path);
  ASSERT_TRUE(boxes_.empty()) << Error();
  EXPECT_EQ(form_->DBCal->DataDayCount(), days);
  for (const TDateTime day : {Day(2026, 9, 26), Day(2026, 10, 9), Day(2026, 12, 12)})
    EXPECT_TRUE(form_->DBCal->IsDataDay(day)) << day;
  EXPECT_FALSE(form_->DBCal->IsDataDay(Day(2026, 9, 27)));
  // The day search still finds the days and starts new ones.
  GoTo(2026, 12, 12);
  EXPECT_EQ(MainDay(), Day(2026, 12, 12));
  GoTo(2026, 10, 9);
  EXPECT_EQ(MainDay(), Day(2026, 10, 9));
  Pick(10);
  EXPECT_TRUE(form_->NewDayPending());
  Book().MainMeal->SetAsBoolean(true);
  Pick(11);
  EXPECT_TRUE(boxes_.empty()) << Error();
  EXPECT_EQ(form_->DBCal->DataDayCount(), days + 1);
  EXPECT_TRUE(form_->DBCal->IsDataDay(Day(2026, 10, 10)));
}

}  // namespace
