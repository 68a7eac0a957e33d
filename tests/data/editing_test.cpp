// Record states and the Modified flag through edit, append, post, cancel and
// delete; ending a pending edit with and without a change, also through a
// master whose details hold edits; posts refused by the file.
#include <sys/stat.h>

#include "tests/data/day_book_fixture.h"

#include "platform/data/SysUtils.h"

namespace datatest {
namespace {

// The sample holds a record for this day and none before it. So a date below it is free and sorts
// to the front, while the day itself collides with a stored key.
const TDateTime kDay1 = EncodeDate(2026, 9, 26);  // the sample's first day

TEST_F(DayBookTest, EditSetsModifiedOnlyWhenAFieldIsGivenAValue) {
  DayBook book(SampleCopy());
  book.Open();
  // Starting an edit changes the state alone. Modified has to wait for a value, because
  // CheckBrowseMode goes by that flag when it chooses between posting and dropping a record.
  book.Main->Edit();
  EXPECT_EQ(book.Main->State(), TDataSetState::dsEdit);
  EXPECT_FALSE(book.Main->Modified());
  // The value set must differ from the stored False. Otherwise the last check could not tell a
  // dropped change from a kept one.
  book.MainMeal->SetAsBoolean(true);
  EXPECT_TRUE(book.Main->Modified());
  book.Main->Cancel();
  EXPECT_EQ(book.Main->State(), TDataSetState::dsBrowse);
  EXPECT_FALSE(book.Main->Modified());
  EXPECT_FALSE(book.MainMeal->AsBoolean());  // back to what the file holds
}

TEST_F(DayBookTest, PostWritesTheRecordAndKeepsItCurrent) {
  DayBook book(SampleCopy());
  book.Open();
  book.Main->Last();
  const TDateTime day = book.MainDate->AsDateTime();
  book.Main->Edit();
  // The location is not part of the key, so this change must not move the record in the key order.
  book.MainLocation->SetAsInteger(5);
  book.Main->Post();
  EXPECT_EQ(book.Main->State(), TDataSetState::dsBrowse);
  EXPECT_FALSE(book.Main->Modified());
  EXPECT_EQ(book.MainDate->AsDateTime(), day);
  EXPECT_EQ(book.MainLocation->AsInteger(), 5);
  // The record was the last one before the edit and its day is unchanged, so its number must still
  // equal the count. A post that reread the table and went to the first record would fail here.
  EXPECT_EQ(book.Main->RecNo(), book.Main->RecordCount());
}

TEST_F(DayBookTest, AppendedRecordIsPostedInKeyOrderAndStaysCurrent) {
  DayBook book(SampleCopy());
  book.Open();
  const int before = book.Main->RecordCount();
  book.Main->Append();
  EXPECT_EQ(book.Main->State(), TDataSetState::dsInsert);
  EXPECT_FALSE(book.Main->Modified());
  EXPECT_TRUE(book.MainDate->IsNull());
  EXPECT_TRUE(book.MainMeal->IsNull());
  // The new row is counted as soon as it is appended. The post below therefore leaves the count at
  // before + 1 and does not raise it a second time.
  EXPECT_EQ(book.Main->RecordCount(), before + 1);
  book.MainDate->SetAsDateTime(kDay1 - 1);  // before every day of the sample
  book.MainMeal->SetAsBoolean(true);
  book.Main->Post();
  EXPECT_EQ(book.Main->RecordCount(), before + 1);
  // Post puts the row in its place by date: the earliest day of all becomes record 1, and the
  // position follows it there.
  EXPECT_EQ(book.Main->RecNo(), 1);
  EXPECT_EQ(book.MainDate->AsDateTime(), kDay1 - 1);
  // Yes/No is never stored empty.
  EXPECT_FALSE(book.MainLodging->IsNull());
  EXPECT_FALSE(book.MainLodging->AsBoolean());
}

TEST_F(DayBookTest, CheckBrowseModePostsAChangedRecordAndDropsAnUntouchedOne) {
  DayBook book(SampleCopy());
  book.Open();
  const int before = book.Main->RecordCount();
  book.Main->Append();
  book.Main->CheckBrowseMode();  // untouched: vanishes
  EXPECT_EQ(book.Main->State(), TDataSetState::dsBrowse);
  EXPECT_EQ(book.Main->RecordCount(), before);

  int posts = 0;
  // Set after the untouched row is gone, so the counter covers just the second append. The date is
  // given inside the handler, which shows that a value set during BeforePost still gets into the
  // record being written.
  book.Main->SetBeforePost([&](TDataSet*) {
    ++posts;
    book.Main->FieldByName("date")->SetAsDateTime(kDay1 - 7);  // the stamping of a new day
  });
  book.Main->Append();
  // This one value makes the row Modified, which turns the same CheckBrowseMode call from a cancel
  // into a post.
  book.MainLodging->SetAsBoolean(true);
  book.Main->CheckBrowseMode();
  EXPECT_EQ(posts, 1);
  EXPECT_EQ(book.Main->RecordCount(), before + 1);
  EXPECT_EQ(book.MainDate->AsDateTime(), kDay1 - 7);
}

TEST_F(DayBookTest, MasterEndsTheEditsOfItsDetailsFirst) {
  DayBook book(SampleCopy());
  book.Open();
  book.Main->First();
  // Taken under the first day, before a row is appended, as the base for the count at the end.
  const int expenses = book.Expenses->RecordCount();
  std::vector<std::string> order;
  book.Expenses->SetBeforePost([&](TDataSet*) { order.push_back("Expenses"); });
  book.Main->SetBeforePost([&](TDataSet*) { order.push_back("Main"); });
  // A changed new expense row and an untouched new mileage row.
  book.Expenses->Append();
  EXPECT_EQ(book.Expensesdate->AsDateTime(), kDay1);  // filled from the master
  // The date copied from the master must not count as a change. If it did, the untouched mileage
  // row would be written too instead of vanishing.
  EXPECT_FALSE(book.Expenses->Modified());
  book.Expensesdescription->SetAsString("taxi");
  book.Milage->Append();
  book.Main->Edit();
  book.MainMeal->SetAsBoolean(true);
  // One call on the master has to settle three pending records: the changed expense row is posted,
  // the empty mileage row is dropped, and then the master's own edit is posted.
  book.Main->CheckBrowseMode();
  // The handlers note posts in the order they happen, so this pins both the number of posts and
  // their order: the detail goes before its master.
  EXPECT_EQ(order, (std::vector<std::string>{"Expenses", "Main"}));
  EXPECT_EQ(book.Expenses->State(), TDataSetState::dsBrowse);
  EXPECT_EQ(book.Milage->State(), TDataSetState::dsBrowse);
  EXPECT_EQ(book.Expenses->RecordCount(), expenses + 1);

  // Also when the master itself has nothing to write.
  book.Expenses->Edit();
  // Main is back in browse state here. CheckBrowseMode must still reach the details instead of
  // returning early because the master has no edit of its own.
  book.Expensesamount->SetAsInteger(77);
  book.Main->CheckBrowseMode();
  EXPECT_EQ(book.Expenses->State(), TDataSetState::dsBrowse);
  // After the first round the list ended with "Main". An "Expenses" at its end now proves a
  // further expense post with no master post behind it.
  EXPECT_EQ(order.back(), "Expenses");
}

TEST_F(DayBookTest, ControlsHandInTheirValuesBeforeTheChangeIsTested) {
  DayBook book(SampleCopy());
  book.Open();
  std::vector<std::string> order;
  TFieldDataLink box;  // a check box that holds a tick not yet stored
  box.SetDataSource(book.DataSourceMain);
  box.SetFieldName("MEAL");
  int editingChanges = 0;
  box.SetOnEditingChange([&](TObject*) { ++editingChanges; });
  // Called back while the pending edit is being ended. The link keeps no value itself; this
  // handler moves the control's value into the field.
  box.SetOnUpdateData([&](TObject*) {
    order.push_back("box");
    box.Field()->SetAsBoolean(true);
  });
  book.Expenses->SetBeforePost([&](TDataSet*) { order.push_back("Expenses"); });
  book.Main->SetBeforePost([&](TDataSet*) { order.push_back("Main"); });
  book.Expenses->Edit();
  book.Expensesamount->SetAsInteger(1);
  // Goes through the link to put Main into edit state, which the handler above needs before it may
  // set the field. The link reports that change once.
  ASSERT_TRUE(box.Edit());
  EXPECT_EQ(editingChanges, 1);
  // Marks the link, not the data set. The tick is still in the control, so Main's own Modified
  // flag stays false until the handler has stored it.
  box.Modified();
  EXPECT_FALSE(book.Main->Modified());
  book.Main->CheckBrowseMode();
  // The box must hand in its tick before Main tests its Modified flag. Tested earlier, the flag
  // would still be false, and the record would be dropped as untouched together with the tick.
  EXPECT_EQ(order, (std::vector<std::string>{"Expenses", "box", "Main"}));
  // The second notice is the end of the edit: one for entering the edit state and one for leaving
  // it.
  EXPECT_EQ(editingChanges, 2);
  EXPECT_TRUE(book.MainMeal->AsBoolean());
  EXPECT_FALSE(box.IsModified());
}

TEST_F(DayBookTest, AppendAndFirstEndAPendingEditFirst) {
  DayBook book(SampleCopy());
  book.Open();
  book.Main->Last();
  book.Main->Edit();
  book.MainLocation->SetAsInteger(2);
  // Moving away ends the edit as CheckBrowseMode does, so the 2 is posted before the first record
  // becomes current. The return to the last record then reads it back.
  book.Main->First();
  EXPECT_EQ(book.Main->State(), TDataSetState::dsBrowse);
  book.Main->Last();
  EXPECT_EQ(book.MainLocation->AsInteger(), 2);
  book.Main->Edit();
  book.MainLocation->SetAsInteger(4);
  book.Main->Append();
  // Cancel may drop just the new row. The 4 was posted when Append ended the edit, and the record
  // that was current before Append is current again.
  book.Main->Cancel();
  EXPECT_EQ(book.MainLocation->AsInteger(), 4);
}

TEST_F(DayBookTest, DeleteRemovesTheRecordAndTheNextBecomesCurrent) {
  DayBook book(SampleCopy());
  book.Open();
  const int before = book.Main->RecordCount();
  book.Main->First();
  book.Main->Next();
  // Looks one record ahead for the day of record 3, then steps back, so that the delete below
  // works on record 2.
  const TDateTime third = [&] {
    book.Main->Next();
    const TDateTime d = book.MainDate->AsDateTime();
    book.Main->Prior();
    return d;
  }();
  int afterDelete = 0;
  book.Main->SetAfterDelete([&](TDataSet*) { ++afterDelete; });
  book.Main->Delete();
  EXPECT_EQ(afterDelete, 1);
  EXPECT_EQ(book.Main->RecordCount(), before - 1);
  // Of the records 1, 2 and 3 the second is gone, so the former third must be current without a
  // further move.
  EXPECT_EQ(book.MainDate->AsDateTime(), third);
}

TEST_F(DayBookTest, OnNewRecordValuesAreNoChange) {
  DayBook book(SampleCopy());
  book.Open();
  // Runs inside Append, when the row is already open for values. What it sets are defaults: they
  // stay in the row but leave Modified false, so a row the user did not touch can still be
  // dropped.
  book.Main->SetOnNewRecord([&](TDataSet*) { book.MainMeal->SetAsBoolean(false); });
  book.Main->Append();
  EXPECT_FALSE(book.Main->Modified());
  // Appended fields start out empty, so a value that is not null, even False, proves that the
  // handler ran.
  EXPECT_FALSE(book.MainMeal->IsNull());
}

TEST_F(DayBookTest, SettingAFieldNeedsEditOrInsert) {
  DayBook book(SampleCopy());
  book.Open();
  // The table is open but in browse state, where a field refuses a value instead of starting an
  // edit by itself.
  EXPECT_THROW(book.MainMeal->SetAsBoolean(true), EDatabaseError);
  // The two lookups differ on an unknown name: FieldByName throws, FindField returns null and
  // leaves the test to its caller.
  EXPECT_THROW(book.Main->FieldByName("nosuch"), EDatabaseError);
  EXPECT_EQ(book.Main->FindField("nosuch"), nullptr);
}

TEST_F(DayBookTest, KeyViolationKeepsTheRecordAndTheFile) {
  const std::string path = SampleCopy();
  DayBook book(path);
  book.Open();
  // Read after the open, so the comparison below covers the refused post alone.
  const std::string before = FileBytes(path);
  const int count = book.Main->RecordCount();
  book.Main->Append();
  book.MainDate->SetAsDateTime(kDay1);  // a day that has a record
  book.MainMeal->SetAsBoolean(true);
  try {
    book.Main->Post();
    FAIL() << "the post was not refused";
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.Message(), "Key violation in index PrimaryKey of table Main");
  }
  // A refused post leaves the row as it was, still in insert state and still Modified, so the user
  // can correct the date and post again without typing the rest anew.
  EXPECT_EQ(book.Main->State(), TDataSetState::dsInsert);
  EXPECT_TRUE(book.Main->Modified());
  EXPECT_EQ(book.MainDate->AsDateTime(), kDay1);
  EXPECT_TRUE(book.MainMeal->AsBoolean());
  // Compared inside EXPECT_TRUE because EXPECT_EQ would print both files in full on a failure.
  EXPECT_TRUE(FileBytes(path) == before) << "the file changed";
  // The refused row is still pending and counted. Cancel removes it and brings the count back.
  book.Main->Cancel();
  EXPECT_EQ(book.Main->RecordCount(), count);
}

TEST_F(DayBookTest, ReadOnlyFileOpensAndRefusesEveryPost) {
  const std::string path = SampleCopy();
  // The mode is changed before the book opens the file, since the database is expected to report
  // itself as read-only right after the open.
  ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
  const std::string before = FileBytes(path);
  DayBook book(path);
  book.Open();
  EXPECT_TRUE(book.Database1->ReadOnly());
  for (TTable* table : {book.Main, book.Expenses, book.Location, book.Payment, book.Milage,
                        book.Vehicle})
    EXPECT_FALSE(table->CanModify()) << table->TableName();
  // An edit started from code all the same is refused at its post.
  book.Main->Edit();
  book.MainMeal->SetAsBoolean(true);
  try {
    book.Main->Post();
    FAIL() << "the post was not refused";
  } catch (const EDatabaseError& e) {
    // Parts of the message are checked, not its full wording: it has to give the reason and name
    // the table.
    EXPECT_NE(e.Message().find("read-only"), std::string::npos) << e.Message();
    EXPECT_NE(e.Message().find("Main"), std::string::npos) << e.Message();
  }
  EXPECT_EQ(book.Main->State(), TDataSetState::dsEdit);
  EXPECT_TRUE(book.MainMeal->AsBoolean());
  // The record is Modified, so ending the edit tries the post again. The refusal must reach the
  // caller and the edit must stay, or the change would be lost without a word.
  EXPECT_THROW(book.Main->CheckBrowseMode(), EDatabaseError);
  EXPECT_EQ(book.Main->State(), TDataSetState::dsEdit);
  EXPECT_TRUE(FileBytes(path) == before) << "the file changed";
}

TEST_F(DayBookTest, ClosingDiscardsAPendingChange) {
  const std::string path = SampleCopy();
  const std::string before = FileBytes(path);
  {
    // The inner scope destroys the book before the file is compared, so anything written on
    // destruction would be noticed as well.
    DayBook book(path);
    book.Open();
    book.Main->Edit();
    book.MainMeal->SetAsBoolean(true);
    book.Expenses->Append();
    book.Expensesamount->SetAsInteger(3);
    // Closing the connection closes its tables and takes them off its list. Unlike a move, it
    // drops pending records without posting them, both the edit in Main and the appended expense.
    book.Database1->Close();
    EXPECT_FALSE(book.Main->Active());
    EXPECT_FALSE(book.Expenses->Active());
    EXPECT_TRUE(book.Database1->DataSets().empty());
  }
  EXPECT_TRUE(FileBytes(path) == before) << "the file changed";
}

TEST_F(DayBookTest, ClosingTheMasterDiscardsADetailsPendingRow) {
  const std::string path = SampleCopy();
  const std::string before = FileBytes(path);
  DayBook book(path);
  book.Open();
  book.Expenses->Append();
  book.Expensesamount->SetAsInteger(3);
  book.Main->Close();
  // The detail itself stays open. With its master closed it has no day to show, so its pending row
  // is discarded and it goes back to browse state with no rows.
  EXPECT_EQ(book.Expenses->State(), TDataSetState::dsBrowse);
  EXPECT_EQ(book.Expenses->RecordCount(), 0);
  EXPECT_TRUE(FileBytes(path) == before) << "the file changed";
  // Opening the master again gives the detail its day back, and its rows return without a call on
  // the detail.
  book.Main->Open();
  EXPECT_GT(book.Expenses->RecordCount(), 0);
}

}  // namespace
}  // namespace datatest
