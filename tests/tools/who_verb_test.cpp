// dovekdb beside other programs on Access's engine: `who` lists the
// programs the lock file shows (a stand-in process holding an entry, our own
// writer), and the write verbs refuse to write while one has the base open.
#include <gtest/gtest.h>

#include "jet/db/database.h"
#include "jet/pager/lock_file.h"
#include "jet/pager/os_file.h"
#include "tests/support/lock_stand_in.h"
#include "tests/support/run_tool.h"

namespace {

using dovek::testing::LockStandIn;
using dovek::testing::ToolRun;

ToolRun dovekdb(std::vector<std::string> args, const std::string& input = "") {
  args.insert(args.begin(), DOVEKDB_EXE);
  return dovek::testing::runTool(args, input);
}

class WhoVerb : public ::testing::Test {
 protected:
  // A new day-book base in the test's folder.
  std::string newBase() {
    const std::string path = folder_.file("trips.mdb");
    EXPECT_EQ(dovekdb({"newbase", path}).exitCode, 0);
    return path;
  }
  dovek::testing::TempFolder folder_;
};

TEST_F(WhoVerb, ListsTheProgramsWhoseEntriesAreHeld) {
  const std::string path = newBase();
  const std::string lockFile = jet::lockFilePath(path);
  EXPECT_EQ(dovekdb({"who", path}).out, "") << "no lock file";
  {
    LockStandIn access(lockFile, 2, "ANNA-PC", "Admin", LockStandIn::AtEnd::Leave);
    const ToolRun o = dovekdb({"who", path});
    EXPECT_EQ(o.exitCode, 0) << o.err;
    EXPECT_EQ(o.out, "ANNA-PC (Admin)\n");
  }
  ASSERT_TRUE(jet::os::fileExists(lockFile));
  EXPECT_EQ(dovekdb({"who", path}).out, "") << "a stale lock file names nobody";
  {
    LockStandIn unnamed(lockFile, 0, "", "");
    EXPECT_EQ(dovekdb({"who", path}).out, "another program, which no entry of the lock file names\n");
  }
  dovek::testing::expectOneLineError(dovekdb({"who", folder_.file("none.mdb")}), "no such file");
}

// Our own writer, seen by another process exactly as Access would see it.
TEST_F(WhoVerb, ShowsAWriterOfOurs) {
  const std::string path = newBase();
  {
    const auto writer = jet::Database::open(path, jet::PageStore::Mode::ReadWrite);
    const ToolRun o = dovekdb({"who", path});
    EXPECT_EQ(o.exitCode, 0) << o.err;
    EXPECT_EQ(o.out, jet::os::computerName() + " (" + jet::os::loginName() + ")\n");
  }
  EXPECT_EQ(dovekdb({"who", path}).out, "");
  EXPECT_FALSE(jet::os::fileExists(jet::lockFilePath(path)));
}

TEST_F(WhoVerb, AWriteVerbBesideAnotherProgramWritesNothingUntilItLeaves) {
  const std::string path = newBase();
  const std::string row = "{\"Location_Name\": \"Oslo\"}\n";
  const std::string before = dovek::testing::fileText(path);
  {
    LockStandIn access(jet::lockFilePath(path), 1, "ANNA-PC", "Admin");
    dovek::testing::expectOneLineError(dovekdb({"import", path, "Location"}, row),
                                       "in use by ANNA-PC (Admin) in Access or another program");
    EXPECT_EQ(dovek::testing::fileText(path), before);
  }
  const ToolRun o = dovekdb({"import", path, "Location"}, row);
  EXPECT_EQ(o.exitCode, 0) << o.err;
  EXPECT_NE(dovekdb({"export", path, "Location"}).out.find("Oslo"), std::string::npos);
  EXPECT_FALSE(jet::os::fileExists(jet::lockFilePath(path))) << "the command was the last out";
}

}  // namespace
