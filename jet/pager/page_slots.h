// The unchanged pages a PageCache keeps, found by page number.
//
// At most `capacity` pages, in a fixed array of slots, found through an
// open-addressed table of page numbers (linear probing, about half full at
// most): a lookup touches one table entry and one slot, which matters when
// tens of thousands of pages are kept and every row read looks one up. When
// the slots are full, the clock (second chance) picks the page to drop: a
// page used since the hand last passed it is spared once. So a page used
// again and again stays, like the least recently used order would keep it,
// without moving anything on a hit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace jet {

class Page;
using PagePtr = std::shared_ptr<const Page>;

class PageSlots {
 public:
  explicit PageSlots(std::size_t capacity);

  // The kept page `number` (marked used), or nullptr.
  const PagePtr* find(std::uint32_t number);
  bool contains(std::uint32_t number) const { return position(number) != kNone; }
  // Keeps `page` in place of any page of its number, dropping another page
  // when full. A page read ahead of its use is kept `used` = false, so that
  // it goes first unless it is asked for.
  void keep(PagePtr page, bool used);
  // Drops page `number`, if kept.
  void drop(std::uint32_t number);
  void clear();

  std::size_t size() const { return size_; }
  std::size_t capacity() const { return slots_.size(); }

 private:
  static constexpr std::uint32_t kNone = UINT32_MAX;
  struct Slot {
    PagePtr page;  // null: free
    std::uint32_t number = 0;
    bool used = false;
  };
  struct Entry {
    std::uint32_t number = kNone;  // kNone: empty
    std::uint32_t slot = 0;
  };

  std::size_t home(std::uint32_t number) const { return number & mask_; }
  // The table position holding `number`, or kNone.
  std::size_t position(std::uint32_t number) const;
  void erase(std::size_t position);
  std::uint32_t freeSlot();

  std::vector<Slot> slots_;
  std::vector<Entry> table_;
  std::size_t mask_;
  std::vector<std::uint32_t> free_;  // slots not holding a page
  std::size_t size_ = 0;
  std::size_t hand_ = 0;  // the clock's hand, over slots_
};

}  // namespace jet
