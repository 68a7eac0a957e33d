// A bounded cache of pages read through the PageStore.
//
// All page reads of the engine pass through one PageCache, so memory stays
// bounded however large the file is: at most `capacity` pages are kept, the
// least recently used going first. A page handed out is shared and
// immutable; it stays valid for as long as the caller holds it, even after
// the cache has dropped it. The writer calls invalidate() for a page it has
// changed through the store.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <unordered_map>
#include <vector>

#include "jet/bytes.h"
#include "jet/page_store.h"

namespace jet {

class Page {
 public:
  Page(std::uint32_t number, std::vector<std::uint8_t> bytes)
      : number_(number), bytes_(std::move(bytes)) {}
  std::uint32_t number() const { return number_; }
  Bytes bytes() const { return bytes_; }
  std::uint8_t type() const { return bytes_.empty() ? 0xFF : bytes_[0]; }

 private:
  std::uint32_t number_;
  std::vector<std::uint8_t> bytes_;
};

using PagePtr = std::shared_ptr<const Page>;

class PageCache {
 public:
  static constexpr std::size_t kDefaultCapacity = 256;

  explicit PageCache(PageStore& store, std::size_t capacity = kDefaultCapacity);

  PageStore& store() const { return store_; }
  std::uint32_t pageSize() const { return store_.pageSize(); }
  std::uint32_t pageCount() const { return store_.pageCount(); }

  // Page `number`. Throws Error(Truncated) for a number past the end of the
  // file (the message names the page), Error(Io) when reading fails.
  PagePtr get(std::uint32_t number);

  void invalidate(std::uint32_t number);
  void clear();
  std::size_t size() const { return entries_.size(); }
  std::size_t capacity() const { return capacity_; }

 private:
  using Lru = std::list<PagePtr>;
  PageStore& store_;
  std::size_t capacity_;
  Lru lru_;  // most recently used first
  std::unordered_map<std::uint32_t, Lru::iterator> entries_;
};

}  // namespace jet
