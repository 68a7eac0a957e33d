// Field values: lookups, calculated totals, grids reading other rows,
// conversions and ranges refused when set.
#include "tests/data/day_book_fixture.h"

#include "jet/db/database.h"
#include "platform/data/SysUtils.h"

namespace datatest {
namespace {

// A new base with one day, two payment methods and vehicles, and rows.
class FieldsTest : public DayBookTest {
 protected:
  // The base class is built first, so the folder that NewBase writes to exists by then. The rows
  // are posted through the day book itself, so each test starts with the tables open and the new
  // day current in Main.
  FieldsTest() : book(NewBase()) {
    book.Open();
    // The order matters. The file numbers the methods as they are posted, so "Cash" becomes 1 and
    // the long name 2, and the tests use these numbers as keys.
    for (const char* name : {"Cash", "A card whose name is much longer than twenty"}) {
      book.Payment->Append();
      book.Payment->FieldByName("pmt_method_name")->SetAsString(name);
      book.Payment->Post();
    }
    // The first vehicle gets number 1, which the mileage test stores as its key.
    book.Vehicle->Append();
    book.Vehicle->FieldByName("VEHICLE_NAME")->SetAsString("Van");
    book.Vehicle->Post();
    book.Main->Append();
    book.MainDate->SetAsDateTime(day);
    book.Main->Post();
  }
  // Appends and posts one expense and leaves it current, so a caller can read its fields right
  // away. The date is not set here because a new detail row takes it from the master. The method
  // number may be one that is missing from the list.
  void AddExpense(const std::string& what, int method) {
    book.Expenses->Append();
    book.Expensesdescription->SetAsString(what);
    book.Expensespmt_method->SetAsInteger(method);
    book.Expenses->Post();
  }

