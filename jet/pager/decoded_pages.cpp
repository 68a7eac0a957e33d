// The bounded cache of decoded page forms (see decoded_pages.h).
#include "jet/pager/decoded_pages.h"

#include <utility>

namespace jet {

void DecodedPages::keep(Entry entry) {
  // The old form goes first, so its cost leaves bytes_ and no list node is orphaned when
  // entries_[number] is overwritten; this happens even when the new form is too large to keep.
  forget(entry.number);
  if (entry.cost > budget_) return;
  bytes_ += entry.cost;
  // Copied out before the entry is moved.
  const std::uint32_t number = entry.number;
  lru_.push_front(std::move(entry));
  entries_[number] = lru_.begin();
  while (bytes_ > budget_) drop(entries_.find(lru_.back().number));
}

void DecodedPages::drop(Map::iterator it) {
  bytes_ -= it->second->cost;
  lru_.erase(it->second);
  entries_.erase(it);
}

void DecodedPages::forget(std::uint32_t number) {
  if (auto it = entries_.find(number); it != entries_.end()) drop(it);
}

void DecodedPages::clear() {
  entries_.clear();
  lru_.clear();
  bytes_ = 0;
}

}  // namespace jet
