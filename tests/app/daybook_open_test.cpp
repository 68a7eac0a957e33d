// Opening a day-book file with "Open Dovek Base": the six tables, the
// data-day list, the move to today, the "new" buttons; a cancelled dialog,
// reopening, and the files that cannot be opened.
#include <gtest/gtest.h>

#include "tests/app/day_book_window.h"

namespace {

using daybooktest::ReadRows;

// The tests below lean on the days of this sample: it has day records on 26 September, 9 October
// and 12 December 2026, and none on 27 September, 10 October or 3 November. A changed sample must
// keep these.
constexpr const char* kSample = "dovek-sample2000.mdb";

TEST_F(DayBookWindow, TheDialogAsksForAnAccessFileAnywhere) {
  Start(2026, 10, 9);
  EXPECT_EQ(form_->OpenDialog->Title(), "Open dovek.mdb");
  EXPECT_EQ(form_->OpenDialog->Filter(), "MS Access (*.mdb)|*.mdb|MS Access 2007 and later (*.accdb)|*.accdb");
  // With this option off the dialog lets through a name with no file behind it, so the open itself
  // has to report that, as AMissingFileIsReportedAndChangesNothing checks.
  EXPECT_FALSE(form_->OpenDialog->Options().FileMustExist);
  EXPECT_TRUE(form_->OpenDialog->Options().Resizable);
  EXPECT_TRUE(form_->OpenDialog->FileName().isEmpty());
  // The database name is a fixed alias. The path of the chosen file goes into Params instead, as
  // "DATABASE NAME=...".
  EXPECT_EQ(Book().Database1->DatabaseName(), "dovekbase");
  EXPECT_EQ(Book().Database1->DriverName(), "MSACCESS");
  EXPECT_FALSE(Book().Database1->LoginPrompt());
  EXPECT_FALSE(Book().Database1->Connected());
  for (TTable* table : {Book().Main, Book().Expenses, Book().Location, Book().Payment,
                        Book().Milage, Book().Vehicle})
    EXPECT_FALSE(table->Active()) << table->TableName();
}

TEST_F(DayBookWindow, AnAccess2010BaseOpensAsAnMdbOneDoes) {
  Start(2026, 10, 9);
  const std::string path = files_.CopyOf("dovek-sample2010.accdb", "copy.accdb");
  OpenBase(path);
  ASSERT_TRUE(boxes_.empty()) << Error();
  EXPECT_TRUE(form_->BaseOpen());
  for (TTable* table : {Book().Main, Book().Expenses, Book().Location, Book().Payment,
                        Book().Milage, Book().Vehicle})
    EXPECT_TRUE(table->Active()) << table->TableName();
  const auto days = ReadRows(path, "Main");
  // Guards the comparison below: if the file gave no rows, a calendar that had loaded nothing
  // would match it with 0 == 0.
  ASSERT_FALSE(days.empty());
  EXPECT_EQ(form_->DBCal->DataDayCount(), static_cast<int>(days.size()));
}

TEST_F(DayBookWindow, OpeningTheSampleShowsTodaysRecordAndItsRows) {
  Start(2026, 10, 9);
  const std::string path = files_.CopyOf(kSample);
  OpenBase(path);
  ASSERT_TRUE(boxes_.empty()) << Error();
  // The whole list is compared, so a second entry left in Params would fail as well as a wrong
  // path.
  EXPECT_EQ(Book().Database1->Params(), std::vector<std::string>{"DATABASE NAME=" + daybooktest::Shown(path)});
  for (TTable* table : {Book().Main, Book().Expenses, Book().Location, Book().Payment,
                        Book().Milage, Book().Vehicle})
    EXPECT_TRUE(table->Active()) << table->TableName();
  EXPECT_TRUE(form_->BaseOpen());
  EXPECT_FALSE(form_->NewDayPending());
  EXPECT_EQ(form_->CurrentDay(), Day(2026, 10, 9));
  EXPECT_EQ(MainDay(), Day(2026, 10, 9));
  EXPECT_EQ(Book().Main->State(), TDataSetState::dsBrowse);
  EXPECT_TRUE(Book().MainLodging->AsBoolean());
  EXPECT_EQ(Book().MainLocation->AsInteger(), 4);
  // The day's rows, with the looked-up names and the total.
  ASSERT_EQ(Book().Expenses->RecordCount(), 1);
  EXPECT_EQ(Book().Expensesdate->AsDateTime(), Day(2026, 10, 9));
  EXPECT_FALSE(Book().Expensesmypayment->AsString().empty());
  ASSERT_EQ(Book().Milage->RecordCount(), 1);
  // The difference is 176. It is written as a subtraction to show the two readings the total comes
  // from.
  EXPECT_EQ(Book().Milagetotal_milage->AsInteger(), 10657 - 10481);
  EXPECT_EQ(Book().Milagemyvehicle->AsString(), "Rental");
  // Every day record is a data day.
  EXPECT_EQ(form_->DBCal->DataDayCount(), static_cast<int>(ReadRows(path, "Main").size()));
  // Both days lie outside October, the month shown, so the list must cover the whole base. The
  // 27th is the counter-check: a calendar that says yes to every day would pass without it.
  EXPECT_TRUE(form_->DBCal->IsDataDay(Day(2026, 9, 26)));
  EXPECT_TRUE(form_->DBCal->IsDataDay(Day(2026, 12, 12)));
  EXPECT_FALSE(form_->DBCal->IsDataDay(Day(2026, 9, 27)));
  for (TButton* shown : {form_->new_loc, form_->new_pay, form_->new_veh})
    EXPECT_TRUE(shown->isVisible()) << shown->Name();
  // The list type is spelled out because edits and buttons are different pointer types, from which
  // a plain braced list could not deduce one element type.
  for (TControl* hidden : std::initializer_list<TControl*>{
           form_->new_locEdit, form_->save_loc, form_->cancel_loc, form_->new_payEdit,
           form_->save_pay, form_->cancel_pay, form_->new_vehEdit, form_->save_veh,
           form_->cancel_veh})
    EXPECT_FALSE(hidden->isVisible()) << hidden->Name();
}

TEST_F(DayBookWindow, OpeningOnADayWithoutRecordStartsOneAndWritesNothing) {
  Start(2026, 10, 10);
  const std::string path = files_.CopyOf(kSample);
  // Taken before the open, so that a write made by opening, by starting the new record or by
  // closing shows up in the comparison at the end.
  const QByteArray before = daybooktest::FileBytes(path);
  OpenBase(path);
  ASSERT_TRUE(boxes_.empty()) << Error();
  EXPECT_TRUE(form_->NewDayPending());
  EXPECT_EQ(Book().Main->State(), TDataSetState::dsInsert);
  // Even the date is still null in the pending record: which day is shown is known from the form,
  // not from Main.
  EXPECT_TRUE(Book().MainDate->IsNull());
  EXPECT_TRUE(Book().MainMeal->IsNull());
  EXPECT_EQ(Book().Expenses->RecordCount(), 0);
  // The window goes first, so that whatever closing it might post is already in the file when the
  // bytes are compared.
  form_.reset();
  EXPECT_EQ(daybooktest::FileBytes(path), before);
}

TEST_F(DayBookWindow, AnEmptyBaseEndsWithTodaysNewRecordPending) {
  Start(2025, 3, 4);
  const std::string path = files_.NewBase();
  OpenBase(path);
  ASSERT_TRUE(boxes_.empty()) << Error();
  EXPECT_EQ(form_->DBCal->DataDayCount(), 0);
  EXPECT_TRUE(form_->NewDayPending());
  EXPECT_EQ(Book().Main->State(), TDataSetState::dsInsert);
  EXPECT_EQ(form_->CurrentDay(), Day(2025, 3, 4));
  // Closing with the untouched record still pending must drop it. Reading the rows before this
  // reset would miss a record posted on the way out.
  form_.reset();
  EXPECT_TRUE(ReadRows(path, "Main").empty());
}

// The calendar shows another month when the base is opened; it must end on
// today, also when today's day number does not exist in the shown month.
struct Navigation {
  int year, month, day;  // today
  int monthSteps;        // before opening: negative back, positive forward
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// Navigation. Without it a failing case is shown as raw bytes.
void PrintTo(const Navigation& n, std::ostream* out) {
  *out << "today " << n.year << "-" << n.month << "-" << n.day << ", " << n.monthSteps << " months away";
}

class OpenAfterNavigation : public DayBookWindow, public ::testing::WithParamInterface<Navigation> {};

TEST_P(OpenAfterNavigation, EndsOnToday) {
  const Navigation n = GetParam();
  Start(n.year, n.month, n.day);
  // The sign picks the button and the size the number of clicks: -12 steps back twelve times, +3
  // steps forward three times.
  for (int i = 0; i < std::abs(n.monthSteps); ++i)
    n.monthSteps < 0 ? form_->PrevMonthClick(nullptr) : form_->NextMonthClick(nullptr);
  // Makes sure the calendar has really left today's month, or the case would prove nothing. Year
  // and month become one number: for 29 February 2024 and -12 steps, 2023 * 12 + 2 = 24278 is
  // shown against 24290 for today.
  ASSERT_NE(form_->DBCal->GetDatePart(dpYear) * 12 + form_->DBCal->GetDatePart(dpMonth), n.year * 12 + n.month);
  OpenBase(files_.CopyOf(kSample));
  ASSERT_TRUE(boxes_.empty()) << Error();
  // All three parts are checked because moving them one at a time can go wrong: from 30 September
  // to 31 October, setting the day before the month would ask for 31 September.
  EXPECT_EQ(form_->DBCal->GetDatePart(dpYear), n.year);
  EXPECT_EQ(form_->DBCal->GetDatePart(dpMonth), n.month);
  EXPECT_EQ(form_->DBCal->GetDatePart(dpDay), n.day);
  EXPECT_EQ(form_->CurrentDay(), Day(n.year, n.month, n.day));
  EXPECT_EQ(Header(), QString::fromStdString(ShortMonthName(n.month)) + "  " + QString::number(n.year));
}

// In five of the six cases today's day number is missing from the month shown. The case with +3
// has a day that exists there, and tests the way back over a year's end.
INSTANTIATE_TEST_SUITE_P(
    Table, OpenAfterNavigation,
    ::testing::Values(Navigation{2026, 10, 31, -1},   // shown: 30 September
                      Navigation{2026, 12, 31, -1},   // 30 November
                      Navigation{2024, 2, 29, -12},   // 28 February 2023
                      Navigation{2024, 3, 31, -1},    // 29 February 2024
                      Navigation{2026, 10, 9, +3},    // 9 January, another year
                      Navigation{2026, 1, 31, +1}));  // 28 February

TEST_F(DayBookWindow, ACancelledDialogKeepsTheBaseAndItsPendingChange) {
  Start(2026, 10, 9);
  const std::string path = files_.CopyOf(kSample);
  OpenBase(path);
  Book().Main->Edit();
  Book().MainMeal->SetAsBoolean(true);
  // No file name stands for a cancelled dialog.
  OpenBase(std::nullopt);
  // Two dialogs prove that the second one was really shown and cancelled; otherwise the unchanged
  // state below would mean nothing.
  EXPECT_EQ(dialogs_, 2);
  EXPECT_TRUE(boxes_.empty()) << Error();
  EXPECT_TRUE(Book().Database1->Connected());
  EXPECT_EQ(Book().Main->State(), TDataSetState::dsEdit);
  EXPECT_TRUE(Book().Main->Modified());
  EXPECT_TRUE(Book().MainMeal->AsBoolean());
  // Read from the file, not from the window: the edit is kept in memory, and cancelling must not
  // post it either.
  EXPECT_EQ(daybooktest::RowsWhere(path, "Main", "Date", "2026-10-09 00:00:00").at(0)["Meal"].toInt(), 0);
}

TEST_F(DayBookWindow, ACancelledFirstDialogLeavesEverythingClosed) {
  Start(2026, 10, 9);
  OpenBase(std::nullopt);
  EXPECT_FALSE(form_->BaseOpen());
  EXPECT_FALSE(Book().Database1->Connected());
  EXPECT_FALSE(form_->new_loc->isVisible());
  EXPECT_TRUE(boxes_.empty());
}

TEST_F(DayBookWindow, ReopeningEndsOnTodayWithTheOtherFile) {
  Start(2026, 10, 9);
  OpenBase(files_.CopyOf(kSample));
  // Leaves the first base in another month with a record pending, so that both the month and the
  // pending state have to be replaced by the reopening.
  GoTo(2026, 11, 3);  // a day without record: new day pending
  ASSERT_TRUE(form_->NewDayPending());
  const std::string other = files_.NewBase();
  OpenBase(other);
  ASSERT_TRUE(boxes_.empty()) << Error();
  EXPECT_EQ(Book().Database1->Params().at(0), "DATABASE NAME=" + daybooktest::Shown(other));
  // The new base has no day records, so a count above 0 would be days left over from the first
  // file.
  EXPECT_EQ(form_->DBCal->DataDayCount(), 0);
  EXPECT_EQ(form_->CurrentDay(), Day(2026, 10, 9));
  EXPECT_EQ(form_->DBCal->GetDatePart(dpMonth), 10);
  // The empty base has no record for today: a new one is pending.
  EXPECT_TRUE(form_->NewDayPending());
  EXPECT_EQ(Book().Main->State(), TDataSetState::dsInsert);
}

// The open base chosen again under another spelling of its path (here
// through "." in a folder no ANSI code page names) is the same file: it
// opens again for writing, no second writer asked about.
TEST_F(DayBookWindow, TheOpenBaseChosenAgainUnderAnotherSpellingOpensAgainForWriting) {
  Start(2026, 10, 9);
  const QString folder = QString::fromStdString(files_.Path("東京"));
  ASSERT_TRUE(QDir().mkpath(folder));
  const QString path = folder + QStringLiteral("/Zürich.mdb");
  ASSERT_TRUE(QFile::copy(QString::fromStdString(daybooktest::SamplePath(kSample)), path));
  // QFile::copy takes over the permissions of the sample. If that is read-only, the copy would
  // open read-only and ask a question, which this test counts as a failure.
  ASSERT_TRUE(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner));
  OpenBase(path.toStdString());
  ASSERT_TRUE(boxes_.empty()) << Error();
  ASSERT_TRUE(form_->BaseOpen());
  OpenBase((folder + QStringLiteral("/./Zürich.mdb")).toStdString());
  EXPECT_TRUE(boxes_.empty()) << Error();
  EXPECT_TRUE(questions_.empty()) << (questions_.empty() ? "" : questions_[0].text.toStdString());
  EXPECT_TRUE(form_->BaseOpen());
  // Opening the same file twice must not make the window's own first hold on it count as another
  // writer, which would leave the base read-only.
  EXPECT_FALSE(Book().ReadOnly());
}

TEST_F(DayBookWindow, AMissingFileIsReportedAndChangesNothing) {
  Start(2026, 10, 9);
  OpenBase(files_.Path("nowhere.mdb"));
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_NE(Error().find("nowhere.mdb"), std::string::npos) << Error();
  EXPECT_EQ(boxes_[0].icon, QMessageBox::Critical);
  EXPECT_FALSE(form_->BaseOpen());
  EXPECT_FALSE(Book().Database1->Connected());
  EXPECT_FALSE(form_->new_loc->isVisible());
}

// A base made without "Milage", or with a column of another type, fails to
// open once connected: the error names what is wrong, nothing stays open, and
// the window is as it was.
struct BrokenBase {
  const char* what;
  // Alters the table definitions the base is made from, so each case differs from a sound base in
  // one thing.
  std::function<void(std::vector<jet::NewTable>&)> change;
  const char* named;  // a word the message must contain
};

void PrintTo(const BrokenBase& base, std::ostream* out) { *out << base.what; }

class OpenBrokenBase : public DayBookWindow, public ::testing::WithParamInterface<BrokenBase> {};

TEST_P(OpenBrokenBase, IsRefusedWithEveryTableClosed) {
  const BrokenBase b = GetParam();
  Start(2026, 10, 9);
  OpenBase(files_.NewBase("broken.mdb", b.change));
  ASSERT_EQ(boxes_.size(), 1u) << b.what;
  EXPECT_NE(Error().find(b.named), std::string::npos) << Error();
  EXPECT_FALSE(form_->BaseOpen());
  EXPECT_FALSE(Book().Database1->Connected());
  // The tables that are sound must be closed too, not just the one at fault.
  for (TTable* table : {Book().Main, Book().Expenses, Book().Location, Book().Payment,
                        Book().Milage, Book().Vehicle})
    EXPECT_FALSE(table->Active()) << table->TableName();
  EXPECT_FALSE(form_->new_loc->isVisible());
  EXPECT_EQ(form_->DBCal->DataDayCount(), 0);
}

std::vector<BrokenBase> BrokenBases() {
  // Returns a reference into the caller's list, so that assigning to the result changes the
  // definition itself. A copy would leave the base sound and the case would test nothing.
  const auto column = [](std::vector<jet::NewTable>& tables, const char* table, const char* name) -> auto& {
    for (auto& t : tables)
      if (t.name == table)
        for (auto& c : t.columns)
          if (c.name == name) return c;
    // A misspelt table or column name stops here with an exception instead of quietly giving an
    // unbroken base.
    throw std::logic_error("no such column");
  };
  // The helper is captured by copy because these functions run inside the tests, long after this
  // function has returned. The last case keeps the column's type and changes its size alone: a
  // text too short is refused as well.
  return {
      {"no Milage",
       [](auto& tables) {
         std::erase_if(tables, [](const auto& t) { return t.name == "Milage"; });
       },
       "Milage"},
      {"amount as text",
       [column](auto& tables) {
         auto& amount = column(tables, "Expenses", "amount");
         amount.type = jet::ColumnType::Text;
         amount.size = 50;
       },
       "amount"},
      {"Meal as a number",
       [column](auto& tables) { column(tables, "Main", "Meal").type = jet::ColumnType::Long; },
       "Meal"},
      {"reason too short",
       [column](auto& tables) { column(tables, "Milage", "reason").size = 20; },
       "reason"},
  };
}

INSTANTIATE_TEST_SUITE_P(Table, OpenBrokenBase, ::testing::ValuesIn(BrokenBases()));

TEST_F(DayBookWindow, TheFirstDovekKeepsWorkingWhileASecondIsRefused) {
  Start(2026, 10, 9);
  const std::string path = files_.CopyOf(kSample);
  OpenBase(path);
  ASSERT_TRUE(boxes_.empty()) << Error();
  // The window holds the file as its writer, so a second open for writing must throw. The edit
  // that follows shows that the refused attempt did not disturb the first hold.
  EXPECT_THROW(jet::Database::open(path, jet::PageStore::Mode::ReadWrite), jet::Error);
  Book().Main->Edit();
  Book().MainMeal->SetAsBoolean(true);
  // Going to another day is what saves the edit. The sample has Meal as 0 on the 9th, so the 1
  // read back below comes from here.
  GoTo(2026, 10, 12);
  ASSERT_TRUE(boxes_.empty()) << Error();
  EXPECT_EQ(daybooktest::RowsWhere(path, "Main", "Date", "2026-10-09 00:00:00").at(0)["Meal"].toInt(), 1);
}

}  // namespace

