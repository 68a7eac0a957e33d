// dovekdb's write verbs as commands: newbase, import, update, delete. Their
// results are read back by export, by mdbtools (mdb-json) and by the check;
// every error is one line, exit code 2, and leaves the file byte for byte
// as it was.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "tests/support/run_tool.h"
#include "jet/db/database.h"
#include "jet/util/json_export.h"
#include "jet/util/json_import.h"
#include "jet/db/new_base.h"
#include "tests/jet/relationship_support.h"
#include "tests/jet/writer_support.h"

namespace {

namespace fs = std::filesystem;
using jet::testing::JsonRow;
using jet::testing::mdbJsonRows;

// Gives the whole file as one string, so that two states of a base can be compared byte for byte.
std::string slurp(const fs::path& p) { return dovek::testing::fileText(p.string()); }


using Outcome = dovek::testing::ToolRun;

// A newline at the end adds no empty line, but an empty line in the middle is kept: a, newline,
// newline, b gives three pieces, and an empty text gives none.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    // When no newline is left, the length reckoned here is larger than the rest of the text, and
    // substr cuts it off at the end. The last piece is thus kept before the loop is left.
    out.push_back(text.substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return out;
}

// GoogleTest makes a new fixture object for each test, so each test has its own folder member and
// works on its own copies, never on the samples themselves.
class WriteVerbs : public ::testing::Test {
 protected:
  // Runs dovekdb with `input` on standard input.
  Outcome run(std::vector<std::string> args, const std::string& input = "") {
    // The list was taken by value, so putting the program's name in front leaves the caller's list
    // as it was.
    args.insert(args.begin(), DOVEKDB_EXE);
    return dovek::testing::runTool(args, input);
  }

  // A writable copy of a sample in the test's folder.
  std::string copyOf(const std::string& relative) {
    // Only the file name is kept, not the sample's folder: access2000/delTestV2000.mdb becomes
    // delTestV2000.mdb. Two samples of the same name would therefore get the same path within one
    // test.
    return folder_.copySample(relative, fs::path(relative).filename().string());
  }

  std::string path(const std::string& name) const { return folder_.file(name); }

  // A failed export is recorded but does not stop the test, and whatever came out is returned.
  // Callers that need rows have to check for themselves that there are some.
  std::string exportOf(const std::string& file, const std::string& table) {
    const Outcome o = run({"export", file, table});
    EXPECT_EQ(o.exitCode, 0) << o.err;
    return o.out;
  }

  dovek::testing::TempFolder folder_;
};

using dovek::testing::expectOneLineError;

TEST_F(WriteVerbs, HelpDocumentsTheWriteVerbsAndTheirErrors) {
  const Outcome o = run({"--help"});
  EXPECT_EQ(o.exitCode, 0);
  for (const char* text : {"newbase FILE", "import FILE TABLE",
                           "update FILE TABLE --where COL=VALUE --set COL=VALUE...",
                           "delete FILE TABLE --where COL=VALUE", "one transaction",
                           "YYYY-MM-DDTHH:MM:SS", "$binary", "unique or primary key"})
    EXPECT_NE(o.out.find(text), std::string::npos) << text;
}

TEST_F(WriteVerbs, NewbaseMakesADayBookBaseThatMdbtoolsAndTheCheckRead) {
  // The first case gives no --format and so pins down the default. The expected names come from
  // mdb-ver, so the version is judged by a program other than the one that wrote the file.
  const struct {
    const char* file;
    std::vector<std::string> format;
    const char* mdbVersion;  // as mdb-ver names it
  } cases[] = {{"daybook.mdb", {}, "JET4\n"},
               {"daybook2000.mdb", {"--format", "2000"}, "JET4\n"},
               {"daybook2007.accdb", {"--format", "2007"}, "ACE12\n"},
               {"daybook2010.accdb", {"--format", "2010"}, "ACE14\n"}};
  for (const auto& c : cases) {
  SCOPED_TRACE(c.file);
  const std::string base = path(c.file);
  std::vector<std::string> args = {"newbase", base};
  args.insert(args.end(), c.format.begin(), c.format.end());
  const Outcome made = run(args);
  EXPECT_EQ(made.exitCode, 0) << made.err;
  EXPECT_EQ(jet::testing::toolOutput({"mdb-ver", base}), c.mdbVersion);
  EXPECT_EQ(made.out, "created " + base + "\n");
  // A journal left beside the base after a successful command would mean that the write was not
  // finished, so none may remain.
  EXPECT_FALSE(fs::exists(base + "-journal"));
  EXPECT_EQ(run({"tables", base}).out, "Main\nExpenses\nMilage\nLocation\nPayment\nVehicle\n");
  const Outcome check = run({"check", base});
  EXPECT_EQ(check.exitCode, 0) << check.out;
  EXPECT_EQ(check.out.rfind("OK: ", 0), 0u) << check.out;
  EXPECT_EQ(jet::testing::toolOutput({"mdb-tables", "-1", base}),
            "Main\nExpenses\nMilage\nLocation\nPayment\nVehicle\n");
  for (const char* table : {"Main", "Expenses", "Milage", "Location", "Payment", "Vehicle"}) {
    // The tables must be there but without rows, both for our own export and for mdbtools.
    EXPECT_EQ(exportOf(base, table), "");
    EXPECT_TRUE(mdbJsonRows(base, table).empty());
  }
  // A row of text in each, read back by mdbtools, the indexes sound.
  const Outcome added = run({"import", base, "Expenses"},
                            "{\"description\":\"Caf\u00E9 \u6771\u4EAC\",\"amount\":5}\n");
  EXPECT_EQ(added.exitCode, 0) << added.err;
  // The import gave only two of the columns. ASSERT is needed for the count because the next line
  // reads the first row.
  const auto rows = mdbJsonRows(base, "Expenses");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].at("description"), "Caf\u00E9 \u6771\u4EAC");
  EXPECT_EQ(run({"check", base}).exitCode, 0);
  }
  // An unknown format must be refused before anything is created, so the path has to be free
  // afterwards.
  expectOneLineError(run({"newbase", path("x.accdb"), "--format", "2016"}), "unknown format");
  EXPECT_FALSE(fs::exists(path("x.accdb")));
}

