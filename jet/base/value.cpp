// Column type facts and the text forms of values (see value.h).
#include "jet/base/value.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string_view>

namespace jet {

// Turns the byte codes of column types into facts about them (name, size, kind) and turns column
// values into text. The numeric forms meet in placePoint, which sets the decimal point in a string
// of digits, so no amount passes through floating point. Extended dates and base64 also go the
// other way, with readers that answer nullopt for text or bytes they can't take, while
// dateTimeToIso answers an empty string. No state is kept between calls.
bool isKnownColumnType(std::uint8_t code) {
  return (code >= 0x01 && code <= 0x0C) || (code >= 0x0F && code <= 0x14);
}

std::string columnTypeName(std::uint8_t code) {
  switch (static_cast<ColumnType>(code)) {
    case ColumnType::Boolean: return "Yes/No";
    case ColumnType::Byte: return "Byte";
    case ColumnType::Integer: return "Integer";
    case ColumnType::Long: return "Long Integer";
    case ColumnType::Currency: return "Currency";
    case ColumnType::Single: return "Single";
    case ColumnType::Double: return "Double";
    case ColumnType::DateTime: return "Date/Time";
    case ColumnType::Binary: return "Binary";
    case ColumnType::Text: return "Text";
    case ColumnType::Ole: return "OLE Object";
    case ColumnType::Memo: return "Memo";
    case ColumnType::Guid: return "Replication ID";
    case ColumnType::Numeric: return "Decimal";
    case ColumnType::BigBinary: return "Binary";
    case ColumnType::Complex: return "Complex";
    case ColumnType::BigInt: return "Large Number";
    case ColumnType::ExtDateTime: return "Date/Time Extended";
  }
  // Codes without a case above arrive here, as the switch has no default. The longest result, such
  // as "Unknown (0xFF)", is 14 characters and fits the buffer.
  char buf[24];
  std::snprintf(buf, sizeof buf, "Unknown (0x%02X)", code);
  return buf;
}

// A result of 0 means only that no size is listed: Boolean, Text, Memo, Ole and both binary types
// give it, and so does an unknown code.
std::uint32_t fixedTypeSize(std::uint8_t code) {
  switch (static_cast<ColumnType>(code)) {
    case ColumnType::Byte: return 1;
    case ColumnType::Integer: return 2;
    case ColumnType::Long: return 4;
    case ColumnType::Currency: return 8;
    case ColumnType::Single: return 4;
    case ColumnType::Double: return 8;
    case ColumnType::DateTime: return 8;
    case ColumnType::Guid: return 16;
    case ColumnType::Numeric: return 17;
    case ColumnType::Complex: return 4;
    case ColumnType::BigInt: return 8;
    case ColumnType::ExtDateTime: return kExtDateTimeSize;
    default: return 0;
  }
}

bool isLongValueType(std::uint8_t code) {
  return code == static_cast<std::uint8_t>(ColumnType::Memo) ||
         code == static_cast<std::uint8_t>(ColumnType::Ole);
}

// Memo is both a text type and a long-value type, so this test and isLongValueType overlap.
bool isTextType(std::uint8_t code) {
  return code == static_cast<std::uint8_t>(ColumnType::Text) ||
         code == static_cast<std::uint8_t>(ColumnType::Memo);
}

namespace {

// Digits of an unsigned magnitude held in 32-bit limbs (most significant
// first), by repeated division by 10.
template <std::size_t N>
std::string limbsToDigits(std::array<std::uint32_t, N> limbs) {
  std::string digits;
  auto isZero = [&] {
    for (auto l : limbs)
      if (l != 0) return false;
    return true;
  };
  while (!isZero()) {
    // The remainder of each limb becomes the high half of the next division. It is below 10, so
    // each quotient fits 32 bits again. Limbs {1, 0} stand for 4294967296: the first leaves 1, the
    // second gives 429496729 and the digit 6.
    std::uint64_t rest = 0;
    for (auto& l : limbs) {
      std::uint64_t cur = (rest << 32) | l;
      l = static_cast<std::uint32_t>(cur / 10);
      rest = cur % 10;
    }
    // Each pass yields the lowest digit still left, so digits go in at the front.
    digits.insert(digits.begin(), static_cast<char>('0' + rest));
  }
  // Zero never enters the loop and would otherwise come out as an empty string.
  return digits.empty() ? "0" : digits;
}

// Puts the point `scale` digits from the right and keeps trailing zeros. With scale 4, "12345"
// becomes "1.2345" and "5" becomes "0.0005".
std::string placePoint(bool negative, const std::string& digits, unsigned scale) {
  std::string out = negative ? "-" : "";
  if (digits.size() <= scale) {
    out += "0.";
    out.append(scale - digits.size(), '0');
    out += digits;
  } else {
    out.append(digits, 0, digits.size() - scale);
    if (scale > 0) {
      out.push_back('.');
      out.append(digits, digits.size() - scale, scale);
    }
  }
  return out;
}

}  // namespace

std::string currencyToString(Currency c) {
  const bool negative = c.units < 0;
  // Magnitude without overflow for INT64_MIN.
  const std::uint64_t magnitude =
      negative ? ~static_cast<std::uint64_t>(c.units) + 1 : static_cast<std::uint64_t>(c.units);
  // Units are ten-thousandths, so -5 units read "-0.0005".
  return placePoint(negative, std::to_string(magnitude), 4);
}

std::string decimalToString(const Decimal& d) {
  std::string digits = limbsToDigits(d.limbs);
  // A zero with its sign set is written without the minus.
  const bool negative = d.negative && digits != "0";
  return placePoint(negative, digits, d.scale);
}

std::string guidToString(const Guid& g) {
  // The first three groups (4, 2 and 2 bytes) are stored low byte first and are reversed here; the
  // last eight bytes keep their order. Stored bytes 78 56 34 12 print as 12345678.
  static constexpr int kOrder[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out = "{";
  for (int i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) out.push_back('-');
    const std::uint8_t b = g.bytes[kOrder[i]];
    out.push_back(kHex[b >> 4]);
    out.push_back(kHex[b & 0xF]);
  }
  out.push_back('}');
  return out;
}

std::string dateTimeToIso(DateTime d) {
  using namespace std::chrono;
  // Access's range is years 100..9999; anything far outside is not a date.
  if (!std::isfinite(d.days) || std::fabs(d.days) > 3.0e6) return {};
  // Truncation, not floor: the fraction counts forward from midnight even for negative days. -1.25
  // is day -1 plus a quarter day, 1899-12-29T06:00:00.
  double whole = std::trunc(d.days);
  auto secondsOfDay = static_cast<std::int64_t>(std::llround(std::fabs(d.days - whole) * 86400.0));
  auto day = sys_days{year{1899} / December / 30} + days{static_cast<std::int64_t>(whole)};
  if (secondsOfDay >= 86400) {  // rounding reached midnight: the next calendar day
    secondsOfDay -= 86400;
    day += days{1};
  }
  const year_month_day ymd{day};
  const int y = static_cast<int>(ymd.year());
  // The range test above still lets through years that four digits can't show.
  if (y < 1 || y > 9999) return {};
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02d:%02d:%02d", y,
                static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                static_cast<int>(secondsOfDay / 3600), static_cast<int>(secondsOfDay / 60 % 60),
                static_cast<int>(secondsOfDay % 60));
  return buf;
}

