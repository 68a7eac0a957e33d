// The unchanged pages a PageCache keeps, found by page number.
//
// At most `capacity` pages, held in an open-addressed table of twice that
// many entries (linear probing from a hash of the number; removal moves
// later entries back, so no marker is left): a lookup touches one entry, which holds the page itself,
// and that matters when tens of thousands of pages are kept and every row
// read looks one up. When `capacity` pages are kept, the clock (second
// chance) picks the page to drop: a page used since the hand last passed it
// is spared once. So a page used again and again stays, as a least recently
// used order would keep it, without moving anything on a hit.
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

  // The kept page `number` (marked used), or nullptr. The pointer is valid
  // until the next keep(), drop() or clear().
  const PagePtr* find(std::uint32_t number);
  // The bytes of kept page `number` (marked used), or nullptr: what find()
  // gives without touching the page's shared count, whose line is one more
  // cache miss on a lookup among tens of thousands of pages. Valid as long
  // as the page stays kept.
  const std::uint8_t* findBytes(std::uint32_t number);
  // As findBytes(), leaving the page's mark alone: for looking ahead.
  const std::uint8_t* bytesIfKept(std::uint32_t number) const;
  // Asks the processor for the entry where page `number` would be found.
  void prefetch(std::uint32_t number) const { __builtin_prefetch(&table_[home(number)]); }
  bool contains(std::uint32_t number) const { return position(number) != kNone; }
  // Keeps `page` in place of any page of its number, dropping another page
  // when full. A page read ahead of its use is kept `used` = false, so that
  // it goes first unless it is asked for.
  void keep(PagePtr page, bool used);
  // Drops page `number`, if kept.
  void drop(std::uint32_t number);
  void clear();

  std::size_t size() const { return size_; }
  std::size_t capacity() const { return capacity_; }

 private:
  static constexpr std::size_t kNone = SIZE_MAX;
  struct Entry {
    PagePtr page;  // null: an empty entry
    const std::uint8_t* bytes = nullptr;  // the page's bytes
    std::uint32_t number = 0;
    bool used = false;
  };

  // Pages are kept in runs of neighbouring numbers (blocks read around a
  // miss, a table's pages), and a file has many times more pages than the
  // table has entries: with the number itself as the home, runs that wrap
  // onto each other pile into long chains a miss walks to the end. Spread
  // by a multiplication (Fibonacci hashing), a run lands all over the table.
  std::size_t home(std::uint32_t number) const {
    return static_cast<std::size_t>((std::uint64_t{number} * 0x9E3779B97F4A7C15ull) >> shift_);
  }
  // The table position holding page `number`, or kNone.
  std::size_t position(std::uint32_t number) const;
  void erase(std::size_t position);
  void dropOne();  // the page the clock picks

  std::size_t capacity_;
  std::vector<Entry> table_;
  std::size_t mask_;
  unsigned shift_;  // 64 less the bits of a position
  std::size_t size_ = 0;
  std::size_t hand_ = 0;  // the clock's hand, over table_
};

}  // namespace jet