TEST_F(WriteVerbs, NewbaseNeverReplacesAFileNorLeavesOneBehind) {
  const std::string existing = path("existing.mdb");
  // The stream is a temporary and is closed at the end of the statement, so the text is on disk
  // when the command finds the file.
  std::ofstream(existing) << "precious";
  expectOneLineError(run({"newbase", existing}), "exists already");
  EXPECT_EQ(slurp(existing), "precious");
  const std::string nowhere = path("no/such/folder/base.mdb");
  expectOneLineError(run({"newbase", nowhere}), "base.mdb");
  // The folders missing on the way are not created either: even the first of them must not exist
  // after the refusal.
  EXPECT_FALSE(fs::exists(path("no")));
  expectOneLineError(run({"newbase"}), "usage: dovekdb newbase FILE");
}

// The Access 97 index test's Table1 refers to Table2 (deletes cascade) and
// Table3 (updates cascade): a reference to no row is refused and leaves the
// file as it was; a delete and a key change reach the referring rows.
TEST_F(WriteVerbs, RelationshipsRefuseMissingRowsAndCascade) {
  const std::string file = copyOf("access97/indexTestV1997.mdb");
  const std::string original = slurp(file);
  // The message names both tables, both columns and the relationship, so that a user can tell
  // which value of the row is at fault.
  expectOneLineError(run({"import", file, "Table1"}, "{\"id\":7,\"otherfk1\":99}\n"),
                     "no row of Table2 has id 99 (column otherfk1 of Table1, relationship Table2Table1)");
  // Table3 passes on only changes of its key, not deletes, so a row that Table1 still refers to
  // cannot be deleted.
  expectOneLineError(run({"delete", file, "Table3", "--where", "id=13"}), "relationship Table3Table1");
  EXPECT_EQ(slurp(file), original);

  // This delete is allowed and takes the rows of Table1 with otherfk1 = 1 along. The key change
  // after it turns otherfk2 from 10 into 100 in the rows that refer to it.
  EXPECT_EQ(run({"delete", file, "Table2", "--where", "id=1"}).exitCode, 0);
  EXPECT_EQ(run({"update", file, "Table3", "--where", "id=10", "--set", "id=100"}).exitCode, 0);
  // What is left shows both effects: no row refers to Table2's id 1 any more, row 0 now has
  // otherfk2 = 100, and row 3 keeps its 13, since that key was not changed.
  EXPECT_EQ(exportOf(file, "Table1"),
            "{\"id\":0,\"otherfk1\":0,\"otherfk2\":100,\"data\":\"baz0\",\"otherfk3\":0}\n"
            "{\"id\":3,\"otherfk1\":2,\"otherfk2\":13,\"data\":\"baz13\",\"otherfk3\":0}\n");
  EXPECT_EQ(mdbJsonRows(file, "Table1").size(), 2u);
  EXPECT_EQ(run({"check", file}).exitCode, 0);
}

// Two trips that name each other as next: deleting one takes the other,
// which --where matched too.
TEST_F(WriteVerbs, DeleteOfRowsACascadeTookAlreadySucceeds) {
  const std::string file = path("travel.mdb");
  jet::testing::createTravelBase(file);
  // B may name A because A comes before it in the same input. A cannot name B yet, so the circle
  // is closed by the update that follows.
  EXPECT_EQ(run({"import", file, "Trip"}, "{\"code\":\"A\",\"title\":\"loop\"}\n"
                                          "{\"code\":\"B\",\"title\":\"loop\",\"next\":\"A\"}\n"
                                          "{\"code\":\"C\",\"title\":\"other\"}\n").exitCode, 0);
  EXPECT_EQ(run({"update", file, "Trip", "--where", "code=A", "--set", "next=B"}).exitCode, 0);
  // The condition matches A and B, but deleting either one takes the other with it. The command
  // must then pass over the row that is already gone instead of failing on it.
  const Outcome o = run({"delete", file, "Trip", "--where", "title=loop"});
  EXPECT_EQ(o.exitCode, 0) << o.err;
  EXPECT_EQ(exportOf(file, "Trip"), "{\"code\":\"C\",\"title\":\"other\",\"next\":null}\n");
  EXPECT_EQ(run({"check", file}).exitCode, 0);
}

