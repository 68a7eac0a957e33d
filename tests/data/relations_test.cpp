// A day-book base whose relationships the file enforces: a row that refers
// to a missing list entry is refused naming the relationship, and the
// record and the file are kept.
#include "tests/data/day_book_fixture.h"

namespace datatest {
namespace {

TEST_F(DayBookTest, ARowWithoutItsListEntryIsRefusedNamingTheRelationship) {
  const std::string path = folder.copySample("dovek-relations2000.mdb", "dovek.mdb");
  const std::string before = FileBytes(path);
  DayBook book(path);
  book.Open();
  book.Expenses->Append();
  book.Expensesdescription->SetAsString("paid somehow");
  book.Expensespmt_method->SetAsInteger(999);
  try {
    book.Expenses->Post();
    FAIL() << "the post was not refused";
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.Message(),
              "Cannot save the record of table Expenses: no row of Payment has pmt_method 999 "
              "(relationship PaymentExpenses); nothing was written");
  }
  EXPECT_EQ(book.Expenses->State(), TDataSetState::dsInsert);
  EXPECT_EQ(book.Expensespmt_method->AsInteger(), 999);
  EXPECT_TRUE(FileBytes(path) == before) << "the file changed";
  // An existing method, or none, is accepted.
  book.Expensespmt_method->SetAsInteger(1);
  book.Expenses->Post();
  book.Expenses->Append();
  book.Expensesdescription->SetAsString("no method yet");
  book.Expenses->Post();
  book.Main->Edit();
  book.MainLocation->SetAsInteger(999);
  EXPECT_THROW(book.Main->Post(), EDatabaseError);
  book.Main->Cancel();
}

}  // namespace
}  // namespace datatest
