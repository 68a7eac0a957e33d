// Data page row tables (see data_page.h).
#include "jet/page/data_page.h"

namespace jet {

// Finds the rows of a data page from its table of 2-byte offsets. The count is checked first, so
// that the table fits in the page, and each slot lookup repeats that check before it reads an
// offset. Rows fill the page from its end downwards, so a row's end is not stored but taken from
// the slot before it.
std::uint32_t dataPageSlotCount(Bytes page, const Format& format) {
  const std::uint32_t count = u16(page, format.dataRowCountOffset, "row count");
  if (count > kMaxRowsPerPage ||
      format.dataRowTableOffset + 2 * count > page.size())
    throwCorrupt("a data page claims " + std::to_string(count) + " rows");
  return count;
}

RowSlot dataPageSlot(Bytes page, const Format& format, std::uint32_t slot, bool checkDeleted) {
  const std::uint32_t count = dataPageSlotCount(page, format);
  if (slot >= count)
    throwCorrupt("row " + std::to_string(slot) + " does not exist (the page has " +
                 std::to_string(count) + ")");
  RowSlot s;
  s.raw = u16(page, format.dataRowTableOffset + 2 * slot, "row offset");
  s.start = s.raw & kRowOffsetMask;
  // On a 4096-byte page with offsets 4000 and 3900, slot 0 covers 4000 to 4095 and slot 1 covers
  // 3900 to 3999. The flag bits are masked off the neighbour's offset too.
  s.end = slot == 0 ? static_cast<std::uint16_t>(page.size())
                    : static_cast<std::uint16_t>(
                          u16(page, format.dataRowTableOffset + 2 * (slot - 1), "row offset") &
                          kRowOffsetMask);
  if (!s.deleted() || checkDeleted) {
    const std::uint32_t tableEnd = format.dataRowTableOffset + 2 * count;
    if (s.start < tableEnd || s.start > s.end || s.end > page.size())
      throwCorrupt("row " + std::to_string(slot) + " has impossible bounds (" +
                   std::to_string(s.start) + " to " + std::to_string(s.end) + ")");
  }
  return s;
}

void requireDataPage(Bytes page, std::uint32_t number, std::string_view what) {
  if (!isDataPage(page))
    throwCorrupt(std::string(what) + " points to page " + std::to_string(number) +
                 ", which is not a data page");
}

}  // namespace jet