// Appending to a table without indexes, in one transaction.
TEST_F(WriteVerbs, ImportAppendsTheRowsExportWrites) {
  const std::string file = copyOf("access2000/delTestV2000.mdb");
  const std::string before = exportOf(file, "Table");
  // The input varies what export itself would write: an empty line, keys in another case and
  // order, a CRLF line end, an escaped quote and a row that leaves b out, which must come back as
  // null.
  const std::string rows =
      "{\"a\":\"first\",\"b\":\"Zürich\"}\n"
      "\n"
      "{\"B\":null,\"A\":\"second\"}\r\n"
      "{\"a\":\"third \\\"quoted\\\"\"}\n";
  const Outcome o = run({"import", file, "table"}, rows);
  EXPECT_EQ(o.exitCode, 0) << o.err;
  // The command was given table in lower case, but the report uses the name as the base spells it.
  // The empty line is not counted.
  EXPECT_EQ(o.out, "3 row(s) added to Table\n");
  EXPECT_EQ(exportOf(file, "Table"),
            before + "{\"a\":\"first\",\"b\":\"Zürich\"}\n{\"a\":\"second\",\"b\":null}\n"
                     "{\"a\":\"third \\\"quoted\\\"\",\"b\":null}\n");
  const std::vector<JsonRow> seen = mdbJsonRows(file, "Table");
  ASSERT_EQ(seen.size(), lines(before).size() + 3);
  EXPECT_EQ(seen[seen.size() - 3].at("b"), "Zürich");
  EXPECT_EQ(seen.back().at("a"), "third \"quoted\"");
  // mdb-json leaves a null out, so the key must be missing here rather than hold an empty text.
  EXPECT_EQ(seen.back().count("b"), 0u);
  EXPECT_EQ(run({"check", file}).exitCode, 0);
}

// Rows as mdbtools reads them, counted; the order it reads moved rows in
// is its own.
std::map<JsonRow, int> counted(const std::vector<JsonRow>& rows) {
  // Counting equal rows makes two lists comparable whatever their order, and rows that occur more
  // than once still count as often as they occur.
  std::map<JsonRow, int> counts;
  for (const JsonRow& row : rows) ++counts[row];
  return counts;
}

// export | import doubles a table: every value comes back the same, as
// export and as mdbtools read it.
TEST_F(WriteVerbs, ExportImportRoundTripsTheSampleTables) {
  const std::pair<const char*, const char*> cases[] = {
      {"access2000/numeric2000.mdb", "test"},
      {"access2000/overflowTestV2000.mdb", "Table1"},
      {"access2000/delTestV2000.mdb", "Table"},
      {"access97/overflowTestV1997.mdb", "Table1"},
      {"access97/delTestV1997.mdb", "Table"},
  };
  for (const auto& [relative, table] : cases) {
    SCOPED_TRACE(relative);
    const std::string file = copyOf(relative);
    const std::string rows = exportOf(file, table);
    // With an empty table the doubling would hold without proving anything, so there must be rows
    // to start from.
    ASSERT_FALSE(rows.empty());
    std::map<JsonRow, int> expected = counted(mdbJsonRows(file, table));
    // Each different row must be found twice as often as before. Copies that were already in the
    // sample are doubled along with the others.
    for (auto& [row, count] : expected) count *= 2;
    const Outcome o = run({"import", file, table}, rows);
    ASSERT_EQ(o.exitCode, 0) << o.err;
    // Our own export is held to more than mdbtools is: the old rows keep their order and the new
    // ones follow in the order they were given.
    EXPECT_EQ(exportOf(file, table), rows + rows);
    EXPECT_EQ(counted(mdbJsonRows(file, table)), expected);
    EXPECT_EQ(run({"check", file}).exitCode, 0);
  }
}

// A base with a table of every column type the engine makes (and no index),
// in the Access 2000, 2007 and 2010 formats: rows in the export's form go in
// and come out the same.
class EveryType : public WriteVerbs, public ::testing::WithParamInterface<jet::FileFormat> {
 protected:
  void SetUp() override {
    WriteVerbs::SetUp();
    using T = jet::ColumnType;
    // The columns stand in the same order as the keys in everyTypeRows(), because the round trip
    // compares names and values by position. A column added here needs a value in each of the rows
    // there.
    jet::NewTable kinds{"Kinds", jet::kUserTable, false,
                         {{"yes", T::Boolean}, {"tiny", T::Byte}, {"small", T::Integer},
                          {"whole", T::Long}, {"money", T::Currency}, {"single", T::Single},
                          {"real", T::Double}, {"when", T::DateTime}, {"bytes", T::Binary, 16},
                          {"name", T::Text, 100, false, true}, {"notes", T::Memo, 0, false, true},
                          {"blob", T::Ole}, {"guid", T::Guid}},
                         {}};
    // Jet4 bases carry the extension .mdb and both ACE formats .accdb. The path must be set before
    // the base is created, and the tests reach the base through it alone.
    base_ = path(GetParam() == jet::FileFormat::Jet4 ? "kinds.mdb" : "kinds.accdb");
    jet::createDatabase(base_, {kinds}, jet::localNow(), GetParam());
  }
  std::string base_;
};

