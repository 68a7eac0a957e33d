// dovekdb check as a command: exit code 0 for a sound file, 1 with the
// problems listed for a damaged one, 2 with one error line for a file that
// cannot be read.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/run_tool.h"
#include "jet/db/database.h"

namespace {

namespace fs = std::filesystem;

// Each test here goes through runCheckOn(), which starts the built dovekdb as its own process and
// folds its two output streams into one text. Joining them lets the one-line checks also notice a
// stray line on the other stream. An exitCode of -1 means that the program did not exit by itself,
// so it matches none of the codes the tests expect.
struct CheckRun {
  int exitCode = -1;
  std::string output;  // standard output and error together
};

CheckRun runCheckOn(const std::string& file) {
  const dovek::testing::ToolRun run = dovek::testing::runTool({DOVEKDB_EXE, "check", file});
  return {run.exitCode, run.out + run.err};
}

std::string sample(const std::string& relative) { return std::string(DOVEK_SAMPLES) + "/" + relative; }

class CheckVerb : public ::testing::Test {
 protected:
  // GoogleTest builds a new fixture for each test, so files made under this folder are not seen by
  // another test and go when the fixture is destroyed.
  fs::path dir() const { return folder_.path(); }
  dovek::testing::TempFolder folder_;
};

TEST_F(CheckVerb, SoundFilesPassWithOneSummaryLineNamingTheirFormat) {
  const std::pair<const char*, const char*> cases[] = {
      {"dovek-sample2000.mdb", ", Access 2000 format\n"},
      {"access97/testIndexCodesV1997.mdb", ", Access 97 format\n"},
      {"access2007/indexTestV2007.accdb", ", Access 2007 format\n"},
      {"dovek-sample2010.accdb", ", Access 2010 format\n"},
      {"access2016/bigint2016.accdb", ", Access 2016 format\n"}};
  for (const auto& [file, format] : cases) {
    const CheckRun run = runCheckOn(sample(file));
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.output.rfind("OK: ", 0), 0u) << run.output;
    // The first newline must be the last character, which means exactly one line. Empty output
    // would make both sides npos and pass here; the "OK: " check above is what rejects it.
    EXPECT_EQ(run.output.find('\n'), run.output.size() - 1) << run.output;
    EXPECT_TRUE(run.output.ends_with(format)) << run.output;
  }
}

TEST_F(CheckVerb, DamagedFileListsItsProblemsAndExitsOne) {
  const fs::path copy = dir() / "damaged.mdb";
  fs::copy_file(sample("dovek-sample2000.mdb"), copy);
  std::uint32_t tdef = 0, rows = 0, offset = 0, pageSize = 0;
  {
    // The four numbers are copied out because db and table end with this block, before the file is
    // changed underneath them.
    auto db = jet::Database::open(copy.string());
    const jet::TableDef& table = db->table("Milage");
    tdef = table.tdefPage;
    rows = table.rowCount;
    offset = db->format().tdefRowCountOffset;
    pageSize = db->format().pageSize;
  }
  {
    // Opening with in as well as out keeps the existing contents; out alone would truncate the
    // copy.
    std::fstream f(copy, std::ios::in | std::ios::out | std::ios::binary);
    // The page number is widened to 64 bits before multiplying, so the product cannot wrap. As an
    // illustration, page 3 with 4096-byte pages and offset 16 gives 12304.
    f.seekp(static_cast<std::streamoff>(std::uint64_t{tdef} * pageSize + offset));
    // Only the lowest byte of the count is replaced, so the sum must fit in one byte: 249 rows
    // would become 254, with the higher bytes still right.
    const char bumped = static_cast<char>(rows + 5);  // the sample has fewer than 250 rows
    f.write(&bumped, 1);
  }
  const CheckRun run = runCheckOn(copy.string());
  EXPECT_EQ(run.exitCode, 1) << run.output;
  EXPECT_NE(run.output.find("table \"Milage\": its definition counts " + std::to_string(rows + 5) +
                            " rows, " + std::to_string(rows) + " were found\n"),
            std::string::npos)
      << run.output;
  EXPECT_NE(run.output.find("1 problem line(s) in "), std::string::npos) << run.output;
}

TEST_F(CheckVerb, UnreadableFileIsOneErrorLineWithExitTwo) {
  const fs::path notes = dir() / "notes.mdb";
  std::ofstream(notes) << "not a database\n";
  // Three different causes must end alike: contents that are no database, a password, and a path
  // where nothing was created.
  for (const std::string& file : {notes.string(), sample("protected/with-password2000.mdb"),
                                  (dir() / "missing.mdb").string()}) {
    const CheckRun run = runCheckOn(file);
    EXPECT_EQ(run.exitCode, 2) << run.output;
    EXPECT_EQ(run.output.rfind("dovekdb: ", 0), 0u) << run.output;
    EXPECT_EQ(run.output.find('\n'), run.output.size() - 1) << run.output;
  }
}

}  // namespace
