// Writing a table definition (TDEF) page: the inverse of readTableDef().
//
// A new table is described by a NewTable (its columns and indexes, by
// name); layoutTable() turns it into the TableDef the reader would return
// for it, numbering the columns and placing them in the row the way Access
// does:
//  - columns are numbered in the order given; fixed-length ones get
//    consecutive offsets in the row's fixed area (a Yes/No column takes no
//    room there: it lives in the null mask), variable-length ones
//    consecutive slots; a fixed column records the count of variable
//    columns before it as its slot;
//  - each logical index gets a real index of its own (Access shares one
//    real index only between a foreign key and an index on the same
//    columns, which new tables here never have).
// Where the table's pages are (TDEF page, usage maps, index root pages) is
// the caller's to fill in before encoding.
//
// encodeTableDef() lays the definition out as Access 2000 writes it: the
// header with its counts and usage-map pointers, one block per real index
// with its count of distinct keys, the column blocks and their names sorted by name,
// the real index blocks in number order, the logical index blocks and
// their names sorted by name, the usage-map pointers of long-value columns
// in the column order above, and the FF FF terminator. The four-byte fields
// Access fills with constants (0x0659 in the header, the column and logical
// index blocks; 0x0783 in real index blocks) get those constants; fields
// whose meaning is unknown are zero.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "jet/base/format.h"
#include "jet/table/table_def.h"
#include "jet/base/value.h"

namespace jet {

// Table types (TableDef::tableType).
inline constexpr std::uint8_t kUserTable = 0x4E;
inline constexpr std::uint8_t kSystemTable = 0x53;

// Column flag bits besides those in table_def.h.
inline constexpr std::uint8_t kColumnUpdatable = 0x02;  // set on every column Access makes
// Set by Access on the columns of its own system tables.
inline constexpr std::uint8_t kColumnSystemFlag = 0x10;
// Set by Access on the security-id columns of its system tables.
inline constexpr std::uint8_t kColumnSidFlag = 0x20;

// Index flag bit set on every index Access 2000 and later write.
inline constexpr std::uint8_t kIndexJet4Flag = 0x80;

// A new table as its maker describes it: columns and indexes by name.
struct NewColumn {
  std::string name;
  ColumnType type = ColumnType::Long;
  // Text: characters (1..255, stored as two bytes each); Binary: bytes
  // (1..510); Decimal: its precision (digits, 1..28). Ignored for other
  // fixed-size types and Memo/OLE.
  std::uint16_t size = 0;
  bool autoNumber = false;         // Long Integer numbered by the table
  bool compressedUnicode = false;  // Text/Memo: Access's "Unicode compression"
  std::uint8_t extraFlags = 0;     // further flag bits (system tables)
  std::uint8_t scale = 0;          // Decimal: digits after the point, 0..size
};

struct NewIndex {
  std::string name;
  std::vector<std::string> columns;  // in key order
  std::uint8_t indexType = kIndexTypeNormal;
  std::uint8_t flags = kIndexJet4Flag;  // kIndexUnique, kIndexRequired, ...
  // Names of those columns keyed going down; the others go up.
  std::vector<std::string> descending = {};
};

struct NewTable {
  std::string name;
  std::uint8_t tableType = kUserTable;
  bool systemColumnIds = false;  // Access's system tables number no column ids
  std::vector<NewColumn> columns;
  std::vector<NewIndex> indexes;
};

// The definition of a new, empty table. Usage maps, index roots and the
// TDEF page are left zero. Throws Error(Invalid) for a new table Access would
// refuse: no columns, two columns or indexes of one name, an index on a
// column the table does not have (or going down on one it does not key), a
// Text size outside 1..255, a Decimal precision outside 1..28 or a scale
// above it, an auto-number column that is not Long Integer, a type this
// engine cannot lay out.
TableDef layoutTable(const NewTable& newTable);

// The bytes of the TDEF page of `table` (Jet 4). Throws Error(Unsupported)
// for Jet 3, Error(Invalid) when the definition does not fit on one page.
std::vector<std::uint8_t> encodeTableDef(const Format& format, const TableDef& table);

}  // namespace jet
