// Tests of the lock file beside a base: its name, the programs it shows (a
// stand-in process holding an entry, as another program on Access's engine
// does), the writer's own entry, no commit beside another program, and the
// file gone once the last writer closes.
#include "jet/pager/lock_file.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <vector>

#include "crash_support.h"
#include "jet/pager/page_store.h"
#include "tests/support/lock_stand_in.h"
#include "tests/support/run_tool.h"

namespace {

using jet::ErrorCode;
using jet::LockFileEntry;
using jet::PageStore;
using Mode = jet::PageStore::Mode;
using dovek::testing::LockStandIn;
using namespace jet::testing;

constexpr std::uint64_t kUserByte1 = 0x10000001;

LockFileEntry self() { return {jet::os::computerName(), jet::os::loginName()}; }

// The error `action` throws; fails the test when it throws none.
template <typename F>
jet::Error errorOf(F&& action) {
  try {
    action();
  } catch (const jet::Error& e) {
    return e;
  }
  ADD_FAILURE() << "no error was thrown";
  return jet::Error(ErrorCode::Internal, "none");
}

// Entry `slot` of a lock file as 64 bytes: computer, then user, NUL-padded.
std::vector<std::uint8_t> entryBytes(const std::string& computer, const std::string& user) {
  std::vector<std::uint8_t> entry(64, 0);
  std::copy(computer.begin(), computer.end(), entry.begin());
  std::copy(user.begin(), user.end(), entry.begin() + 32);
  return entry;
}

std::vector<std::uint8_t> entryOf(const std::string& lockFile, int slot) {
  const auto bytes = fileBytes(lockFile);
  const auto at = static_cast<std::size_t>(slot - 1) * 64;
  if (bytes.size() < at + 64) return {};
  return {bytes.begin() + static_cast<std::ptrdiff_t>(at),
          bytes.begin() + static_cast<std::ptrdiff_t>(at + 64)};
}

// A page the commits below write: every byte `value`.
std::vector<std::uint8_t> pageOf(std::uint8_t value) { return std::vector<std::uint8_t>(kWritePageSize, value); }

TEST(LockFilePath, BesideTheBaseWithTheEngineExtension) {
  const struct {
    const char* base;
    const char* lockFile;
  } cases[] = {
      {"/d/trip.mdb", "/d/trip.ldb"},
      {"/d/Trip.MDB", "/d/Trip.ldb"},
      {"/d/trip.accdb", "/d/trip.laccdb"},
      {"/d/Trip.AccDB", "/d/Trip.laccdb"},
      {"/d/trip", "/d/trip.ldb"},
      {"/d.old/trip", "/d.old/trip.ldb"},
      {"trip.mdb", "trip.ldb"},
      {"/d/trip.mdb.bak", "/d/trip.mdb.ldb"},
  };
  for (const auto& c : cases) EXPECT_EQ(jet::lockFilePath(c.base), c.lockFile) << c.base;
}

TEST(LockFileUsers, DescribedByComputerAndUser) {
  EXPECT_EQ(jet::describeUsers({}), "another program");
  EXPECT_EQ(jet::describeUsers({true, {}}), "another program");
  EXPECT_EQ(jet::describeUsers({true, {{"ANNA-PC", "Admin"}}}), "ANNA-PC (Admin) in Access or another program");
  EXPECT_EQ(jet::describeUsers({true, {{"ANNA-PC", "Admin"}, {"BOB", ""}}}),
            "ANNA-PC (Admin) and BOB in Access or another program");
  const std::string detail = jet::inUseDetail("ANNA-PC (Admin) in Access or another program");
  EXPECT_EQ(jet::inUseWho(detail), "ANNA-PC (Admin) in Access or another program");
  EXPECT_EQ(jet::inUseWho("the changes could not be saved: " + detail + "; nothing was changed"),
            "ANNA-PC (Admin) in Access or another program");
  EXPECT_EQ(jet::inUseWho("something else"), "another program");
}

// Another program that has the base open: seen, named, and the base is
// refused for writing while it can still be read; nothing is written into
// the base or the other's lock file.
TEST(LockFileOtherProgram, AHeldEntryMakesTheBaseInUseNamingItsComputerAndUser) {
  TempFolder folder;
  const std::string path = folder.copySample(kWriteSample);
  const std::string lockFile = jet::lockFilePath(path);
  const auto before = fileBytes(path);
  LockStandIn access(lockFile, 3, "ANNA-PC", "Admin");
  const auto lockBefore = fileBytes(lockFile);

  const jet::LockFileUsers users = jet::lockFileUsers(path);
  EXPECT_TRUE(users.live);
  EXPECT_EQ(users.entries, (std::vector<LockFileEntry>{{"ANNA-PC", "Admin"}}));

  const jet::Error e = errorOf([&] { PageStore::open(path, Mode::ReadWrite); });
  EXPECT_EQ(e.code(), ErrorCode::InUse);
  EXPECT_EQ(std::string(e.what()),
            path + ": the file is in use by ANNA-PC (Admin) in Access or another program");
  EXPECT_NO_THROW(openStore(path, Mode::ReadOnly, kWritePageSize));
  EXPECT_EQ(fileBytes(path), before);
  EXPECT_EQ(fileBytes(lockFile), lockBefore);
  EXPECT_FALSE(jet::os::fileExists(jet::Journal::pathFor(path)));

  access.stop();
  EXPECT_FALSE(jet::os::fileExists(lockFile)) << "the stand-in was the last out";
  EXPECT_NO_THROW(PageStore::open(path, Mode::ReadWrite));
}

// A lock anywhere in the lock file counts, not only on the published user
// bytes, and a live file without a named entry says "another program".
TEST(LockFileOtherProgram, ALockOutsideTheUserBytesCountsToo) {
  TempFolder folder;
  const std::string path = folder.copySample(kWriteSample);
  LockStandIn other(jet::lockFilePath(path), 0, "", "");
  const jet::LockFileUsers users = jet::lockFileUsers(path);
  EXPECT_TRUE(users.live);
  EXPECT_TRUE(users.entries.empty());
  const jet::Error e = errorOf([&] { PageStore::open(path, Mode::ReadWrite); });
  EXPECT_EQ(e.code(), ErrorCode::InUse);
  EXPECT_EQ(e.detail(), "the file is in use by another program");
}

// Names from a foreign file never carry a control character into a message;
// Latin-1 names read as their characters.
TEST(LockFileOtherProgram, NamesAreReadAsPrintableText) {
  TempFolder folder;
  const std::string path = folder.copySample(kWriteSample);
  LockStandIn other(jet::lockFilePath(path), 1, "PC\x1b[2J\x7f", "Jos\xe9");
  const jet::LockFileUsers users = jet::lockFileUsers(path);
  EXPECT_EQ(users.entries, (std::vector<LockFileEntry>{{"PC?[2J?", "Jos\xc3\xa9"}}));
}

// A lock file whose writers are all gone (no lock held) means nothing: the
// base opens for writing, the writer takes the first slot and holds its
// byte, and at close the stale file goes with it.
TEST(LockFileStale, IsIgnoredThenCleanedWhenTheWriterCloses) {
  TempFolder folder;
  const std::string path = folder.copySample(kWriteSample);
  const std::string lockFile = jet::lockFilePath(path);
  std::vector<std::uint8_t> stale = entryBytes("OLD-PC", "Admin");
  const auto second = entryBytes("GONE-PC", "Bob");
  stale.insert(stale.end(), second.begin(), second.end());
  writeFileBytes(lockFile, stale);
  EXPECT_FALSE(jet::lockFileUsers(path).live);
  {
    auto writer = openStore(path, Mode::ReadWrite, kWritePageSize);
    // Read as another program would, through an open of its own.
    const jet::LockFileUsers users = jet::lockFileUsers(path);
    EXPECT_TRUE(users.live);
    EXPECT_EQ(users.entries, std::vector<LockFileEntry>{self()});
    EXPECT_EQ(entryOf(lockFile, 2), second) << "a stale entry stays until its slot is taken";
    writer->begin();
    writer->writePage(1, pageOf(7));
    EXPECT_NO_THROW(writer->commit());
  }
  EXPECT_FALSE(jet::os::fileExists(lockFile));
}

// While the store writes, the lock file shows its entry and a held user
// byte, read as another program reads it (another process, plain fcntl;
// and another open of this one); after close no lock file is left.
TEST(LockFileOwnEntry, ShownWhileWritingAndGoneAfterClose) {
  TempFolder folder;
  const std::string path = folder.copySample(kWriteSample);
  const std::string lockFile = jet::lockFilePath(path);
  {
    auto writer = openStore(path, Mode::ReadWrite, kWritePageSize);
    auto expected = entryBytes(self().computer.substr(0, 32), self().user.substr(0, 32));
    EXPECT_EQ(entryOf(lockFile, 1), expected);
    const dovek::testing::ToolRun probed =
        dovek::testing::runTool({DOVEK_LOCK_STAND_IN, "--probe", lockFile});
    EXPECT_EQ(probed.exitCode, 0) << probed.err;
    EXPECT_EQ(probed.out, "1 " + self().computer.substr(0, 32) + " " + self().user.substr(0, 32) + "\n");
    const auto probe = jet::os::File::open(lockFile, jet::os::Access::ReadOnly);
    EXPECT_EQ(probe.firstLockedByOther(0, UINT64_MAX), kUserByte1);
    EXPECT_EQ(probe.firstLockedByOther(kUserByte1 + 1, 1000), std::nullopt);
    // A reader takes no slot.
    auto reader = openStore(path, Mode::ReadOnly, kWritePageSize);
    EXPECT_EQ(jet::lockFileUsers(path).entries.size(), 1u);
  }
  EXPECT_FALSE(jet::os::fileExists(lockFile));
}

// A second writer of ours (the same process here) is in use through the
// writer lock, as before, and now named by the first one's entry.
TEST(LockFileOwnEntry, ASecondWriterOfOursIsNamed) {
  TempFolder folder;
  const std::string path = folder.copySample(kWriteSample);
  auto writer = openStore(path, Mode::ReadWrite, kWritePageSize);
  const jet::Error e = errorOf([&] { PageStore::open(path, Mode::ReadWrite); });
  EXPECT_EQ(e.code(), ErrorCode::InUse);
  EXPECT_EQ(jet::inUseWho(e.detail()), jet::describeUsers({true, {self()}}));
  writer.reset();
  EXPECT_FALSE(jet::os::fileExists(jet::lockFilePath(path)));
}

// Another program that opens the base while the store writes: the next
// commit is refused naming it before a byte is written; once it closed the
// base, a commit goes through. It was not the last out, so the file stays.
TEST(LockFileOtherProgram, ArrivingAfterTheOpenRefusesTheNextCommitUntilItLeaves) {
  TempFolder folder;
  const std::string path = folder.copySample(kWriteSample);
  const std::string lockFile = jet::lockFilePath(path);
  auto writer = openStore(path, Mode::ReadWrite, kWritePageSize);
  const auto before = fileBytes(path);
  auto access = std::make_unique<LockStandIn>(lockFile, 2, "ANNA-PC", "Admin");

  writer->begin();
  writer->writePage(1, pageOf(9));
  const jet::Error e = errorOf([&] { writer->commit(); });
  EXPECT_EQ(e.code(), ErrorCode::InUse);
  EXPECT_EQ(std::string(e.what()), path + ": the changes could not be saved: the file is in use by "
                                          "ANNA-PC (Admin) in Access or another program; nothing "
                                          "was changed");
  EXPECT_FALSE(writer->inTransaction());
  EXPECT_EQ(fileBytes(path), before);
  EXPECT_FALSE(jet::os::fileExists(jet::Journal::pathFor(path)));

  access.reset();
  ASSERT_TRUE(jet::os::fileExists(lockFile)) << "our entry keeps the file";
  writer->begin();
  writer->writePage(1, pageOf(9));
  EXPECT_NO_THROW(writer->commit());
  const auto after = fileBytes(path);
  EXPECT_EQ(std::vector<std::uint8_t>(after.begin() + kWritePageSize, after.begin() + 2 * kWritePageSize),
            pageOf(9));
  writer.reset();
  EXPECT_FALSE(jet::os::fileExists(lockFile));
}

// The other program wrote the base while it had it open: what the writer
// holds is out of date, so its commits are refused, the other's changes
// kept, until the base is opened again.
TEST(LockFileOtherProgram, ABaseItWroteMeanwhileIsNotWrittenOverFromOldPages) {
  TempFolder folder;
  const std::string path = folder.copySample(kWriteSample);
  auto writer = openStore(path, Mode::ReadWrite, kWritePageSize);
  {
    LockStandIn access(jet::lockFilePath(path), 2, "ANNA-PC", "Admin");
    auto bytes = fileBytes(path);
    std::fill(bytes.begin() + 2 * kWritePageSize, bytes.begin() + 3 * kWritePageSize, 0x42);
    writeFileBytes(path, bytes);
    // Written in the same tick of the system's clock as the copy was made,
    // the time of last change would not show it; a real program writes
    // seconds after the open.
    std::filesystem::last_write_time(
        path, std::filesystem::last_write_time(path) - std::chrono::hours(1));
  }
  const auto theirs = fileBytes(path);
  writer->begin();
  writer->writePage(1, pageOf(9));
  const jet::Error e = errorOf([&] { writer->commit(); });
  EXPECT_EQ(e.code(), ErrorCode::Io);
  EXPECT_NE(e.detail().find("changed by another program"), std::string::npos) << e.what();
  EXPECT_EQ(fileBytes(path), theirs);
  writer.reset();
  writer = openStore(path, Mode::ReadWrite, kWritePageSize);
  writer->begin();
  writer->writePage(1, pageOf(9));
  EXPECT_NO_THROW(writer->commit());
}

// A file left mid-commit by a crash is not put back from its journal while
// another program has it open, neither by a writer nor by a reader; once it
// has gone, the next open puts the file back.
TEST(LockFileOtherProgram, NoRepairOfACrashedCommitBesideIt) {
  TempFolder folder;
  const std::string path = folder.copySample(kWriteSample);
  const auto before = fileBytes(path);
  {
    jet::os::File database = jet::os::File::open(path, jet::os::Access::ReadWrite);
    jet::Journal::create(database, kWritePageSize, std::vector<std::uint32_t>{2}).sync();
    database.writeAt(2 * kWritePageSize, pageOf(0x66));
  }
  const auto midCommit = fileBytes(path);
  {
    LockStandIn access(jet::lockFilePath(path), 1, "ANNA-PC", "Admin");
    for (Mode mode : {Mode::ReadWrite, Mode::ReadOnly})
      EXPECT_EQ(errorOf([&] { PageStore::open(path, mode); }).code(), ErrorCode::InUse);
    EXPECT_EQ(fileBytes(path), midCommit);
    EXPECT_EQ(jet::inspectJournal(path), jet::JournalState::Hot);
  }
  EXPECT_NO_THROW(openStore(path, Mode::ReadOnly, kWritePageSize));
  EXPECT_EQ(fileBytes(path), before);
  EXPECT_FALSE(jet::os::fileExists(jet::lockFilePath(path)));
}

// A lock file removed under the writer (by hand): the next commit shows the
// writer again in a new one before it writes.
TEST(LockFileOwnEntry, ARemovedLockFileIsTakenAgainBeforeTheNextCommit) {
  TempFolder folder;
  const std::string path = folder.copySample(kWriteSample);
  const std::string lockFile = jet::lockFilePath(path);
  auto writer = openStore(path, Mode::ReadWrite, kWritePageSize);
  ASSERT_TRUE(jet::os::removeFile(lockFile));
  writer->begin();
  writer->writePage(1, pageOf(5));
  EXPECT_NO_THROW(writer->commit());
  EXPECT_EQ(jet::lockFileUsers(path).entries, std::vector<LockFileEntry>{self()});
  writer.reset();
  EXPECT_FALSE(jet::os::fileExists(lockFile));
}

// A lock file this process cannot create or write makes the base
// read-only, saying why; the base itself untouched and readable.
TEST(LockFileUnwritable, TheBaseOpensOnlyReadOnlyAndSaysWhy) {
  TempFolder folder;
  const std::string path = folder.copySample(kWriteSample);
  const auto before = fileBytes(path);
  // The base's own open is the first; every open after it is refused.
  jet::os::armFault(jet::os::Op::Open, 2, jet::os::FaultAction::NoPermission, true);
  const jet::Error e = errorOf([&] { PageStore::open(path, Mode::ReadWrite); });
  jet::os::disarmFault();
  EXPECT_EQ(e.code(), ErrorCode::ReadOnly);
  EXPECT_NE(e.detail().find("the lock file " + jet::lockFilePath(path) + " cannot be written"),
            std::string::npos)
      << e.what();
  EXPECT_NO_THROW(openStore(path, Mode::ReadOnly, kWritePageSize));
  EXPECT_EQ(fileBytes(path), before);
  EXPECT_FALSE(jet::os::fileExists(jet::lockFilePath(path)));
}

// A link at the lock file's place is never followed: nothing is written
// into the file it names, and the base is not written either.
TEST(LockFileUnwritable, ALinkInTheLockFilesPlaceIsRefused) {
  TempFolder folder;
  const std::string path = folder.copySample(kWriteSample);
  const std::string victim = folder.file("victim.txt");
  writeFileBytes(victim, std::vector<std::uint8_t>(100, 'v'));
  std::filesystem::create_symlink(victim, jet::lockFilePath(path));
  const auto before = fileBytes(path);
  const jet::Error e = errorOf([&] { PageStore::open(path, Mode::ReadWrite); });
  EXPECT_EQ(e.code(), ErrorCode::Io);
  EXPECT_NE(e.detail().find("symbolic link"), std::string::npos) << e.what();
  EXPECT_EQ(fileBytes(victim), std::vector<std::uint8_t>(100, 'v'));
  EXPECT_EQ(fileBytes(path), before);
  EXPECT_TRUE(std::filesystem::is_symlink(jet::lockFilePath(path)));
}

// Slots taken straight, as the store takes its own: the first slot is the
// first free byte, and one holder is another program to the next.
TEST(LockFileSlot, AHolderIsAnotherProgramToTheNextTaker) {
  TempFolder folder;
  const std::string path = folder.copySample(kWriteSample);
  const std::string lockFile = jet::lockFilePath(path);
  auto first = jet::LockFileSlot::take(path, {"A", "a"});
  EXPECT_EQ(first->slot(), 1u);
  const jet::Error e = errorOf([&] { jet::LockFileSlot::take(path, {"B", "b"}); });
  EXPECT_EQ(e.code(), ErrorCode::InUse) << "another slot holder is another program";
  EXPECT_EQ(jet::inUseWho(e.detail()), "A (a) in Access or another program");
  first.reset();
  EXPECT_FALSE(jet::os::fileExists(lockFile));
}

}  // namespace
