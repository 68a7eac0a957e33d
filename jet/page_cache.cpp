// The bounded LRU page cache (see page_cache.h).
#include "jet/page_cache.h"

namespace jet {

// Keeps recently read pages in a list ordered by use, with a map from page number to list node for
// lookup; both change together. A capacity of 0 becomes 1, so the page just read is never the one
// evicted.
PageCache::PageCache(PageStore& store, std::size_t capacity)
    : store_(store), capacity_(capacity == 0 ? 1 : capacity) {}

PagePtr PageCache::get(std::uint32_t number) {
  if (auto it = entries_.find(number); it != entries_.end()) {
    // splice() relinks the node without copying it, so the iterator held in entries_ stays valid.
    lru_.splice(lru_.begin(), lru_, it->second);
    return *it->second;
  }
  // A pointer past the end is what a file cut short looks like.
  if (number >= store_.pageCount())
    throw Error(ErrorCode::Truncated,
                "page " + std::to_string(number) + " lies past the end of the file (" +
                    std::to_string(store_.pageCount()) + " pages): the file is truncated or damaged");
  std::vector<std::uint8_t> bytes(store_.pageSize());
  store_.readPage(number, bytes);
  auto page = std::make_shared<const Page>(number, std::move(bytes));
  lru_.push_front(page);
  entries_[number] = lru_.begin();
  while (entries_.size() > capacity_) {
    // The map entry goes first, because its key is read from the list's last page.
    entries_.erase(lru_.back()->number());
    lru_.pop_back();
  }
  return page;
}

void PageCache::invalidate(std::uint32_t number) {
  if (auto it = entries_.find(number); it != entries_.end()) {
    lru_.erase(it->second);
    entries_.erase(it);
  }
}

void PageCache::clear() {
  entries_.clear();
  lru_.clear();
}

}  // namespace jet
