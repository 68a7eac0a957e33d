// A bounded cache of pages read through the PageStore, which also holds the
// pages the open transaction has changed until it commits.
//
// All page reads of the engine pass through one PageCache, so memory stays
// bounded however large the file is: at most `capacity` unchanged pages are
// kept (page_slots.h: a page not used for a while goes first). When pages
// are read from the store in page order (a table scan), the next few come
// in the same read; a page read out of order brings the block of pages
// around it while the cache has room for them. A page handed out is shared and immutable; it stays
// valid for as long as the caller holds it, even after the cache has
// dropped or replaced it.
//
// The writer hands every page it changes to put() (or, for a page whose
// bytes are costly to make, to putLater() with a source that makes them):
// such a page is what every later get() returns, it is never evicted, and
// it reaches the store only when flush() runs, just before the transaction
// commits. So a page changed many times in one transaction is copied to the
// store once, and a deferred page is made at most once per read of it. The
// changed pages take the memory the store would take for them anyway. After
// a rollback the owner calls clear(), which forgets them.
//
// Beside the pages it keeps their decoded forms (decoded_pages.h), and drops
// a page's form wherever the page's bytes may change: put(), putLater(), a
// change in place, invalidate() and clear().
//
// A writer that remembers what it learnt of a page from one row to the next
// asks for the page's mark() and trusts what it remembers only while the
// mark stays the same: the mark moves on with every change of the page
// (put(), putLater(), a change in place), and every mark does when the
// transaction's pages are flushed or forgotten.
#pragma once

#include <cstdint>
#include <functional>
#include <unordered_map>
#include <memory>
#include <span>
#include <type_traits>
#include <vector>

#include "jet/base/bytes.h"
#include "jet/pager/decoded_pages.h"
#include "jet/pager/page_memory.h"
#include "jet/pager/page_slots.h"
#include "jet/pager/page_store.h"

namespace jet {

class Page {
 public:
  Page(std::uint32_t number, Bytes bytes);
  Page(std::uint32_t number, const std::vector<std::uint8_t>& bytes) : Page(number, Bytes(bytes)) {}
  // A page of `size` bytes, made in place by `fill`, which writes every one
  // of them: spares making the bytes elsewhere and copying them.
  Page(std::uint32_t number, std::size_t size, const std::function<void(std::span<std::uint8_t>)>& fill);
  std::uint32_t number() const { return number_; }
  Bytes bytes() const { return bytes_.span(); }
  std::uint8_t type() const { return bytes_.size() == 0 ? 0xFF : bytes_.data()[0]; }

 private:
  friend class PageCache;  // fills a page read, changes a transaction's page nobody else holds
  // A page of `size` bytes not yet filled.
  Page(std::uint32_t number, std::size_t size) : number_(number), bytes_(size) {}

  std::uint32_t number_;
  PageBytes bytes_;  // page_memory.h
};

// PagePtr, a shared page, is declared in page_slots.h.

// Where a page stands in the cache (see PageCache::mark()).
struct PageMark {
  std::uint64_t epoch = 0;   // 0 in a mark taken of no page
  std::uint64_t change = 0;  // 0 while the transaction has not changed the page
  bool operator==(const PageMark&) const = default;
};

// Makes the bytes of a changed page when they are first needed.
class PageSource {
 public:
  virtual ~PageSource() = default;
  // The page as it stands now (its number and exactly one page of bytes).
  // While the source keeps a reference to it, the cache never changes it.
  virtual std::shared_ptr<Page> makePage() = 0;
  // Called when the cache has taken the bytes (or forgotten the page): later
  // changes need a new putLater().
  virtual void detached() = 0;
};

class PageCache {
 public:
  static constexpr std::size_t kDefaultCapacity = 1024;

  explicit PageCache(PageStore& store, std::size_t capacity = kDefaultCapacity,
                     std::size_t decodedBudget = DecodedPages::kDefaultBudget);
  ~PageCache();

  PageStore& store() const { return store_; }
  std::uint32_t pageSize() const { return store_.pageSize(); }
  std::uint32_t pageCount() const { return store_.pageCount(); }