std::string everyTypeRows() {
  // The long values are there for their size: the blob's 5000 bytes exceed a page of 4096, so it
  // cannot be kept within a single page.
  const std::string memo(3000, 'm');
  const std::string blob = jet::base64(jet::Binary(5000, 0xAB));
  // The first row goes to the ends of the ranges, such as 255, -32768 and the lowest currency
  // amount. The second is null throughout except for yes, which is false. The third has empty text
  // and empty bytes, which must not turn into null, and writes the numbers JSON lacks as strings.
  return "{\"yes\":true,\"tiny\":255,\"small\":-32768,\"whole\":2147483647,"
         "\"money\":-922337203685477.5808,\"single\":0.1,\"real\":-1.5e-300,"
         "\"when\":\"1899-12-29T06:00:00\",\"bytes\":{\"$binary\": \"AAECAw==\"},"
         "\"name\":\"Z\u00fcrich \u2013 \u6771\u4eac \\\"q\\\"\",\"notes\":\"" + memo + "\","
         "\"blob\":{\"$binary\": \"" + blob + "\"},"
         "\"guid\":\"{01234567-89AB-CDEF-0123-456789ABCDEF}\"}\n"
         "{\"yes\":false,\"tiny\":null,\"small\":null,\"whole\":null,\"money\":null,"
         "\"single\":null,\"real\":null,\"when\":null,\"bytes\":null,\"name\":null,"
         "\"notes\":null,\"blob\":null,\"guid\":null}\n"
         "{\"yes\":false,\"tiny\":0,\"small\":7,\"whole\":-1,\"money\":0.0001,"
         "\"single\":\"-Infinity\",\"real\":\"NaN\",\"when\":\"9999-12-31T23:59:59\","
         "\"bytes\":{\"$binary\": \"\"},\"name\":\"\",\"notes\":\"short\","
         "\"blob\":{\"$binary\": \"AA==\"},\"guid\":\"{00000000-0000-0000-0000-000000000000}\"}\n";
}

// The rows mdb-json reads, each column by name (mdb-json leaves nulls out).
std::vector<std::map<std::string, jet::JsonValue>> mdbJsonValues(const std::string& file,
                                                                 const std::string& table) {
  // Both format options give dates the form our export uses, so values from the two programs can
  // be compared as text.
  const std::string text = jet::testing::toolOutput(
      {"mdb-json", "-D", "%Y-%m-%dT%H:%M:%S", "-T", "%Y-%m-%dT%H:%M:%S", file, table});
  std::vector<std::map<std::string, jet::JsonValue>> rows;
  // Each line is taken as a copy because it is rewritten before parsing: \"single\":-inf becomes
  // \"single\":\"-inf\". The colon is part of the search, so inf is not found inside -inf, and a
  // value already quoted is not matched again.
  for (std::string line : lines(text)) {
    if (line.empty()) continue;
    // mdb-json writes infinities and not-a-number bare, which JSON has not.
    for (const char* bare : {"-inf", "inf", "nan"})
      for (std::size_t at = line.find(std::string(":") + bare); at != std::string::npos;
           at = line.find(std::string(":") + bare, at + 1))
        line.replace(at + 1, std::strlen(bare), std::string("\"") + bare + "\"");
    std::map<std::string, jet::JsonValue> row;
    for (auto& [name, value] : jet::parseJsonObject(line)) row[name] = value;
    rows.push_back(std::move(row));
  }
  return rows;
}

// The first seven characters of the format's name are cut off. What remains becomes part of the
// test's name, for which GoogleTest takes only letters, digits and underscores, so it must hold no
// space.
INSTANTIATE_TEST_SUITE_P(Formats, EveryType,
                         ::testing::Values(jet::FileFormat::Jet4, jet::FileFormat::Ace12,
                                           jet::FileFormat::Ace14),
                         [](const auto& info) { return std::string(jet::fileFormatName(info.param).substr(7)); });

TEST_P(EveryType, ImportedRowsExportAsTheyWereGiven) {
  const std::string rows = everyTypeRows();
  const Outcome o = run({"import", base_, "Kinds"}, rows);
  ASSERT_EQ(o.exitCode, 0) << o.err;
  EXPECT_EQ(o.out, "3 row(s) added to Kinds\n");
  const std::string exported = exportOf(base_, "Kinds");
  // Text is exported as UTF-8, not as \u escapes; compare values parsed.
  const std::vector<std::string> in = lines(rows), out = lines(exported);
  // The loop below indexes both lists up to 3, so a wrong number of lines has to stop the test
  // here.
  ASSERT_EQ(out.size(), 3u) << exported;
  for (std::size_t i = 0; i < 3; ++i) {
    // Parsing undoes the escapes on both sides, so the same character compares equal whether it
    // came as an escape or as UTF-8. The kind is compared too, which tells null from an empty
    // text.
    const jet::JsonMembers a = jet::parseJsonObject(in[i]), b = jet::parseJsonObject(out[i]);
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t c = 0; c < a.size(); ++c) {
      EXPECT_EQ(a[c].name, b[c].name);
      EXPECT_EQ(static_cast<int>(a[c].value.kind), static_cast<int>(b[c].value.kind)) << a[c].name;
      EXPECT_EQ(a[c].value.text, b[c].value.text) << a[c].name;
    }
  }
  // A second export must give the same text, so reading the table out has not changed it.
  EXPECT_EQ(run({"export", base_, "Kinds"}).out, exported);

  const auto seen = mdbJsonValues(base_, "Kinds");
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].at("name").text, "Z\u00fcrich \u2013 \u6771\u4eac \"q\"");
  EXPECT_EQ(seen[0].at("notes").text, std::string(3000, 'm'));
  EXPECT_EQ(seen[0].at("whole").text, "2147483647");
  EXPECT_EQ(seen[0].at("small").text, "-32768");
  // (mdbtools shows no date before 1900 or after its own range; the
  // engine's export above checked those.)
  EXPECT_EQ(seen[0].at("yes").text, "1");
  EXPECT_EQ(seen[2].at("yes").text, "0");
  EXPECT_EQ(seen[2].at("real").text, "nan");
  EXPECT_EQ(seen[2].at("single").text, "-inf");
  // The second row is the one of nulls, so mdb-json must not show the column at all.
  EXPECT_EQ(seen[1].count("whole"), 0u);
  EXPECT_EQ(seen[2].at("notes").text, "short");
  const Outcome check = run({"check", base_});
  EXPECT_EQ(check.exitCode, 0) << check.out;
}

