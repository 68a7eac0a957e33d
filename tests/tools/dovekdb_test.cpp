// dovekdb as a command: its output, exit codes and error lines.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "tests/support/run_tool.h"

namespace {

namespace fs = std::filesystem;

// The tests pass arguments to run(), which starts the built dovekdb and returns its exit code and
// its two output streams apart. Successful runs are compared with literal text from the sample
// files, while failing ones go through expectOneLineError(). Samples are only read; altered or
// broken inputs are built in memory with slurp() and written by file() into the fixture's own
// folder.
std::string sample(const std::string& relative) { return std::string(DOVEK_SAMPLES) + "/" + relative; }

using Outcome = dovek::testing::ToolRun;

// Reads in binary, so the bytes can be altered and written back unchanged otherwise. A file that
// cannot be opened gives an empty string, not an error.
std::string slurp(const fs::path& p) { return dovek::testing::fileText(p.string()); }

class Dovekdb : public ::testing::Test {
 protected:

  // Takes the arguments by value because the program's path is put in front of them. An empty list
  // therefore runs dovekdb with no arguments at all.
  Outcome run(std::vector<std::string> args) {
    args.insert(args.begin(), DOVEKDB_EXE);
    return dovek::testing::runTool(args);
  }

  // A file holding `bytes`.
  std::string file(const std::string& name, const std::string& bytes) {
    const fs::path p = folder_.file(name);
    // The unnamed stream is closed at the end of this statement, so all bytes are on disk before
    // the path is handed to dovekdb.
    std::ofstream(p, std::ios::binary) << bytes;
    return p.string();
  }

