// The value of one column in one row, for every Access column type.
//
// A Value holds exactly what the file stores, decoded into a plain C++ form:
// numbers as their native type, Currency as a count of 1/10000 units,
// Decimal as sign + 96..128-bit magnitude + scale, Date/Time as the stored
// double of days since 30 Dec 1899 (never converted on the way in), text as
// UTF-8, binary data as bytes. Conversion to text for people (and JSON) is
// done by the functions at the end, never by the readers.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace jet {

// Column type codes as stored in a table definition.
enum class ColumnType : std::uint8_t {
  Boolean = 0x01,   // Yes/No: lives in the row's null mask
  Byte = 0x02,
  Integer = 0x03,   // 16-bit
  Long = 0x04,      // Long Integer, 32-bit
  Currency = 0x05,  // 64-bit, 1/10000 units
  Single = 0x06,
  Double = 0x07,
  DateTime = 0x08,
  Binary = 0x09,    // up to 255 bytes
  Text = 0x0A,
  Ole = 0x0B,       // OLE Object: long binary
  Memo = 0x0C,      // long text
  Guid = 0x0F,      // Replication ID
  Numeric = 0x10,   // Decimal: sign byte + 128-bit magnitude
  BigBinary = 0x11, // fixed-length binary longer than 255 bytes
  // Access 2007 and later (.accdb):
  Complex = 0x12,   // attachment, multi-value or version history: a 4-byte key
                    // into the hidden tables MSysComplexColumns names
  BigInt = 0x13,    // Large Number (Access 2016): 64-bit
  ExtDateTime = 0x14,  // Date/Time Extended (Access 2019): 42 bytes of ASCII
};

// Bytes of a Date/Time Extended value: "<19 digits of days since
// 0001-01-01>:<12 digits of seconds of the day><7 digits of 100 ns>:7" and
// a 00 byte.
inline constexpr std::uint32_t kExtDateTimeSize = 42;

// Whether the code is one of the types above.
bool isKnownColumnType(std::uint8_t code);
// Access's own name for a type ("Long Integer", "Date/Time", ...), or
// "Unknown (0xNN)".
std::string columnTypeName(std::uint8_t code);
// Bytes a value of a fixed-length type occupies in the row (0 for Boolean,
// which lives in the null mask); 0 for variable-length types.
std::uint32_t fixedTypeSize(std::uint8_t code);
// Memo and OLE values are stored as long values (12-byte header + data).
bool isLongValueType(std::uint8_t code);
bool isTextType(std::uint8_t code);  // Text or Memo

struct Currency {
  std::int64_t units = 0;  // value * 10000
  bool operator==(const Currency&) const = default;
};

struct Decimal {
  bool negative = false;
  // Magnitude as four 32-bit limbs, most significant first.
  std::array<std::uint32_t, 4> limbs{};
  std::uint8_t scale = 0;  // digits after the decimal point
  bool operator==(const Decimal&) const = default;
};

struct DateTime {
  double days = 0;  // days since 1899-12-30, time as the fraction
  bool operator==(const DateTime&) const = default;
};

struct Guid {
  std::array<std::uint8_t, 16> bytes{};  // as stored
  bool operator==(const Guid&) const = default;
};

struct Null {
  bool operator==(const Null&) const = default;
};

using Binary = std::vector<std::uint8_t>;

// One column value. Text and Memo hold UTF-8 std::string; Binary, OLE and
// columns of types this engine does not know hold the raw bytes. A complex
// column holds its key as std::int32_t, Large Number std::int64_t and Date/Time
// Extended its ISO text (extDateTimeToIso()).
using Value = std::variant<Null, bool, std::uint8_t, std::int16_t, std::int32_t, Currency, float,
                           double, DateTime, std::string, Binary, Guid, Decimal, std::int64_t>;

inline bool isNull(const Value& v) { return std::holds_alternative<Null>(v); }

// --- Text forms, shared by the JSON export and the command line tool.

// Exact decimal text: "-12.3400" for Currency (always four decimals).
std::string currencyToString(Currency c);
// Exact decimal text with `scale` decimals, e.g. "-0.05".
std::string decimalToString(const Decimal& d);
// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" in upper case, with the first
// three groups read little-endian as Access shows them.
std::string guidToString(const Guid& g);
// "YYYY-MM-DDTHH:MM:SS", rounded to the nearest second. Access stores times
// of days before 1899-12-30 as a negative day count with a positive time
// fraction (-1.25 is 1899-12-29 06:00). Returns an empty string for a value
// outside years 1..9999 or not finite.
std::string dateTimeToIso(DateTime d);
// A stored Date/Time Extended value as "YYYY-MM-DDTHH:MM:SS.fffffffff" (to
// the nanosecond; the file keeps 100 ns), or std::nullopt when the bytes are
// not of that form or name no day of years 1..9999.
std::optional<std::string> extDateTimeToIso(std::span<const std::uint8_t> stored);
// The inverse: the stored bytes of "YYYY-MM-DDTHH:MM:SS" with, optionally,
// a point and 1 to 9 digits of a second (years 1..9999), or std::nullopt
// for any other text or an impossible date and for a fraction finer than
// the 100 ns the file keeps. Days are counted from 0001-01-01 in the
// proleptic Gregorian calendar, the time as seconds and 100 ns ticks of the
// day, in the digits "DDDDDDDDDDDDDDDDDDD:SSSSSSSSSSSSTTTTTTT:7" and a 0.
using ExtDateTimeBytes = std::array<std::uint8_t, kExtDateTimeSize>;
std::optional<ExtDateTimeBytes> extDateTimeFromIso(std::string_view iso);
// Shortest text that reads back as the same float / double.
std::string floatToString(float f);
std::string doubleToString(double d);
std::string base64(const Binary& bytes);
// Decodes base64 (with or without padding); std::nullopt when malformed.
std::optional<Binary> fromBase64(std::string_view text);

}  // namespace jet
