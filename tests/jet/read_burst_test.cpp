// Tests of a reader's bursts: the reads of one share holds of the commit
// lock, and a commit still gets in while a burst reads without pause.
#include "jet/pager/page_store.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <thread>
#include <vector>

#include "jet/pager/os_file.h"
#include "tests/support/temp_folder.h"

namespace {

using jet::PageStore;
using Mode = jet::PageStore::Mode;

constexpr std::uint32_t kPageSize = 4096;
constexpr const char* kSample = "access2000/delTestV2000.mdb";

std::unique_ptr<PageStore> openStore(const std::string& path, Mode mode) {
  auto store = PageStore::open(path, mode);
  store->setPageSize(kPageSize);
  return store;
}

std::uint64_t lockCallsFor(const PageStore& reader, int reads, bool inBurst) {
  std::vector<std::uint8_t> page(kPageSize);
  jet::os::resetCounters();
  {
    std::optional<PageStore::ReadBurst> burst;
    if (inBurst) burst.emplace(reader);
    for (int i = 0; i < reads; ++i) reader.readPage(static_cast<std::uint32_t>(i % reader.pageCount()), page);
  }
  return jet::os::operationCount(jet::os::Op::Lock);
}

TEST(ReadBurst, ReadsShareHoldsOfTheCommitLockThatAreRenewedAsTheyGoOn) {
  dovek::testing::TempFolder folder;
  const std::string path = folder.copySample(kSample);
  const auto reader = openStore(path, Mode::ReadOnly);
  constexpr int kReads = 640;
  EXPECT_EQ(lockCallsFor(*reader, kReads, false), std::uint64_t{kReads}) << "one hold per read";
  const std::uint64_t inBurst = lockCallsFor(*reader, kReads, true);
  // Ten holds of 64 reads, each asking for the pending byte and then the
  // commit lock: the lock is given back and taken again as the burst goes on.
  EXPECT_EQ(inBurst, std::uint64_t{2 * kReads / 64});
}

// A scan whose reads each take a while (a millisecond here, for what it
// does with the page) keeps its hold for 64 of them and gives it back for
// only an instant before the next: a commit that looks for a free moment
// now and then would hardly ever find one and give up after its patience.
// The commit's pending mark stops the burst at its next hold instead.
TEST(ReadBurst, ACommitGetsInWhileABurstScans) {
  dovek::testing::TempFolder folder;
  const std::string path = folder.copySample(kSample);
  auto writer = openStore(path, Mode::ReadWrite);
  const auto reader = openStore(path, Mode::ReadOnly);
  const std::vector<std::uint8_t> changed(kPageSize, 0x5A);

  std::atomic<bool> stop{false};
  std::atomic<std::uint64_t> reads{0};
  std::atomic<bool> sawCommit{false};
  std::atomic<bool> ended{false};
  std::thread scan([&] {
    const PageStore::ReadBurst burst(*reader);
    std::vector<std::uint8_t> page(kPageSize);
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!stop && std::chrono::steady_clock::now() < giveUp) {
      reader->readPage(1, page);
      if (page == changed) sawCommit = true;
      ++reads;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ended = true;
  });
  while (reads == 0) std::this_thread::yield();

  writer->begin();
  writer->writePage(1, changed);
  EXPECT_NO_THROW(writer->commit()) << "the commit found no moment between the scan's holds";
  EXPECT_FALSE(ended) << "the commit waited for the scan to end";
  while (!sawCommit && !ended) std::this_thread::yield();
  stop = true;
  scan.join();
  EXPECT_TRUE(sawCommit) << "the burst's later holds read the committed page";
}

}  // namespace
