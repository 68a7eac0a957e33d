// Index keys: the bytes Access stores in an index entry for a row.
//
// A key is, for each column of the index in turn, a flag byte and the
// column's value in a form whose byte order is the index order, so that
// entries sort by plain byte comparison. The flag is 7F for a value in an
// ascending column and 00 for a null there; a descending column inverts
// every byte of its part (80 / FF), so nulls come first going up and last
// going down. Numbers are stored big-endian with the sign bit flipped
// (negative floating-point numbers wholly inverted); Yes/No is 00 for Yes
// and FF for No and never null; GUIDs and binary values go in 8-byte groups
// each followed by a length byte; text uses the General order (key_text.h).
//
// All of this was checked against every index of the Access 97 and 2000
// sample files, except Decimal keys, which no sample holds; their layout
// follows the format's public documentation. A Decimal's part is a sign
// byte (FF for zero and up) and the magnitude's 16 bytes big-endian, all 17
// inverted below zero, so that the part going up sorts as the numbers do.
// Going down, Jet 4 files invert the magnitude but keep the sign byte, so
// negatives still come first there; Access 2007 and later files invert the
// whole part, as for every other number, and sort truly downwards.
// Large Number (Access 2016) keys as Long Integer does, in 8 bytes, as the
// 2016 sample's index shows. Date/Time Extended (Access 2019) keys its 42
// stored digits in groups of 8, each followed by a tab (09, never inverted),
// then the last 2 bytes and 00 00 00 00 00 00 02.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "jet/index/key_text.h"
#include "jet/table/row.h"
#include "jet/table/table_def.h"
#include "jet/base/value.h"

namespace jet {

using KeyBytes = std::vector<std::uint8_t>;

// How one column takes part in a key.
struct KeyColumn {
  std::uint8_t typeCode = 0;  // a ColumnType
  bool ascending = true;
  TextCollation collation = TextCollation::Unsupported;  // Text and Memo
  std::uint8_t scale = 0;  // Decimal: the column's scale
  int position = -1;       // the column's place in a Row
  // Decimal going down: true in Access 2007 and later files, whose part is
  // the ascending one wholly inverted; false in older ones, which keep the
  // sign byte as it is going up.
  bool decimalSignInverts = false;
};

// Appends one column's part of a key (flag byte included) for `value`.
// Returns false, leaving `out` unchanged, when the engine cannot produce
// exactly what Access writes: a type Access does not index (OLE), text
// with a character of unknown code, a Decimal of another scale than the
// column's, a value of the wrong kind for the column.
bool appendKeyPart(const KeyColumn& column, const Value& value, KeyBytes& out);

// The key layout of one real index of a table.
class IndexKeyEncoder {
 public:
  // `databaseCodePage` is the header's code page (Jet 3 text);
  // `accdb` says the file is of Access 2007 or later. Throws Error(Corrupt)
  // when the index names a column the table does not have.
  IndexKeyEncoder(const TableDef& table, const RealIndexDef& index, JetVersion version,
                  std::uint16_t databaseCodePage, bool accdb = false);

  const std::vector<KeyColumn>& columns() const { return columns_; }

  // The key of a row (values in TableDef::columns order), or std::nullopt
  // when it cannot be encoded exactly.
  std::optional<KeyBytes> encode(const Row& row) const;

  // The key of values given for the first values.size() index columns (a
  // prefix of the full key when fewer than all), for seeks.
  std::optional<KeyBytes> encodeValues(std::span<const Value> values) const;

  // Whether every key column of `row` is null. Such a row has no entry in an
  // index that ignores nulls.
  bool allKeyColumnsNull(const Row& row) const;

 private:
  std::vector<KeyColumn> columns_;
};

}  // namespace jet
