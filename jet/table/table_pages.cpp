// A table's pages for the writer (see table_pages.h).
#include "jet/table/table_pages.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "jet/base/write_limits.h"

namespace jet {
namespace {

// Pages of the free-space map a new row may try before it takes a new page.
// A full page stays in the map while the smallest row fits, so a table of
// longer rows accumulates many such pages: looking at all of them for
// every new page would make filling a table quadratic in its size.
constexpr std::size_t kPagesTried = 8;

}  // namespace

TablePages::TablePages(PageWriter& pages, const TableDef& table, std::size_t smallestRow, LastPage* last)
    : pages_(pages), table_(table), smallestRow_(smallestRow), last_(last) {}

bool TablePages::ownsDataPage(const Page& page) const {
  return page.type() == static_cast<std::uint8_t>(PageType::Data) &&
         u32(page.bytes(), pages_.format().dataTdefOffset, "page owner") == table_.tdefPage;
}

bool TablePages::owns(std::uint32_t number) {
  return number != 0 && number < pages_.pageCount() && ownsDataPage(*pages_.page(number));
}

DataPageEditor TablePages::edit(std::uint32_t number) {
  if (!owns(number))
    throw Error(ErrorCode::NotFound, "page " + std::to_string(number) + " is not a page of table " + table_.name);
  return pages_.editData(number);
}

void TablePages::save(const DataPageEditor& page) {
  const bool room = page.canAdd(smallestRow_, WriteLimits::of(pages_.format()).maxRowsPerPage);
  pages_.save(page);
  keepFreeSpaceMap(page.number(), room);
}

void TablePages::save(DataPageEditor&& page) {
  const bool room = page.canAdd(smallestRow_, WriteLimits::of(pages_.format()).maxRowsPerPage);
  const std::uint32_t number = page.number();
  pages_.save(std::move(page));
  keepFreeSpaceMap(number, room);
}

void TablePages::keepFreeSpaceMap(std::uint32_t number, bool room) {
  UsageMapWriter withRoom(pages_, table_.freePagesMap, MapName("the free-space map of table ", table_.name));
  if (room)
    withRoom.add(number);
  else
    withRoom.remove(number);
}

// A page the transaction holds already and nobody else does (the page the
// table's last rows went to) takes the row where it lies, sparing a copy of
// the page per row. `checked`: the page is the LastPage, whose rows were
// checked when it was found and changed since only by adding rows.
TablePages::InPlace TablePages::addInPlace(std::uint32_t number, Bytes row, std::uint16_t flags,
                                           std::uint32_t maxRows, bool checked) {
  InPlace result;
  result.edited = pages_.file().pages().changeInPlace(number, [&](std::span<std::uint8_t> bytes) {
    // Otherwise the editor checks the page before anything is changed.
    DataPageEditor page = checked ? DataPageEditor(bytes, pages_.format(), number, DataPageEditor::Checked{})
                                  : DataPageEditor(bytes, pages_.format(), number);
    if (!page.canAdd(row.size(), maxRows)) return false;
    result.slot = page.add(row, flags);
    result.room = page.canAdd(smallestRow_, maxRows);
    return true;
  });
  return result;
}

// The row on the remembered page `number`, if the memory still holds and the
// row fits; else nothing is changed and the row searches as any other.
std::optional<RowLocation> TablePages::addToLast(std::uint32_t number, UsageMapWriter& withRoom, Bytes row,
                                                 std::uint16_t flags, std::uint32_t maxRows) {
  if (pages_.file().pages().mark(number) != last_->page || !withRoom.unchanged(last_->map)) return std::nullopt;
  const InPlace added = addInPlace(number, row, flags, maxRows, true);
  if (!added.slot) return std::nullopt;
  if (added.room) {
    // The map is as it was: only the page's mark moved on.
    last_->number = number;
    last_->page = pages_.file().pages().mark(number);
  } else {
    keepFreeSpaceMap(number, false);
  }
  return RowLocation{number, *added.slot};
}

// Remembers page `number`, which has just taken a row, when it is the last
// page of the free-space map (so still has room): the page the next row
// tries first.
void TablePages::remember(std::uint32_t number, UsageMapWriter& withRoom) {
  if (!last_ || withRoom.lastPageBelow(std::numeric_limits<std::uint32_t>::max()) != number) return;
  const std::optional<MapMarks> marks = withRoom.marksFrom(number);
  if (!marks) return;
  *last_ = {number, pages_.file().pages().mark(number), *marks};
}

RowLocation TablePages::add(Bytes row, std::uint16_t flags, std::uint32_t avoid) {
  const std::uint32_t maxRows = WriteLimits::of(pages_.format()).maxRowsPerPage;
  UsageMapWriter withRoom(pages_, table_.freePagesMap, MapName("the free-space map of table ", table_.name));
  // Forgotten unless remembered again below.
  if (const std::uint32_t last = last_ ? std::exchange(last_->number, 0) : 0; last != 0 && last != avoid)
    if (const std::optional<RowLocation> at = addToLast(last, withRoom, row, flags, maxRows)) return *at;
  std::size_t tried = 0;
  for (auto candidate = withRoom.lastPageBelow(std::numeric_limits<std::uint32_t>::max());
       candidate && tried < kPagesTried; candidate = withRoom.lastPageBelow(*candidate)) {
    if (*candidate == avoid || !ownsDataPage(*pages_.page(*candidate))) continue;
    ++tried;
    if (const InPlace added = addInPlace(*candidate, row, flags, maxRows); added.edited) {
      if (!added.slot) continue;
      // The page is in the free-space map already (it was found there).
      if (!added.room) keepFreeSpaceMap(*candidate, false);
      else remember(*candidate, withRoom);
      return {*candidate, *added.slot};
    }
    DataPageEditor page = pages_.editData(*candidate);
    if (!page.canAdd(row.size(), maxRows)) continue;
    const std::uint8_t slot = page.add(row, flags);
    save(std::move(page));
    remember(*candidate, withRoom);
    return {*candidate, slot};
  }
  const std::uint32_t number = pages_.allocate();
  DataPageEditor page(DataPageEditor::blank(pages_.format(), table_.tdefPage), pages_.format(), number);
  if (!page.canAdd(row.size(), maxRows))
    throw Error(ErrorCode::Invalid, "a row of " + std::to_string(row.size()) + " bytes is larger than a page");
  const std::uint8_t slot = page.add(row, flags);
  UsageMapWriter(pages_, table_.ownedPagesMap, MapName("the page map of table ", table_.name)).add(number);
  save(std::move(page));
  remember(number, withRoom);
  return {number, slot};
}

std::int32_t TablePages::lastAutoNumber() {
  const PagePtr page = pages_.page(table_.tdefPage);
  return static_cast<std::int32_t>(u32(page->bytes(), pages_.format().tdefAutoNumberOffset, "table definition"));
}

void TablePages::changeCounts(int rowDelta, std::optional<std::int32_t> lastAutoNumber) {
  const Format& format = pages_.format();
  std::uint32_t count = 0;
  {
    const PagePtr page = pages_.page(table_.tdefPage);
    if (page->type() != static_cast<std::uint8_t>(PageType::TableDef))
      throwCorrupt("page " + std::to_string(table_.tdefPage) + " is not the definition of table " + table_.name);
    count = u32(page->bytes(), format.tdefRowCountOffset, "table definition");
    if (lastAutoNumber) u32(page->bytes(), format.tdefAutoNumberOffset, "table definition");
  }
  // A count that would go below zero was wrong before; Access recounts on
  // compacting, so zero is the honest floor.
  const auto updated = static_cast<std::uint32_t>(std::max<std::int64_t>(0, std::int64_t{count} + rowDelta));
  pages_.update(table_.tdefPage, [&](std::span<std::uint8_t> bytes) {
    put32(bytes, format.tdefRowCountOffset, updated);
    if (lastAutoNumber) put32(bytes, format.tdefAutoNumberOffset, static_cast<std::uint32_t>(*lastAutoNumber));
  });
}

void refreshCounts(PageWriter& pages, TableDef& table) {
  const PagePtr holder = pages.page(table.tdefPage);
  const Bytes page = holder->bytes();
  const Format& format = pages.format();
  table.rowCount = u32(page, format.tdefRowCountOffset, "table definition");
  table.nextAutoNumber = u32(page, format.tdefAutoNumberOffset, "table definition");
  for (RealIndexDef& index : table.realIndexes)
    index.rowCountStat = u32(page,
                             format.tdefRealIndexStatsOffset + std::size_t{index.number} * format.realIndexStatsSize +
                                 kRealIndexStatOffset,
                             "index statistics");
}

}  // namespace jet
