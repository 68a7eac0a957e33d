// The byte layout of a table's rows, for writing: building a row from the
// stored form of each column, and splitting a stored row back into them.
//
// A row holds, in order: the column count (1 byte in Jet 3, 2 in Jet 4; the
// table's count of column slots, deleted columns included), the area of
// fixed-length columns (each at its offset, zeros when null), the values of
// the variable-length columns in the order of their slots, and then:
//   Jet 4: the end of the data, each slot's start offset (last slot first),
//          the number of slots, all 2-byte;
//   Jet 3: the same with 1-byte offsets (the end of the data stored like one
//          more slot), then a jump table, then the 1-byte number of slots.
//          Jump entry j (the one nearest the slot count first) holds the
//          first slot whose offset is 256 * (j + 1) or more; there are
//          (row size - 1) / 256 entries, and one that no offset reaches
//          holds 0xFF.
// Last comes the null mask: one bit per column slot, set when the value is
// present; a Yes/No value is the bit itself. A table without variable-length
// columns has no offsets and no slot count.
#pragma once

#include <cstdint>
#include <vector>

#include "jet/base/bytes.h"
#include "jet/base/format.h"
#include "jet/table/table_def.h"
#include "jet/base/value.h"

namespace jet {

// One column as it is stored in a row: absent (null, or No), or present with
// its stored bytes (none for a Yes/No column that is Yes).
struct StoredColumn {
  bool present = false;
  Binary bytes;
  bool operator==(const StoredColumn&) const = default;
};

// Stored columns in TableDef::columns order.
using StoredColumns = std::vector<StoredColumn>;

// One column of a row as it lies in the row's bytes (a Yes/No column has
// none: present is its value).
struct ColumnBytes {
  bool present = false;
  Bytes data;
};
// The columns of one row in TableDef::columns order, and room the split
// reuses from row to row.
struct RowColumns {
  std::vector<ColumnBytes> columns;
  std::vector<std::uint32_t> offsets;
};

class RowEncoder {
 public:
  RowEncoder(const TableDef& table, const Format& format);

  // The row's bytes. Throws Error(Invalid) when a fixed-length column's bytes
  // have the wrong size, Error(Unsupported) for a Jet 3 row whose offset
  // table could not be read back.
  std::vector<std::uint8_t> encode(const StoredColumns& columns) const;
  // The same into `row`, reusing its room (and the encoder's own, so one
  // encoder serves one thread at a time).
  void encode(const StoredColumns& columns, std::vector<std::uint8_t>& row) const;

  // The stored columns of an existing row. Throws Error(Corrupt) when the
  // row's structure is inconsistent.
  StoredColumns split(Bytes row) const;
  // The same without copying: `out` points into `row`, which must outlive
  // its use.
  void columns(Bytes row, RowColumns& out) const;

  // The size of a row without any variable-length data.
  std::size_t minimumSize() const;

  // The size encode() gives for columns whose variable-length data add up
  // to `variableBytes`.
  std::size_t sizeWith(std::size_t variableBytes) const;

 private:
  std::size_t trailerSize(std::size_t dataEnd) const;
  std::uint32_t fixedWidth(const ColumnDef& column) const;

  // Where each column of TableDef::columns goes in a row, worked out once:
  // its bit of the null mask, and its bytes at `at` (fixed-length: their
  // offset in the row, `width` long) or in variable slot `at`.
  struct Placement {
    enum class Kind : std::uint8_t { MaskOnly, Fixed, Variable };
    Kind kind = Kind::MaskOnly;
    std::uint8_t maskBit = 0;
    std::uint16_t maskByte = 0;
    std::uint32_t at = 0;
    std::uint32_t width = 0;
  };

  const TableDef& table_;
  const Format& format_;
  std::uint32_t columnSlots_;  // bits in the null mask
  std::uint32_t varSlots_;
  std::uint32_t fixedAreaSize_;
  std::vector<Placement> placements_;
  // Room encode() reuses from row to row.
  mutable std::vector<const StoredColumn*> bySlot_;
  mutable std::vector<std::size_t> offsets_;
};

}  // namespace jet