TEST_P(EveryType, UpdateAndDeleteMatchValuesAsExportShowsThem) {
  ASSERT_EQ(run({"import", base_, "Kinds"}, everyTypeRows()).exitCode, 0);
  // Names match in any case, and a value may be bare or a quoted JSON string. An empty value after
  // name= finds the empty text of the third row, while null finds the second row; yes=false finds
  // both of these.
  const struct {
    std::string where;
    std::size_t matches;
  } cases[] = {
      {"whole=2147483647", 1},
      {"whole=-1", 1},
      {"money=-922337203685477.5808", 1},
      {"money=0.0001", 1},
      {"when=1899-12-29T06:00:00", 1},
      {"WHEN=\"9999-12-31T23:59:59\"", 1},
      {"real=NaN", 1},
      {"single=-Infinity", 1},
      {"yes=false", 2},
      {"Guid={01234567-89AB-CDEF-0123-456789ABCDEF}", 1},
      {"bytes={\"$binary\": \"AAECAw==\"}", 1},
      {"name=", 1},
      {"name=null", 1},
      {"tiny=null", 1},
      {"whole=5", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.where);
    // Every case sets small, a column no condition in the list asks about, so the updates do not
    // disturb the matches of the cases after them.
    const Outcome o = run({"update", base_, "kinds", "--where", c.where, "--set", "small=1"});
    EXPECT_EQ(o.exitCode, 0) << o.err;
    EXPECT_EQ(o.out, std::to_string(c.matches) + " row(s) changed\n");
  }
  // Only the first row has yes true. Its long memo shrinks to one letter and its blob becomes
  // null, so values once stored at length are replaced as well.
  const Outcome changed = run({"update", base_, "Kinds", "--where", "yes=true", "--set",
                               "notes=x", "--set", "when=2024-02-29T12:30:00", "--set", "blob=null"});
  ASSERT_EQ(changed.exitCode, 0) << changed.err;
  const std::string after = exportOf(base_, "Kinds");
  EXPECT_NE(after.find("\"when\":\"2024-02-29T12:30:00\""), std::string::npos);
  EXPECT_NE(after.find("\"notes\":\"x\",\"blob\":null"), std::string::npos);
  const auto seen = mdbJsonValues(base_, "Kinds");
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].at("when").text, "2024-02-29T12:30:00");
  EXPECT_EQ(seen[0].at("notes").text, "x");
  EXPECT_EQ(seen[0].count("blob"), 0u);
  const Outcome removed = run({"delete", base_, "Kinds", "--where", "yes=false"});
  // The two rows with yes=false go, and the row just changed is the one that must remain.
  EXPECT_EQ(removed.out, "2 row(s) deleted\n");
  EXPECT_EQ(mdbJsonValues(base_, "Kinds").size(), 1u);
  const Outcome check = run({"check", base_});
  EXPECT_EQ(check.exitCode, 0) << check.out;
}

