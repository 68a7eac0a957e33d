// Helpers for the page store, journal and crash tests: a private temporary
// folder holding copies of the sample files, whole-file comparison, and
// child processes (a second program holding the file, or one to kill at a
// random instant while it reports what it committed).
#pragma once

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/temp_folder.h"
#include "jet/pager/journal.h"
#include "jet/pager/os_file.h"
#include "jet/pager/page_store.h"

namespace jet::testing {

// The Jet 4 sample the write tests work on, and its page size.
inline constexpr const char* kWriteSample = "access2000/delTestV2000.mdb";
inline constexpr std::uint32_t kWritePageSize = 4096;

inline std::vector<std::uint8_t> fileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void writeFileBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

using dovek::testing::samplePath;
using dovek::testing::TempFolder;

inline std::uint32_t pageSizeOf(const std::string& sample) {
  return sample.find("access97") != std::string::npos ? 2048 : 4096;
}

inline std::unique_ptr<PageStore> openStore(const std::string& path, PageStore::Mode mode,
                                            std::uint32_t pageSize) {
  auto store = PageStore::open(path, mode);
  store->setPageSize(pageSize);
  return store;
}

inline std::vector<std::uint8_t> pattern(std::uint32_t pageSize, std::uint64_t seed) {
  std::vector<std::uint8_t> page(pageSize);
  std::mt19937_64 random(seed);
  for (auto& byte : page) byte = static_cast<std::uint8_t>(random());
  return page;
}

// A transaction used by the failure and crash tests: it rewrites the second,
// a middle and the last page of the file and appends two pages, with
// content drawn from `seed`. begin() is called, commit() is left to the test.
inline void changeSomePages(PageStore& store, std::uint64_t seed) {
  const std::uint32_t size = store.pageSize();
  const std::uint32_t count = store.pageCount();
  store.begin();
  store.writePage(1, pattern(size, seed));
  store.writePage(count / 2, pattern(size, seed + 1));
  store.writePage(count - 1, pattern(size, seed + 2));
  store.writePage(store.appendPage(), pattern(size, seed + 3));
  store.writePage(store.appendPage(), pattern(size, seed + 4));
}

// The bytes of a file after changeSomePages() committed on `before`.
inline std::vector<std::uint8_t> afterSomePagesChanged(std::vector<std::uint8_t> file,
                                                       std::uint32_t size, std::uint64_t seed) {
  const std::uint32_t count = static_cast<std::uint32_t>(file.size() / size);
  auto put = [&](std::uint32_t page, std::uint64_t from) {
    if (file.size() < (page + std::uint64_t{1}) * size) file.resize((page + 1) * size);
    const auto bytes = pattern(size, from);
    std::copy(bytes.begin(), bytes.end(), file.begin() + std::ptrdiff_t{page} * size);
  };
  put(1, seed);
  put(count / 2, seed + 1);
  put(count - 1, seed + 2);
  put(count, seed + 3);
  put(count + 1, seed + 4);
  return file;
}

// Runs `body` in a child process, which ends with status 0 when it returns
// and 1 when it throws (saying why on its standard error). Returns the
// child's process id.
inline pid_t runInChild(const std::function<void()>& body) {
  pid_t pid = ::fork();
  if (pid == 0) {
    int status = 0;
    try {
      body();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "child process %d: %s\n", static_cast<int>(::getpid()), e.what());
      status = 1;
    } catch (...) {
      status = 1;
    }
    ::_exit(status);
  }
  return pid;
}

// Waits for a child; returns its exit status, or 128 + the signal that
// ended it.
inline int waitForChild(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// A pipe through which a child process reports numbers to its parent (the
// transactions it committed), made before the fork; each side then closes
// the end it does not use.
class ReportPipe {
 public:
  ReportPipe() {
    if (::pipe(ends_) != 0) throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
  }
  ~ReportPipe() {
    closeEnd(kRead);
    closeEnd(kWrite);
  }
  ReportPipe(const ReportPipe&) = delete;
  ReportPipe& operator=(const ReportPipe&) = delete;

  void keepSendingEnd() { closeEnd(kRead); }
  void keepReceivingEnd() { closeEnd(kWrite); }

  // In the child. A report is shorter than PIPE_BUF, so it arrives whole or
  // not at all. Ends the process when the parent has gone.
  void send(std::uint64_t number) {
    if (::write(ends_[kWrite], &number, sizeof number) != sizeof number) ::_exit(3);
  }
  // In the parent: the next report, or nothing once the child's end closed.
  std::optional<std::uint64_t> next() {
    unsigned char buffer[sizeof(std::uint64_t)];
    std::size_t have = 0;
    while (have < sizeof buffer) {
      const ssize_t n = ::read(ends_[kRead], buffer + have, sizeof buffer - have);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return std::nullopt;
      have += static_cast<std::size_t>(n);
    }
    std::uint64_t number;
    std::memcpy(&number, buffer, sizeof number);
    return number;
  }

 private:
  static constexpr int kRead = 0, kWrite = 1;
  void closeEnd(int end) {
    if (ends_[end] >= 0) ::close(ends_[end]);
    ends_[end] = -1;
  }
  int ends_[2] = {-1, -1};
};

// Kills a child that reports every transaction it commits, at a random
// instant: after a random number of reports, then after a random part of
// the time one transaction has been taking (learned from the gaps between
// reports, since disks differ a thousandfold in how fast they sync), so
// that kills land anywhere in a transaction, its commit included.
class RandomKiller {
 public:
  RandomKiller(std::uint32_t seed, std::chrono::duration<double> firstGuess)
      : random_(seed), transactionTime_(firstGuess) {}

  struct Outcome {
    int status = 0;                      // as waitForChild() gives it
    std::optional<std::uint64_t> last;   // the last number reported
  };

  Outcome kill(pid_t child, ReportPipe& reports) {
    Outcome outcome;
    const int reportsFirst = std::uniform_int_distribution<int>(0, 2)(random_);
    auto since = std::chrono::steady_clock::now();
    for (int i = 0; i < reportsFirst; ++i) {
      const auto number = reports.next();
      if (!number) break;  // it ended on its own; the status tells why
      outcome.last = number;
      const auto now = std::chrono::steady_clock::now();
      if (i > 0) transactionTime_ = 0.8 * transactionTime_ + 0.2 * (now - since);
      since = now;
    }
    std::this_thread::sleep_for(std::uniform_real_distribution<double>(0.0, 1.2)(random_) *
                                transactionTime_);
    ::kill(child, SIGKILL);
    outcome.status = waitForChild(child);
    while (const auto number = reports.next()) outcome.last = number;
    return outcome;
  }

 private:
  std::mt19937 random_;
  std::chrono::duration<double> transactionTime_;
};

// Fault actions that fail an operation the way a sick disk does.
inline const std::vector<os::FaultAction>& failingActions() {
  static const std::vector<os::FaultAction> actions = {os::FaultAction::NoSpace,
                                                       os::FaultAction::IoError};
  return actions;
}

}  // namespace jet::testing
