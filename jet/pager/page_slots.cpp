// The kept pages' table and the clock that makes room (see page_slots.h).
#include "jet/pager/page_slots.h"

#include <bit>

#include "jet/pager/page_cache.h"

namespace jet {

PageSlots::PageSlots(std::size_t capacity)
    : slots_(capacity == 0 ? 1 : capacity),
      table_(std::bit_ceil(2 * slots_.size())),
      mask_(table_.size() - 1) {
  free_.reserve(slots_.size());
  for (std::size_t i = slots_.size(); i-- > 0;) free_.push_back(static_cast<std::uint32_t>(i));
}

std::size_t PageSlots::position(std::uint32_t number) const {
  for (std::size_t at = home(number);; at = (at + 1) & mask_) {
    if (table_[at].number == number) return at;
    if (table_[at].number == kNone) return kNone;
  }
}

const PagePtr* PageSlots::find(std::uint32_t number) {
  const std::size_t at = position(number);
  if (at == kNone) return nullptr;
  Slot& slot = slots_[table_[at].slot];
  slot.used = true;
  return &slot.page;
}

void PageSlots::keep(PagePtr page, bool used) {
  const std::uint32_t number = page->number();
  if (const std::size_t at = position(number); at != kNone) {
    Slot& slot = slots_[table_[at].slot];
    slot.page = std::move(page);
    slot.used = used;
    return;
  }
  const std::uint32_t free = freeSlot();
  slots_[free] = Slot{std::move(page), number, used};
  std::size_t at = home(number);
  while (table_[at].number != kNone) at = (at + 1) & mask_;
  table_[at] = Entry{number, free};
  ++size_;
}

// A free slot, after dropping the page the clock picks when none is free.
std::uint32_t PageSlots::freeSlot() {
  if (free_.empty()) {
    for (;; hand_ = (hand_ + 1) % slots_.size()) {
      Slot& slot = slots_[hand_];
      if (!slot.used) break;
      slot.used = false;
    }
    drop(slots_[hand_].number);
    hand_ = (hand_ + 1) % slots_.size();
  }
  const std::uint32_t slot = free_.back();
  free_.pop_back();
  return slot;
}

void PageSlots::drop(std::uint32_t number) {
  const std::size_t at = position(number);
  if (at != kNone) erase(at);
}

// Removes table entry `at` and moves back the entries after it that would
// otherwise no longer be found from their home (no tombstones left).
void PageSlots::erase(std::size_t at) {
  const std::uint32_t slot = table_[at].slot;
  slots_[slot].page = nullptr;
  slots_[slot].used = false;
  free_.push_back(slot);
  --size_;
  std::size_t hole = at;
  for (std::size_t next = (hole + 1) & mask_; table_[next].number != kNone; next = (next + 1) & mask_) {
    const std::size_t want = home(table_[next].number);
    // Entry `next` may fill the hole when its home is not in (hole, next].
    const bool between = hole <= next ? (want > hole && want <= next) : (want > hole || want <= next);
    if (between) continue;
    table_[hole] = table_[next];
    hole = next;
  }
  table_[hole] = Entry{};
}

void PageSlots::clear() {
  for (Slot& slot : slots_) slot = Slot{};
  for (Entry& entry : table_) entry = Entry{};
  free_.clear();
  for (std::size_t i = slots_.size(); i-- > 0;) free_.push_back(static_cast<std::uint32_t>(i));
  size_ = 0;
  hand_ = 0;
}

}  // namespace jet
