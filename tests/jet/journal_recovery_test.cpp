// Opening a file left with a journal: a hot journal puts the file back
// before anything reads it; a torn, finished or stale one changes nothing it
// cannot vouch for; a reader that cannot write refuses; a reader waits for a
// commit in progress instead of reading the file half-written.
#include "jet/pager/journal.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <atomic>
#include <thread>

#include "crash_support.h"

namespace {

using jet::JournalState;
using jet::PageStore;
using Mode = jet::PageStore::Mode;
using namespace jet::testing;

constexpr std::size_t kHeaderSize = 512;
constexpr std::size_t kRecordSize = 16 + kWritePageSize;
const std::vector<std::uint32_t> kJournalled = {2, 5, 9};

// A file caught in the middle of a commit: the journal of pages 2, 5 and 9
// is complete, those pages are already overwritten and two pages appended.
class JournalRecovery : public ::testing::Test {
 protected:
  void SetUp() override {
    path = folder.copySample(kWriteSample);
    before = fileBytes(path);
    jet::os::File database = jet::os::File::open(path, jet::os::Access::ReadWrite);
    jet::Journal::create(database, kWritePageSize, kJournalled).sync();
    for (std::uint32_t page : kJournalled)
      database.writeAt(std::uint64_t{page} * kWritePageSize, pattern(kWritePageSize, page));
    database.writeAt(before.size(), std::vector<std::uint8_t>(2 * kWritePageSize, 0xAB));
    midCommit = fileBytes(path);
    journalPath = jet::Journal::pathFor(path);
  }

  // The file `before` with the pages of kJournalled not restored overwritten
  // as mid-commit, and cut back to its old size when `truncated`.
  std::vector<std::uint8_t> expected(const std::vector<bool>& restored, bool truncated) const {
    std::vector<std::uint8_t> file = truncated ? before : midCommit;
    for (std::size_t i = 0; i < kJournalled.size(); ++i) {
      if (restored[i]) continue;
      const auto offset = std::ptrdiff_t{kJournalled[i]} * kWritePageSize;
      std::copy_n(midCommit.begin() + offset, kWritePageSize, file.begin() + offset);
    }
    return file;
  }