  dovek::testing::TempFolder folder_;
};

using dovek::testing::expectOneLineError;

TEST_F(Dovekdb, HelpNamesEveryVerb) {
  const Outcome o = run({"--help"});
  EXPECT_EQ(o.exitCode, 0);
  for (const char* verb : {"tables FILE", "schema FILE", "export FILE TABLE"})
    EXPECT_NE(o.out.find(verb), std::string::npos) << verb;
  EXPECT_EQ(o.err, "");
}

TEST_F(Dovekdb, VersionIsTheProjectsVersion) {
  const Outcome o = run({"--version"});
  EXPECT_EQ(o.exitCode, 0);
  // The literals are joined at compile time, so DOVEK_VERSION must itself be a string literal:
  // "1.2" would make the expected text "dovekdb 1.2" and a newline.
  EXPECT_EQ(o.out, "dovekdb " DOVEK_VERSION "\n");
  EXPECT_EQ(o.err, "");
}

TEST_F(Dovekdb, MisuseIsReportedOnOneLine) {
  expectOneLineError(run({}), "no verb");
  expectOneLineError(run({"frobnicate", "x.mdb"}), "unknown verb \"frobnicate\"");
  // A verb with too few arguments answers with its own usage line. This text is only the beginning
  // of that line, which goes on to name an optional flag.
  expectOneLineError(run({"export", sample("dovek-sample2000.mdb")}), "usage: dovekdb export FILE TABLE");
}

TEST_F(Dovekdb, TablesListsTheUserTablesInCatalogOrder) {
  const Outcome o = run({"tables", sample("dovek-sample2000.mdb")});
  EXPECT_EQ(o.exitCode, 0);
  // Comparing the whole output fixes the order, which is not alphabetical, and would also catch
  // any further table being listed.
  EXPECT_EQ(o.out, "Main\nExpenses\nMilage\nLocation\nPayment\nVehicle\n");
  // A base without user tables prints nothing at all, not a heading or a notice.
  EXPECT_EQ(run({"tables", sample("access2000/empty2000.mdb")}).out, "");
}

TEST_F(Dovekdb, SchemaShowsTypesSizesAndIndexes) {
  const Outcome o = run({"schema", sample("access2000/indexTestV2000.mdb")});
  EXPECT_EQ(o.exitCode, 0);
  // Matching both lines as one string also requires id to be the first column listed under its
  // table.
  EXPECT_NE(o.out.find("table Table1\n  column id: Long Integer (4)\n"), std::string::npos) << o.out;
  EXPECT_NE(o.out.find("  column data: Text (50)\n"), std::string::npos);
  EXPECT_NE(o.out.find("  index PrimaryKey: id; primary key; unique; required\n"), std::string::npos);
  const Outcome decimals = run({"schema", sample("access2000/numeric2000.mdb")});
  EXPECT_NE(decimals.out.find("  column col2: Decimal (18, 0)\n"), std::string::npos) << decimals.out;
  // The newline straight after Memo shows that this type is printed without a size, unlike Text
  // (50) or Decimal (18, 0).
  EXPECT_NE(decimals.out.find("  column col1: Memo\n"), std::string::npos);
}

TEST_F(Dovekdb, SchemaShowsTheRelationships) {
  const Outcome o = run({"schema", sample("dovek-relations2000.mdb")});
  EXPECT_EQ(o.exitCode, 0);
  EXPECT_NE(o.out.find("  index PaymentExpenses: pmt_method; foreign key\n"), std::string::npos) << o.out;
  EXPECT_NE(o.out.find("; foreign key (referred to); unique; required\n"), std::string::npos) << o.out;
  // The leading newline makes the heading start its own line, and the single string fixes the
  // order of the three entries. The table holding the foreign key stands left of the arrow, the
  // one referred to on the right.
  EXPECT_NE(o.out.find("\nrelationships\n"
                       "  relationship PaymentExpenses: Expenses (pmt_method) -> Payment (pmt_method); enforced\n"
                       "  relationship VehicleMilage: Milage (vehicle) -> Vehicle (vehicle); enforced, cascade deletes\n"
                       "  relationship LocationMain: Main (Location) -> Location (Location); enforced, cascade updates\n"),
            std::string::npos)
      << o.out;
  // Without relationships the heading is left out too, so the word must not occur anywhere.
  EXPECT_EQ(run({"schema", sample("dovek-sample2000.mdb")}).out.find("relationship"), std::string::npos);
}

TEST_F(Dovekdb, ExportWritesOneJsonObjectPerRowWithTypedValues) {
  const Outcome o = run({"export", sample("access2000/testV2000.mdb"), "Table1"});
  EXPECT_EQ(o.exitCode, 0);
  // The text is compared without parsing it as JSON, so the form of each value counts: 3.5000
  // keeps its trailing zeros, and the date is a quoted string while numbers and true are bare.
  EXPECT_NE(o.out.find("{\"A\":\"abcdefg\",\"B\":\"hijklmnop\",\"C\":2,\"D\":222,\"E\":333333333,"
                       "\"F\":444.555,\"G\":\"1974-09-21T00:00:00\",\"H\":3.5000,\"I\":true}\n"),
            std::string::npos)
      << o.out;
}

TEST_F(Dovekdb, TableNamesAreMatchedWithoutCase) {
  const Outcome lower = run({"export", sample("dovek-sample2000.mdb"), "vehicle"});
  const Outcome exact = run({"export", sample("dovek-sample2000.mdb"), "Vehicle"});
  EXPECT_EQ(lower.exitCode, 0);
  // Guards the comparison below: two empty outputs would be equal and prove nothing.
  EXPECT_FALSE(exact.out.empty());
  EXPECT_EQ(lower.out, exact.out);
}

// The complex columns of the Access 2007 and 2010 samples: their kinds in
// the schema, their keys in the export, their items with --complex.
TEST_F(Dovekdb, ComplexColumnsShowTheirKindKeyAndItems) {
  for (const char* file : {"access2007/complexDataTestV2007.accdb", "access2010/complexDataTestV2010.accdb"}) {
    SCOPED_TRACE(file);
    const Outcome schema = run({"schema", sample(file)});
    for (const char* line : {"  column attach-data: Complex (attachment)",
                             "  column multi-value-data: Complex (multi-value of Text)",
                             "  column VersionHistory_F5F8918F-0A3F-4DA9-AE71-184EE5012880: Complex (version history)"})
      EXPECT_NE(schema.out.find(line), std::string::npos) << line;
    // Without the flag a complex column exports just its number, here 2 for row2, and not the
    // items behind it.
    const Outcome keys = run({"export", sample(file), "Table1"});
    EXPECT_NE(keys.out.find(R"("id":"row2","VersionHistory_F5F8918F-0A3F-4DA9-AE71-184EE5012880":2,)"),
              std::string::npos) << keys.out;
    // With the flag the same column becomes an array of its items; row1, which has none, must give
    // [] and not its key.
    const Outcome items = run({"export", sample(file), "Table1", "--complex"});
    ASSERT_EQ(items.exitCode, 0) << items.err;
    for (const char* part : {R"("attach-data":["test_data.txt","test_data2.txt"])",
                             R"("multi-value-data":["value1","value2","value3","value4"])",
                             R"(["row3-memo","row3-memo-revised","row3-memo-again"])",
                             R"("id":"row1","VersionHistory_F5F8918F-0A3F-4DA9-AE71-184EE5012880":[])"})
      EXPECT_NE(items.out.find(part), std::string::npos) << part;
  }
  // A table without complex columns exports as it does without the flag.
  EXPECT_EQ(run({"export", sample("dovek-sample2000.mdb"), "Location", "--complex"}).out,
            run({"export", sample("dovek-sample2000.mdb"), "Location"}).out);
  expectOneLineError(run({"export", sample("dovek-sample2000.mdb"), "Location", "--items"}),
                     "usage: dovekdb export FILE TABLE [--complex]");
}

TEST_F(Dovekdb, EveryKindOfBadFileGivesOneClearError) {
  const std::string jet4 = slurp(sample("access2000/testV2000.mdb"));
  // An .accdb encrypted under a password: a non-zero encoding key.
  std::string encrypted = slurp(sample("access2007/testV2007.accdb"));
  // The exclusive or with a non-zero value is sure to change the byte: 0 would become 0x5A. Only
  // the copy in memory changes, not the sample.
  encrypted[0x3E] = static_cast<char>(encrypted[0x3E] ^ 0x5A);
  expectOneLineError(run({"tables", file("notes.mdb", "just some text, not a database\n")}),
                     "not an Access database");
  expectOneLineError(run({"tables", file("empty.mdb", "")}), "not an Access database");
  expectOneLineError(run({"tables", file("locked.accdb", encrypted)}), "encrypted with a password");
  // Jet 4 pages are 4096 bytes, so 5000 bytes keep the whole first page and 904 bytes of the
  // second. The file is still recognised as a database and must fail for its length instead.
  expectOneLineError(run({"tables", file("cut.mdb", jet4.substr(0, 5000))}), "truncated");
  // Nothing was created at this path, and the message must name the file that could not be opened.
  expectOneLineError(run({"tables", folder_.file("missing.mdb")}), "missing.mdb");
  expectOneLineError(run({"export", sample("dovek-sample2000.mdb"), "NoSuchTable"}),
                     "no table named \"NoSuchTable\"");
}

TEST_F(Dovekdb, PasswordProtectedFileIsRefusedWithoutShowingThePassword) {
  const std::string path = sample("protected/with-password2000.mdb");
  for (const char* verb : {"tables", "schema"}) {
    const Outcome o = run({verb, path});
    // The message must hold the full path directly before the reason, so the user can tell which
    // file was refused.
    expectOneLineError(o, path + ": the database is protected by a database password");
  }
  // The password must be reported even though a table is named; an error about the table would not
  // contain this word.
  expectOneLineError(run({"export", path, "Table1"}), "password");
}

}  // namespace
