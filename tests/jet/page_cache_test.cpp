// Tests of how the page cache reads pages from the store: the block of pages
// around one asked out of order, only while the cache has room for it, never
// over a page the open transaction changed, and cut at the end of the file;
// and of the marks by which a writer knows that a page it remembers is
// still as it left it.
#include "jet/pager/page_cache.h"

#include <gtest/gtest.h>

#include <functional>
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

TEST(PageCacheMarks, APagesMarkMovesWithEveryChangeOfItsBytesAndWhenTheTransactionEnds) {
  struct Case {
    const char* what;
    bool moves;
    std::function<void(PageCache&, const Copy&)> act;
  };
  const std::uint32_t page = 35, other = 36;
  auto flip = [](std::span<std::uint8_t> bytes) { bytes[100] ^= 0xFF; };
  const std::vector<Case> cases = {
      {"read again", false, [&](PageCache& cache, const Copy&) { cache.get(page); }},
      {"another page written", false, [&](PageCache& cache, const Copy& copy) { cache.put(other, copy.fileBytes(other)); }},
      {"another page changed in place", false,
       [&](PageCache& cache, const Copy& copy) {
         cache.put(other, copy.fileBytes(other));
         EXPECT_TRUE(cache.changeInPlace(other, flip));
       }},
      {"a change in place refused while a reader holds the page", false,
       [&](PageCache& cache, const Copy&) {
         const PagePtr held = cache.get(page);
         EXPECT_FALSE(cache.changeInPlace(page, flip));
       }},
      {"written again, the same bytes", true,
       [&](PageCache& cache, const Copy& copy) { cache.put(page, copy.fileBytes(page)); }},
      {"changed in place", true, [&](PageCache& cache, const Copy&) { EXPECT_TRUE(cache.changeInPlace(page, flip)); }},
      {"changed in place, saying so", true,
       [&](PageCache& cache, const Copy&) {
         EXPECT_TRUE(cache.changeInPlace(page, [&](std::span<std::uint8_t> bytes) {
           flip(bytes);
           return true;
         }));
       }},
      {"left as it was in place, saying so", false,
       [&](PageCache& cache, const Copy&) {
         EXPECT_TRUE(cache.changeInPlace(page, [](std::span<std::uint8_t>) { return false; }));
       }},
      {"written later", true,
       [&](PageCache& cache, const Copy& copy) {
         cache.putLater(page, std::make_shared<NewBytes>(page, copy.fileBytes(page)));
         cache.get(page);
       }},
      {"flushed (a commit)", true, [&](PageCache& cache, const Copy&) { cache.flush(); }},
      {"forgotten (a rollback)", true, [&](PageCache& cache, const Copy&) { cache.clear(); }},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    Copy copy;
    PageCache cache(*copy.store, 64);
    cache.put(page, copy.fileBytes(page));  // the transaction holds the page
    const PageMark before = cache.mark(page);
    EXPECT_EQ(cache.mark(page), before);
    test.act(cache, copy);
    EXPECT_EQ(cache.mark(page) != before, test.moves);
  }
}

// A page the transaction never changed is the file's, which may change once
// the transaction is over.
TEST(PageCacheMarks, AnUnchangedPagesMarkMovesWhenTheTransactionEnds) {
  Copy copy;
  PageCache cache(*copy.store, 64);
  const std::uint32_t page = 35, other = 36;
  PageMark before = cache.mark(page);
  cache.put(other, copy.fileBytes(other));
  EXPECT_EQ(cache.mark(page), before);
  cache.flush();
  EXPECT_NE(cache.mark(page), before);
  before = cache.mark(page);
  cache.put(other, copy.fileBytes(other));
  cache.clear();
  EXPECT_NE(cache.mark(page), before);
}

// The page a source makes may differ from one read to the next until the
// cache takes it: no mark of it can be trusted till then.
TEST(PageCacheMarks, APageStillToBeMadeHasANewMarkEachTime) {
  Copy copy;
  PageCache cache(*copy.store, 64);
  const std::uint32_t page = 35;
  const PageMark unchanged = cache.mark(page);
  EXPECT_EQ(cache.mark(page), unchanged);
  cache.putLater(page, std::make_shared<NewBytes>(page, copy.fileBytes(page)));
  const PageMark first = cache.mark(page);
  EXPECT_NE(first, unchanged);
  EXPECT_NE(cache.mark(page), first);
  cache.get(page);  // made now
  const PageMark made = cache.mark(page);
  EXPECT_EQ(cache.mark(page), made);
}

}  // namespace
}  // namespace jet
