// Tests of the page store: reading, transactions (commit, rollback, reads of
// a transaction's own writes), misuse, read-only files, the one-writer lock
// and the cost of a commit in disk operations.
#include "jet/pager/page_store.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <vector>

#include "crash_support.h"

namespace {

using jet::ErrorCode;
using jet::PageStore;
using Mode = jet::PageStore::Mode;
using namespace jet::testing;

// Opened where it lies instead of being copied first, so a test that uses it must stay with
// ReadOnly.
const std::string kSample = std::string(DOVEK_SAMPLES) + "/access97/testV1997.mdb";

// Runs the action and hands back the code of the jet::Error it throws, so a refusal can be
// compared in one line. An exception of another type passes through and fails the test.
template <typename F>
ErrorCode errorOf(F&& action) {
  try {
    action();
  } catch (const jet::Error& e) {
    return e.code();
  }
  // Callers mostly expect Invalid, the very value returned below, so their comparison would pass
  // when nothing was thrown. This recorded failure is what makes the test fail then.
  ADD_FAILURE() << "no error was thrown";
  return ErrorCode::Invalid;
}

TEST(PageStore, ReadsPagesOfAKnownSizeAndRefusesPagesPastTheEnd) {
  auto store = jet::PageStore::open(kSample, jet::PageStore::Mode::ReadOnly);
  store->setPageSize(2048);
  // Pages are numbered from 0, so the count is also the first number past the end, which the read
  // further down relies on.
  EXPECT_EQ(store->pageCount(), store->fileSize() / 2048);
  std::vector<std::uint8_t> page(2048);
  store->readPage(0, page);
  EXPECT_EQ(page[0], 0x00);
  EXPECT_EQ(page[4], 'S');  // "Standard Jet DB"
  try {
    store->readPage(store->pageCount(), page);
    FAIL() << "a page past the end was read";
  } catch (const jet::Error& e) {
    EXPECT_EQ(e.code(), jet::ErrorCode::Corrupt);
  }
}

TEST(PageStore, AMissingFileIsAnIoErrorNamingThePath) {
  for (Mode mode : {Mode::ReadOnly, Mode::ReadWrite}) {
    try {
      jet::PageStore::open("/nonexistent/dir/x.mdb", mode);
      FAIL();
    } catch (const jet::Error& e) {
      EXPECT_EQ(e.code(), jet::ErrorCode::Io);
      EXPECT_NE(std::string(e.what()).find("/nonexistent/dir/x.mdb"), std::string::npos);
    }
  }
}

// --- Transactions, on a Jet 3 and a Jet 4 file --------------------------------

class PageStoreTransaction : public ::testing::TestWithParam<std::string> {
 protected:
  // Each test gets its own copy to write on. The bytes are taken before the store opens the file,
  // so they are a record of it that no transaction can have touched.
  void SetUp() override {
    path = folder.copySample(GetParam());
    pageSize = pageSizeOf(GetParam());
    original = fileBytes(path);
    store = openStore(path, Mode::ReadWrite, pageSize);
  }

  // The page number is widened before the multiplication, so the offset is not worked out in 32
  // bits. Page 3 of 4096 bytes starts at byte 12288.
  std::vector<std::uint8_t> originalPage(std::uint32_t page) const {
    auto begin = original.begin() + static_cast<std::ptrdiff_t>(page) * pageSize;
    return {begin, begin + pageSize};
  }

  // Goes through the store, so it sees what an open transaction has written; fileBytes(path) shows
  // what is on the disk. The tests compare the two to tell pending changes from committed ones.
  std::vector<std::uint8_t> read(std::uint32_t page) const {
    std::vector<std::uint8_t> bytes(pageSize);
    store->readPage(page, bytes);
    return bytes;
  }