namespace {

// The sample with relationships (payment methods to expenses, vehicles to
// mileage, locations to days) takes a day with rows that keep every one.
TEST_F(DayBookWindow, TheRelationsSampleTakesADayWithItsRows) {
  Start(2026, 10, 9);
  const std::string path = files_.CopyOf("dovek-relations2000.mdb");
  OpenBase(path);
  ASSERT_TRUE(boxes_.empty()) << Error();
  Pick(10);
  // The numbers set here and below (location 2, payment method 1, vehicle 1) must exist in the
  // tables they refer to, or the relationships would refuse the rows.
  Book().MainLocation->SetAsInteger(2);
  // The test sets no date on this row or the mileage row. Both must get the shown day, the 10th,
  // from the program.
  Book().Expenses->Append();
  Book().Expensesdescription->SetAsString("Toll");
  Book().Expensespmt_method->SetAsInteger(1);
  Book().Milage->Append();
  Book().Milagestart_milage->SetAsInteger(7);
  Book().Milagevehicle->SetAsInteger(1);
  // Leaving the day saves the day record and both rows together, still without an error box.
  Pick(11);
  ASSERT_TRUE(boxes_.empty()) << Error();
  EXPECT_EQ(daybooktest::RowsWhere(path, "Main", "Date", "2026-10-10 00:00:00").at(0)["Location"].toInt(), 2);
  // Looked up by description, so that a row saved under a wrong date is still found and fails on
  // its date.
  EXPECT_EQ(daybooktest::RowsWhere(path, "Expenses", "description", "Toll").at(0)["date"].toString(),
            "2026-10-10 00:00:00");
  EXPECT_EQ(daybooktest::RowsWhere(path, "Milage", "start_milage", "7").at(0)["date"].toString(),
            "2026-10-10 00:00:00");
}

}  // namespace
