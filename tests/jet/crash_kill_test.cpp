// A child process commits transactions in a loop on a copy of a sample file
// and is killed (SIGKILL) at a random instant, a few hundred times. After
// every kill the next open must find the file exactly as the last
// transaction the child reported committed left it, or as the transaction
// it was committing left it (the kill came after the commit point but
// before the report).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>

#include <chrono>
#include <cstring>
#include <iostream>
#include <optional>
#include <thread>

#include "crash_support.h"

namespace {

using Mode = jet::PageStore::Mode;
using namespace jet::testing;

constexpr int kKills = 300;
constexpr std::uint32_t kAppendEvery = 8;  // versions between two appended pages

// Transaction `version` rewrites the same dozen pages spread over the file
// and, every kAppendEvery versions, appends one; every page it writes
// carries its version.
class VersionedFile {
 public:
  explicit VersionedFile(std::uint32_t originalPages) {
    for (std::uint32_t i = 0; i < 12; ++i) pages_.push_back(1 + i * (originalPages - 2) / 12);
  }

  static std::vector<std::uint8_t> content(std::uint64_t version, std::uint32_t page) {
    return pattern(kWritePageSize, version * 1000003 + page);
  }

  void write(jet::PageStore& store, std::uint64_t version) const {
    store.begin();
    for (std::uint32_t page : pages_) store.writePage(page, content(version, page));
    if (version % kAppendEvery == 0) {
      const std::uint32_t page = store.appendPage();
      store.writePage(page, content(version, page));
    }
    store.commit();
  }

  // The bytes of the file after `version`, given those after version - 1.
  std::vector<std::uint8_t> next(std::vector<std::uint8_t> file, std::uint64_t version) const {
    auto put = [&](std::uint32_t page) {
      const auto bytes = content(version, page);
      std::copy(bytes.begin(), bytes.end(), file.begin() + std::ptrdiff_t{page} * kWritePageSize);
    };
    for (std::uint32_t page : pages_) put(page);
    if (version % kAppendEvery == 0) {
      file.resize(file.size() + kWritePageSize);
      put(static_cast<std::uint32_t>(file.size() / kWritePageSize - 1));
    }
    return file;
  }

 private:
  std::vector<std::uint32_t> pages_;
};

// Reads the version numbers the child reports, one at a time.
class Reports {
 public:
  explicit Reports(int fd) : fd_(fd) {}
  // The next report, or nothing once the child's end of the pipe closed.
  std::optional<std::uint64_t> next() {
    std::uint64_t version;
    char buffer[sizeof version];
    std::size_t have = 0;
    while (have < sizeof buffer) {
      const ssize_t n = ::read(fd_, buffer + have, sizeof buffer - have);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return std::nullopt;
      have += static_cast<std::size_t>(n);
    }
    std::memcpy(&version, buffer, sizeof version);
    return version;
  }

 private:
  int fd_;
};

TEST(CrashKill, EveryKillLeavesTheLastCommittedTransactionOrTheOneBeingCommitted) {
  TempFolder folder;
  const std::string path = folder.copySample(kWriteSample);
  std::vector<std::uint8_t> committedBytes = fileBytes(path);
  const VersionedFile versions(static_cast<std::uint32_t>(committedBytes.size() / kWritePageSize));
  std::uint64_t committed = 0;
  std::mt19937 random(20240611);
  std::uniform_int_distribution<int> commitsBeforeKill(0, 3);
  std::uniform_real_distribution<double> partOfACommit(0.0, 1.2);
  // How long a commit takes here (fsync speed varies a thousandfold between
  // disks and memory file systems), measured as the child reports.
  std::chrono::duration<double> commitTime = std::chrono::milliseconds(5);
  int hotJournals = 0, afterCommitPoint = 0;

  for (int kill = 0; kill < kKills; ++kill) {
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    const pid_t child = runInChild([&] {
      ::close(pipeEnds[0]);
      auto store = openStore(path, Mode::ReadWrite, kWritePageSize);
      for (std::uint64_t version = committed + 1;; ++version) {
        versions.write(*store, version);
        if (::write(pipeEnds[1], &version, sizeof version) != sizeof version) ::_exit(3);
      }
    });
    ::close(pipeEnds[1]);
    Reports reports(pipeEnds[0]);
    std::uint64_t last = committed;
    // Let a few commits through, then kill at a random instant of the next.
    const int wait = commitsBeforeKill(random);
    auto since = std::chrono::steady_clock::now();
    for (int i = 0; i < wait; ++i) {
      const auto version = reports.next();
      ASSERT_TRUE(version) << "the child ended on its own";
      last = *version;
      const auto now = std::chrono::steady_clock::now();
      if (i > 0) commitTime = 0.8 * commitTime + 0.2 * (now - since);
      since = now;
    }
    std::this_thread::sleep_for(partOfACommit(random) * commitTime);
    ::kill(child, SIGKILL);
    const int status = waitForChild(child);
    while (const auto version = reports.next()) last = *version;
    ::close(pipeEnds[0]);
    ASSERT_EQ(status, 128 + SIGKILL) << "the child ended on its own after " << kill << " kills";

    if (jet::inspectJournal(path) == jet::JournalState::Hot) ++hotJournals;
    // The next open, in turn a reader's and a writer's, repairs the file.
    openStore(path, kill % 2 ? Mode::ReadWrite : Mode::ReadOnly, kWritePageSize);
    ASSERT_NE(jet::inspectJournal(path), jet::JournalState::Hot);
    const auto found = fileBytes(path);

    for (std::uint64_t version = committed + 1; version <= last; ++version)
      committedBytes = versions.next(std::move(committedBytes), version);
    committed = last;
    if (found != committedBytes) {
      committedBytes = versions.next(std::move(committedBytes), ++committed);
      ++afterCommitPoint;
      ASSERT_EQ(found, committedBytes)
          << "kill " << kill << ": the file is neither as version " << committed - 1
          << " nor as version " << committed << " left it";
    }
  }
  // The kills must have fallen inside commits, or nothing was tested.
  EXPECT_GT(hotJournals, 0);
  std::cout << kKills << " kills, " << committed << " transactions, " << hotJournals
            << " hot journals repaired, " << afterCommitPoint
            << " kills between a commit point and its report\n";
}

}  // namespace
