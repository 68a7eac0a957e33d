// Changing the rows of one data page in memory, keeping its row table and
// its free-space count exactly as Access keeps them.
//
// The rows of a data page lie back to back from the end of the page down, in
// slot order: slot 0 ends at the page end and every later slot ends where the
// one before it starts. The free space Access records (2 bytes at offset 2)
// is the gap between the end of the row table and the lowest row, and every
// page of the sample files keeps to that. So a row that grows, shrinks or is
// deleted moves the rows below it and changes the offsets of their slots,
// never their slot numbers, which index entries and row pointers hold.
// A deleted row keeps its slot, flagged deleted and moved (0xC000), with no
// bytes, as Access leaves it.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "jet/base/bytes.h"
#include "jet/page/data_page.h"
#include "jet/base/format.h"

namespace jet {

class DataPageEditor {
 public:
  // Takes the bytes of data page `number`. Throws Error(Corrupt) unless it is
  // a data page whose rows lie back to back inside it.
  DataPageEditor(std::vector<std::uint8_t> page, const Format& format, std::uint32_t number);
  // The same on bytes it is lent (a page the transaction holds already,
  // changed where it lies), which must outlive it; takeBytes() is not for it.
  DataPageEditor(std::span<std::uint8_t> page, const Format& format, std::uint32_t number);
  // The same on lent bytes that an editor checked and that have changed
  // since only through editors, which is left unchecked: every change an
  // editor makes keeps the rows back to back (add() puts a row below the
  // lowest only when it fits above the grown row table).
  struct Checked {};
  DataPageEditor(std::span<std::uint8_t> page, const Format& format, std::uint32_t number, Checked);
  DataPageEditor(DataPageEditor&&) = default;
  DataPageEditor(const DataPageEditor&) = delete;
  DataPageEditor& operator=(const DataPageEditor&) = delete;

  // The bytes of an empty data page owned by `owner` (a TDEF page number, or
  // kLongValuePageOwner).
  static std::vector<std::uint8_t> blank(const Format& format, std::uint32_t owner);

  std::uint32_t number() const { return number_; }
  std::uint32_t owner() const;
  std::uint32_t slotCount() const;
  RowSlot slot(std::uint32_t index) const;
  Bytes row(std::uint32_t index) const;
  std::uint32_t freeSpace() const;

  // Whether a new row of `size` bytes fits, slot included, while the page
  // keeps below `maxRows` rows.
  bool canAdd(std::size_t size, std::uint32_t maxRows) const;
  // Adds a row in a new last slot with the given flags; returns its slot.
  std::uint8_t add(Bytes row, std::uint16_t flags);

  // Whether slot `index` can take `size` bytes instead of its present ones.
  bool canReplace(std::uint32_t index, std::size_t size) const;
  // Puts `row` in slot `index` with exactly the flags `flags`.
  void replace(std::uint32_t index, Bytes row, std::uint16_t flags);
  // Marks slot `index` deleted and gives its bytes back to the free space.
  void remove(std::uint32_t index);

  Bytes bytes() const { return page_; }
  // The page's own bytes, handed over (the editor is done with).
  std::vector<std::uint8_t> takeBytes() &&;

 private:
  std::uint16_t rawOffset(std::uint32_t index) const;
  void setRawOffset(std::uint32_t index, std::uint16_t raw);
  std::uint32_t rowEnd(std::uint32_t index) const;
  std::uint32_t lowestRow() const;
  std::uint32_t tableEnd(std::uint32_t slots) const;
  void updateFreeSpace();
  void checkRows() const;

  std::vector<std::uint8_t> owned_;  // empty for lent bytes
  std::span<std::uint8_t> page_;     // owned_ or the lent bytes
  const Format& format_;
  std::uint32_t number_;
};

// A 4-byte row pointer as Access stores it: row number, then 3-byte page.
std::uint32_t rowPointer(RowLocation at);

}  // namespace jet