  const TDateTime day = EncodeDate(2027, 1, 4);
  DayBook book;
};

TEST_F(FieldsTest, ListTablesWithoutDeclaredFieldsGetOneFieldPerColumn) {
  ASSERT_EQ(book.Payment->FieldCount(), 2);
  EXPECT_EQ(book.Payment->Fields()[0]->DataType(), TFieldType::ftAutoInc);
  EXPECT_TRUE(book.Payment->Fields()[0]->ReadOnly());
  // No size is declared for this table, so the 50 comes from the column in the file.
  EXPECT_EQ(book.Payment->Fields()[1]->Size(), 50);
  // The method posted last is still current, hence 2. The name is found in another letter case
  // than the one used when the row was filled.
  EXPECT_EQ(book.Payment->FieldByName("PMT_METHOD")->AsInteger(), 2);
  book.Payment->Edit();
  // Tried in edit state, so the refusal can only come from the field being read-only and not from
  // the browse state.
  EXPECT_THROW(book.Payment->Fields()[0]->SetAsInteger(9), EDatabaseError);
  book.Payment->Cancel();
}

TEST_F(FieldsTest, LookupShowsTheListNameCutToItsSizeAndBlankOtherwise) {
  AddExpense("first", 1);
  EXPECT_EQ(book.Expensesmypayment->AsString(), "Cash");
  AddExpense("second", 2);
  // The name is cut to its first 20 characters, which end right after "is".
  EXPECT_EQ(book.Expensesmypayment->AsString(), "A card whose name is");
  // A number without a row in the list can be posted. The lookup field is then empty and no error
  // is raised.
  AddExpense("no such method", 99);
  EXPECT_TRUE(book.Expensesmypayment->IsNull());
  book.Expenses->Append();
  EXPECT_TRUE(book.Expensesmypayment->IsNull());  // no key yet
  book.Expensespmt_method->SetAsInteger(1);
  EXPECT_EQ(book.Expensesmypayment->AsString(), "Cash");  // follows the key at once
  // The change is that of the key field; the name shown beside it is derived.
  EXPECT_TRUE(book.Expenses->Modified());
  book.Expenses->Cancel();
  // The list's current record and edits are never touched.
  book.Payment->First();
  book.Payment->Edit();
  book.Payment->FieldByName("pmt_method_name")->SetAsString("changed, not posted");
  // The lookup reads the stored list row, not the edit in progress. The first method is being
  // renamed at this moment, yet row 1 still shows "Cash".
  EXPECT_EQ(book.Expenses->DisplayTextAt(1, book.Expensesmypayment), "Cash");
  EXPECT_EQ(book.Payment->State(), TDataSetState::dsEdit);
  EXPECT_EQ(book.Payment->RecNo(), 1);
  book.Payment->Cancel();
  book.Payment->Close();
  // A closed list gives a blank text, so a grid can go on painting while the list table is shut.
  EXPECT_EQ(book.Expenses->DisplayTextAt(1, book.Expensesmypayment), "");
}

TEST_F(FieldsTest, TotalIsCalculatedOnFetchAndOnEveryChangeButNeverStored) {
  int calculations = 0;
  // The day book's own calculation is kept and called from the wrapper. Without that call the
  // counter would work but the totals would no longer be set.
  auto calc = book.Milage->OnCalcFields();
  book.Milage->SetOnCalcFields([&](TDataSet* d) {
    ++calculations;
    calc(d);
  });
  book.Milage->Append();
  // Start and end are both empty and count as 0, so a new row shows 0 and not a blank. Filling in
  // the total must not mark the row as changed.
  EXPECT_EQ(book.Milagetotal_milage->AsInteger(), 0);
  EXPECT_FALSE(book.Milage->Modified());
  book.Milageend_milage->SetAsInteger(1234);
  EXPECT_EQ(book.Milagetotal_milage->AsInteger(), 1234);
  book.Milagestart_milage->SetAsInteger(1000);
  // The total is worked out anew at each of the two changes: 1234 - 0 gives 1234, then 1234 - 1000
  // gives 234.
  EXPECT_EQ(book.Milagetotal_milage->AsInteger(), 234);
  book.Milagevehicle->SetAsInteger(1);
  EXPECT_EQ(book.Milagemyvehicle->AsString(), "Van");
  book.Milage->Post();
  book.Milage->Append();
  book.Milagestart_milage->SetAsInteger(1000);
  // With the end still empty the total is 0 - 1000. A negative total is shown as it is and does
  // not stop the post.
  EXPECT_EQ(book.Milagetotal_milage->AsInteger(), -1000);
  book.Milage->Post();
  calculations = 0;
  book.Milage->First();
  // Just a lower limit, since a move may calculate more than once. The exact count is checked for
  // the grid read below.
  EXPECT_GE(calculations, 1);
  EXPECT_EQ(book.Milagetotal_milage->AsInteger(), 234);
  calculations = 0;
  // Row 2 is not the current one, so it has to be read and calculated for this cell. The next cell
  // of the same row must be served from that read.
  EXPECT_EQ(book.Milage->DisplayTextAt(2, book.Milagetotal_milage), "-1000");
  EXPECT_EQ(book.Milage->DisplayTextAt(2, book.Milagestart_milage), "1000");
  EXPECT_EQ(calculations, 1);  // one read of the row for all its cells
  EXPECT_EQ(book.Milage->RecNo(), 1);
  // A change of the row is seen at the next read.
  book.Milage->Last();
  book.Milage->Edit();
  book.Milageend_milage->SetAsInteger(1001);
  book.Milage->Post();
  book.Milage->First();
  // What was kept of row 2 from the earlier grid read is out of date after the post. The new total
  // is 1001 - 1000 = 1; a stale row would still give -1000.
  EXPECT_EQ(book.Milage->DisplayTextAt(2, book.Milagetotal_milage), "1");
  // The file has no such column, and the record stays as posted.
  const jet::TableDef& def = book.Database1->Engine()->table("Milage");
  EXPECT_EQ(def.findColumn("total_milage"), nullptr);
}

TEST_F(FieldsTest, GridReadsAnyRowWithoutMovingOrTelling) {
  for (const char* what : {"a", "b", "c"}) AddExpense(what, 1);
  book.Expenses->First();
  Counter seen;
  seen.Watch(*book.DataSourceExpenses);
  int scrolls = 0;
  book.Expenses->SetAfterScroll([&](TDataSet*) { ++scrolls; });
  EXPECT_EQ(book.Expenses->DisplayTextAt(3, book.Expensesdescription), "c");
  EXPECT_EQ(book.Expenses->DisplayTextAt(2, book.Expensesmypayment), "Cash");
  // Row 4 lies past the three rows and gives a blank text, no exception.
  EXPECT_EQ(book.Expenses->DisplayTextAt(4, book.Expensesdescription), "");
  EXPECT_EQ(book.Expenses->RecNo(), 1);
  // Neither count can be negative, so a sum of 0 means that both are 0: reading cells must not
  // look like a move to the controls.
  EXPECT_EQ(seen.dataChanges + scrolls, 0);
  // While a row is edited the grid sees its present values.
  book.Expenses->Edit();
  book.Expensesdescription->SetAsString("edited");
  EXPECT_EQ(book.Expenses->DisplayTextAt(1, book.Expensesdescription), "edited");
  // An appended row shows at the end.
  book.Expenses->Append();
  EXPECT_EQ(book.Expenses->RecordCount(), 4);
  EXPECT_EQ(book.Expenses->RecNo(), 4);
  EXPECT_EQ(book.Expenses->DisplayTextAt(3, book.Expensesdescription), "c");
  // Leaving the appended row untouched drops it. The count goes from 4 back to 3, and row 2 is the
  // "b" it was before.
  book.Expenses->SetRecNo(2);
  EXPECT_EQ(book.Expensesdescription->AsString(), "b");
  EXPECT_EQ(book.Expenses->RecordCount(), 3);
  // The book outlives this test's counters: it must not tell them of its close.
  book.DataSourceExpenses->SetOnDataChange(nullptr);
  book.DataSourceExpenses->SetOnStateChange(nullptr);
  book.Expenses->SetAfterScroll(nullptr);
}

TEST_F(FieldsTest, TwoFieldsOfOneColumnBothShowItsText) {
  // The table is closed while the second field is declared, because declared fields are matched
  // with the file's columns at the open.
  book.Expenses->Close();
  auto* again = new TStringField(book.Expenses);
  // The open refuses a declared text field whose size differs from its column, so the size is
  // copied from the existing field.
  again->SetSize(book.Expensesdescription->Size());
  again->SetFieldName("description");
  again->SetDataSet(book.Expenses);
  book.Expenses->Open();
  // At 42 characters the text fits the column's 50 but not the small buffer inside a usual
  // std::string. If it were moved out for the first field, the second would come up empty.
  const std::string longText = "a description longer than any short string";
  AddExpense(longText, 1);
  book.Expenses->First();
  EXPECT_EQ(book.Expensesdescription->AsString(), longText);
  EXPECT_EQ(again->AsString(), longText);
  // Checked through the grid as well as through the current record, since both must serve the two
  // fields alike.
  EXPECT_EQ(book.Expenses->DisplayTextAt(1, book.Expensesdescription), longText);
  EXPECT_EQ(book.Expenses->DisplayTextAt(1, again), longText);
}

TEST_F(FieldsTest, InsertShowsTheNewRowBeforeTheCurrentOne) {
  for (const char* what : {"a", "b", "c"}) AddExpense(what, 1);
  book.Expenses->SetRecNo(2);
  // Unlike Append, which shows the new row at the end, Insert puts it at the current place: it
  // becomes row 2 and "b" moves down to row 3.
  book.Expenses->Insert();
  EXPECT_EQ(book.Expenses->RecNo(), 2);
  EXPECT_EQ(book.Expenses->RecordCount(), 4);
  EXPECT_EQ(book.Expenses->DisplayTextAt(1, book.Expensesdescription), "a");
  EXPECT_EQ(book.Expenses->DisplayTextAt(2, book.Expensesdescription), "");
  EXPECT_EQ(book.Expenses->DisplayTextAt(3, book.Expensesdescription), "b");
  book.Expenses->Cancel();
  // Dropping the new row closes the gap, so number 2 belongs to "b" again.
  EXPECT_EQ(book.Expenses->RecNo(), 2);
  EXPECT_EQ(book.Expensesdescription->AsString(), "b");
}

TEST_F(FieldsTest, ARowMovedToAnotherDayStaysShownUntilTheMasterMoves) {
  AddExpense("moving", 1);
  AddExpense("staying", 1);
  book.Expenses->First();
  book.Expenses->Edit();
  // No day record exists for this date yet. The expense can still be posted, and it no longer
  // matches the master's day.
  book.Expensesdate->SetAsDateTime(day + 1);
  book.Expenses->Post();
  EXPECT_EQ(book.Expensesdescription->AsString(), "moving");
  // The row stays current and listed, but its later date now sorts it behind "staying", so it is
  // record 2.
  EXPECT_EQ(book.Expenses->RecNo(), 2);
  book.Main->Refresh();
  book.Main->First();
  // The master has a single day, so after these calls its date is the same as before. The detail
  // is not read again and still lists both rows.
  EXPECT_EQ(book.Expenses->RecordCount(), 2);
  book.Main->Edit();
  book.MainDate->SetAsDateTime(day + 1);
  // The master's date counts as soon as it is set, without a post. The detail is read again for
  // the new day, which just the moved row has.
  EXPECT_EQ(book.Expenses->RecordCount(), 1);
  EXPECT_EQ(book.Expensesdescription->AsString(), "moving");
}

// A text as typed into a whole-number field, and the complete message expected for it.
struct BadValue {
  const char* text;
  const char* message;
};

class RefusedValues : public FieldsTest, public ::testing::WithParamInterface<BadValue> {};

TEST_P(RefusedValues, AreRefusedWhenSetAndTheRecordKept) {
  book.Expenses->Append();
  book.Expensesamount->SetAsInteger(12);
  try {
    // Both kinds of refusal, text that is no number and a number out of range, are caught through
    // the common base Exception.
    book.Expensesamount->SetText(GetParam().text);
    FAIL() << "accepted " << GetParam().text;
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), GetParam().message);
  }
  // The refused text must not disturb the 12 set before it, nor end the insert.
  EXPECT_EQ(book.Expensesamount->AsInteger(), 12);
  EXPECT_EQ(book.Expenses->State(), TDataSetState::dsInsert);
}

