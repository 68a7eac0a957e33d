// The kept pages' table and the clock that makes room (see page_slots.h).
#include "jet/pager/page_slots.h"

#include <bit>

#include "jet/pager/page_cache.h"

namespace jet {

// At least two entries per page keep the table half empty or emptier, so every probe meets an
// empty entry and ends. A capacity of 1000 gives 2048 entries, mask 2047 and shift 53, which
// leaves the top 11 bits of the hash as the home.
PageSlots::PageSlots(std::size_t capacity)
    : capacity_(capacity == 0 ? 1 : capacity),
      table_(std::bit_ceil(2 * capacity_)),
      mask_(table_.size() - 1),
      shift_(64 - static_cast<unsigned>(std::countr_zero(table_.size()))) {}

std::size_t PageSlots::position(std::uint32_t number) const {
  for (std::size_t at = home(number); table_[at].page; at = (at + 1) & mask_)
    if (table_[at].number == number) return at;
  return kNone;
}

const PagePtr* PageSlots::find(std::uint32_t number) {
  const std::size_t at = position(number);
  if (at == kNone) return nullptr;
  table_[at].used = true;
  return &table_[at].page;
}

const std::uint8_t* PageSlots::findBytes(std::uint32_t number) {
  const std::size_t at = position(number);
  if (at == kNone) return nullptr;
  table_[at].used = true;
  return table_[at].bytes;
}

const std::uint8_t* PageSlots::bytesIfKept(std::uint32_t number) const {
  const std::size_t at = position(number);
  return at == kNone ? nullptr : table_[at].bytes;
}

void PageSlots::keep(PagePtr page, bool used) {
  const std::uint32_t number = page->number();
  // Taken before `page` is moved from.
  const std::uint8_t* bytes = page->bytes().data();
  if (const std::size_t at = position(number); at != kNone) {
    table_[at].page = std::move(page);
    table_[at].bytes = bytes;
    table_[at].used = used;
    return;
  }
  // Room is made before the free entry is looked for, since erase() may move entries along the
  // chain.
  if (size_ >= capacity_) dropOne();
  std::size_t at = home(number);
  while (table_[at].page) at = (at + 1) & mask_;
  table_[at] = Entry{std::move(page), bytes, number, used};
  ++size_;
}

// Needs at least one kept page, or the loop would not end. Marks are cleared in passing, so the
// second round finds a page at the latest. The hand stays put, as erase() may move another page
// into that entry.
void PageSlots::dropOne() {
  for (;; hand_ = (hand_ + 1) & mask_) {
    Entry& entry = table_[hand_];
    if (!entry.page) continue;
    if (!entry.used) break;
    entry.used = false;
  }
  erase(hand_);
}

void PageSlots::drop(std::uint32_t number) {
  const std::size_t at = position(number);
  if (at != kNone) erase(at);
}

// Empties entry `at` and moves back the entries after it that could no
// longer be found from their home across the hole.
void PageSlots::erase(std::size_t at) {
  --size_;
  std::size_t hole = at;
  for (std::size_t next = (hole + 1) & mask_; table_[next].page; next = (next + 1) & mask_) {
    // With 8 entries and the hole at 6, a page at 0 whose home is 7 stays, but one whose home is 5
    // moves to 6, or a probe from 5 would stop at the hole.
    const std::size_t want = home(table_[next].number);
    // Entry `next` stays when its home lies after the hole, up to itself.
    const bool stays = hole <= next ? (want > hole && want <= next) : (want > hole || want <= next);
    if (stays) continue;
    table_[hole] = std::move(table_[next]);
    hole = next;
  }
  table_[hole] = Entry{};
}

void PageSlots::clear() {
  for (Entry& entry : table_) entry = Entry{};
  size_ = 0;
  hand_ = 0;
}

}  // namespace jet