namespace {

// A Date/Time Extended value's stored digits: days, seconds of the day and
// 100 ns ticks, then ":7" (the digits of a second kept) and a 0 byte.
constexpr std::size_t kExtDayDigits = 19, kExtSecondDigits = 12, kExtTickDigits = 7;
// The explicit length keeps the final 0 byte, where a conversion from the bare literal would stop.
constexpr std::string_view kExtTrailer{":7\0", 3};
constexpr std::uint64_t kSecondsPerDay = 86400;
// Years 1..9999 hold 3 652 059 days.
constexpr std::uint64_t kExtDaysInYears1To9999 = 3652059;

std::chrono::sys_days extFirstDay() {
  using namespace std::chrono;
  return sys_days{year{1} / January / 1};
}

}  // namespace

std::optional<std::string> extDateTimeToIso(std::span<const std::uint8_t> stored) {
  using namespace std::chrono;
  // The reads below index without their own bounds check and take 19 + 1 + 12 + 7 + 3 = 42 bytes,
  // so they depend on this test.
  if (stored.size() != kExtDateTimeSize) return std::nullopt;
  std::size_t at = 0;
  // Reads the next field and moves the shared `at`, so calls must follow the stored order.
  auto number = [&](std::size_t digits) -> std::optional<std::uint64_t> {
    std::uint64_t n = 0;
    for (std::size_t i = 0; i < digits; ++i, ++at) {
      const std::uint8_t c = stored[at];
      if (c < '0' || c > '9') return std::nullopt;
      if (n > (UINT64_MAX - 9) / 10) return std::nullopt;
      n = n * 10 + (c - '0');
    }
    return n;
  };
  const auto dayCount = number(kExtDayDigits);
  if (!dayCount || stored[at++] != ':') return std::nullopt;
  const auto seconds = number(kExtSecondDigits);
  // No separator stands between seconds and ticks. If the seconds stopped at a bad character, this
  // read starts there, still in bounds, and the next line refuses both.
  const auto ticks = number(kExtTickDigits);
  if (!seconds || !ticks || *seconds >= kSecondsPerDay) return std::nullopt;
  for (char c : kExtTrailer)
    if (stored[at++] != static_cast<std::uint8_t>(c)) return std::nullopt;
  // Day 0 is 0001-01-01, so the last day accepted, 3652058, is 9999-12-31.
  if (*dayCount >= kExtDaysInYears1To9999) return std::nullopt;
  const year_month_day ymd{extFirstDay() + days{static_cast<std::int64_t>(*dayCount)}};
  char buf[48];
  // Ticks times 100 are nanoseconds, hence nine digits ending in 00, which extDateTimeFromIso
  // accepts back.
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02d:%02d:%02d.%09llu", static_cast<int>(ymd.year()),
                static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                static_cast<int>(*seconds / 3600), static_cast<int>(*seconds / 60 % 60),
                static_cast<int>(*seconds % 60), static_cast<unsigned long long>(*ticks * 100));
  return std::string(buf);
}

