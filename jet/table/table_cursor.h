// A scan of all live rows of one table, in page order.
//
// The table's owned-pages usage map says which pages to visit; of those,
// only data pages that name this table as their owner are read. Within a
// page the slots are visited in order, deleted slots skipped and moved rows
// followed to their new place. Only the current page is held, so a scan of
// any size runs in bounded memory.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "jet/table/row.h"
#include "jet/page/usage_map.h"

namespace jet {

class TableCursor {
 public:
  TableCursor(PageCache& pages, const Format& format, const TextCodec& text,
              const TableDef& table);

  // From the next row on, decodes only the columns of `columns` (see
  // ColumnMask); the others read as null.
  void only(ColumnMask columns) { only_ = std::move(columns); }

  // Moves to the next live row. Returns false at the end of the table.
  bool next();

  // The current row (valid after next() returned true).
  RowLocation location() const { return location_; }
  const Row& values() const { return values_; }

 private:
  bool advance();

  PageCache& pages_;
  const Format& format_;
  const TableDef& table_;
  RowReader reader_;
  UsageMap map_;
  std::size_t pageIndex_ = 0;
  std::uint32_t slot_ = 0;
  std::uint32_t slotCount_ = 0;
  bool pageOpen_ = false;
  RowLocation location_;
  Row values_;
  std::optional<ColumnMask> only_;
};

}  // namespace jet
