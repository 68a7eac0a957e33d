// A table's rows as JSON Lines: one object per row, keys the column names in
// column order.
//
// null as null; Yes/No as true/false; Byte, Integer and Long Integer as
// integers; Single and Double as the shortest text that reads back the same
// (not finite: the strings "NaN", "Infinity", "-Infinity"); Currency and
// Decimal as exact decimal numbers; Date/Time as "YYYY-MM-DDTHH:MM:SS"
// rounded to the second (a stored value that is no date in years 1..9999:
// its raw day count as a number); Text and Memo as strings; binary and OLE
// as {"$binary": "<base64>"}; Replication ID as "{XXXXXXXX-...}".
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

#include "jet/table/row.h"
#include "jet/table/table_def.h"
#include "jet/base/value.h"

namespace jet {

class Database;

// A JSON string literal (quotes included) for UTF-8 text.
std::string jsonString(std::string_view utf8);
// The JSON form of one value.
std::string jsonValue(const Value& value);
// One row as a JSON object on one line (no newline).
std::string jsonRow(const TableDef& table, const Row& row);

// Streams every live row of `table` to `out`, one line each. Returns the
// number of rows written. Throws jet::Error (naming the file) on a read error.
std::uint64_t exportJsonLines(Database& db, const TableDef& table, std::ostream& out);

}  // namespace jet