TEST_F(WriteVerbs, ImportErrorsWriteNothing) {
  const std::string file = copyOf("access2000/delTestV2000.mdb");
  const std::string original = slurp(file);
  const std::string good = "{\"a\":\"fine\"}\n{\"a\":\"also fine\"}\n";
  const struct {
    std::string table;
    std::string input;
    std::string mustContain;
  } cases[] = {
      {"Table", good + "{\"nosuch\":1}\n", "line 3 of the input: table Table has no column \"nosuch\""},
      {"Table", good + "{\"a\":12}\n", "line 3 of the input: column a (Text) takes a string"},
      {"Table", "{\"a\":\"x\"\n", "line 1 of the input: not valid JSON"},
      {"Table", "[1,2]\n", "not a JSON object"},
      {"Table", good + "{\"a\":\"" + std::string(51, 'x') + "\"}\n", "line 3 of the input"},
      {"Table", "{\"a\":\"x\",\"A\":\"y\"}\n", "given twice"},
      {"NoSuchTable", good, "no table named \"NoSuchTable\""},
      {"MSysObjects", good, "MSysObjects"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    // The cases fail at different stages: in the JSON itself, at a column's name, type or length,
    // at a column given in two spellings, and at a table that does not exist or belongs to the
    // system.
    expectOneLineError(run({"import", file, c.table}, c.input), c.mustContain);
    EXPECT_EQ(slurp(file), original);
    EXPECT_FALSE(fs::exists(file + "-journal"));
  }
}

TEST_F(WriteVerbs, UpdateChangesTheMatchingRows) {
  const std::string file = copyOf("access2000/delTestV2000.mdb");
  // The sample already has one row with a = v. This adds a second, so that the update has to reach
  // more than the first match.
  ASSERT_EQ(run({"import", file, "Table"}, "{\"a\":\"v\",\"b\":\"second v\"}\n").exitCode, 0);
  // The command also changes the column its condition tests. Both rows must still get both new
  // values, and they keep their places in the export.
  const Outcome o = run({"update", file, "TABLE", "--where", "A=v", "--set", "b=changed",
                         "--set", "a=\"w\""});
  EXPECT_EQ(o.exitCode, 0) << o.err;
  EXPECT_EQ(o.out, "2 row(s) changed\n");
  const std::string after = exportOf(file, "Table");
  EXPECT_EQ(after, "{\"a\":\"z\",\"b\":\"y\"}\n{\"a\":\"w\",\"b\":\"changed\"}\n"
                   "{\"a\":\"w\",\"b\":\"changed\"}\n");
  // Both columns can be read with at() because no row holds a null at this point; mdb-json would
  // leave a null out and at() would throw.
  int changed = 0;
  for (const JsonRow& row : mdbJsonRows(file, "Table"))
    if (row.at("a") == "w" && row.at("b") == "changed") ++changed;
  EXPECT_EQ(changed, 2);

  // No row has a null in b yet, so nothing matches, and that is a success with a count of 0, not
  // an error.
  EXPECT_EQ(run({"update", file, "Table", "--where", "b=null", "--set", "a=none"}).out,
            "0 row(s) changed\n");
  EXPECT_EQ(run({"update", file, "Table", "--where", "a=w", "--set", "b=null"}).out,
            "2 row(s) changed\n");
  EXPECT_EQ(exportOf(file, "Table"),
            "{\"a\":\"z\",\"b\":\"y\"}\n{\"a\":\"w\",\"b\":null}\n{\"a\":\"w\",\"b\":null}\n");
  // A bare null is the missing value, while null in quotes is a text of four letters. The
  // condition finds the two rows emptied above and gives them that text.
  EXPECT_EQ(run({"update", file, "Table", "--where", "b=null", "--set", "b=\"null\""}).out,
            "2 row(s) changed\n");
  EXPECT_EQ(run({"check", file}).exitCode, 0);
}

TEST_F(WriteVerbs, DeleteRemovesTheMatchingRows) {
  const std::string file = copyOf("access2000/overflowTestV2000.mdb");
  const std::string before = exportOf(file, "Table1");
  const Outcome o = run({"delete", file, "Table1", "--where", "DATA3=null"});
  EXPECT_EQ(o.exitCode, 0) << o.err;
  // The expected result is worked out from the export made beforehand: lines with a null in data3
  // are dropped and the others are kept unchanged and in order.
  std::string expected;
  std::size_t kept = 0;
  for (const std::string& line : lines(before))
    if (line.find("\"data3\":null") == std::string::npos) {
      expected += line + "\n";
      ++kept;
    }
  // The number deleted is all lines less those kept, so the report is checked without fixing the
  // sample's row count here.
  EXPECT_EQ(o.out, std::to_string(lines(before).size() - kept) + " row(s) deleted\n");
  EXPECT_EQ(exportOf(file, "Table1"), expected);
  EXPECT_EQ(mdbJsonRows(file, "Table1").size(), kept);
  EXPECT_EQ(run({"check", file}).exitCode, 0);
}

TEST_F(WriteVerbs, MisuseAndBadValuesWriteNothing) {
  const std::string file = copyOf("access2000/delTestV2000.mdb");
  const std::string original = slurp(file);
  // A condition is required and may be given only once, so leaving it out cannot turn a command on
  // a whole table. A --set without a value, a --set for delete and a condition without an equals
  // sign are misuse as well.
  const struct {
    std::vector<std::string> args;
    std::string mustContain;
  } cases[] = {
      {{"update", file, "Table", "--set", "a=x"}, "--where COL=VALUE is required"},
      {{"update", file, "Table", "--where", "a=z"}, "at least one --set"},
      {{"update", file, "Table", "--where", "a=z", "--set"}, "--set needs COL=VALUE"},
      {{"update", file, "Table", "--where", "a=z", "--where", "b=y", "--set", "a=x"}, "unexpected argument"},
      {{"delete", file, "Table", "--where", "a=z", "--set", "a=x"}, "unexpected argument \"--set\""},
      {{"delete", file, "Table", "--where", "az"}, "\"az\" is not COL=VALUE"},
      {{"delete", file, "Table", "--where", "c=z"}, "table Table has no column \"c\""},
      {{"update", file, "Table", "--where", "a=z", "--set", "a=" + std::string(60, 'x')}, "too long"},
      {{"delete", file, "Nope", "--where", "a=z"}, "no table named \"Nope\""},
      {{"delete", file}, "usage: dovekdb delete"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mustContain);
    expectOneLineError(run(c.args), c.mustContain);
    // Compared after each case, so a change to the file is blamed on the arguments that caused it.
    EXPECT_EQ(slurp(file), original);
  }
}

// A second writer is refused while another program writes the file.
TEST_F(WriteVerbs, RefusesAFileAnotherProgramWrites) {
  const std::string file = copyOf("access2000/delTestV2000.mdb");
  const std::string original = slurp(file);
  {
    // The writer is held by the test's own process while the command runs as another, and the end
    // of the block releases it.
    auto writer = jet::Database::open(file, jet::PageStore::Mode::ReadWrite);
    const Outcome o = run({"import", file, "Table"}, "{\"a\":\"x\"}\n");
    EXPECT_EQ(o.exitCode, 2);
    EXPECT_NE(o.err.find(file), std::string::npos) << o.err;
  }
  EXPECT_EQ(slurp(file), original);
  // The same import succeeds once the writer is gone, so it was the writer and not the row that
  // caused the refusal.
  EXPECT_EQ(run({"import", file, "Table"}, "{\"a\":\"x\"}\n").exitCode, 0);
}

// Text of many scripts goes into the text indexes of the text key sample's
// words (ascending, and descending in a compound key): export and mdbtools
// read it back and the check, which compares every index entry with its
// row's key, passes. A character outside the BMP still has no key code: its
// row is refused and the file left as it was.
// The independent writer's Access 2010 day book, and the same file stamped
// as Access 2016 and 2019 made it (their layout is the 2010 one): imports,
// updates and deletes that mdbtools reads back, the indexes sound.
TEST_F(WriteVerbs, AccdbDayBooksTakeImportsUpdatesAndDeletes) {
  for (const char stamp : {'\x03', '\x05', '\x06'}) {
    SCOPED_TRACE(int{stamp});
    std::string bytes = slurp(dovek::testing::samplePath("dovek-sample2010.accdb"));
    // This is the only byte that differs between the three files, so any difference in behaviour
    // comes from the stamp.
    bytes[0x14] = stamp;
    // The conversion to int puts the number into the name, as in daybook-3.accdb, where the char
    // itself would be a control character.
    const std::string base = path("daybook-" + std::to_string(int{stamp}) + ".accdb");
    std::ofstream(base, std::ios::binary) << bytes;
    const Outcome added = run({"import", base, "Expenses"},
                              "{\"description\":\"Fj\u00e4llbuss\",\"payee\":\"\u00d6stersund\",\"amount\":17,"
                              "\"pmt_method\":1,\"date\":\"2026-11-02T00:00:00\"}\n");
    ASSERT_EQ(added.exitCode, 0) << added.err;
    EXPECT_EQ(run({"import", base, "Main"}, "{\"Date\":\"2026-11-02T00:00:00\",\"Meal\":true,\"Location\":2}\n").exitCode, 0);
    EXPECT_EQ(run({"update", base, "Expenses", "--where", "payee=\u00d6stersund", "--set", "amount=19"}).exitCode, 0);
    // The count is taken before the delete, because exactly one trip must go and the sample's
    // number of trips is not written down here.
    const std::size_t trips = mdbJsonRows(base, "Milage").size();
    EXPECT_EQ(run({"delete", base, "Milage", "--where", "date=2026-10-29T00:00:00"}).exitCode, 0);
    EXPECT_EQ(mdbJsonRows(base, "Milage").size(), trips - 1);
    // Counting the matches keeps the loop from passing when the row is not found at all, and shows
    // that the update changed the row instead of adding another.
    std::size_t found = 0;
    for (const JsonRow& row : mdbJsonRows(base, "Expenses"))
      if (row.count("payee") && row.at("payee") == "\u00d6stersund") {
        EXPECT_EQ(row.at("amount"), "19");
        ++found;
      }
    EXPECT_EQ(found, 1u);
    for (const JsonRow& row : mdbJsonRows(base, "Milage")) EXPECT_NE(row.at("date"), "2026-10-29T00:00:00");
    const Outcome check = run({"check", base});
    EXPECT_EQ(check.exitCode, 0) << check.out;
  }
}

// Large Numbers (Access 2016) in and out as JSON integers of 64 bits.
TEST_F(WriteVerbs, LargeNumbersImportAcrossTheirRange) {
  const std::string file = copyOf("access2016/bigint2016.accdb");
  const Outcome added = run({"import", file, "Table"},
                            "{\"Numeric\":9223372036854775807}\n{\"Numeric\":-9223372036854775808}\n");
  // These are the two ends of the signed 64-bit range. A double cannot hold the upper one and
  // would give 9223372036854775808, so the value has to be kept as an integer all the way.
  ASSERT_EQ(added.exitCode, 0) << added.err;
  const std::string rows = exportOf(file, "Table");
  // The closing brace is part of the search, so a number with further digits behind it would not
  // match.
  EXPECT_NE(rows.find("\"Numeric\":9223372036854775807}"), std::string::npos) << rows;
  EXPECT_NE(rows.find("\"Numeric\":-9223372036854775808}"), std::string::npos) << rows;
  EXPECT_EQ(run({"update", file, "Table", "--where", "Numeric=42", "--set", "Numeric=-42"}).exitCode, 0);
  EXPECT_NE(exportOf(file, "Table").find("\"Numeric\":-42}"), std::string::npos);
  const std::string before = slurp(file);
  // The first two lie one step beyond either end of the range and the third is no whole number.
  // Each must be refused by the column's name, with neither a wrapped nor a rounded value stored.
  for (const char* big : {"9223372036854775808", "-9223372036854775809", "1.5"})
    expectOneLineError(run({"import", file, "Table"}, std::string("{\"Numeric\":") + big + "}\n"), "Numeric");
  EXPECT_EQ(slurp(file), before);
  EXPECT_EQ(run({"check", file}).exitCode, 0);
}

// Both General orders: that of Access 2000-2007 and the newer one of 2010.
TEST_F(WriteVerbs, ImportsTextOfManyScriptsIntoTextIndexes) {
  for (const char* sample : {"text-keys/index-codes2000.mdb", "text-keys/index-codes2010.accdb"}) {
  SCOPED_TRACE(sample);
  const fs::path file = copyOf(sample);
  // The check's problems, without its last line of counts: the 2010 sample
  // holds one entry its own writer keyed otherwise (U+FEFF, see its README),
  // and the import must add none.
  auto problems = [&] {
    std::vector<std::string> found = lines(run({"check", file.string()}).out);
    // The counts in the last line change with every import and would make the lists before and
    // after differ even when no problem was added.
    if (!found.empty()) found.pop_back();
    return found;
  };
  // Taken before the import, as the list to compare with afterwards; at most one entry may be
  // there to begin with.
  const std::vector<std::string> problemsBefore = problems();
  EXPECT_LE(problemsBefore.size(), 1u);
  const std::vector<std::string> words = {
      "Zagreb", "O'Hare", "Main St. 5", "Z\u00FCrich", "S\u00E3o Paulo", "Krak\u00F3w",
      "\u0391\u03B8\u03AE\u03BD\u03B1", "\u041C\u043E\u0441\u043A\u0432\u0430", "\u6771\u4EAC",
      "\u3068\u3046\u304D\u3087\u3046", "\u30C8\u30A6\u30AD\u30E7\u30A6", "\uC11C\uC6B8",
      "na\u00EFve caf\u00E9", "\u20AC 5 \u2013 \u00BD", "\uFB01ne", "Cafe\u0301", "co-op", "\u3041\u3063"};
  // Each word gets a number from 1000 upwards in n, by which its row can be found again in what
  // mdbtools reads.
  std::string rows;
  for (std::size_t i = 0; i < words.size(); ++i)
    rows += "{\"w\":\"" + words[i] + "\",\"n\":" + std::to_string(1000 + i) + "}\n";
  const Outcome o = run({"import", file.string(), "Words"}, rows);
  ASSERT_EQ(o.exitCode, 0) << o.err;

  const std::vector<std::string> exported = lines(exportOf(file.string(), "Words"));
  ASSERT_GE(exported.size(), words.size());
  for (std::size_t i = 0; i < words.size(); ++i) {
    // The new rows are the last 18 lines, in the order they were given: word 0 is at size - 18 and
    // word 17 at size - 1.
    const std::string& line = exported[exported.size() - words.size() + i];
    // Only the end of the line is compared, because the line begins with a column the import did
    // not give.
    const std::string tail = ",\"w\":\"" + words[i] + "\",\"n\":" + std::to_string(1000 + i) + "}";
    EXPECT_TRUE(line.ends_with(tail)) << line;
  }
  std::map<std::string, std::string> seen;  // n -> w as mdbtools reads them
  for (const JsonRow& row : mdbJsonRows(file.string(), "Words")) seen[row.at("n")] = row.at("w");
  for (std::size_t i = 0; i < words.size(); ++i) EXPECT_EQ(seen[std::to_string(1000 + i)], words[i]);
  EXPECT_EQ(problems(), problemsBefore);

  const std::string before = slurp(file);
  expectOneLineError(run({"import", file.string(), "Words"}, "{\"w\":\"smile \xF0\x9F\x98\x80\",\"n\":1}\n"),
                     "w_index");
  EXPECT_EQ(slurp(file), before);
  }
}

}  // namespace

