// Tests of how the page cache reads pages from the store: the block of pages
// around one asked out of order, only while the cache has room for it, never
// over a page the open transaction changed, and cut at the end of the file.
#include "jet/pager/page_cache.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "writer_support.h"

namespace jet {
namespace {

using namespace jet::testing;

constexpr std::uint32_t kPageSize = 4096;

// A writable copy of a sample (hundreds of pages), its store in a
// transaction, and the file's own bytes of each page to compare with.
struct Copy {
  Copy() : path(folder.copySample("access2000/testV2000.mdb")) {
    store = PageStore::open(path, PageStore::Mode::ReadWrite);
    store->setPageSize(kPageSize);
    store->begin();
  }
  std::vector<std::uint8_t> fileBytes(std::uint32_t number) const {
    std::vector<std::uint8_t> bytes(kPageSize);
    store->readPage(number, bytes);
    return bytes;
  }
  TempFolder folder;
  std::string path;
  std::unique_ptr<PageStore> store;
};

std::vector<std::uint8_t> bytesOf(const PagePtr& page) {
  return {page->bytes().begin(), page->bytes().end()};
}

TEST(PageCacheReads, APageAskedOutOfOrderBringsItsBlockOnlyWhileThereIsRoom) {
  struct Case {
    std::size_t capacity;
    std::size_t kept;  // pages kept after one read of page 37
  };
  for (const Case c : {Case{64, 16}, Case{16, 16}, Case{15, 1}, Case{1, 1}}) {
    SCOPED_TRACE(c.capacity);
    Copy copy;
    PageCache cache(*copy.store, c.capacity);
    EXPECT_EQ(bytesOf(cache.get(37)), copy.fileBytes(37));
    EXPECT_EQ(cache.size(), c.kept);
    if (c.kept == 1) continue;
    // The block is the aligned one around the page, each page its own bytes.
    for (std::uint32_t page = 32; page < 48; ++page) {
      const std::uint8_t* kept = cache.keptBytes(page);
      ASSERT_NE(kept, nullptr) << page;
      const std::vector<std::uint8_t> file = copy.fileBytes(page);
      EXPECT_TRUE(std::equal(file.begin(), file.end(), kept)) << page;
    }
    EXPECT_EQ(cache.keptBytes(31), nullptr);
    EXPECT_EQ(cache.keptBytes(48), nullptr);
  }
}

TEST(PageCacheReads, ABlockReadLeavesTheTransactionsChangedPagesAsTheyAre) {
  Copy copy;
  PageCache cache(*copy.store, 64);
  std::vector<std::uint8_t> changed = copy.fileBytes(35);
  changed[100] ^= 0xFF;
  cache.put(35, changed);
  EXPECT_EQ(bytesOf(cache.get(37)), copy.fileBytes(37));
  EXPECT_EQ(bytesOf(cache.get(35)), changed);
  cache.flush();
  EXPECT_EQ(copy.fileBytes(35), changed);
  EXPECT_EQ(bytesOf(cache.get(35)), changed);
}

TEST(PageCacheReads, TheLastBlockStopsAtTheEndOfTheFile) {
  Copy copy;
  const std::uint32_t count = copy.store->pageCount();
  ASSERT_NE(count % 16, 0u) << "the sample should end inside a block";
  PageCache cache(*copy.store, 64);
  EXPECT_EQ(bytesOf(cache.get(count - 1)), copy.fileBytes(count - 1));
  EXPECT_EQ(cache.size(), count % 16);
  EXPECT_THROW(cache.get(count), Error);
}

TEST(PageCacheReads, TheBlocksOtherPagesGoBeforeThePagesAskedFor) {
  Copy copy;
  PageCache cache(*copy.store, 20);
  cache.get(37);
  // No room for another block now: each of these is read alone, and the
  // cache makes room by dropping pages of the block nobody asked for.
  for (std::uint32_t page = 80; page < 100; page += 2) cache.get(page);
  EXPECT_LE(cache.size(), 20u);
  EXPECT_NE(cache.keptBytes(37), nullptr);
  for (std::uint32_t page = 80; page < 100; page += 2) EXPECT_NE(cache.keptBytes(page), nullptr) << page;
}

}  // namespace
}  // namespace jet
