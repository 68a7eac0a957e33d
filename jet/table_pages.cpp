// A table's pages for the writer (see table_pages.h).
#include "jet/table_pages.h"

#include <algorithm>

#include "jet/usage_map_writer.h"
#include "jet/write_limits.h"

namespace jet {

TablePages::TablePages(PageWriter& pages, const TableDef& table, std::size_t smallestRow)
    : pages_(pages), table_(table), smallestRow_(smallestRow) {}

// Row locations come from outside, so the number is checked before the page is fetched, and the
// page's type and owner before it is opened for editing. A wrong location therefore cannot change
// another table's page.
DataPageEditor TablePages::edit(std::uint32_t number) {
  if (number == 0 || number >= pages_.database().pages().pageCount())
    throw Error(ErrorCode::NotFound, "page " + std::to_string(number) + " is not a page of table " + table_.name);
  PagePtr page = pages_.database().pages().get(number);
  if (page->type() != static_cast<std::uint8_t>(PageType::Data) ||
      u32(page->bytes(), pages_.format().dataTdefOffset, "page owner") != table_.tdefPage)
    throw Error(ErrorCode::NotFound, "page " + std::to_string(number) + " is not a page of table " + table_.name);
  return pages_.editData(number);
}

// Every change to a data page should end here, since the page's place in the free-space map is
// decided anew from the room it has now: a page filled up leaves the map, and one that regained
// room returns to it.
void TablePages::save(const DataPageEditor& page) {
  pages_.save(page);
  UsageMapWriter withRoom(pages_, table_.freePagesMap, "the free-space map of table " + table_.name);
  if (page.canAdd(smallestRow_, WriteLimits::of(pages_.format()).maxRowsPerPage))
    withRoom.add(page.number());
  else
    withRoom.remove(page.number());
}

// Tries the listed pages from the highest number down. The default `avoid` of 0 excludes no data
// page, as edit() does not accept page 0 either.
RowLocation TablePages::add(Bytes row, std::uint16_t flags, std::uint32_t avoid) {
  const std::uint32_t maxRows = WriteLimits::of(pages_.format()).maxRowsPerPage;
  UsageMapWriter withRoom(pages_, table_.freePagesMap, "the free-space map of table " + table_.name);
  const std::vector<std::uint32_t> candidates = withRoom.pages();
  for (auto it = candidates.rbegin(); it != candidates.rend(); ++it) {
    if (*it == avoid) continue;
    PagePtr candidate = pages_.database().pages().get(*it);
    // A map entry that is not a data page of this table is passed over, not treated as an error;
    // the row just goes elsewhere.
    if (candidate->type() != static_cast<std::uint8_t>(PageType::Data) ||
        u32(candidate->bytes(), pages_.format().dataTdefOffset, "page owner") != table_.tdefPage)
      continue;
    DataPageEditor page = pages_.editData(*it);
    // Being listed only promises room for the smallest row, so a larger one may still not fit
    // here.
    if (!page.canAdd(row.size(), maxRows)) continue;
    const std::uint8_t slot = page.add(row, flags);
    save(page);
    return {page.number(), slot};
  }
  const std::uint32_t number = pages_.allocate();
  DataPageEditor page(DataPageEditor::blank(pages_.format(), table_.tdefPage), pages_.format(), number);
  if (!page.canAdd(row.size(), maxRows))
    throw Error(ErrorCode::Invalid, "a row of " + std::to_string(row.size()) + " bytes is larger than a page");
  const std::uint8_t slot = page.add(row, flags);
  // The new page is listed as owned by the table first; save() then writes it and lists it as
  // having room if another row would fit.
  UsageMapWriter(pages_, table_.ownedPagesMap, "the page map of table " + table_.name).add(number);
  save(page);
  return {number, slot};
}

std::uint32_t TablePages::definitionField(std::uint32_t offset) {
  const auto page = pages_.read(table_.tdefPage);
  return u32(page, offset, "table definition");
}

// The page type is checked before writing, so a wrong page number cannot overwrite four bytes of
// some other kind of page.
void TablePages::setDefinitionField(std::uint32_t offset, std::uint32_t value) {
  auto page = pages_.read(table_.tdefPage);
  if (page[0] != static_cast<std::uint8_t>(PageType::TableDef))
    throwCorrupt("page " + std::to_string(table_.tdefPage) + " is not the definition of table " + table_.name);
  putU32(page, offset, value);
  pages_.write(table_.tdefPage, page);
}

void TablePages::changeRowCount(int delta) {
  const std::uint32_t offset = pages_.format().tdefRowCountOffset;
  const std::uint32_t count = definitionField(offset);
  // A count that would go below zero was wrong before; Access recounts on
  // compacting, so zero is the honest floor.
  const std::int64_t updated = std::max<std::int64_t>(0, std::int64_t{count} + delta);
  setDefinitionField(offset, static_cast<std::uint32_t>(updated));
}

// The field is read and written as unsigned, and the casts keep the bits: -1 is stored as FFFFFFFF
// and comes back as -1.
std::int32_t TablePages::lastAutoNumber() {
  return static_cast<std::int32_t>(definitionField(pages_.format().tdefAutoNumberOffset));
}

void TablePages::setLastAutoNumber(std::int32_t value) {
  setDefinitionField(pages_.format().tdefAutoNumberOffset, static_cast<std::uint32_t>(value));
}

}  // namespace jet