  // Page `number`. Throws Error(Truncated) for a number past the end of the
  // file (the message names the page), Error(Io) when reading fails, and
  // what a deferred page's source throws.
  PagePtr get(std::uint32_t number);
  // The bytes of page `number`, as get() gives them, lent rather than
  // shared: valid until the next call of anything else on this cache (any
  // other read may drop the page). For reads of many pages that need each
  // one only briefly; throws what get() throws.
  Bytes peek(std::uint32_t number);
  // Hints for reads about to come, which read nothing from the store and
  // change nothing: the kept bytes of page `number` (nullptr when it is not
  // kept, or while a transaction has changed pages), and a request to the
  // processor for the cache's own entry of that page.
  const std::uint8_t* keptBytes(std::uint32_t number) const {
    return changed_.empty() ? kept_.bytesIfKept(number) : nullptr;
  }
  void prefetchEntry(std::uint32_t number) const { kept_.prefetch(number); }

  // The open transaction's new bytes of page `number` (exactly one page).
  // Returns the page as get() returns it from now on.
  PagePtr put(std::uint32_t number, std::vector<std::uint8_t> bytes);
  // Calls `change` with the bytes of the open transaction's page `number`
  // and returns true, when the cache holds that page made and no one else
  // holds it; else returns false and calls nothing. A `change` that returns
  // bool says by false that it left every byte as it was.
  template <class Change>
  bool changeInPlace(std::uint32_t number, Change&& change) {
    auto it = changed_.find(number);
    if (it == changed_.end() || !it->second.page || it->second.page.use_count() != 1) return false;
    decoded_.forget(number);
    const std::span<std::uint8_t> bytes = it->second.page->bytes_.span();
    if constexpr (std::is_same_v<decltype(change(bytes)), bool>) {
      if (change(bytes)) it->second.change = ++changes_;
    } else {
      it->second.change = ++changes_;
      change(bytes);
    }
    return true;
  }
  // The mark of page `number` now. Two marks of a page are equal only when
  // its bytes have not changed in between and the same transaction's
  // changes are held throughout; a page whose bytes are still to be made
  // (putLater) gets a new mark each time.
  PageMark mark(std::uint32_t number) {
    if (!changed_.empty())
      if (auto it = changed_.find(number); it != changed_.end())
        return {epoch_, it->second.page ? it->second.change : ++changes_};
    return {epoch_, 0};
  }
  // As put(), with the bytes made by `source` when first read or flushed.
  void putLater(std::uint32_t number, std::shared_ptr<PageSource> source);
  // Hands every changed page to the store (for its commit); they stay
  // cached, now as unchanged pages. Throws what the store or a source
  // throws.
  void flush();
  // Whether a transaction's changes are waiting for flush().
  bool hasChanges() const { return !changed_.empty(); }

  // Forgets page `number` when unchanged, and its decoded form.
  void invalidate(std::uint32_t number);
  // Forgets every page, changed ones included, and every decoded form.
  void clear();

  // Decoded forms of the pages (see decoded_pages.h).
  DecodedPages& decoded() { return decoded_; }
  // Unchanged pages held (at most capacity()).
  std::size_t size() const { return kept_.size(); }
  std::size_t capacity() const { return capacity_; }

 private:
  struct Changed {
    std::shared_ptr<Page> page;          // the bytes, once made
    std::shared_ptr<PageSource> source;  // until then
    std::uint64_t change = 0;            // see mark()
  };

  // Pages read at once when reads follow each other in page order.
  static constexpr std::size_t kReadAhead = 32;
  // The aligned block of pages read for a page asked out of order while the
  // cache has room for all of them.
  static constexpr std::size_t kReadAround = 16;

  PagePtr made(std::uint32_t number, Changed& changed);
  PagePtr readRun(std::uint32_t first, std::size_t run, std::uint32_t asked);
  void keep(PagePtr page, bool used = true);
  void dropPage(std::uint32_t number);  // the unchanged page only
  void forgetChanged();

  PageStore& store_;
  std::size_t capacity_;
  PageSlots kept_;
  // By page. A hash table: every read looks here first while a transaction
  // has changed pages (thousands of them in a large one); flush() sorts.
  std::unordered_map<std::uint32_t, Changed> changed_;
  std::uint64_t epoch_ = 1;    // moves on when changed_ is flushed or forgotten
  std::uint64_t changes_ = 0;  // the last change given to a page
  std::uint32_t lastRead_ = 0;  // the last page of the last read from the store
  std::vector<std::uint8_t> runBuffer_;  // kept between reads of runs
  DecodedPages decoded_;
};

}  // namespace jet
