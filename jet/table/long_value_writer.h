// Writing and releasing Memo and OLE values ("long values").
//
// In the row a long value is a 12-byte header: the length with the storage
// kind in its top two bits, a row pointer and four zero bytes. Small values
// follow the header in the row (kind 0x80); larger ones go to long-value
// (LVAL) pages: into one row (kind 0x40) when they fit one, otherwise into a
// chain of rows, each starting with the pointer to the next (kind 0x00), the
// last pointing nowhere. A column's LVAL pages are recorded in its own pair
// of usage maps (all of them, and those with room), as Access records them.
// Releasing a value deletes its LVAL rows, as Access does when a row is
// deleted or a value replaced.
#pragma once

#include <cstdint>

#include "jet/page/page_writer.h"
#include "jet/table/table_def.h"
#include "jet/base/value.h"

namespace jet {

// The stored form of a long value kept in the row: header and data.
Binary inlineLongValue(Bytes data);

class LongValueWriter {
 public:
  LongValueWriter(PageWriter& pages, const TableDef& table);

  // Puts `data` on LVAL pages of `column` and returns the header for the row.
  // Throws Error(Unsupported) when the table keeps no usage maps for the
  // column, Error(Invalid) for a value over 1 GB.
  Binary store(const ColumnDef& column, Bytes data);

  // Deletes the LVAL rows the stored value `stored` (header and any inline
  // data, as found in the row) points at; an inline value has none. Throws
  // Error(Corrupt) when the pointers lead somewhere else than LVAL rows.
  void release(const ColumnDef& column, Bytes stored);

 private:
  const ColumnUsageMaps& mapsOf(const ColumnDef& column) const;
  RowLocation addRow(const ColumnUsageMaps& maps, const Binary& row);
  void deleteRow(const ColumnUsageMaps& maps, RowLocation at, Binary* content);
  void keepFreeMap(const ColumnUsageMaps& maps, const DataPageEditor& page);

  PageWriter& pages_;
  const TableDef& table_;
};

}  // namespace jet
