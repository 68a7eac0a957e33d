// Locating, master and detail, and what DisableControls holds back.
#include "tests/data/day_book_fixture.h"

#include "platform/data/SysUtils.h"

namespace datatest {
namespace {

// Between these two days lies one without a record in the sample. It serves below as a date that
// cannot be found.
const TDateTime kDay1 = EncodeDate(2026, 9, 26);
const TDateTime kDay2 = EncodeDate(2026, 9, 28);

// The rows a detail shows, by one field's text.
std::vector<std::string> Column(TDataSet* table, TField* field) {
  std::vector<std::string> out;
  // Rows are numbered from 1. Reading them by number leaves the detail's current record where it
  // is.
  for (int i = 1; i <= table->RecordCount(); ++i) out.push_back(table->DisplayTextAt(i, field));
  return out;
}

TEST_F(DayBookTest, LocateByDateFindsOnlyExactEquality) {
  DayBook book(SampleCopy());
  book.Open();
  // The search starts from the last record, so a failed Locate that moved to the front, or to the
  // nearest day, would show in the record number.
  book.Main->Last();
  const int last = book.Main->RecNo();
  // Letter case of the name does not matter; a time of day never matches.
  EXPECT_FALSE(book.Main->Locate("date", TVariant::FromDateTime(kDay2 + 0.5), loCaseInsensitive));
  EXPECT_EQ(book.Main->RecNo(), last);
  EXPECT_FALSE(book.Main->Locate("DATE", TVariant::FromDateTime(kDay1 + 1), loCaseInsensitive));
  EXPECT_EQ(book.Main->RecNo(), last);
  EXPECT_TRUE(book.Main->Locate("dAtE", TVariant::FromDateTime(kDay2), loCaseInsensitive));
  EXPECT_EQ(book.MainDate->AsDateTime(), kDay2);
  // The first two days are neighbours in key order even though a calendar day is missing between
  // them, so the second day is record 2.
  EXPECT_EQ(book.Main->RecNo(), 2);
  EXPECT_TRUE(book.Main->LastLocateUsedIndex());
}

TEST_F(DayBookTest, LocateLandsOnItsDayAfterAppendsAndDeletes) {
  DayBook book(SampleCopy());
  book.Open();
  // Every day record, found again and again (the list's places are then
  // looked up another way than the first time), and after each change.
  auto expectEveryDayFound = [&](const std::vector<TDateTime>& days) {
    for (int round = 0; round < 3; ++round)
      for (std::size_t i = 0; i < days.size(); ++i) {
        // Jumps about in the list instead of walking along it: round 0 takes the places 0, 7, 14
        // and so on, and the next rounds start one and two places further. A round visits each day
        // once as long as the number of days is no multiple of 7.
        const TDateTime day = days[(i * 7 + static_cast<std::size_t>(round)) % days.size()];
        // An ASSERT inside a lambda leaves the lambda alone; the test goes on with its next step.
        ASSERT_TRUE(book.Main->Locate("Date", TVariant::FromDateTime(day), 0)) << day;
        ASSERT_EQ(book.MainDate->AsDateTime(), day);
      }
  };
  std::vector<TDateTime> days;
  // The days are read by row number, without moving the current record.
  for (int i = 1; i <= book.Main->RecordCount(); ++i)
    days.push_back(book.Main->ValueAt(i, book.MainDate).AsDateTime());
  // Guards the use of days[3] below and gives the jumps some distance to cover.
  ASSERT_GT(days.size(), 10u);
  expectEveryDayFound(days);

  const TDateTime added = EncodeDate(2031, 3, 3);
  book.Main->Append();
  book.MainDate->SetAsDateTime(added);
  book.Main->Post();
  // Its place in this vector need not match the table, because the days are looked up by value.
  days.push_back(added);
  expectEveryDayFound(days);

  // Delete works on the current record, so the search has to succeed first or another day would be
  // removed.
  ASSERT_TRUE(book.Main->Locate("Date", TVariant::FromDateTime(days[3]), 0));
  book.Main->Delete();
  // A place remembered from before the delete would now lead to the following day. The search must
  // report a miss instead.
  EXPECT_FALSE(book.Main->Locate("Date", TVariant::FromDateTime(days[3]), 0));
  days.erase(days.begin() + 3);
  expectEveryDayFound(days);
}

TEST_F(DayBookTest, LocateEndsAPendingEditFirst) {
  DayBook book(SampleCopy());
  book.Open();
  book.Main->Edit();
  book.MainLocation->SetAsInteger(6);
  EXPECT_TRUE(book.Main->Locate("Date", TVariant::FromDateTime(kDay2), loCaseInsensitive));
  EXPECT_EQ(book.Main->State(), TDataSetState::dsBrowse);
  // Going back reads the record anew, which shows that the 6 was posted before the first search
  // moved away. This relies on the first day being current after the open.
  ASSERT_TRUE(book.Main->Locate("Date", TVariant::FromDateTime(kDay1), loCaseInsensitive));
  EXPECT_EQ(book.MainLocation->AsInteger(), 6);
}

TEST_F(DayBookTest, LocateTextIgnoresCaseOnlyWhenAsked) {
  DayBook book(SampleCopy());
  book.Open();
  book.Location->Last();
  const std::string name = book.Location->FieldByName("location_name")->AsString();
  book.Location->First();
  // QString changes letters outside ASCII too, which a plain byte-by-byte conversion would leave
  // alone.
  QString upper = QString::fromStdString(name).toUpper();
  EXPECT_TRUE(book.Location->Locate("Location_Name", upper.toStdString(), loCaseInsensitive));
  EXPECT_EQ(book.Location->FieldByName("Location_Name")->AsString(), name);
  book.Location->First();
  // A name that has no small letters equals its upper-case form, and the exact search would
  // rightly find it. The check makes sense just when the two differ.
  if (upper.toStdString() != name) {
    EXPECT_FALSE(book.Location->Locate("Location_Name", upper.toStdString(), 0));
  }
}

TEST_F(DayBookTest, DetailFollowsEveryMoveOfTheMaster) {
  DayBook book(SampleCopy());
  book.Open();
  // Rows are compared with the master's day at each stop. A day with no detail rows passes here,
  // so this loop alone would not notice rows that are missing.
  for (book.Main->First(); !book.Main->Eof(); book.Main->Next()) {
    const TDateTime day = book.MainDate->AsDateTime();
    for (TTable* detail : {book.Expenses, book.Milage})
      for (int i = 1; i <= detail->RecordCount(); ++i)
        EXPECT_EQ(detail->ValueAt(i, detail->FieldByName("date")).AsDateTime(), day);
  }
  // Every expense row of the file is shown under its day exactly once.
  int shown = 0;
  // Summing over the days closes that gap: a row left out lowers the total below 62, and one shown
  // under two days raises it.
  for (book.Main->First(); !book.Main->Eof(); book.Main->Next()) shown += book.Expenses->RecordCount();
  EXPECT_EQ(shown, 62);
}

TEST_F(DayBookTest, DetailFollowsASetOfTheMastersDate) {
  DayBook book(SampleCopy());
  book.Open();
  ASSERT_TRUE(book.Main->Locate("Date", TVariant::FromDateTime(kDay2), 0));
  // The expected rows are collected through an ordinary move to the second day, then compared with
  // what a mere change of the date shows.
  const std::vector<std::string> day2 = Column(book.Expenses, book.Expensesdescription);
  book.Main->First();
  book.Main->Edit();
  // The date is set but not posted. Another record has this day already, which would matter at a
  // post but not for the rows shown.
  book.MainDate->SetAsDateTime(kDay2);
  EXPECT_EQ(Column(book.Expenses, book.Expensesdescription), day2);
  book.MainDate->SetAsDateTime(kDay1 - 100);
  EXPECT_EQ(book.Expenses->RecordCount(), 0);
  // Cancel restores the stored date, and the detail has to follow back to the rows of the first
  // day.
  book.Main->Cancel();
  EXPECT_GT(book.Expenses->RecordCount(), 0);
}

TEST_F(DayBookTest, EmptyMasterDateShowsNoRowsOrTheRowsTheOwnerNames) {
  DayBook book(SampleCopy());
  book.Open();
  book.Main->Append();
  EXPECT_EQ(book.Expenses->RecordCount(), 0);
  TDateTime shownDay = kDay2;
  // Asked for a day when the master's date is empty. The handler answers for the rows to show; it
  // does not fill the master's date.
  book.Expenses->SetOnMasterValueEmpty([&](TTable*) { return TVariant::FromDateTime(shownDay); });
  // The empty row is dropped and appended again so that the detail is read anew with the handler
  // in place.
  book.Main->Cancel();
  book.Main->Append();
  ASSERT_GT(book.Expenses->RecordCount(), 0);
  EXPECT_EQ(book.Expensesdate->AsDateTime(), kDay2);
  // A new row still takes the master's (empty) date; the stamping fills it.
  book.Expenses->Append();
  EXPECT_TRUE(book.Expensesdate->IsNull());
  book.Expenses->SetBeforePost([&](TDataSet*) {
    book.Expenses->FieldByName("date")->SetAsDateTime(shownDay);
  });
  book.Expensesdescription->SetAsString("posted under an empty day");
  // Counts the new row already. After the stamping its date is the day being shown, so the post
  // must leave it in view and the number unchanged.
  const int rows = book.Expenses->RecordCount();
  book.Expenses->Post();
  EXPECT_EQ(book.Expenses->RecordCount(), rows);
  EXPECT_EQ(book.Expensesdescription->AsString(), "posted under an empty day");
}

TEST_F(DayBookTest, DetailOfABaseWithoutADateIndexIsFoundByReadingEveryRow) {
  // Strips the indexes from Milage alone. Expenses keeps its own, so both ways of finding rows can
  // be compared in one base.
  DayBook book(NewBase([](std::vector<jet::NewTable>& tables) {
    for (auto& t : tables)
      if (t.name == "Milage") t.indexes.clear();
  }));
  book.Open();
  for (TDateTime day : {kDay1, kDay2}) {
    book.Main->Append();
    book.Main->FieldByName("date")->SetAsDateTime(day);
    book.Main->Post();
  }
  // The first day comes up twice, so it ends with two rows and the second day with one. A reading
  // without an index has to pick rows 1 and 3 and skip the one between.
  for (TDateTime day : {kDay1, kDay2, kDay1}) {
    ASSERT_TRUE(book.Main->Locate("Date", TVariant::FromDateTime(day), 0));
    book.Milage->Append();
    EXPECT_EQ(book.Milagedate->AsDateTime(), day);
    book.Milagestart_milage->SetAsInteger(static_cast<int>(day));
    book.Milage->Post();
  }
  ASSERT_TRUE(book.Main->Locate("Date", TVariant::FromDateTime(kDay1), 0));
  EXPECT_EQ(book.Milage->RecordCount(), 2);
  // Two correct rows could come from either way of reading, so the test also asks which one was
  // taken.
  EXPECT_FALSE(book.Milage->LastReloadUsedIndex());
  EXPECT_TRUE(book.Milage->Locate("date", TVariant::FromDateTime(kDay1), 0));
  EXPECT_FALSE(book.Milage->LastLocateUsedIndex());
  EXPECT_FALSE(book.Expenses->Locate("date", TVariant::FromDateTime(kDay1), 0));
  // The search fails because no expense was entered, yet it still went through the index: the flag
  // tells how the search was done, not whether it found something.
  EXPECT_TRUE(book.Expenses->LastLocateUsedIndex());
  EXPECT_EQ(book.Expenses->RecordCount(), 0);
  EXPECT_TRUE(book.Expenses->LastReloadUsedIndex());
}

TEST_F(DayBookTest, DisableControlsHoldsBackMovesAndRefreshesOnce) {
  // The counters outlive the book: closing it at the end still notifies.
  Counter main, expenses;
  DayBook book(SampleCopy());
  book.Open();
  main.Watch(*book.DataSourceMain);
  expenses.Watch(*book.DataSourceExpenses);
  // Opening the tables has already loaded the details, so the later checks compare with this
  // starting number.
  const int reloads = book.Expenses->MasterReloads();
  book.Main->DisableControls();
  // The calls nest. Two calls to DisableControls need two calls to EnableControls before notices
  // flow again.
  book.Main->DisableControls();
  // The loop has no body, since the moves themselves are what must stay unheard by controls and
  // details.
  for (book.Main->First(); !book.Main->Eof(); book.Main->Next()) {
  }
  book.Main->EnableControls();
  EXPECT_TRUE(book.Main->ControlsDisabled());
  EXPECT_EQ(main.dataChanges, 0);
  EXPECT_EQ(book.Expenses->MasterReloads(), reloads);
  book.Main->EnableControls();
  EXPECT_FALSE(book.Main->ControlsDisabled());
  // All the moves held back are made up for by a single notice and a single reload of the detail,
  // however many records were passed.
  EXPECT_EQ(main.dataChanges, 1);
  EXPECT_EQ(book.Expenses->MasterReloads(), reloads + 1);
  EXPECT_EQ(expenses.dataChanges, 1);
  book.Main->Last();
  // After the release the detail follows each move again, here to the day of the last record.
  for (int i = 1; i <= book.Expenses->RecordCount(); ++i)
    EXPECT_EQ(book.Expenses->ValueAt(i, book.Expensesdate).AsDateTime(), book.MainDate->AsDateTime());
}

}  // namespace
}  // namespace datatest