// With SOURCE_DATE_EPOCH set, newbase writes the same file byte for byte
// whenever it runs; a value that is no number of seconds is refused.
TEST_F(WriteVerbs, NewbaseWithAFixedTimeWritesTheSameBytesEveryTime) {
  // The command inherits the variable from the test's process. The destructor removes it even when
  // an ASSERT leaves the block early, so that it does not reach later runs of newbase.
  struct FixedTime {
    explicit FixedTime(const char* value) { ::setenv("SOURCE_DATE_EPOCH", value, 1); }
    ~FixedTime() { ::unsetenv("SOURCE_DATE_EPOCH"); }
  };
  {
    FixedTime fixed("1700000000");
    ASSERT_EQ(run({"newbase", path("first.mdb")}).exitCode, 0);
    ::sleep(1);  // long enough for a clock to show through
    ASSERT_EQ(run({"newbase", path("second.mdb")}).exitCode, 0);
  }
  // A plain comparison inside EXPECT_TRUE keeps a failure short; EXPECT_EQ would print both binary
  // files.
  EXPECT_TRUE(slurp(path("first.mdb")) == slurp(path("second.mdb")));
  EXPECT_EQ(run({"check", path("first.mdb")}).exitCode, 0);
  // The values are no number, a negative one, one with a letter after it, and one too large. The
  // path must stay free each time, or the next case would be refused because the file exists
  // already.
  for (const char* wrong : {"soon", "-5", "12x", "99999999999999"}) {
    FixedTime fixed(wrong);
    expectOneLineError(run({"newbase", path("wrong.mdb")}), "SOURCE_DATE_EPOCH");
    EXPECT_FALSE(fs::exists(path("wrong.mdb"))) << wrong;
  }
}
