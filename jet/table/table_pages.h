// The pages of one table as the writer changes them: its data pages, the
// two usage maps that list them (all of them, and those with room for one
// more row), and the counts kept in its definition page.
//
// A new row goes on the last page of the free-space map that has room for
// it among the last eight pages of the map, else on a new page (see
// PageWriter::allocate), which is added to both maps. A page stays in the
// free-space map while the smallest row the table can have still fits on
// it. Finding the page reads the map from its end and stops at the first
// page with room, so adding a row costs the same in a large table as in a
// small one.
//
// A writer adding row after row keeps a LastPage: the page its last row
// went to, while that page is the last of the free-space map. The next row
// tries that page first, as the search would, but without reading the map
// or checking the page's row table again (it was checked when found, and
// only rows added since have changed it), for as long as the marks taken
// then (page_cache.h) show that neither the page nor the map's bits from it
// on have changed, nor the number of pages in the file, and the transaction
// goes on. Any other change (another writer of the table, a delete or an
// update, a commit or a rollback) makes the row search again, and so does a
// row the page has no room for.
#pragma once

#include <cstdint>
#include <optional>

#include "jet/page/data_page_editor.h"
#include "jet/page/page_writer.h"
#include "jet/page/usage_map_writer.h"
#include "jet/table/table_def.h"

namespace jet {

class TablePages {
 public:
  // What a writer remembers of the page its last row went to (see above).
  struct LastPage {
    std::uint32_t number = 0;  // 0 when there is none
    PageMark page;
    MapMarks map;
  };

  // `smallestRow` is the size of the table's smallest possible row; add()
  // uses and keeps `last` when given.
  TablePages(PageWriter& pages, const TableDef& table, std::size_t smallestRow, LastPage* last = nullptr);

  // Data page `number` of this table. Throws Error(NotFound) when it is not
  // one (a location that names no row of the table).
  DataPageEditor edit(std::uint32_t number);
  // Whether page `number` is a data page of this table.
  bool owns(std::uint32_t number);
  // Writes the page back, keeping the free-space map in step.
  void save(const DataPageEditor& page);
  void save(DataPageEditor&& page);

  // Puts `row` (with slot flags `flags`) on a page with room, never on page
  // `avoid`, and returns where it went.
  RowLocation add(Bytes row, std::uint16_t flags, std::uint32_t avoid = 0);

  // The last auto-number given out, as the definition holds it.
  std::int32_t lastAutoNumber();
  // Changes the row count by `rowDelta` and, when given, sets the last
  // auto-number, in one write of the definition page.
  void changeCounts(int rowDelta, std::optional<std::int32_t> lastAutoNumber = std::nullopt);

 private:
  // What addInPlace() did: whether the page could be edited where it lies,
  // and then the new row's slot (none when it did not fit, the page left
  // as it was) and whether the smallest row still fits.
  struct InPlace {
    bool edited = false;
    std::optional<std::uint8_t> slot;
    bool room = false;
  };
  InPlace addInPlace(std::uint32_t number, Bytes row, std::uint16_t flags, std::uint32_t maxRows,
                     bool checked = false);
  std::optional<RowLocation> addToLast(std::uint32_t number, UsageMapWriter& withRoom, Bytes row,
                                       std::uint16_t flags, std::uint32_t maxRows);
  void remember(std::uint32_t number, UsageMapWriter& withRoom);
  bool ownsDataPage(const Page& page) const;
  void keepFreeSpaceMap(std::uint32_t number, bool room);

  PageWriter& pages_;
  const TableDef& table_;
  std::size_t smallestRow_;
  LastPage* last_;
};

// Copies the counts the writer changes (rows, last auto-number, each real
// index's distinct keys) from the table's definition page as it stands in
// the transaction into `table`, the definition the database hands out.
void refreshCounts(PageWriter& pages, TableDef& table);

}  // namespace jet
