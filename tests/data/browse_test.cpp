// Opening the day book's tables and moving through their records: order,
// counts, field values, details following the master, names in any case.
#include "tests/data/day_book_fixture.h"

#include "platform/data/SysUtils.h"

namespace datatest {
namespace {

TEST_F(DayBookTest, OpensTheSampleInTheWindowsOrder) {
  DayBook book(SampleCopy());
  book.Open();
  EXPECT_EQ(book.Main->RecordCount(), 44);
  EXPECT_EQ(book.Location->RecordCount(), 6);
  EXPECT_EQ(book.Main->State(), TDataSetState::dsBrowse);
  EXPECT_TRUE(book.Main->Bof());
  EXPECT_FALSE(book.Main->Eof());
  // Primary-key order: the days go up.
  TDateTime last = -1;
  int seen = 0;
  for (book.Main->First(); !book.Main->Eof(); book.Main->Next()) {
    EXPECT_GT(book.MainDate->AsDateTime(), last);
    last = book.MainDate->AsDateTime();
    ++seen;
  }
  EXPECT_EQ(seen, 44);
  book.Main->First();
  EXPECT_EQ(book.MainDate->AsDateTime(), EncodeDate(2026, 9, 26));
  EXPECT_FALSE(book.MainMeal->AsBoolean());
  EXPECT_TRUE(book.MainLodging->AsBoolean());
  EXPECT_EQ(book.MainLocation->AsInteger(), 3);
  // The details hold that day's rows only.
  ASSERT_GE(book.Expenses->RecordCount(), 1);
  for (book.Expenses->First(); !book.Expenses->Eof(); book.Expenses->Next())
    EXPECT_EQ(book.Expensesdate->AsDateTime(), EncodeDate(2026, 9, 26));
  EXPECT_TRUE(book.Expenses->LastReloadUsedIndex());
}

}  // namespace
}  // namespace datatest
