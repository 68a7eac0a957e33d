// Reading one row of a table from its data page.
//
// A data page starts with a table of 2-byte row offsets; a row runs from its
// offset to the offset of the row before it (or the page end). The top bits
// of an offset mark a deleted row (0x8000) or a row that was moved to
// another page (0x4000: the slot holds a 4-byte pointer to the new place).
// Inside a row: the column count, the fixed-length columns, the
// variable-length ones, then (from the end) the null mask, the count of
// variable columns and their offset table (Jet 3: one-byte offsets plus a
// jump table for rows over 256 bytes). Yes/No values live in the null mask.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "jet/base/format.h"
#include "jet/pager/page_cache.h"
#include "jet/table/table_def.h"
#include "jet/table/text_decoder.h"
#include "jet/base/value.h"

namespace jet {

// The values of one row, one per TableDef::columns entry, in that order.
using Row = std::vector<Value>;

// The columns a read decodes, by position in TableDef::columns (positions
// past the mask's end are left out). A column left out reads as null and
// costs nothing: its bytes are not looked at, and a memo or OLE value left
// out is never read from its pages. Reads without a mask decode every column.
using ColumnMask = std::vector<bool>;

// Where a row's bytes are, after following an overflow pointer.
struct StoredRow {
  PagePtr page;           // keeps the bytes alive
  std::uint16_t start = 0;
  std::uint16_t end = 0;  // one past the last byte
  Bytes bytes() const { return page->bytes().subspan(start, end - start); }
};

// Jet 3 rows: one jump-table entry for each 256 bytes of offsets.
inline constexpr std::uint32_t kJet3JumpSpan = 256;

// The start offsets of a row's variable-length values plus the end of the
// last, read from the offset table at the row's end (before its null mask of
// `nullMaskSize` bytes): entries i and i + 1 bound value i. Throws
// Error(Corrupt) for a table that does not fit in the row or offsets that
// run backwards or into the table. The reader and the writer both read rows
// through it.
std::vector<std::uint32_t> readVarOffsets(Bytes row, const Format& format, std::size_t nullMaskSize);
// The same into `offsets`, whose room is reused (for reads of many rows).
void readVarOffsets(Bytes row, const Format& format, std::size_t nullMaskSize,
                    std::vector<std::uint32_t>& offsets);

class RowReader {
 public:
  RowReader(PageCache& pages, const Format& format, const TextCodec& text);

  // The row at `location` of table `table`: its values, or std::nullopt when
  // the slot holds a deleted row (or the moved copy of a row, which is
  // reached only through its pointer). Throws Error(Corrupt) when the page is
  // not a data page of this table, the slot does not exist or the row's
  // structure is inconsistent; Error(Truncated) is never masked.
  // With `only`, just those columns are decoded (see ColumnMask).
  std::optional<Row> read(const TableDef& table, RowLocation location,
                          const ColumnMask* only = nullptr);
  // As read(), into `values` (its room reused from row to row); false, with
  // `values` left empty, for a deleted slot.
  bool readInto(const TableDef& table, RowLocation location, const ColumnMask* only, Row& values);

  // The bytes of a live row, following an overflow pointer; std::nullopt
  // for a deleted slot. `table` is checked to own the page.
  std::optional<StoredRow> locate(const TableDef& table, RowLocation location);

  // Decodes the bytes of one row (as returned by locate()); with `only`,
  // just those columns.
  Row decode(const TableDef& table, Bytes row, const ColumnMask* only = nullptr);
  void decodeInto(const TableDef& table, Bytes row, const ColumnMask* only, Row& values);

  // Asks the processor for the memory of the rows at `next`, about to be
  // read; reads nothing from the store, changes nothing. Each row is three
  // dependent steps away (the cache's entry of its page, the page's header
  // and row table, the row), so the steps are taken for the whole batch in
  // turn: the requests of one step go out together and the batch waits for
  // memory about three times, not three times a row. Best called some rows
  // ahead of the reads, with a batch of a dozen or two rows (more than the
  // processor can have outstanding gains nothing).
  void prefetch(std::span<const RowLocation> next) const;

  // Number of row slots on a data page (checked against the page size).
  std::uint32_t slotCount(const Page& page) const;

 private:
  // The bytes of the live row at `location`, pages taken by `fetch(number)`
  // (returning the page's bytes); std::nullopt for a deleted slot.
  template <class Fetch>
  std::optional<Bytes> findRow(const TableDef& table, RowLocation location, Fetch&& fetch);
  // Whether a read of `only` (all columns when null) reads a memo or OLE value.
  static bool readsLongValues(const TableDef& table, const ColumnMask* only);

  PageCache& pages_;
  const Format& format_;
  const TextCodec& text_;
};

}  // namespace jet