// The inverse of extDateTimeToIso; it also takes a shorter fraction or none.
std::optional<ExtDateTimeBytes> extDateTimeFromIso(std::string_view t) {
  using namespace std::chrono;
  constexpr std::string_view kShape = "dddd-dd-ddTdd:dd:dd";
  constexpr std::size_t kMostFractionDigits = 9;
  if (t.size() < kShape.size()) return std::nullopt;
  const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
  for (std::size_t i = 0; i < kShape.size(); ++i)
    if (kShape[i] == 'd' ? !isDigit(t[i]) : t[i] != kShape[i]) return std::nullopt;
  // The fraction's digits, padded to nanoseconds.
  std::string nanos(kMostFractionDigits, '0');
  if (t.size() > kShape.size()) {
    // The text is longer than the shape here, so this start is at most its length and substr can't
    // throw, even for a lone ".".
    const std::string_view fraction = t.substr(kShape.size() + 1);
    if (t[kShape.size()] != '.' || fraction.empty() || fraction.size() > kMostFractionDigits ||
        !std::ranges::all_of(fraction, isDigit))
      return std::nullopt;
    // Overwrites from the left, so ".5" becomes "500000000".
    nanos.replace(0, fraction.size(), fraction);
  }
  if (nanos.substr(kExtTickDigits) != "00") return std::nullopt;  // finer than 100 ns
  // Needs no error check: the shape test has proved these positions to be digits.
  auto field = [&](std::size_t at, std::size_t n) {
    unsigned v = 0;
    std::from_chars(t.data() + at, t.data() + at + n, v);
    return v;
  };
  const year_month_day date{year{static_cast<int>(field(0, 4))}, month{field(5, 2)}, day{field(8, 2)}};
  const unsigned hours = field(11, 2), minutes = field(14, 2), seconds = field(17, 2);
  // ok() refuses days the calendar lacks, such as 2023-02-29.
  if (!date.ok() || date.year() < year{1} || hours > 23 || minutes > 59 || seconds > 59) return std::nullopt;
  const auto dayCount = static_cast<unsigned long long>((sys_days{date} - extFirstDay()).count());
  char buf[kExtDateTimeSize + 1];
  // Writes 41 characters and a terminator; "%.7s" keeps just the tick digits.
  // 0001-01-02T00:00:01.5 gives day 1, second 1 and ticks 5000000.
  std::snprintf(buf, sizeof buf, "%019llu:%012u%.7s:7", dayCount, hours * 3600 + minutes * 60 + seconds,
                nanos.c_str());
  ExtDateTimeBytes stored{};  // the last byte stays 0
  std::copy_n(buf, kExtDateTimeSize - 1, stored.begin());
  return stored;
}

// to_chars gives the shortest text that reads back as the same float. Widening to double first
// would turn 0.1f into 0.10000000149011612.
std::string floatToString(float f) {
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, f);
  return std::string(buf, r.ptr);
}

std::string doubleToString(double d) {
  char buf[64];
  // to_chars writes no terminator, so the string is built up to r.ptr.
  auto r = std::to_chars(buf, buf + sizeof buf, d);
  return std::string(buf, r.ptr);
}

std::string base64(const Binary& bytes) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    const std::uint32_t n = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
    for (int s = 18; s >= 0; s -= 6) out.push_back(kAlphabet[(n >> s) & 0x3F]);
  }
  const std::size_t rest = bytes.size() - i;
  // One byte left makes two characters and "==", two make three and "=". The lone byte 0x4D
  // becomes "TQ==".
  if (rest > 0) {
    std::uint32_t n = bytes[i] << 16;
    if (rest == 2) n |= bytes[i + 1] << 8;
    out.push_back(kAlphabet[(n >> 18) & 0x3F]);
    out.push_back(kAlphabet[(n >> 12) & 0x3F]);
    out.push_back(rest == 2 ? kAlphabet[(n >> 6) & 0x3F] : '=');
    out.push_back('=');
  }
  return out;
}

std::optional<Binary> fromBase64(std::string_view text) {
  auto sextet = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
  };
  while (!text.empty() && text.back() == '=') text.remove_suffix(1);
  // A single character over carries 6 bits, too few for a byte.
  if (text.size() % 4 == 1) return std::nullopt;
  Binary out;
  std::uint32_t bits = 0;
  int count = 0;
  for (char c : text) {
    const int v = sextet(c);
    if (v < 0) return std::nullopt;
    // Older bits may shift out at the top; only the lowest `count` bits are still to be written.
    bits = (bits << 6) | static_cast<std::uint32_t>(v);
    count += 6;
    if (count >= 8) {
      // For "TQ" the 12 bits are 0x4D0: shifting by 4 yields 0x4D, and the 4 bits left over
      // produce no byte.
      count -= 8;
      out.push_back(static_cast<std::uint8_t>(bits >> count));
    }
  }
  return out;
}

}  // namespace jet
