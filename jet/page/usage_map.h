// Usage maps: which pages belong to a table (or index, or long-value column).
//
// A map is a row on some data page. Type 0 (inline) holds a start page and a
// bitmap after it; type 1 (by reference) holds pointers to usage map pages
// (type 0x05), each a bitmap of (page size - 4) * 8 consecutive pages.
#pragma once

#include <cstdint>
#include <vector>

#include "jet/base/format.h"
#include "jet/pager/page_cache.h"

namespace jet {

// The first byte of a usage map row: an inline map carries, after its 4-byte
// first page, a bitmap of the pages from there; a reference map lists the
// usage map pages that hold the bitmap.
inline constexpr std::uint8_t kInlineMap = 0x00;
inline constexpr std::uint8_t kReferenceMap = 0x01;
inline constexpr std::size_t kInlineBitmapOffset = 5;  // type byte + first page

class UsageMap {
 public:
  // What to do with a page number past the end of the file.
  enum class BeyondEnd { Error, Ignore };

  // Reads the map stored at `where`. Throws Error(Corrupt) for an unknown
  // map type, a pointer outside the file or a page of the wrong type, and
  // Error(Truncated) when the map names a page past the end of the file,
  // unless `beyondEnd` is Ignore: the database's map of free pages (page 1,
  // row 0) marks the pages past the end free, and those are left out.
  static UsageMap read(PageCache& pages, const Format& format, RowLocation where,
                       BeyondEnd beyondEnd = BeyondEnd::Error);

  // The pages set in the map, ascending. Taken from a temporary map (as in
  // `for (auto p : UsageMap::read(...).pages())`) the list is moved out, so
  // it outlives the map.
  const std::vector<std::uint32_t>& pages() const& { return pages_; }
  std::vector<std::uint32_t> pages() && { return std::move(pages_); }
  bool contains(std::uint32_t page) const;
  bool isReference() const { return reference_; }

 private:
  std::vector<std::uint32_t> pages_;
  bool reference_ = false;
};

}  // namespace jet
