// The pages of one table as the writer changes them: its data pages, the
// two usage maps that list them (all of them, and those with room for one
// more row), and the counts kept in its definition page.
//
// A new row goes on the last page of the free-space map that has room for
// it, else on a new page, which is appended to the file and added to both
// maps. A page stays in the free-space map while the smallest row the table
// can have still fits on it.
#pragma once

#include <cstdint>

#include "jet/data_page_editor.h"
#include "jet/page_writer.h"
#include "jet/table_def.h"

namespace jet {

class TablePages {
 public:
  // `smallestRow` is the size of the table's smallest possible row.
  TablePages(PageWriter& pages, const TableDef& table, std::size_t smallestRow);

  // Data page `number` of this table. Throws Error(NotFound) when it is not
  // one (a location that names no row of the table).
  DataPageEditor edit(std::uint32_t number);
  // Writes the page back, keeping the free-space map in step.
  void save(const DataPageEditor& page);

  // Puts `row` (with slot flags `flags`) on a page with room, never on page
  // `avoid`, and returns where it went.
  RowLocation add(Bytes row, std::uint16_t flags, std::uint32_t avoid = 0);

  // The row count and the last auto-number given out, in the definition.
  void changeRowCount(int delta);
  std::int32_t lastAutoNumber();
  void setLastAutoNumber(std::int32_t value);

 private:
  std::uint32_t definitionField(std::uint32_t offset);
  void setDefinitionField(std::uint32_t offset, std::uint32_t value);

  PageWriter& pages_;
  const TableDef& table_;
  std::size_t smallestRow_;
};

}  // namespace jet
