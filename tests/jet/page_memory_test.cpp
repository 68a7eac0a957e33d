// Tests of the memory that holds cached pages: each page its own bytes
// whatever its size, memory handed back serving later pages, ownership
// moved and not shared, and pages taken and given back by several threads.
#include "jet/pager/page_memory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <thread>
#include <vector>

namespace jet {
namespace {

// Fills each page with its own mark and checks none was overwritten.
void fillAndCheck(std::vector<PageBytes>& pages) {
  for (std::size_t i = 0; i < pages.size(); ++i)
    std::memset(pages[i].data(), static_cast<int>(i % 251), pages[i].size());
  for (std::size_t i = 0; i < pages.size(); ++i)
    ASSERT_TRUE(std::all_of(pages[i].data(), pages[i].data() + pages[i].size(),
                            [&](std::uint8_t b) { return b == i % 251; }))
        << "page " << i << " of " << pages[i].size() << " bytes";
}

TEST(PageMemory, EveryPageHasBytesOfItsOwnWhateverItsSize) {
  for (const std::size_t size : {std::size_t{2048}, std::size_t{4096}, std::size_t{1}, std::size_t{5000}}) {
    SCOPED_TRACE(size);
    std::vector<PageBytes> pages;
    // More than one block of 2 MB of the larger size.
    for (int i = 0; i < 1200; ++i) pages.emplace_back(size);
    for (const PageBytes& page : pages) EXPECT_EQ(page.size(), size);
    fillAndCheck(pages);
    // Half given back and taken again: still no two pages share bytes.
    for (std::size_t i = 0; i < pages.size(); i += 2) pages[i] = PageBytes();
    for (std::size_t i = 0; i < pages.size(); i += 2) pages[i] = PageBytes(size);
    fillAndCheck(pages);
  }
  EXPECT_EQ(PageBytes(0).size(), 0u);
  EXPECT_EQ(PageBytes(0).data(), nullptr);
}

TEST(PageMemory, AMoveHandsTheBytesOverAndLeavesTheSourceEmpty) {
  PageBytes a(4096);
  a.data()[0] = 7;
  const std::uint8_t* bytes = a.data();
  PageBytes b(std::move(a));
  EXPECT_EQ(b.data(), bytes);
  EXPECT_EQ(b.data()[0], 7);
  EXPECT_EQ(a.data(), nullptr);  // NOLINT(bugprone-use-after-move): the state after a move is the contract
  EXPECT_EQ(a.size(), 0u);
  PageBytes c(2048);
  c = std::move(b);
  EXPECT_EQ(c.data(), bytes);
  EXPECT_EQ(c.size(), 4096u);
}

TEST(PageMemory, ThreadsTakingAndGivingBackPagesNeverShareOne) {
  constexpr int kThreads = 4;
  std::vector<std::thread> threads;
  std::vector<std::vector<PageBytes>> kept(kThreads);
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (int round = 0; round < 50; ++round) {
        std::vector<PageBytes> pages;
        for (int i = 0; i < 40; ++i) pages.emplace_back(4096);
        for (PageBytes& page : pages) std::memset(page.data(), t, page.size());
        for (PageBytes& page : pages)
          if (std::any_of(page.data(), page.data() + page.size(), [&](std::uint8_t b) { return b != t; }))
            ADD_FAILURE() << "a page of thread " << t << " was written by another";
        kept[static_cast<std::size_t>(t)].push_back(std::move(pages.back()));
      }
    });
  for (std::thread& thread : threads) thread.join();
  std::set<const std::uint8_t*> distinct;
  for (const auto& pages : kept)
    for (const PageBytes& page : pages) distinct.insert(page.data());
  EXPECT_EQ(distinct.size(), std::size_t{kThreads} * 50);
}

}  // namespace
}  // namespace jet
