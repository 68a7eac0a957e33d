// Failures of the operating system during a commit: whichever operation of a
// kind fails (the disk fills up, an I/O error, a file or folder made
// read-only), commit() reports an error and the file is byte for byte what
// it was before the transaction. When even putting it back fails, the store
// puts it back itself at its next read or transaction once the file can be
// written again, and otherwise the next open does.
#include "jet/pager/page_store.h"

#include <gtest/gtest.h>

#include "crash_support.h"

namespace {

using jet::ErrorCode;
using jet::JournalState;
using jet::PageStore;
using Mode = jet::PageStore::Mode;
using jet::os::FaultAction;
using jet::os::Op;
using namespace jet::testing;

struct FaultCase {
  const char* name;
  Op op;
  FaultAction action;
  int atLeast;  // how many operations of the kind a commit does at the least
};

class JournalFault : public ::testing::TestWithParam<FaultCase> {
 protected:
  TempFolder folder;
};

// Fails the 1st, 2nd, ... operation of the kind in turn, with the same store,
// until a commit goes through without reaching the failure.
TEST_P(JournalFault, EachFailingOperationLeavesTheFileAsItWasAndTheStoreUsable) {
  const FaultCase& fault = GetParam();
  const std::string path = folder.copySample(kWriteSample);
  const auto before = fileBytes(path);
  auto store = openStore(path, Mode::ReadWrite, kWritePageSize);
  int failures = 0;
  for (std::uint64_t nth = 1;; ++nth) {
    ASSERT_LT(nth, 500u) << "the failure never stops being reached";
    SCOPED_TRACE("failing operation " + std::to_string(nth));
    changeSomePages(*store, 1);
    jet::os::armFault(fault.op, nth, fault.action);
    bool committed = false;
    try {
      store->commit();
      committed = true;
    } catch (const jet::Error& e) {
      EXPECT_EQ(e.code(), ErrorCode::Io);
      EXPECT_NE(std::string(e.what()).find("could not be saved"), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find("; nothing was changed"), std::string::npos) << e.what();
    }
    const bool fired = jet::os::faultFired();
    jet::os::disarmFault();
    if (!fired) {
      EXPECT_TRUE(committed);
      break;
    }
    ++failures;
    ASSERT_FALSE(committed) << "a failed operation was reported as success";
    ASSERT_EQ(fileBytes(path), before);
    EXPECT_EQ(jet::inspectJournal(path), JournalState::None);
    EXPECT_FALSE(store->inTransaction());
    EXPECT_EQ(store->fileSize(), before.size());
    std::vector<std::uint8_t> page(kWritePageSize);
    store->readPage(1, page);
    EXPECT_TRUE(std::equal(page.begin(), page.end(), before.begin() + kWritePageSize));
  }
  EXPECT_GE(failures, fault.atLeast);
  EXPECT_EQ(fileBytes(path), afterSomePagesChanged(before, kWritePageSize, 1));
}

INSTANTIATE_TEST_SUITE_P(
    Operations, JournalFault,
    ::testing::Values(
        // journal, file pages, journal finished
        FaultCase{"WriteNoSpace", Op::Write, FaultAction::NoSpace, 3},
        FaultCase{"WriteIoError", Op::Write, FaultAction::IoError, 3},
        // journal, folder, file
        FaultCase{"SyncNoSpace", Op::Sync, FaultAction::NoSpace, 3},
        FaultCase{"SyncIoError", Op::Sync, FaultAction::IoError, 3},
        // journal, folder
        FaultCase{"OpenNoPermission", Op::Open, FaultAction::NoPermission, 2},
        FaultCase{"OpenIoError", Op::Open, FaultAction::IoError, 2},
        // the pages to journal
        FaultCase{"ReadIoError", Op::Read, FaultAction::IoError, 1},
        FaultCase{"LockIoError", Op::Lock, FaultAction::IoError, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// A commit of one changed page on a fresh copy of the write sample while
// operation `op` fails from its `nth` call on, and goes on failing until
// the fault is disarmed.
struct StickyFault {
  std::string path;
  std::vector<std::uint8_t> before;  // the copy's bytes before the commit
  std::unique_ptr<PageStore> store;
  bool fired = false;    // the commit reached the failing call
  std::string message;   // the commit's error; empty when it went through
};

StickyFault commitWithStickyFault(TempFolder& folder, Op op, std::uint64_t nth, FaultAction action) {
  StickyFault run;
  run.path = folder.copySample(kWriteSample);
  run.before = fileBytes(run.path);
  run.store = openStore(run.path, Mode::ReadWrite, kWritePageSize);
  changeSomePages(*run.store, 1);
  jet::os::armFault(op, nth, action, /*sticky=*/true);
  try {
    run.store->commit();
  } catch (const jet::Error& e) {
    run.message = e.what();
  }
  run.fired = jet::os::faultFired();
  return run;
}

// A disk that stays full or failing: putting the file back fails as well.
// The store then refuses to be used, and the next open repairs the file.
// (That the store repairs it itself once the disk works again is shown
// below.)
TEST(JournalFaultPersisting, AStoreThatCannotPutItsFileBackIsRepairedAtTheNextOpen) {
  TempFolder folder;
  for (Op op : {Op::Write, Op::Sync}) {
    int broken = 0;
    for (std::uint64_t nth = 1;; ++nth) {
      ASSERT_LT(nth, 500u);
      SCOPED_TRACE(std::string(op == Op::Write ? "writes" : "syncs") + " failing from " +
                   std::to_string(nth));
      StickyFault run = commitWithStickyFault(folder, op, nth, FaultAction::IoError);
      const std::string& path = run.path;
      const auto& before = run.before;
      auto& store = run.store;
      const bool committed = run.message.empty();
      if (!run.fired) {
        jet::os::disarmFault();
        EXPECT_TRUE(committed);
        break;
      }
      EXPECT_FALSE(committed);
      std::vector<std::uint8_t> page(kWritePageSize);
      bool usable = true;
      try {
        store->readPage(1, page);
      } catch (const jet::Error& e) {
        EXPECT_EQ(e.code(), ErrorCode::Io);
        EXPECT_NE(std::string(e.what()).find("cannot be put back yet"), std::string::npos) << e.what();
        usable = false;
      }
      if (!usable) {
        ++broken;
        EXPECT_THROW(store->begin(), jet::Error);
        store.reset();  // still failing: it cannot repair the file itself
        EXPECT_EQ(jet::inspectJournal(path), JournalState::Hot);
      }
      store.reset();
      jet::os::disarmFault();
      auto reopened = openStore(path, nth % 2 ? Mode::ReadOnly : Mode::ReadWrite, kWritePageSize);
      EXPECT_EQ(jet::inspectJournal(path), JournalState::None);
      EXPECT_EQ(reopened->fileSize(), before.size());
      reopened.reset();
      EXPECT_EQ(fileBytes(path), before);
    }
    EXPECT_GT(broken, 0) << "no failure reached the point where undoing fails too";
  }
}

// The file refuses writes for a while (a share that drops out, a file made
// immutable): every failure point of a commit, with the failure lasting
// until the store is asked again. Once the file can be written, the next
// read puts a half-written file back from its journal in this process, and
// the next transaction goes through; nothing needs the file reopened.
TEST(JournalFaultPersisting, AFileThatCanBeWrittenAgainIsPutBackAndWrittenWithoutReopening) {
  TempFolder folder;
  for (Op op : {Op::Write, Op::Sync}) {
    int halfWritten = 0;
    for (std::uint64_t nth = 1;; ++nth) {
      ASSERT_LT(nth, 500u);
      SCOPED_TRACE(std::string(op == Op::Write ? "writes" : "syncs") + " failing from " +
                   std::to_string(nth));
      StickyFault run = commitWithStickyFault(folder, op, nth, FaultAction::NoPermission);
      const std::string& path = run.path;
      const auto& before = run.before;
      auto& store = run.store;
      const std::string& message = run.message;
      if (!run.fired) {
        jet::os::disarmFault();
        EXPECT_TRUE(message.empty()) << message;
        break;
      }
      ASSERT_FALSE(message.empty()) << "a failed commit was reported as success";
      const bool leftHalfWritten = message.find("half-written") != std::string::npos;
      if (leftHalfWritten) {
        ++halfWritten;
        EXPECT_EQ(jet::inspectJournal(path), JournalState::Hot);
        std::vector<std::uint8_t> page(kWritePageSize);
        EXPECT_THROW(store->readPage(1, page), jet::Error) << "still unwritable";
      } else {
        EXPECT_NE(message.find("nothing was changed"), std::string::npos) << message;
        EXPECT_EQ(fileBytes(path), before);
      }
      jet::os::disarmFault();

      std::vector<std::uint8_t> page(kWritePageSize);
      store->readPage(1, page);
      EXPECT_TRUE(std::equal(page.begin(), page.end(), before.begin() + kWritePageSize));
      EXPECT_EQ(jet::inspectJournal(path), JournalState::None);
      EXPECT_EQ(fileBytes(path), before);
      changeSomePages(*store, 2);
      store->commit();
      EXPECT_EQ(fileBytes(path), afterSomePagesChanged(before, kWritePageSize, 2));
    }
    EXPECT_GT(halfWritten, 0) << "no failure reached the point where undoing fails too";
  }
}

// The file itself refuses the first write of a commit (its journal was
// written): the message says what the system refused and that nothing was
// changed, and no undo is tried, which would fail the same way.
TEST(JournalFaultPersisting, AFileRefusingItsFirstWriteIsReportedAsNothingChanged) {
  TempFolder folder;
  const std::string path = folder.copySample(kWriteSample);
  const auto before = fileBytes(path);
  auto store = openStore(path, Mode::ReadWrite, kWritePageSize);
  std::string message;
  for (std::uint64_t nth = 1; message.find("the file cannot") == std::string::npos; ++nth) {
    ASSERT_LT(nth, 100u) << "no write of the file itself was refused";
    changeSomePages(*store, 1);
    jet::os::armFault(Op::Write, nth, FaultAction::NoPermission, /*sticky=*/true);
    try {
      store->commit();
      FAIL() << "a commit whose writes were refused succeeded";
    } catch (const jet::Error& e) {
      message = e.what();
    }
    jet::os::disarmFault();
    ASSERT_EQ(fileBytes(path), before);
  }
  EXPECT_NE(message.find("the changes could not be saved: the file cannot be written (Permission "
                         "denied); nothing was changed"),
            std::string::npos)
      << message;
  EXPECT_EQ(jet::inspectJournal(path), JournalState::None);
  changeSomePages(*store, 3);
  store->commit();
  EXPECT_EQ(fileBytes(path), afterSomePagesChanged(before, kWritePageSize, 3));
}

// Removing the finished journal is tidying after the commit point: when it
// fails the commit has still happened, and the journal left behind undoes
// nothing.
TEST(JournalFaultAfterCommit, AJournalThatCannotBeRemovedIsHarmless) {
  TempFolder folder;
  const std::string path = folder.copySample(kWriteSample);
  const auto before = fileBytes(path);
  auto store = openStore(path, Mode::ReadWrite, kWritePageSize);
  changeSomePages(*store, 1);
  jet::os::armFault(Op::Unlink, 1, FaultAction::IoError);
  store->commit();
  EXPECT_TRUE(jet::os::faultFired());
  jet::os::disarmFault();
  const auto after = afterSomePagesChanged(before, kWritePageSize, 1);
  EXPECT_EQ(fileBytes(path), after);
  EXPECT_EQ(jet::inspectJournal(path), JournalState::Cold);

  changeSomePages(*store, 20);
  store->commit();
  EXPECT_EQ(fileBytes(path), afterSomePagesChanged(after, kWritePageSize, 20));
  store.reset();

  for (Mode mode : {Mode::ReadOnly, Mode::ReadWrite}) {
    const std::string copy = folder.copySample(kWriteSample, "copy.mdb");
    auto writer = openStore(copy, Mode::ReadWrite, kWritePageSize);
    changeSomePages(*writer, 1);
    jet::os::armFault(Op::Unlink, 1, FaultAction::IoError);
    writer->commit();
    jet::os::disarmFault();
    writer.reset();
    auto reader = openStore(copy, mode, kWritePageSize);
    EXPECT_EQ(fileBytes(copy), after);
    EXPECT_NE(jet::inspectJournal(copy), JournalState::Hot);
  }
}

}  // namespace
