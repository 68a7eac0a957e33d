// A writer that dies at any single operation of a commit, or of the repair
// of an earlier crash: the next open finds the file either as it was before
// the transaction or as the transaction left it, and once a crash point
// yields the latter, every later point does too (there is one commit point).
#include <gtest/gtest.h>

#include "crash_support.h"

namespace {

using jet::JournalState;
using Mode = jet::PageStore::Mode;
using jet::os::FaultAction;
using jet::os::Op;
using namespace jet::testing;


const char* nameOf(Op op) {
  static const char* const names[] = {"open", "read", "write", "sync", "truncate", "unlink", "lock"};
  return names[static_cast<int>(op)];
}

struct Outcome {
  int crashes = 0;
  int hotJournals = 0;
  bool sawAfter = false;
};

// Ends a child at the nth operation of `op` while it runs `work`, for
// nth = 1, 2, ... until the work completes; after every crash the file is
// opened (in turn as a reader and a writer) and must equal `before` or
// `after`, never `before` again once `after` was seen. `reset` puts the
// files back into the starting state before every run.
Outcome crashAtEveryPoint(const std::string& path, Op op, const std::function<void()>& reset,
                          const std::function<void()>& work,
                          const std::vector<std::uint8_t>& before,
                          const std::vector<std::uint8_t>& after) {
  Outcome outcome;
  for (std::uint64_t nth = 1;; ++nth) {
    if (nth >= 500) {
      ADD_FAILURE() << "the crash point is never passed";
      return outcome;
    }
    SCOPED_TRACE(std::string("killed at ") + nameOf(op) + " " + std::to_string(nth));
    reset();
    const int status = waitForChild(runInChild([&] {
      jet::os::armFault(op, nth, FaultAction::ExitProcess);
      work();
    }));
    if (status == 0) {
      EXPECT_EQ(fileBytes(path), after);
      return outcome;
    }
    if (status != jet::os::kFaultExitStatus) {
      ADD_FAILURE() << "the child failed with status " << status;
      return outcome;
    }
    ++outcome.crashes;
    if (jet::inspectJournal(path) == JournalState::Hot) ++outcome.hotJournals;
    openStore(path, nth % 2 ? Mode::ReadOnly : Mode::ReadWrite, kWritePageSize);
    EXPECT_NE(jet::inspectJournal(path), JournalState::Hot);
    const auto state = fileBytes(path);
    if (state == after) {
      outcome.sawAfter = true;
    } else {
      EXPECT_EQ(state, before) << "the file is neither as before nor as after";
      EXPECT_FALSE(outcome.sawAfter) << "back to before after the commit point";
    }
  }
}

TEST(CrashPoints, AKillAtAnyOperationOfACommitLeavesTheStateBeforeOrAfter) {
  TempFolder folder;
  const std::string path = folder.copySample(kWriteSample);
  const auto before = fileBytes(path);
  const auto after = afterSomePagesChanged(before, kWritePageSize, 1);
  const auto commit = [&] {
    auto store = openStore(path, Mode::ReadWrite, kWritePageSize);
    changeSomePages(*store, 1);
    store->commit();
  };
  struct Expectation {
    Op op;
    int crashes;  // at least this many operations of the kind in an open and a commit
    bool after;   // whether some of them lie after the commit point
  };
  for (const Expectation& expect : {Expectation{Op::Open, 3, false},
                                    Expectation{Op::Write, 7, false},
                                    Expectation{Op::Sync, 4, true},
                                    Expectation{Op::Unlink, 1, true},
                                    Expectation{Op::Read, 3, false},
                                    Expectation{Op::Lock, 3, false}}) {
    const Outcome outcome = crashAtEveryPoint(
        path, expect.op, [&] { writeFileBytes(path, before); }, commit, before, after);
    EXPECT_GE(outcome.crashes, expect.crashes) << nameOf(expect.op);
    EXPECT_EQ(outcome.sawAfter, expect.after) << nameOf(expect.op);
    if (expect.op == Op::Write) {
      EXPECT_GT(outcome.hotJournals, 0) << "no crash left a hot journal";
    }
  }
}

TEST(CrashPoints, ARepairKilledAtAnyOperationIsDoneAgainAtTheNextOpen) {
  TempFolder folder;
  const std::string path = folder.copySample(kWriteSample);
  const std::string journal = jet::Journal::pathFor(path);
  const auto before = fileBytes(path);
  // A writer killed after writing all its pages, before the commit point.
  ASSERT_EQ(waitForChild(runInChild([&] {
              auto store = openStore(path, Mode::ReadWrite, kWritePageSize);
              changeSomePages(*store, 1);
              jet::os::armFault(Op::Write, 7, FaultAction::ExitProcess);
              store->commit();
            })),
            jet::os::kFaultExitStatus);
  const auto hotFile = fileBytes(path);
  const auto hotJournal = fileBytes(journal);
  ASSERT_EQ(hotFile, afterSomePagesChanged(before, kWritePageSize, 1));
  ASSERT_EQ(jet::inspectJournal(path), JournalState::Hot);

  const auto reset = [&] {
    writeFileBytes(path, hotFile);
    writeFileBytes(journal, hotJournal);
  };
  for (Mode mode : {Mode::ReadOnly, Mode::ReadWrite}) {
    for (Op op : {Op::Open, Op::Read, Op::Write, Op::Truncate, Op::Sync, Op::Unlink}) {
      const Outcome outcome = crashAtEveryPoint(
          path, op, reset, [&] { openStore(path, mode, kWritePageSize); }, before, before);
      EXPECT_GT(outcome.crashes, 0) << nameOf(op);
      // Only the removal comes after the journal is marked finished.
      EXPECT_EQ(outcome.hotJournals > 0, op != Op::Unlink) << nameOf(op);
    }
  }
}

}  // namespace