  // Members are destroyed in reverse order, so the store, declared last, closes its file before
  // the folder object goes.
  TempFolder folder;
  std::string path;
  std::uint32_t pageSize = 0;
  std::vector<std::uint8_t> original;
  std::unique_ptr<PageStore> store;
};

TEST_P(PageStoreTransaction, ReadsSeeTheTransactionsOwnWritesAndAppendedPages) {
  const std::uint32_t pages = store->pageCount();
  store->begin();
  store->writePage(2, pattern(pageSize, 1));
  store->writePage(2, pattern(pageSize, 2));  // the later write wins
  // Appending takes the number just past the old last page and raises the count at once, which is
  // what allows the write to that page below.
  const std::uint32_t added = store->appendPage();
  EXPECT_EQ(added, pages);
  EXPECT_EQ(store->pageCount(), pages + 1);
  EXPECT_EQ(store->fileSize(), original.size() + pageSize);
  EXPECT_EQ(read(added), std::vector<std::uint8_t>(pageSize, 0));
  store->writePage(added, pattern(pageSize, 3));

  EXPECT_EQ(read(2), pattern(pageSize, 2));
  EXPECT_EQ(read(3), originalPage(3));
  EXPECT_EQ(read(added), pattern(pageSize, 3));

  // A byte range across an unchanged, a changed and an appended page.
  std::vector<std::uint8_t> span(pageSize + 10);
  // With pages of 4096 bytes this starts at byte 8182: the first 10 bytes end page 1, which comes
  // from the file, and the next 20 open page 2, which comes from the transaction.
  store->readAt(static_cast<std::uint64_t>(2) * pageSize - 10, std::span(span).first(30));
  EXPECT_TRUE(std::equal(span.begin(), span.begin() + 10, original.begin() + 2 * pageSize - 10));
  EXPECT_TRUE(std::equal(span.begin() + 10, span.begin() + 30, pattern(pageSize, 2).begin()));
  // The same across the old end of the file: 10 bytes of the last original page, then the whole
  // appended page, which the disk does not hold yet.
  store->readAt(static_cast<std::uint64_t>(added) * pageSize - 10, span);
  EXPECT_TRUE(std::equal(span.begin(), span.begin() + 10, original.end() - 10));
  EXPECT_TRUE(std::equal(span.begin() + 10, span.end(), pattern(pageSize, 3).begin()));

  EXPECT_EQ(fileBytes(path), original) << "nothing reaches the disk before commit";
}

TEST_P(PageStoreTransaction, CommitMakesTheChangesPermanentAndRemovesTheJournal) {
  const std::uint32_t pages = store->pageCount();
  store->begin();
  store->writePage(1, pattern(pageSize, 1));
  // The last page the file had before the transaction, next to the appended ones: it must be
  // overwritten in place while the file grows behind it.
  store->writePage(pages - 1, pattern(pageSize, 2));
  const std::uint32_t added = store->appendPage();
  store->writePage(added, pattern(pageSize, 3));
  // Never written after this, so the commit itself has to put a page of zeros on the disk; the
  // resize of the expected bytes below stands for it.
  store->appendPage();
  store->commit();
  EXPECT_FALSE(store->inTransaction());
  EXPECT_FALSE(jet::os::fileExists(jet::Journal::pathFor(path)));
  EXPECT_EQ(read(1), pattern(pageSize, 1));

  std::vector<std::uint8_t> expected = original;
  std::copy_n(pattern(pageSize, 1).begin(), pageSize, expected.begin() + pageSize);
  std::copy_n(pattern(pageSize, 2).begin(), pageSize,
              expected.begin() + static_cast<std::ptrdiff_t>(pages - 1) * pageSize);
  const auto third = pattern(pageSize, 3);
  expected.insert(expected.end(), third.begin(), third.end());
  expected.resize(expected.size() + pageSize, 0);
  EXPECT_EQ(fileBytes(path), expected);

  // A new store has none of the writer's memory, so what it reads can only come from the file.
  store.reset();
  auto reader = openStore(path, Mode::ReadOnly, pageSize);
  EXPECT_EQ(reader->pageCount(), pages + 2);
  std::vector<std::uint8_t> page(pageSize);
  reader->readPage(added, page);
  EXPECT_EQ(page, third);
}

TEST_P(PageStoreTransaction, RollbackPutsEveryPageBackAndTheStoreCanWriteAgain) {
  store->begin();
  store->writePage(1, pattern(pageSize, 1));
  store->appendPage();
  store->rollback();
  EXPECT_FALSE(store->inTransaction());
  EXPECT_EQ(store->fileSize(), original.size());
  EXPECT_EQ(read(1), originalPage(1));
  EXPECT_EQ(fileBytes(path), original);

  // The second transaction changes another page than the first, so page 1 would show its rolled
  // back bytes if any of them had been carried over.
  store->begin();
  store->writePage(3, pattern(pageSize, 4));
  store->commit();
  EXPECT_EQ(read(3), pattern(pageSize, 4));
  EXPECT_EQ(read(1), originalPage(1));
}

TEST_P(PageStoreTransaction, ClosingWithAnOpenTransactionDiscardsIt) {
  store->begin();
  store->writePage(1, pattern(pageSize, 1));
  store->appendPage();
  // The store is destroyed with neither commit nor rollback called, and its pending pages must go
  // with it.
  store.reset();
  EXPECT_EQ(fileBytes(path), original);
  EXPECT_FALSE(jet::os::fileExists(jet::Journal::pathFor(path)));
}

TEST_P(PageStoreTransaction, MisuseIsRefusedAndChangesNothing) {
  const std::uint32_t pages = store->pageCount();
  const auto page = pattern(pageSize, 1);
  // These three calls need an open transaction and there is none yet.
  EXPECT_EQ(errorOf([&] { store->writePage(1, page); }), ErrorCode::Invalid);
  EXPECT_EQ(errorOf([&] { store->appendPage(); }), ErrorCode::Invalid);
  EXPECT_EQ(errorOf([&] { store->commit(); }), ErrorCode::Invalid);
  store->begin();
  EXPECT_EQ(errorOf([&] { store->begin(); }), ErrorCode::Invalid);
  EXPECT_EQ(errorOf([&] { store->setPageSize(pageSize * 2); }), ErrorCode::Invalid);
  // The page count is one past the last page: a write never extends the file, only appendPage
  // does.
  EXPECT_EQ(errorOf([&] { store->writePage(pages, page); }), ErrorCode::Invalid);
  EXPECT_EQ(errorOf([&] { store->writePage(1, std::span(page).first(pageSize - 1)); }),
            ErrorCode::Invalid);
  // Committing after the refusals shows that none of them left anything in the transaction.
  store->commit();
  EXPECT_EQ(fileBytes(path), original);

  // This store is never told its page size, without which a transaction cannot begin. The copy has
  // a name of its own because the fixture's store still holds the first one.
  auto unsized = PageStore::open(folder.copySample(GetParam(), "other.mdb"), Mode::ReadWrite);
  EXPECT_EQ(errorOf([&] { unsized->begin(); }), ErrorCode::Invalid);
}

TEST_P(PageStoreTransaction, AReadOnlyStoreRefusesEveryWrite) {
  store.reset();
  auto reader = openStore(path, Mode::ReadOnly, pageSize);
  const auto page = pattern(pageSize, 1);
  EXPECT_EQ(errorOf([&] { reader->begin(); }), ErrorCode::ReadOnly);
  // No transaction is open here either, yet the code is ReadOnly and not the Invalid a writable
  // store gives: the mode is what gets reported.
  EXPECT_EQ(errorOf([&] { reader->writePage(1, page); }), ErrorCode::ReadOnly);
  EXPECT_EQ(errorOf([&] { reader->appendPage(); }), ErrorCode::ReadOnly);
  EXPECT_EQ(errorOf([&] { reader->commit(); }), ErrorCode::ReadOnly);
  EXPECT_FALSE(reader->inTransaction());
  EXPECT_EQ(fileBytes(path), original);
}

// A bulk import writes the same pages over and over in one transaction: the
// disk sees each page once in the journal and once in the file, and a fixed
// number of syncs, however many writes there were.
TEST_P(PageStoreTransaction, ACommitJournalsEachPageOnceWithAFixedNumberOfSyncs) {
  constexpr std::uint32_t kChanged = 10, kAppended = 50, kRounds = 100;
  store->begin();
  for (std::uint32_t i = 0; i < kAppended; ++i) store->appendPage();
  const auto page = pattern(pageSize, 7);
  // Each round writes pages 1 to 10, then the 50 appended pages from the last one back: p = 10
  // gives the last page and p = 59 the first appended. That makes 6000 writes to 60 pages.
  for (std::uint32_t round = 0; round < kRounds; ++round)
    for (std::uint32_t p = 0; p < kChanged + kAppended; ++p)
      store->writePage(p < kChanged ? 1 + p : store->pageCount() - 1 - (p - kChanged), page);
  // Reset after the writes, so the counts below are those of the commit alone.
  jet::os::resetCounters();
  store->commit();
  constexpr std::uint64_t kJournalHeader = 512, kRecordHead = 16;
  // Only the 10 changed pages are journaled, since appended pages have no earlier bytes to put
  // back. With pages of 4096 bytes: 512 + 10 * 4112 + 60 * 4096 + 512 = 287904.
  EXPECT_EQ(jet::os::bytesWritten(),
            kJournalHeader + kChanged * (kRecordHead + pageSize)      // the journal
                + (kChanged + kAppended) * std::uint64_t{pageSize}  // the file
                + kJournalHeader);                                  // marked finished
  EXPECT_LE(jet::os::operationCount(jet::os::Op::Sync), 4u);
  // At most 63 writes: one for each of the 60 pages in the file and three for everything else, so
  // the journal's 10 records cannot each take a write of their own.
  EXPECT_LE(jet::os::operationCount(jet::os::Op::Write), 3u + kChanged + kAppended);

  jet::os::resetCounters();
  store->begin();
  store->commit();
  EXPECT_EQ(jet::os::operationCount(jet::os::Op::Write), 0u) << "an empty commit writes nothing";
  EXPECT_EQ(jet::os::operationCount(jet::os::Op::Sync), 0u);
}

// Any index but 0 is named Jet4, so a third sample needs a name of its own here: googletest does
// not accept two instances with the same name.
INSTANTIATE_TEST_SUITE_P(Samples, PageStoreTransaction,
                         ::testing::Values("access97/testV1997.mdb",
                                           kWriteSample),
                         [](const auto& info) { return info.index == 0 ? "Jet3" : "Jet4"; });

// --- Read-only files -------------------------------------------------------------

// A file without write permission, and a file the system refuses to open
// for writing (a read-only mount, or a user without the right), open for
// reading and refuse writing with ReadOnly, untouched.
TEST(PageStoreReadOnlyFile, OpensForReadingAndRefusesWritingUntouched) {
  TempFolder folder;
  for (bool injected : {false, true}) {
    SCOPED_TRACE(injected ? "refused by the system" : "no write permission");
    const std::string path = folder.copySample(kWriteSample);
    const auto before = fileBytes(path);
    // The file keeps its permissions in this round, so the refusal comes from the failing open
    // alone.
    if (injected)
      jet::os::armFault(jet::os::Op::Open, 1, jet::os::FaultAction::NoPermission);
    else
      std::filesystem::permissions(path, std::filesystem::perms::owner_read |
                                             std::filesystem::perms::group_read);
    try {
      PageStore::open(path, Mode::ReadWrite);
      ADD_FAILURE() << "opened for writing";
    } catch (const jet::Error& e) {
      EXPECT_EQ(e.code(), ErrorCode::ReadOnly);
      EXPECT_NE(std::string(e.what()).find("read-only"), std::string::npos) << e.what();
    }
    // Must come before the reader is opened, so that no fault still armed can hit its open.
    jet::os::disarmFault();
    auto reader = openStore(path, Mode::ReadOnly, kWritePageSize);
    std::vector<std::uint8_t> page(kWritePageSize);
    reader->readPage(1, page);
    EXPECT_TRUE(std::equal(page.begin(), page.end(), before.begin() + kWritePageSize));
    EXPECT_EQ(fileBytes(path), before);
    EXPECT_FALSE(jet::os::fileExists(jet::Journal::pathFor(path)));
  }
}

// --- One writer ------------------------------------------------------------------

TEST(PageStoreSharing, ASecondWriterInTheSameProcessIsInUseWhileReadersStayAllowed) {
  TempFolder folder;
  const std::string path = folder.copySample(kWriteSample);
  auto writer = openStore(path, Mode::ReadWrite, kWritePageSize);
  // Locks that belong to a process, such as POSIX record locks, do not conflict within it, so the
  // test with two processes does not cover this case.
  try {
    PageStore::open(path, Mode::ReadWrite);
    FAIL() << "two writers";
  } catch (const jet::Error& e) {
    EXPECT_EQ(e.code(), ErrorCode::InUse);
    // Named by the first writer's entry in the lock file.
    EXPECT_NE(std::string(e.what()).find(path + ": the file is in use by " +
                                         jet::os::computerName()),
              std::string::npos)
        << e.what();
  }
  // Opened before the commit and kept open across it, so the read below also shows that a reader
  // does not hold on to the older page.
  auto reader = openStore(path, Mode::ReadOnly, kWritePageSize);
  writer->begin();
  writer->writePage(1, pattern(kWritePageSize, 1));
  writer->commit();
  std::vector<std::uint8_t> page(kWritePageSize);
  reader->readPage(1, page);
  EXPECT_EQ(page, pattern(kWritePageSize, 1)) << "a reader sees what is committed";

  writer.reset();
  EXPECT_NO_THROW(PageStore::open(path, Mode::ReadWrite)) << "the lock goes with the writer";
}

// The lock is the operating system's: another process cannot take it, and it
// goes when the process holding it dies without closing anything.
TEST(PageStoreSharing, AWriterInAnotherProcessIsInUseUntilThatProcessDies) {
  TempFolder folder;
  const std::string path = folder.copySample(kWriteSample);
  // Made before the child starts, so that both processes share it.
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  // The child takes the lock, reports it by one byte and then sleeps with its store still open, so
  // the lock stays held until it is killed.
  const pid_t holder = runInChild([&] {
    auto store = PageStore::open(path, Mode::ReadWrite);
    char done = 1;
    (void)::write(ready[1], &done, 1);
    ::pause();
  });
  char signal = 0;
  // Blocks until the child's byte arrives. Without this wait the second writer could run first and
  // find the file free.
  ASSERT_EQ(::read(ready[0], &signal, 1), 1);
  ::close(ready[0]);
  ::close(ready[1]);

  // The exit code carries the outcome across the process border: 42 for InUse, 2 for another
  // jet::Error.
  const pid_t second = runInChild([&] {
    try {
      PageStore::open(path, Mode::ReadWrite);
    } catch (const jet::Error& e) {
      ::_exit(e.code() == ErrorCode::InUse ? 42 : 2);
    }
  });
  EXPECT_EQ(waitForChild(second), 42) << "a second writer in another process must be refused";
  EXPECT_NO_THROW(PageStore::open(path, Mode::ReadOnly)) << "readers stay allowed";

  ::kill(holder, SIGKILL);
  // SIGKILL cannot be caught, so no destructor ran in the child. The wait is needed because kill
  // may return before the process is gone and its lock released; the status is 128 + 9 = 137.
  EXPECT_EQ(waitForChild(holder), 128 + SIGKILL);
  EXPECT_NO_THROW(PageStore::open(path, Mode::ReadWrite));
}

}  // namespace
