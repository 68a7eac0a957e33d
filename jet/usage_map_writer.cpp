// Usage map changes (see usage_map_writer.h).
#include "jet/usage_map_writer.h"

#include <algorithm>

#include "jet/usage_map.h"
#include "jet/write_limits.h"

namespace jet {
namespace {

// The first byte of a map's row tells its kind: a bitmap in the row itself, or a list of pointers
// to bitmap pages.
constexpr std::uint8_t kInlineMap = 0x00;
constexpr std::uint8_t kReferenceMap = 0x01;
constexpr std::size_t kInlineBitmapOffset = 5;  // type byte + start page
constexpr std::size_t kGlobalMapGrowth = 32;    // bytes added at a time

// One bit a page in all the bytes after the header: a 4096-byte page with its bitmap from byte 4
// covers 4092 * 8 = 32736 pages.
std::uint32_t pagesPerMapPage(const Format& format) {
  return (format.pageSize - format.usageMapPageDataOffset) * 8;
}

// Bits count from the lowest of each byte: bit 10 is mask 0x04 in byte 1. There is no bounds
// check, so callers must make sure the bit lies within the bitmap.
void setBit(std::uint8_t* bitmap, std::uint32_t bit, bool on) {
  const auto mask = static_cast<std::uint8_t>(1u << (bit % 8));
  if (on) bitmap[bit / 8] |= mask;
  else bitmap[bit / 8] &= static_cast<std::uint8_t>(~mask);
}

// `fill` sets the starting state of every page covered: 0x00 lists none in a table's map, 0xFF
// marks all unused in the database's map.
std::vector<std::uint8_t> newMapPage(const Format& format, std::uint8_t fill) {
  std::vector<std::uint8_t> page(format.pageSize, fill);
  page[0] = static_cast<std::uint8_t>(PageType::UsageMap);
  page[1] = 0x01;
  page[2] = page[3] = 0x00;
  return page;
}

// A by-reference map's bitmap page `number`, checked.
std::vector<std::uint8_t> readMapPage(PageWriter& writer, std::uint32_t number) {
  if (number >= writer.database().pages().pageCount())
    throwCorrupt("a usage map names map page " + std::to_string(number) + ", outside the file");
  auto page = writer.read(number);
  if (page[0] != static_cast<std::uint8_t>(PageType::UsageMap))
    throwCorrupt("usage map page " + std::to_string(number) + " has the wrong page type");
  return page;
}

// A map's row taken out for changing. `bytes` is a copy, so nothing reaches the page until
// replace() is called, and `flags` are the slot's own, to be put back with it.
struct MapRow {
  DataPageEditor page;
  std::uint16_t flags;
  Binary bytes;
};

// Refuses rows shorter than five bytes, so callers may read the type byte and the four bytes after
// it without checking again.
MapRow loadMapRow(PageWriter& writer, RowLocation where, const std::string& what) {
  DataPageEditor page = writer.editData(where.page);
  if (where.row >= page.slotCount()) throwCorrupt(what + " is missing");
  const RowSlot slot = page.slot(where.row);
  if (slot.deleted() || slot.length() < kInlineBitmapOffset) throwCorrupt(what + " is missing");
  Bytes row = page.row(where.row);
  const auto flags = static_cast<std::uint16_t>(slot.raw & ~kRowOffsetMask);
  return {std::move(page), flags, Binary(row.begin(), row.end())};
}

}  // namespace

UsageMapWriter::UsageMapWriter(PageWriter& pages, RowLocation where, std::string what)
    : writer_(pages), where_(where), what_(std::move(what)) {}

Binary UsageMapWriter::loadRow() {
  Binary row = loadMapRow(writer_, where_, what_).bytes;
  if (row[0] != kInlineMap && row[0] != kReferenceMap)
    throwCorrupt(what_ + " has unknown type " + std::to_string(row[0]));
  return row;
}

// Loads the page again instead of keeping an editor from loadRow(), so other changes made to that
// page in between are not overwritten.
void UsageMapWriter::storeRow(const Binary& row) {
  MapRow current = loadMapRow(writer_, where_, what_);
  current.page.replace(where_.row, row, current.flags);
  writer_.save(current.page);
}

std::vector<std::uint32_t> UsageMapWriter::pages() {
  return UsageMap::read(writer_.database().pages(), writer_.format(), where_).pages();
}

bool UsageMapWriter::contains(std::uint32_t page) {
  const auto all = pages();
  // The binary search relies on pages() being in ascending order.
  return std::binary_search(all.begin(), all.end(), page);
}

void UsageMapWriter::add(std::uint32_t page) {
  if (contains(page)) return;
  Binary row = loadRow();
  if (row[0] == kInlineMap) addInline(std::move(row), page);
  else addByReference(page);
}

// Sets the bit if the page lies in the window the row covers, else moves the window, else turns
// the map into one by reference. The row keeps its length throughout.
void UsageMapWriter::addInline(Binary row, std::uint32_t page) {
  const std::uint32_t start = u32(row, 1, "usage map start page");
  const auto bits = static_cast<std::uint32_t>((row.size() - kInlineBitmapOffset) * 8);
  // The first test keeps page - start from wrapping for a page below the window.
  if (page >= start && page - start < bits) {
    setBit(row.data() + kInlineBitmapOffset, page - start, true);
    storeRow(row);
    return;
  }
  std::vector<std::uint32_t> all = pages();
  all.push_back(page);
  std::sort(all.begin(), all.end());
  // Rounded down to a multiple of 8. With 64 bitmap bytes (512 bits), pages 200 and 600 move the
  // window to 200, as 400 is below 512; pages 8 and 600 are 592 apart and need promote().
  const std::uint32_t newStart = all.front() / 8 * 8;
  if (all.back() - newStart >= bits) {
    promote(std::move(all));
    return;
  }
  // Old bits count from the old start, so they are cleared and set anew from the full list. Byte 0
  // stays, as the map remains inline.
  std::fill(row.begin() + 1, row.end(), 0);
  putU32(row, 1, newStart);
  for (std::uint32_t p : all) setBit(row.data() + kInlineBitmapOffset, p - newStart, true);
  storeRow(row);
}

// `all` must be read before this call, because clearing the row wipes the bitmap it came from. The
// zeroed bytes then serve as pointers that name no bitmap page yet.
void UsageMapWriter::promote(std::vector<std::uint32_t> all) {
  Binary row = loadRow();
  std::fill(row.begin(), row.end(), 0);
  row[0] = kReferenceMap;
  storeRow(row);
  for (std::uint32_t p : all) addByReference(p);
}

// Each pointer covers one bitmap page's worth of pages. With 32736 to a bitmap, page 40000 is bit
// 7264 under pointer 1. A row of 69 bytes has room for 17 pointers, and a page past the last is
// refused.
void UsageMapWriter::addByReference(std::uint32_t page) {
  const Format& format = writer_.format();
  const std::uint32_t perPage = pagesPerMapPage(format);
  const std::uint32_t index = page / perPage;
  Binary row = loadRow();
  if (std::size_t{index} >= (row.size() - 1) / 4)
    throw Error(ErrorCode::Unsupported, what_ + " cannot record page " + std::to_string(page));
  std::uint32_t mapPage = u32(row, 1 + 4 * std::size_t{index}, "usage map page pointer");
  if (mapPage == 0) {
    // The bitmap page is written before the pointer to it is stored, so the pointer never leads to
    // an unprepared page. The row is read again because allocate() changes pages too.
    mapPage = writer_.allocate();
    writer_.write(mapPage, newMapPage(format, 0x00));
    row = loadRow();
    putU32(row, 1 + 4 * std::size_t{index}, mapPage);
    storeRow(row);
  }
  auto bitmap = readMapPage(writer_, mapPage);
  setBit(bitmap.data() + format.usageMapPageDataOffset, page - index * perPage, true);
  writer_.write(mapPage, bitmap);
}

// The contains() test is also what makes the rest valid: a listed page lies inside the inline
// window, or has a bitmap page behind its pointer. A bitmap left empty keeps its page, and the map
// stays by reference.
void UsageMapWriter::remove(std::uint32_t page) {
  if (!contains(page)) return;
  Binary row = loadRow();
  if (row[0] == kInlineMap) {
    setBit(row.data() + kInlineBitmapOffset, page - u32(row, 1, "usage map start page"), false);
    storeRow(row);
    return;
  }
  const std::uint32_t perPage = pagesPerMapPage(writer_.format());
  const std::uint32_t index = page / perPage;
  const std::uint32_t mapPage = u32(row, 1 + 4 * std::size_t{index}, "usage map page pointer");
  auto bitmap = readMapPage(writer_, mapPage);
  setBit(bitmap.data() + writer_.format().usageMapPageDataOffset, page - index * perPage, false);
  writer_.write(mapPage, bitmap);
}

// In this map a set bit means an unused page, the reverse of a table's map, so marking a page used
// clears its bit.
void markPageUsed(PageWriter& writer, std::uint32_t page) {
  const Format& format = writer.format();
  const std::string what = "the database's page map";
  MapRow map = loadMapRow(writer, kGlobalUsageMap, what);
  Binary& row = map.bytes;
  if (row[0] == kInlineMap) {
    const std::uint32_t start = u32(row, 1, "usage map start page");
    if (page < start) return;
    const std::size_t byte = (page - start) / 8 + kInlineBitmapOffset;
    if (byte >= row.size()) {
      const std::size_t bitmap = row.size() - kInlineBitmapOffset;
      const std::size_t needed = byte + 1 - kInlineBitmapOffset;
      // Growth is rounded up to whole steps of 32 bytes. With a 64-byte bitmap starting at page 0,
      // page 600 needs 76 bytes: 12 more round up to 32, giving 96. The added bytes are 0xFF, so
      // the other pages they cover count as unused.
      const std::size_t grown = bitmap + (needed - bitmap + kGlobalMapGrowth - 1) / kGlobalMapGrowth * kGlobalMapGrowth;
      row.resize(kInlineBitmapOffset + grown, 0xFF);
      if (!map.page.canReplace(kGlobalUsageMap.row, row.size()))
        throw Error(ErrorCode::Unsupported, what + " cannot grow to record page " + std::to_string(page));
    }
    setBit(row.data() + kInlineBitmapOffset, page - start, false);
    map.page.replace(kGlobalUsageMap.row, row, map.flags);
    writer.save(map.page);
    return;
  }
  if (row[0] != kReferenceMap) throwCorrupt(what + " has unknown type " + std::to_string(row[0]));
  const std::uint32_t perPage = pagesPerMapPage(format);
  const std::uint32_t index = page / perPage;
  if (std::size_t{index} >= (row.size() - 1) / 4)
    throw Error(ErrorCode::Unsupported, what + " cannot record page " + std::to_string(page));
  std::uint32_t mapPage = u32(row, 1 + 4 * std::size_t{index}, "usage map page pointer");
  const bool created = mapPage == 0;
  if (created) {
    // A new bitmap page starts with every page unused, as the pages past the
    // end of the file are; then this page and the bitmap page itself are
    // marked used.
    mapPage = writer.appendUnmarked();
    // Prepared before the row points to it, since readMapPage() below checks the page type.
    writer.write(mapPage, newMapPage(format, 0xFF));
    putU32(row, 1 + 4 * std::size_t{index}, mapPage);
    map.page.replace(kGlobalUsageMap.row, row, map.flags);
    writer.save(map.page);
  }
  auto bitmap = readMapPage(writer, mapPage);
  setBit(bitmap.data() + format.usageMapPageDataOffset, page - index * perPage, false);
  writer.write(mapPage, bitmap);
  // The pointer is stored by now, so if the bitmap page falls in the range it covers itself, this
  // second call finds it in place and goes no deeper.
  if (created) markPageUsed(writer, mapPage);
}

}  // namespace jet
