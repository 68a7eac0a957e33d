// What the layer writes is what others read: mdbtools' export of every
// table, and the engine's check of rows and indexes.
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <sstream>

#include "jet/db/check.h"
#include "jet/db/database.h"
#include "tests/data/day_book_fixture.h"

#include "platform/data/SysUtils.h"

namespace datatest {
namespace {

// Edits a base through the DayBook datasets, closes it, and then compares what mdb-export prints
// with the expected rows. Run starts the command and collects its text and exit status, and
// Exported turns that text into sorted lines. ExpectCheckedClean then opens the same file again
// for the engine's own check. Each test keeps its DayBook in an inner block, so the object is
// destroyed before any other reader opens the file.
struct Output {
  int status = -1;
  std::string text;
};

// Runs a command line; its standard output and exit status.
Output Run(const std::string& command) {
  Output out;
  // Error output is dropped, so only the exit status tells of a failure.
  FILE* pipe = ::popen((command + " 2>/dev/null").c_str(), "r");
  if (!pipe) return out;
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.text.append(buffer, n);
  const int raw = ::pclose(pipe);
  // A command ended by a signal has no exit code and yields -1, as does a pipe that could not be
  // opened.
  out.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return out;
}

// mdb-export's lines of a table, sorted, without the header.
std::vector<std::string> Exported(const std::string& path, const std::string& table) {
  // -H leaves out the header, -Q the quotes around text, and -T fixes the date format, so that
  // lines can be compared as plain strings.
  const Output out = Run("mdb-export -H -Q -T '%Y-%m-%d %H:%M:%S' '" + path + "' '" + table + "'");
  EXPECT_EQ(out.status, 0) << "mdb-export " << table;
  std::vector<std::string> lines;
  std::istringstream in(out.text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  // Sorting makes the comparison independent of the order in which rows are stored.
  std::sort(lines.begin(), lines.end());
  return lines;
}

void ExpectCheckedClean(const std::string& path) {
  auto db = jet::Database::open(path);
  const jet::CheckResult result = jet::checkDatabase(*db);
  EXPECT_TRUE(result.ok()) << (result.problems.empty() ? "" : result.problems.front());
#ifdef DOVEKDB_EXE
  // When the build supplies the command line tool, its check must also exit with 0.
  EXPECT_EQ(Run(std::string("'") + DOVEKDB_EXE + "' check '" + path + "'").status, 0);
#endif
}

TEST_F(DayBookTest, ADayTypedInIsReadBackByMdbtoolsAndChecksClean) {
  const std::string path = NewBase();
  const TDateTime day = EncodeDate(2027, 3, 1);
  {
    DayBook book(path);
    book.Open();
    // The payment comes first because the expenses below refer to it as method 1.
    book.Payment->Append();
    book.Payment->FieldByName("pmt_method_name")->SetAsString("Cash");
    book.Payment->Post();
    book.Main->Append();
    book.MainDate->SetAsDateTime(day);
    book.MainMeal->SetAsBoolean(true);
    book.MainLocation->SetAsInteger(7);
    book.Main->Post();
    // No date is set on the expenses; the export below expects them to carry the day of the
    // current Main record.
    for (int amount : {12, 30, 5}) {
      book.Expenses->Append();
      book.Expensesdescription->SetAsString("item " + std::to_string(amount));
      book.Expensespayee->SetAsString("Café");
      book.Expensesamount->SetAsInteger(amount);
      book.Expensespmt_method->SetAsInteger(1);
      book.Expenses->Post();
    }
    // The first expense goes from 12 to 13 and keeps its text "item 12"; the last, "item 5", is
    // deleted, which leaves two rows.
    book.Expenses->First();
    book.Expenses->Edit();
    book.Expensesamount->SetAsInteger(13);
    book.Expenses->Post();
    book.Expenses->Last();
    book.Expenses->Delete();
    book.Milage->Append();
    book.Milagestart_milage->SetAsInteger(1000);
    book.Milageend_milage->SetAsInteger(1234);
    book.Milagereason->SetAsString("visit");
    book.Milage->Post();
    book.Main->Edit();
    book.MainLodging->SetAsBoolean(true);
    book.Main->Post();
  }
  EXPECT_EQ(Exported(path, "Main"), (std::vector<std::string>{"2027-03-01 00:00:00,1,1,7"}));
  EXPECT_EQ(Exported(path, "Expenses"),
            (std::vector<std::string>{"1,item 12,Café,1,13,2027-03-01 00:00:00",
                                      "2,item 30,Café,1,30,2027-03-01 00:00:00"}));
  // The empty fourth value is a column that was never set.
  EXPECT_EQ(Exported(path, "Milage"),
            (std::vector<std::string>{"1000,1234,visit,,2027-03-01 00:00:00"}));
  EXPECT_EQ(Exported(path, "Payment"), (std::vector<std::string>{"1,Cash"}));
  ExpectCheckedClean(path);
}

TEST_F(DayBookTest, ChangesToTheSampleAreReadBackAndCheckClean) {
  const std::string path = SampleCopy();
  const std::vector<std::string> expensesBefore = Exported(path, "Expenses");
  {
    DayBook book(path);
    book.Open();
    book.Main->Last();
    book.Main->Edit();
    // The new date must sort after the other records, so that the edited one is still last once
    // posted.
    book.MainDate->SetAsDateTime(EncodeDate(2030, 1, 1));  // the key itself
    book.Main->Post();
    EXPECT_EQ(book.Main->RecNo(), book.Main->RecordCount());
    book.Location->Append();
    book.Location->FieldByName("location_name")->SetAsString("Tromsø");
    book.Location->Post();
  }
  const std::vector<std::string> main = Exported(path, "Main");
  // The date fills the first 19 characters, and with the year in front the text order is also the
  // date order, so the latest day is the last line.
  EXPECT_EQ(main.back().substr(0, 19), "2030-01-01 00:00:00");
  const std::vector<std::string> places = Exported(path, "Location");
  EXPECT_TRUE(std::any_of(places.begin(), places.end(),
                          [](const std::string& l) { return l.ends_with(",Tromsø"); }));
  // Changing the key of a Main record must leave the expenses as they were.
  EXPECT_EQ(Exported(path, "Expenses"), expensesBefore);
  ExpectCheckedClean(path);
}

}  // namespace
}  // namespace datatest
