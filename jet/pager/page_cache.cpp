// The bounded LRU page cache and the transaction's changed pages (see
// page_cache.h).
#include "jet/pager/page_cache.h"

#include <algorithm>
#include <utility>

namespace jet {

PageCache::PageCache(PageStore& store, std::size_t capacity)
    : store_(store), capacity_(capacity == 0 ? 1 : capacity) {}

PageCache::~PageCache() { forgetChanged(); }

PagePtr PageCache::get(std::uint32_t number) {
  if (!changed_.empty())
    if (auto it = changed_.find(number); it != changed_.end()) return made(number, it->second);
  if (auto it = entries_.find(number); it != entries_.end()) {
    lru_.splice(lru_.begin(), lru_, it->second);
    return *it->second;
  }
  // A pointer past the end is what a file cut short looks like.
  if (number >= store_.pageCount())
    throw Error(ErrorCode::Truncated,
                "page " + std::to_string(number) + " lies past the end of the file (" +
                    std::to_string(store_.pageCount()) + " pages): the file is truncated or damaged");
  const bool sequential = number == lastRead_ + 1;
  lastRead_ = number;
  if (sequential) return readRun(number);
  std::vector<std::uint8_t> bytes(store_.pageSize());
  store_.readPage(number, bytes);
  auto page = std::make_shared<const Page>(number, std::move(bytes));
  keep(page);
  return page;
}

// A scan reads pages in order: the pages after `number` come with it in one
// read, so that a scan costs one read of the store per run of pages.
PagePtr PageCache::readRun(std::uint32_t number) {
  const std::uint32_t pageSize = store_.pageSize();
  const std::size_t run = std::min<std::size_t>(
      {kReadAhead, std::max<std::size_t>(capacity_ / 4, 1), std::size_t{store_.pageCount() - number}});
  runBuffer_.resize(run * pageSize);
  store_.readAt(std::uint64_t{number} * pageSize, runBuffer_);
  // Later pages first, so that the one asked for is the most recently used.
  PagePtr asked;
  for (std::size_t i = run; i-- > 0;) {
    const auto page = static_cast<std::uint32_t>(number + i);
    if (i > 0 && (entries_.contains(page) || changed_.contains(page))) continue;
    const auto from = runBuffer_.begin() + static_cast<std::ptrdiff_t>(i * pageSize);
    asked = std::make_shared<const Page>(page, std::vector<std::uint8_t>(from, from + pageSize));
    keep(asked);
  }
  return asked;
}

PagePtr PageCache::made(std::uint32_t number, Changed& changed) {
  if (!changed.page) {
    std::shared_ptr<Page> page = changed.source->makePage();
    JET_CHECK(page && page->number() == number && page->bytes().size() == store_.pageSize(),
              "page " + std::to_string(number) + " was made wrongly");
    changed.page = std::move(page);
    std::shared_ptr<PageSource> source = std::move(changed.source);
    source->detached();
  }
  return changed.page;
}

void PageCache::keep(PagePtr page) {
  const std::uint32_t number = page->number();
  invalidate(number);
  lru_.push_front(std::move(page));
  entries_[number] = lru_.begin();
  while (entries_.size() > capacity_) {
    entries_.erase(lru_.back()->number());
    lru_.pop_back();
  }
}

PagePtr PageCache::put(std::uint32_t number, std::vector<std::uint8_t> bytes) {
  invalidate(number);
  Changed& changed = changed_[number];
  if (changed.source) std::exchange(changed.source, nullptr)->detached();
  changed.page = std::make_shared<Page>(number, std::move(bytes));
  return changed.page;
}

void PageCache::putLater(std::uint32_t number, std::shared_ptr<PageSource> source) {
  invalidate(number);
  Changed& changed = changed_[number];
  if (changed.source && changed.source != source) std::exchange(changed.source, nullptr)->detached();
  changed.page = nullptr;
  changed.source = std::move(source);
}

void PageCache::flush() {
  for (auto& [number, changed] : changed_) store_.writePage(number, made(number, changed)->bytes());
  // Only once the store holds all of them do they become ordinary pages.
  auto changed = std::move(changed_);
  changed_.clear();
  for (auto& entry : changed) keep(std::move(entry.second.page));
}

void PageCache::invalidate(std::uint32_t number) {
  if (auto it = entries_.find(number); it != entries_.end()) {
    lru_.erase(it->second);
    entries_.erase(it);
  }
}

void PageCache::forgetChanged() {
  auto changed = std::move(changed_);
  changed_.clear();
  for (auto& entry : changed)
    if (entry.second.source) entry.second.source->detached();
}

void PageCache::clear() {
  forgetChanged();
  entries_.clear();
  lru_.clear();
}

}  // namespace jet
