// The row table of a data page: how many row slots it has and where each
// slot's bytes are.
//
// Shared by the row reader, the long-value reader and the usage-map reader,
// which all keep their records as rows of data pages.
#pragma once

#include <cstdint>

#include "jet/base/bytes.h"
#include "jet/base/format.h"

namespace jet {

struct RowSlot {
  std::uint16_t raw = 0;    // the stored offset, flags included
  std::uint16_t start = 0;  // first byte of the row
  std::uint16_t end = 0;    // one past its last byte
  bool deleted() const { return (raw & kRowDeletedFlag) != 0; }
  bool moved() const { return (raw & kRowOverflowFlag) != 0; }
  std::uint16_t length() const { return static_cast<std::uint16_t>(end - start); }
};

// Number of row slots; throws Corrupt when the row table would not fit.
std::uint32_t dataPageSlotCount(Bytes page, const Format& format);

// Slot `slot` of a data page. For a slot that is not deleted (or for any
// slot with `checkDeleted`, e.g. the moved copy of a row, which is marked
// deleted so that scans skip it) the bounds are checked to lie after the row
// table and inside the page.
RowSlot dataPageSlot(Bytes page, const Format& format, std::uint32_t slot,
                     bool checkDeleted = false);

inline bool isDataPage(Bytes page) {
  return !page.empty() && page[0] == static_cast<std::uint8_t>(PageType::Data);
}
// Throws Corrupt unless `page` is a data page (type 0x01).
void requireDataPage(Bytes page, std::uint32_t number, std::string_view what);

}  // namespace jet
