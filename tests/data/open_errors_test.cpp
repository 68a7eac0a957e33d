// What the connection and the tables refuse, and how they say it: foreign
// and protected files, declared fields that do not fit the file, a missing
// table, and any work on a closed table.
#include <chrono>
#include <filesystem>
#include <fstream>

#include "tests/data/day_book_fixture.h"

#include "jet/pager/lock_file.h"
#include "jet/pager/os_file.h"
#include "platform/data/SysUtils.h"
#include "tests/support/lock_stand_in.h"

namespace datatest {
namespace {

// Turns the outcome of an open into text: the message of the refusal, or "no error" when the open
// succeeds, so an unexpected success shows up in the failure output. Other kinds of exception are
// not caught and fail the test.
std::string OpenError(DayBook& book) {
  try {
    book.Open();
  } catch (const EDatabaseError& e) {
    return e.Message();
  }
  return "no error";
}

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

TEST_F(DayBookTest, ForeignProtectedAndMissingFilesAreRefusedClearly) {
  const std::string foreign = folder.path() + "/notes.mdb";
  // The unnamed stream is destroyed at the end of this statement, so the bytes are written and the
  // file is closed before the book tries to open it.
  std::ofstream(foreign) << std::string(8192, 'x');
  const std::string protectedCopy = folder.copySample("protected/with-password2000.mdb", "p.mdb");
  const std::string missing = folder.path() + "/missing.mdb";
  struct Case {
    std::string path, expected;
  } cases[] = {
      {foreign, "not a Microsoft Access database"},
      {protectedCopy, "protected by a password"},
      {missing, "missing.mdb"},
  };
  for (const Case& c : cases) {
    DayBook book(c.path);
    const std::string message = OpenError(book);
    EXPECT_TRUE(Contains(message, c.expected)) << message;
    // A refused file must leave nothing half open, neither the connection nor the first table.
    EXPECT_FALSE(book.Database1->Connected());
    EXPECT_FALSE(book.Main->Active());
  }
}

// Another program on Access's engine (a stand-in process holding an entry
// of the lock file): the refusal names it, for the question to say.
TEST_F(DayBookTest, AFileAnotherJetProgramHasOpenIsInUseNamingIt) {
  const std::string path = SampleCopy();
  dovek::testing::LockStandIn access(jet::lockFilePath(path), 4, "ANNA-PC", "Admin");
  DayBook book(path);
  try {
    book.Open();
    ADD_FAILURE() << "opened beside another program";
  } catch (const EDatabaseInUse& e) {
    EXPECT_EQ(e.Who(), "ANNA-PC (Admin) in Access or another program");
    EXPECT_EQ(e.Message(), "Cannot open " + path +
                               ": the file is in use by ANNA-PC (Admin) in Access or another program");
  }
  EXPECT_FALSE(book.Database1->Connected());
}

// Another program that had the file open and wrote it while a record was
// being edited: the post is refused, since the connection's pages are out
// of date, the file as the other left it and the edit still pending.
TEST_F(DayBookTest, APostAfterAnotherJetProgramWroteTheFileIsRefusedAndKept) {
  const std::string path = SampleCopy();
  DayBook book(path);
  book.Open();
  book.Main->Edit();
  const bool meal = book.MainMeal->AsBoolean();
  book.MainMeal->SetAsBoolean(!meal);
  {
    dovek::testing::LockStandIn access(jet::lockFilePath(path), 2, "ANNA-PC", "Admin");
    // Its write, as the file's time of last change shows it.
    std::filesystem::last_write_time(
        path, std::filesystem::last_write_time(path) - std::chrono::hours(1));
  }
  const std::string before = FileBytes(path);
  try {
    book.Main->Post();
    ADD_FAILURE() << "posted over another program's changes";
  } catch (const EDatabaseError& e) {
    EXPECT_TRUE(Contains(e.Message(), "changed by another program")) << e.Message();
  }
  EXPECT_EQ(FileBytes(path), before);
  EXPECT_EQ(book.Main->State(), TDataSetState::dsEdit);
  EXPECT_EQ(book.MainMeal->AsBoolean(), !meal);
}

TEST_F(DayBookTest, AFileAnotherConnectionWritesIsRefusedAsInUse) {
  const std::string path = SampleCopy();
  DayBook first(path);
  first.Open();
  TDatabase second(nullptr);
  second.SetDatabaseName("other");
  second.Params().push_back("DATABASE NAME=" + path);
  const std::string message = [&] {
    try {
      second.Open();
    } catch (const EDatabaseError& e) {
      return e.Message();
    }
    return std::string("no error");
  }();
  // Named by the writer's entry in the lock file.
  EXPECT_TRUE(Contains(message, "the file is in use by " + jet::os::computerName())) << message;
  EXPECT_THROW(second.Open(), EDatabaseInUse);
  // Asked for read-only, it opens beside the writer, and none of its tables
  // takes an edit; the writer goes on undisturbed.
  second.Params().push_back("READ ONLY=TRUE");
  second.Open();
  EXPECT_TRUE(second.ReadOnly());
  TTable main(nullptr);
  main.SetDatabaseName("other");
  main.SetTableName("Main");
  main.Open();
  EXPECT_GT(main.RecordCount(), 0);
  EXPECT_FALSE(main.CanModify());
  EXPECT_TRUE(first.Main->CanModify());
  first.Main->Edit();
  first.MainMeal->SetAsBoolean(!first.MainMeal->AsBoolean());
  EXPECT_NO_THROW(first.Main->Post());
  // The reader shows the writer's record once it catches up.
  const TVariant day = TVariant::FromDateTime(first.MainDate->AsDateTime());
  ASSERT_TRUE(second.CatchUp());
  ASSERT_TRUE(main.Locate("date", day, loCaseInsensitive));
  EXPECT_EQ(main.FieldByName(first.MainMeal->FieldName())->AsBoolean(), first.MainMeal->AsBoolean());
  EXPECT_FALSE(first.Database1->CatchUp());  // the writer is the file's only one
  main.Close();
}

TEST_F(DayBookTest, OnlyTheAccessDriverConnectsAndOnlyWithAFile) {
  DayBook book(SampleCopy());
  book.Database1->SetDriverName("PARADOX");
  // The text after << is evaluated just when the check fails, so in a passing run the open is
  // tried once.
  EXPECT_TRUE(Contains(OpenError(book), "driver PARADOX is not known")) << OpenError(book);
  // With a known driver the open gets as far as the file name, so the next refusal is about the
  // missing parameter.
  book.Database1->SetDriverName("msaccess");
  book.Database1->Params().clear();
  EXPECT_TRUE(Contains(OpenError(book), "DATABASE NAME")) << OpenError(book);
}

// The change made to the day book before it opens, and the full message it must lead to. The name
// becomes part of the test's name, where GoogleTest takes letters and digits.
struct FieldCase {
  std::string name;
  std::function<void(DayBook&)> declare;
  std::string expected;
};

class DeclaredFieldMismatch : public DayBookTest,
                              public ::testing::WithParamInterface<FieldCase> {};

TEST_P(DeclaredFieldMismatch, StopsTheOpenNamingTableFieldAndProblem) {
  DayBook book(SampleCopy());
  // Has to run before the open, which is when declared fields are compared with the file's
  // columns.
  GetParam().declare(book);
  const std::string message = OpenError(book);
  // The whole message is compared, because it must name the table, the field and what does not
  // fit.
  EXPECT_EQ(message, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Fields, DeclaredFieldMismatch,
    ::testing::Values(
        FieldCase{"Missing",
                  [](DayBook& b) {
                    auto* f = new TBooleanField(&b.form);
                    f->SetFieldName("Breakfast");
                    f->SetDataSet(b.Main);
                  },
                  "Cannot open table Main: field Breakfast has no column in the file"},
        FieldCase{"OtherType",
                  [](DayBook& b) {
                    // Removes the day book's own field for this column, so the integer field is
                    // the one the open has to judge.
                    delete b.MainMeal;
                    auto* f = new TIntegerField(&b.form);
                    // Written in small letters on purpose of the message: the field is quoted as
                    // declared, "meal", and the column as the file has it, "Meal".
                    f->SetFieldName("meal");
                    f->SetDataSet(b.Main);
                  },
                  "Cannot open table Main: field meal is of type Integer but column Meal is "
                  "of type Yes/No"},
        FieldCase{"OtherSize",
                  [](DayBook& b) { b.Expensespayee->SetSize(40); },
                  "Cannot open table Expenses: field payee holds 40 characters but column "
                  "payee holds 50"}),
    [](const auto& info) { return info.param.name; });

TEST_F(DayBookTest, AMissingTableLeavesTheTablesBeforeItOpen) {
  // The table is taken out of the list before the base is created, so the file itself lacks it.
  DayBook book(NewBase([](std::vector<jet::NewTable>& tables) {
    std::erase_if(tables, [](const jet::NewTable& t) { return t.name == "Milage"; });
  }));
  EXPECT_TRUE(Contains(OpenError(book), "Cannot open table Milage")) << OpenError(book);
  // The tables are opened one after another, and a failure does not undo the opens before it. This
  // differs from a refused file, where the connection is not made at all.
  for (TTable* t : {book.Main, book.Location, book.Payment, book.Vehicle, book.Expenses})
    EXPECT_TRUE(t->Active()) << t->TableName();
  EXPECT_FALSE(book.Milage->Active());
}

TEST_F(DayBookTest, WorkOnAClosedTableIsRefused) {
  DayBook book(SampleCopy());
  // Kept as a list of named calls so that a failure can say which one was let through. The calls
  // hold the book by reference and are run while it exists.
  const std::vector<std::pair<const char*, std::function<void()>>> work = {
      {"First", [&] { book.Main->First(); }},
      {"Next", [&] { book.Main->Next(); }},
      {"Prior", [&] { book.Main->Prior(); }},
      {"Last", [&] { book.Main->Last(); }},
      {"MoveBy", [&] { book.Main->MoveBy(2); }},
      {"SetRecNo", [&] { book.Main->SetRecNo(1); }},
      {"Edit", [&] { book.Main->Edit(); }},
      {"Append", [&] { book.Main->Append(); }},
      {"Insert", [&] { book.Main->Insert(); }},
      {"Post", [&] { book.Main->Post(); }},
      {"Delete", [&] { book.Main->Delete(); }},
      {"CheckBrowseMode", [&] { book.Main->CheckBrowseMode(); }},
      {"Locate", [&] { book.Main->Locate("date", TVariant::FromDateTime(1), loCaseInsensitive); }},
      {"SetField", [&] { book.Main->FieldByName("date")->SetAsDateTime(1); }},
  };
  // Each call has its own try block, and ADD_FAILURE does not leave the test as FAIL would, so one
  // call that is let through does not hide the rest.
  for (const auto& [name, action] : work) {
    try {
      action();
      ADD_FAILURE() << name << " was not refused";
    } catch (const EDatabaseError& e) {
      EXPECT_TRUE(Contains(e.Message(), "table Main is closed")) << name << ": " << e.Message();
    }
  }
  // Reading is treated more gently than work: a closed table reports no records and empty fields
  // and does not throw.
  EXPECT_EQ(book.Main->RecordCount(), 0);
  EXPECT_TRUE(book.MainDate->IsNull());
  book.Main->Cancel();  // nothing to discard
}

TEST_F(DayBookTest, DestroyingATableOrSourceLeavesNoLinkDangling) {
  DayBook book(SampleCopy());
  book.Open();
  TFieldDataLink link;
  link.SetDataSource(book.DataSourceMain);
  link.SetFieldName("meal");
  EXPECT_TRUE(link.Active());
  EXPECT_EQ(link.Field(), book.MainMeal);
  // Objects are deleted one at a time while the book lives on. After each step, whatever pointed
  // to the deleted object must have let go of it.
  delete book.Payment;  // the list of a lookup field
  EXPECT_EQ(book.Expensesmypayment->LookupDataSet(), nullptr);
  // Without its list the lookup field gives a blank text, as it does when the list is merely
  // closed.
  EXPECT_EQ(book.Expensesmypayment->AsString(), "");
  delete book.Main;  // the master of two details and the data set of the link
  EXPECT_FALSE(link.Active());
  // The link still has its data source at this point; it loses the field because the data set
  // behind the source is gone.
  EXPECT_EQ(link.Field(), nullptr);
  EXPECT_EQ(book.DataSourceMain->DataSet(), nullptr);
  // The detail outlives its master and shows no rows, just as when the master is closed.
  EXPECT_EQ(book.Expenses->RecordCount(), 0);
  // The source goes last. Both of its users, the control's link and the detail table, must be
  // cleared by its deletion.
  delete book.DataSourceMain;
  EXPECT_EQ(link.DataSource(), nullptr);
  EXPECT_EQ(book.Expenses->MasterSource(), nullptr);
}

}  // namespace
}  // namespace datatest
