// Changing usage maps: the maps of a table's pages and of its pages with free
// space, the maps of a long-value column's pages, and the database's global
// map of unused pages.
//
// A map is one row of a data page. Type 0 (inline) holds a start page and a
// bitmap of the pages after it; a page outside that range is fitted in by
// moving the start page (to a multiple of 8), and when the pages no longer
// fit in the bitmap the map becomes type 1. Type 1 (by reference) holds
// pointers to usage map pages (type 0x05), pointer i to a bitmap of the
// (page size - 4) * 8 pages from i times that; a missing bitmap page is
// appended when a page of its range is first added. The row keeps its
// length throughout.
//
// The global map (row 0 of page 1) works the other way round: a set bit
// means the page is unused, and the bits past the end of the file are set.
// Access files of more pages than its bitmap covers have a longer row, so a
// page past the bitmap makes the row grow (by 32-byte steps, new bits set).
// Once its page has no room for a longer row (a file of some 32 000 pages),
// the bitmap's start moves forward instead; the pages below it count as
// used from then on, as pages outside the bitmap always do.
//
// Looking up one page (contains, lastPageBelow, and add or remove of a page
// already in the state asked for) reads only the bits concerned, never the
// whole map, so that it costs the same in a large file as in a small one.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "jet/page/page_writer.h"
#include "jet/base/value.h"

namespace jet {

// How error messages name a usage map: `what` then `whose` (a table's name,
// say), joined only when an error is thrown, since a map is opened for
// every row written. Both texts must outlive the writer given the name.
struct MapName {
  constexpr MapName(const char* what) : what(what) {}
  constexpr MapName(std::string_view what, std::string_view whose = {}) : what(what), whose(whose) {}
  std::string text() const;

  std::string_view what;
  std::string_view whose;
};

// The marks (see PageCache::mark()) of the pages that hold a usage map's
// bits of the pages from one on, with the file's page count then.
struct MapMarks {
  static constexpr std::size_t kMost = 4;
  std::uint32_t pageCount = 0;
  std::size_t count = 0;
  std::array<std::pair<std::uint32_t, PageMark>, kMost> pages{};
};

class UsageMapWriter {
 public:
  // The map stored at `where`; `what` names it in error messages.
  UsageMapWriter(PageWriter& pages, RowLocation where, MapName what);

  std::vector<std::uint32_t> pages();
  bool contains(std::uint32_t page);
  // The highest page of the map below `limit` (and inside the file).
  std::optional<std::uint32_t> lastPageBelow(std::uint32_t limit);
  // The marks of the pages holding the map's bits of `page` and of every
  // later page of the file: the map's row, and for a by-reference map its
  // bitmap pages from `page` on; none when they are more than a MapMarks
  // holds. While unchanged() says they are the same, the map holds the same
  // pages from `page` on (so lastPageBelow() answers the same above it).
  std::optional<MapMarks> marksFrom(std::uint32_t page);
  bool unchanged(const MapMarks& marks);
  // Adding a page already there, or removing one that is not, changes nothing.
  // Throws Error(Unsupported) when a by-reference map cannot reach the page.
  void add(std::uint32_t page);
  void remove(std::uint32_t page);

 private:
  Binary loadRow();
  void storeRow(const Binary& row);
  void addInline(Binary row, std::uint32_t page);
  void addByReference(std::uint32_t page);
  void promote(std::vector<std::uint32_t> pages);

  PageWriter& writer_;
  RowLocation where_;
  MapName what_;
};

// Marks `page` as used in the global usage map.
void markPageUsed(PageWriter& pages, std::uint32_t page);
// Marks `page` as unused in the global usage map (where the map covers it).
void markPageUnused(PageWriter& pages, std::uint32_t page);
// The lowest page from `from` on inside the file that the global usage map
// marks unused; pages 0 and 1 never.
std::optional<std::uint32_t> firstUnusedPage(PageWriter& pages, std::uint32_t from = 2);

}  // namespace jet
