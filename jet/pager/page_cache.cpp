// The bounded LRU page cache and the transaction's changed pages (see
// page_cache.h).
#include "jet/pager/page_cache.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace jet {

Page::Page(std::uint32_t number, Bytes bytes) : number_(number), bytes_(bytes.size()) {
  if (!bytes.empty()) std::memcpy(bytes_.data(), bytes.data(), bytes.size());
}

Page::Page(std::uint32_t number, std::size_t size, const std::function<void(std::span<std::uint8_t>)>& fill)
    : number_(number), bytes_(size) {
  fill(std::span<std::uint8_t>(bytes_.data(), size));
}

PageCache::PageCache(PageStore& store, std::size_t capacity, std::size_t decodedBudget)
    : store_(store), capacity_(capacity == 0 ? 1 : capacity), kept_(capacity_), decoded_(decodedBudget) {}

PageCache::~PageCache() { forgetChanged(); }

PagePtr PageCache::get(std::uint32_t number) {
  if (!changed_.empty())
    if (auto it = changed_.find(number); it != changed_.end()) return made(number, it->second);
  if (const PagePtr* kept = kept_.find(number)) return *kept;
  // A pointer past the end is what a file cut short looks like.
  if (number >= store_.pageCount())
    throw Error(ErrorCode::Truncated,
                "page " + std::to_string(number) + " lies past the end of the file (" +
                    std::to_string(store_.pageCount()) + " pages): the file is truncated or damaged");
  // Sequential from the end of the last read, which may have been a run:
  // a scan's next miss is the page after the run, which then reads the
  // next run rather than that page alone.
  if (number == lastRead_ + 1) {
    const std::size_t run = std::min<std::size_t>(
        {kReadAhead, std::max<std::size_t>(capacity_ / 4, 1), std::size_t{store_.pageCount() - number}});
    return readRun(number, run, number);
  }
  // While the cache has room, a page read out of order brings its
  // neighbours: a day book's rows lie all over the file, so they are read
  // sooner or later, and one read of a block costs less than a read of each.
  if (kept_.size() + kReadAround <= capacity_) {
    const std::uint32_t first = number - number % kReadAround;
    return readRun(first, std::min<std::size_t>(kReadAround, store_.pageCount() - first), number);
  }
  std::shared_ptr<Page> page(new Page(number, std::size_t{store_.pageSize()}));
  store_.readPage(number, page->bytes_.span());
  lastRead_ = number;
  keep(page);
  return page;
}

Bytes PageCache::peek(std::uint32_t number) {
  if (changed_.empty())
    if (const std::uint8_t* kept = kept_.findBytes(number)) return Bytes(kept, store_.pageSize());
  // get() leaves the page held here (kept or changed) after `page` is gone.
  const PagePtr page = get(number);
  return page->bytes();
}

// Reads `run` pages from `first` in one read of the store and keeps them.
// The pages besides `asked` are kept as not used yet, so that they are the
// first to go unless they are asked for; pages already kept or changed by the
// transaction stay as they are.
PagePtr PageCache::readRun(std::uint32_t first, std::size_t run, std::uint32_t asked) {
  const std::uint32_t pageSize = store_.pageSize();
  runBuffer_.resize(run * pageSize);
  store_.readAt(std::uint64_t{first} * pageSize, runBuffer_);
  lastRead_ = static_cast<std::uint32_t>(first + run - 1);
  PagePtr askedPage;
  for (std::size_t i = run; i-- > 0;) {
    const auto page = static_cast<std::uint32_t>(first + i);
    if (page != asked && (kept_.contains(page) || changed_.contains(page))) continue;
    const auto from = runBuffer_.begin() + static_cast<std::ptrdiff_t>(i * pageSize);
    auto made = std::make_shared<const Page>(page, Bytes(&*from, pageSize));
    if (page == asked) askedPage = made;
    keep(std::move(made), page == asked);
  }
  return askedPage;
}

PagePtr PageCache::made(std::uint32_t number, Changed& changed) {
  if (!changed.page) {
    std::shared_ptr<Page> page = changed.source->makePage();
    JET_CHECK(page && page->number() == number && page->bytes().size() == store_.pageSize(),
              "page " + std::to_string(number) + " was made wrongly");
    changed.page = std::move(page);
    changed.change = ++changes_;
    std::shared_ptr<PageSource> source = std::move(changed.source);
    source->detached();
  }
  return changed.page;
}

// A page read again from the store, or a transaction's page now in the
// store, holds the bytes its decoded form (if any) was made from: the form
// stays.
void PageCache::keep(PagePtr page, bool used) { kept_.keep(std::move(page), used); }

PagePtr PageCache::put(std::uint32_t number, std::vector<std::uint8_t> bytes) {
  invalidate(number);
  Changed& changed = changed_[number];
  if (changed.source) std::exchange(changed.source, nullptr)->detached();
  changed.page = std::make_shared<Page>(number, std::move(bytes));
  changed.change = ++changes_;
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
  // In page order, so that the store writes the file from front to back.
  std::vector<std::uint32_t> numbers;
  numbers.reserve(changed_.size());
  for (const auto& entry : changed_) numbers.push_back(entry.first);
  std::sort(numbers.begin(), numbers.end());
  for (std::uint32_t number : numbers) store_.writePage(number, made(number, changed_.at(number))->bytes());
  // Only once the store holds all of them do they become ordinary pages.
  auto changed = std::move(changed_);
  changed_.clear();
  ++epoch_;
  for (std::uint32_t number : numbers) keep(std::move(changed.at(number).page));
}

void PageCache::invalidate(std::uint32_t number) {
  decoded_.forget(number);
  dropPage(number);
}

void PageCache::dropPage(std::uint32_t number) { kept_.drop(number); }

void PageCache::forgetChanged() {
  auto changed = std::move(changed_);
  changed_.clear();
  ++epoch_;
  for (auto& entry : changed)
    if (entry.second.source) entry.second.source->detached();
}

void PageCache::clear() {
  forgetChanged();
  kept_.clear();
  decoded_.clear();
}

}  // namespace jet
