// Reading rows and values in the JSON form the export writes (see
// json_export.h), for the command line's write verbs.
//
// parseJsonObject() reads one JSON Lines row: an object of column names and
// values, in order. parseJsonValue() reads one value. Both accept any valid
// JSON (whitespace, escapes, surrogate pairs); arrays are parsed but are no
// column value.
//
// valueFromJson() turns a JSON value into the Value a column holds, taking
// each type in the form the export gives it: null; true/false for Yes/No;
// integers for Byte, Integer, Long Integer and Large Number (all 64 bits,
// checked here); exact decimal numbers for
// Currency (up to four decimals) and Decimal (up to the column's scale);
// numbers or the strings "NaN", "Infinity", "-Infinity" for Single and
// Double; "YYYY-MM-DDTHH:MM:SS" (or a raw day count as a number) for
// Date/Time; "YYYY-MM-DDTHH:MM:SS" with up to 9 digits of a second (those
// past the seventh zero) for Date/Time Extended, taken in the export's form
// ("...SS.fffffffff"); strings for Text and Memo; {"$binary": "<base64>"} for Binary,
// OLE and unknown types; "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" for a
// Replication ID. Anything else is refused with Error(Invalid) naming the
// column; ranges and lengths are checked later by the writer.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "jet/table/table_def.h"
#include "jet/base/value.h"

namespace jet {

struct JsonMember;

struct JsonValue {
  enum class Kind { Null, Bool, Number, String, Object, Array };
  Kind kind = Kind::Null;
  bool boolean = false;
  std::string text;  // a number's literal, or a string's content (UTF-8)
  std::vector<JsonMember> members;  // objects, in their order
  std::vector<JsonValue> items;     // arrays
};

// A std::pair would need JsonValue complete inside its own definition.
struct JsonMember {
  std::string name;
  JsonValue value;
};

using JsonMembers = std::vector<JsonMember>;

// Parses `text`, which must hold exactly one JSON object (surrounding
// whitespace aside). Throws Error(Invalid) saying what is wrong and where.
JsonMembers parseJsonObject(std::string_view text);
// Parses exactly one JSON value; std::nullopt when `text` is not one.
std::optional<JsonValue> parseJsonValue(std::string_view text);

// The value `json` stands for in `column` (see above).
Value valueFromJson(const ColumnDef& column, const JsonValue& json);

// "YYYY-MM-DDTHH:MM:SS" (years 1..9999) as Access stores it: days since
// 1899-12-30, a time of day before that date counted back from the day's
// negative number (1899-12-29T06:00:00 is -1.25). The inverse of
// dateTimeToIso(). std::nullopt for any other text or an impossible date.
std::optional<DateTime> dateTimeFromIso(std::string_view text);


}  // namespace jet
