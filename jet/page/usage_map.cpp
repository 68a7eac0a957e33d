// Usage map reading (see usage_map.h).
#include "jet/page/usage_map.h"

#include <algorithm>

#include "jet/page/data_page.h"

namespace jet {
namespace {

// Turns a stored usage map into a sorted list of page numbers. UsageMap::read() finds the map's
// row and, by its type byte, passes addBits() either the bitmap inside the row or that of each
// usage map page it points to. addBits() appends a page for each set bit, lowest bit first: with
// first page 100, bit 3 of byte 2 is page 100 + 16 + 3 = 119. Pages come out ascending, so under
// Ignore the first one past the end finishes the bitmap.
void addBits(Bytes bitmap, std::uint64_t firstPage, std::uint32_t pageCount,
             UsageMap::BeyondEnd beyondEnd, std::vector<std::uint32_t>& out) {
  for (std::size_t i = 0; i < bitmap.size(); ++i) {
    if (bitmap[i] == 0) continue;
    for (int bit = 0; bit < 8; ++bit) {
      if ((bitmap[i] & (1u << bit)) == 0) continue;
      // Summed in 64 bits, so a large start page cannot wrap round to a small valid number.
      const std::uint64_t page = firstPage + i * 8 + static_cast<unsigned>(bit);
      if (page >= pageCount && beyondEnd == UsageMap::BeyondEnd::Ignore) return;
      if (page >= pageCount)
        throw Error(ErrorCode::Truncated,
                    "a usage map names page " + std::to_string(page) + " but the file has only " +
                        std::to_string(pageCount) + " pages (truncated?)");
      out.push_back(static_cast<std::uint32_t>(page));
    }
  }
}

}  // namespace

UsageMap UsageMap::read(PageCache& pages, const Format& format, RowLocation where,
                        BeyondEnd beyondEnd) {
  if (where.page == 0) throwCorrupt("a usage map pointer names page 0");
  PagePtr holder = pages.get(where.page);
  Bytes page = holder->bytes();
  requireDataPage(page, where.page, "a usage map pointer");
  const RowSlot slot = dataPageSlot(page, format, where.row);
  if (slot.deleted() || slot.length() < 1) throwCorrupt("a usage map row is missing");
  // A view into the page's bytes, which `holder` keeps alive until the map is read.
  Bytes row = page.subspan(slot.start, slot.length());

  UsageMap map;
  const std::uint32_t pageCount = pages.pageCount();
  if (row[0] == kInlineMap) {
    const std::uint32_t first = u32(row, 1, "usage map start page");
    addBits(row.subspan(std::min<std::size_t>(5, row.size())), first, pageCount, beyondEnd,
            map.pages_);
  } else if (row[0] == kReferenceMap) {
    map.reference_ = true;
    const std::uint64_t pagesPerMapPage = std::uint64_t{format.pageSize - format.usageMapPageDataOffset} * 8;
    // The type byte comes off first; a row of 69 bytes holds 17 pointers.
    const std::size_t pointers = (row.size() - 1) / 4;
    for (std::size_t i = 0; i < pointers; ++i) {
      const std::uint32_t mapPage = u32(row, 1 + 4 * i, "usage map page pointer");
      // A zero pointer means no page in that range is set. Its position still counts, because `i`
      // fixes the range each pointer covers.
      if (mapPage == 0) continue;
      PagePtr bitmapPage = pages.get(mapPage);
      if (bitmapPage->type() != static_cast<std::uint8_t>(PageType::UsageMap))
        throwCorrupt("usage map page " + std::to_string(mapPage) + " has the wrong page type");
      addBits(bitmapPage->bytes().subspan(format.usageMapPageDataOffset), pagesPerMapPage * i,
              pageCount, beyondEnd, map.pages_);
    }
  } else {
    throwCorrupt("a usage map has unknown type " + std::to_string(row[0]));
  }
  // contains() does a binary search, so the list must be sorted; duplicates are dropped so that
  // callers meet each page once.
  std::sort(map.pages_.begin(), map.pages_.end());
  map.pages_.erase(std::unique(map.pages_.begin(), map.pages_.end()), map.pages_.end());
  return map;
}

bool UsageMap::contains(std::uint32_t page) const {
  return std::binary_search(pages_.begin(), pages_.end(), page);
}

}  // namespace jet