// The first two texts are no whole numbers. The other two are, but fall outside 32 bits:
// 2147483648 is one above the largest value, and -99999999999 is far below the smallest.
INSTANTIATE_TEST_SUITE_P(
    Integers, RefusedValues,
    ::testing::Values(
        BadValue{"12a", "'12a' is not a valid integer value"},
        BadValue{"1.5e", "'1.5e' is not a valid integer value"},
        BadValue{"2147483648",
                 "2147483648 is not a valid value for field 'amount'. The allowed range is "
                 "-2147483648 to 2147483647"},
        BadValue{"-99999999999",
                 "-99999999999 is not a valid value for field 'amount'. The allowed range is "
                 "-2147483648 to 2147483647"}));

TEST_F(FieldsTest, TextIsCutToTheFieldsSizeAndEmptyTextEmptiesANumber) {
  book.Expenses->Append();
  // Too long a text is shortened without an error: 60 characters go in and 50 stay.
  book.Expensesdescription->SetAsString(std::string(60, 'x'));
  EXPECT_EQ(book.Expensesdescription->AsString(), std::string(50, 'x'));
  // Letters outside ASCII have to survive both the field and, further down, the way through the
  // file.
  book.Expensespayee->SetAsString("Zoë Ødegård");
  EXPECT_EQ(book.Expensespayee->AsString(), "Zoë Ødegård");
  book.Expensesamount->SetText("+42");
  EXPECT_EQ(book.Expensesamount->AsInteger(), 42);
  // A text of blanks means no value, so the field becomes null and not 0.
  book.Expensesamount->SetText(" ");
  EXPECT_TRUE(book.Expensesamount->IsNull());
  book.Expenses->Post();
  book.Expenses->First();
  EXPECT_EQ(book.Expensespayee->AsString(), "Zoë Ødegård");
  EXPECT_EQ(book.Expensesdate->AsDateTime(), day);
}

}  // namespace
}  // namespace datatest