  TempFolder folder;
  std::string path;
  std::string journalPath;
  std::vector<std::uint8_t> before;
  std::vector<std::uint8_t> midCommit;
};

struct Damage {
  const char* name;
  std::function<void(const std::string& journal, const std::vector<std::uint8_t>& original)>
      apply;
  std::vector<bool> restored;  // which of kJournalled come back
  bool truncated;              // whether the file is cut back to its old size
};

void flipByte(const std::string& path, std::size_t offset) {
  auto bytes = fileBytes(path);
  bytes.at(offset) ^= 0x40;
  writeFileBytes(path, bytes);
}

void cut(const std::string& path, std::size_t size) {
  auto bytes = fileBytes(path);
  bytes.resize(size);
  writeFileBytes(path, bytes);
}

const std::vector<Damage>& damages() {
  static const std::vector<Damage> all = {
      {"intact", [](auto&, auto&) {}, {true, true, true}, true},
      {"second record torn",
       [](auto& journal, auto&) { flipByte(journal, kHeaderSize + kRecordSize + 16 + 100); },
       {true, false, false}, true},
      {"second record's page number torn",
       [](auto& journal, auto&) { flipByte(journal, kHeaderSize + kRecordSize); },
       {true, false, false}, true},
      {"cut inside the third record",
       [](auto& journal, auto&) { cut(journal, kHeaderSize + 2 * kRecordSize + 100); },
       {true, true, false}, true},
      {"header torn", [](auto& journal, auto&) { flipByte(journal, 20); },
       {false, false, false}, false},
      {"header marked finished",
       [](auto& journal, auto&) {
         auto bytes = fileBytes(journal);
         std::fill_n(bytes.begin(), kHeaderSize, 0);
         writeFileBytes(journal, bytes);
       },
       {false, false, false}, false},
      {"empty", [](auto& journal, auto&) { cut(journal, 0); }, {false, false, false}, false},
      {"records left from an earlier journal",
       [](auto& journal, auto& original) {
         // The same pages journalled again get a new salt: the header of
         // the new journal does not vouch for the records of the old one.
         const std::string again = journal + ".again.mdb";
         writeFileBytes(again, original);
         jet::Journal::create(jet::os::File::open(again, jet::os::Access::ReadOnly), kWritePageSize,
                              kJournalled);
         auto later = fileBytes(jet::Journal::pathFor(again));
         const auto earlier = fileBytes(journal);
         std::copy(earlier.begin() + kHeaderSize, earlier.end(), later.begin() + kHeaderSize);
         writeFileBytes(journal, later);
       },
       {false, false, false}, true},
  };
  return all;
}

TEST_F(JournalRecovery, OpeningPutsBackWhatTheJournalVouchesForAndNothingElse) {
  const auto hot = fileBytes(journalPath);
  for (const Damage& damage : damages()) {
    for (Mode mode : {Mode::ReadOnly, Mode::ReadWrite}) {
      SCOPED_TRACE(std::string(damage.name) + (mode == Mode::ReadOnly ? ", reader" : ", writer"));
      writeFileBytes(path, midCommit);
      writeFileBytes(journalPath, hot);
      damage.apply(journalPath, before);
      auto store = openStore(path, mode, kWritePageSize);
      EXPECT_EQ(fileBytes(path), expected(damage.restored, damage.truncated));
      EXPECT_EQ(store->fileSize(), damage.truncated ? before.size() : midCommit.size());
      if (mode == Mode::ReadWrite || damage.restored[0]) {
        EXPECT_FALSE(jet::os::fileExists(journalPath));
      }
      EXPECT_NE(jet::inspectJournal(path), JournalState::Hot);
    }
  }
}

TEST_F(JournalRecovery, AReaderThatCannotWriteTheFileRefusesToReadItHalfWritten) {
  std::filesystem::permissions(path, std::filesystem::perms::owner_read);
  try {
    PageStore::open(path, Mode::ReadOnly);
    FAIL() << "a half-written file was opened";
  } catch (const jet::Error& e) {
    EXPECT_EQ(e.code(), jet::ErrorCode::ReadOnly);
    EXPECT_NE(std::string(e.what()).find("interrupted save"), std::string::npos) << e.what();
  }
  EXPECT_EQ(fileBytes(path), midCommit);
  EXPECT_EQ(jet::inspectJournal(path), JournalState::Hot);

  std::filesystem::permissions(path, std::filesystem::perms::owner_write,
                               std::filesystem::perm_options::add);
  auto store = openStore(path, Mode::ReadOnly, kWritePageSize);
  EXPECT_EQ(fileBytes(path), before);
}

// A reader, already open or opening, that comes upon a commit in progress in
// another process waits for it and then sees all of it.
TEST(JournalCommitInProgress, AReaderWaitsForTheCommitAndSeesItWhole) {
  TempFolder folder;
  const std::string path = folder.copySample(kWriteSample);
  const auto before = fileBytes(path);
  const auto after = afterSomePagesChanged(before, kWritePageSize, 1);
  auto earlyReader = openStore(path, Mode::ReadOnly, kWritePageSize);

  const pid_t writer = runInChild([&] {
    auto store = openStore(path, Mode::ReadWrite, kWritePageSize);
    changeSomePages(*store, 1);
    // Stops after the journal and the first page are written.
    jet::os::armFault(jet::os::Op::Write, 3, jet::os::FaultAction::StopProcess);
    store->commit();
  });
  int status = 0;
  ASSERT_EQ(::waitpid(writer, &status, WUNTRACED), writer);
  ASSERT_TRUE(WIFSTOPPED(status));
  const auto halfWritten = fileBytes(path);
  ASSERT_NE(halfWritten, before);
  ASSERT_NE(halfWritten, after);
  EXPECT_EQ(jet::inspectJournal(path), JournalState::Hot);

  std::atomic<bool> resumed = false;
  std::thread resume([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    resumed = true;
    ::kill(writer, SIGCONT);
  });
  std::vector<std::uint8_t> page(kWritePageSize);
  const std::uint32_t middle = static_cast<std::uint32_t>(before.size() / kWritePageSize / 2);
  earlyReader->readPage(middle, page);
  EXPECT_TRUE(resumed) << "read while the commit was stopped";
  EXPECT_TRUE(std::equal(page.begin(), page.end(), after.begin() + middle * kWritePageSize));
  resume.join();
  EXPECT_EQ(waitForChild(writer), 0);

  // And the same for a reader opening during a commit.
  const pid_t second = runInChild([&] {
    auto store = openStore(path, Mode::ReadWrite, kWritePageSize);
    changeSomePages(*store, 2);
    jet::os::armFault(jet::os::Op::Write, 3, jet::os::FaultAction::StopProcess);
    store->commit();
  });
  ASSERT_EQ(::waitpid(second, &status, WUNTRACED), second);
  ASSERT_TRUE(WIFSTOPPED(status));
  resumed = false;
  std::thread resumeSecond([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    resumed = true;
    ::kill(second, SIGCONT);
  });
  auto lateReader = openStore(path, Mode::ReadOnly, kWritePageSize);
  EXPECT_TRUE(resumed) << "opened while the commit was stopped";
  resumeSecond.join();
  EXPECT_EQ(waitForChild(second), 0);
  EXPECT_EQ(lateReader->fileSize(), after.size() + 2 * kWritePageSize);
  EXPECT_EQ(fileBytes(path), afterSomePagesChanged(after, kWritePageSize, 2));
}

}  // namespace
