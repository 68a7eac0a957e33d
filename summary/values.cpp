// Days and money of the period summary: civil dates to day counts and back,
// and exact decimal rates.
#include "summary/values.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

namespace daybook {
namespace {

// Days from 1970-01-01 of a proleptic Gregorian date (the well-known
// era-based conversion: 400-year eras of 146097 days).
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  // January and February count as months of the year before, so that the leap day falls at the end
  // of a year.
  y -= m <= 2;
  // Integer division truncates toward zero, so a negative year is shifted first to make it round
  // down.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // Days since 1 March: for 9 October the month index is 7, (153 * 7 + 2) / 5 is 214, and adding 9
  // - 1 gives 222.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

struct Civil {
  std::int64_t year;
  unsigned month, day;
};

Civil civilFromDays(std::int64_t z) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  // Takes the leap days out before dividing by 365. The last term matters only on the final day of
  // an era: 146096 gives year 399 with it and 400 without.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Inverse of the day-of-year formula above: 222 gives month index 7, then day 9 and month 10.
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  return {static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2), m, d};
}

// 1899-12-30 counted from 1970-01-01.
constexpr std::int64_t kAccessEpoch = -25569;
// 0001-01-01 and 9999-12-31 as days since 1899-12-30.
constexpr double kFirstDay = -693593;
constexpr double kLastDay = 2958465;

bool isLeap(std::int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

unsigned monthLength(std::int64_t y, unsigned m) {
  static constexpr unsigned kLengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && isLeap(y) ? 29 : kLengths[m - 1];
}

bool readNumber(std::string_view text, unsigned& out) {
  // from_chars alone would stop at the first other character and still succeed, reading "12a4" as
  // 12. Empty text and numbers too large for unsigned fail in from_chars itself.
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return std::from_chars(text.data(), text.data() + text.size(), out).ec == std::errc{};
}

}  // namespace

std::optional<DaySerial> parseIsoDay(std::string_view text) {
  unsigned y = 0, m = 0, d = 0;
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  if (!readNumber(text.substr(0, 4), y) || !readNumber(text.substr(5, 2), m) ||
      !readNumber(text.substr(8, 2), d))
    return std::nullopt;
  // The month is checked before monthLength() uses it as an index; four digits already limit the
  // year to 9999.
  if (y < 1 || m < 1 || m > 12 || d < 1 || d > monthLength(y, m)) return std::nullopt;
  return static_cast<DaySerial>(daysFromCivil(y, m, d) - kAccessEpoch);
}

std::string isoDay(DaySerial day) {
  const Civil c = civilFromDays(std::int64_t{day} + kAccessEpoch);
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(c.year), c.month, c.day);
  return text;
}

MonthNumber monthOf(DaySerial day) {
  const Civil c = civilFromDays(std::int64_t{day} + kAccessEpoch);
  // October 2026 becomes 2026 * 12 + 9 = 24321, which splits back into 2026 and 9 + 1.
  return static_cast<MonthNumber>(c.year * 12 + (c.month - 1));
}

int yearOfMonth(MonthNumber month) { return month / 12; }
int monthOfYear(MonthNumber month) { return month % 12 + 1; }

std::string isoMonth(MonthNumber month) {
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02d", yearOfMonth(month), monthOfYear(month));
  return text;
}

std::optional<StoredDay> storedDay(double days) {
  // Truncation puts -693593.75 on day -693593, so the first day reaches down to, but not
  // including, one less. NaN would pass both comparisons, hence the finite test.
  if (!std::isfinite(days) || days <= kFirstDay - 1 || days >= kLastDay + 1) return std::nullopt;
  const double whole = std::trunc(days);
  return StoredDay{static_cast<DaySerial>(whole), whole != days};
}

std::optional<std::int64_t> parseRate(std::string_view text) {
  const std::size_t point = text.find('.');
  const std::string_view whole = text.substr(0, point);
  const std::string_view fraction =
      point == std::string_view::npos ? std::string_view{} : text.substr(point + 1);
  unsigned units = 0, part = 0;
  if (whole.empty() && fraction.empty()) return std::nullopt;
  if (whole.size() > 10 || fraction.size() > 6) return std::nullopt;
  // "12." is refused here while ".5" is accepted; an empty text and a lone "." were refused above.
  if (point != std::string_view::npos && fraction.empty()) return std::nullopt;
  if (!whole.empty() && !readNumber(whole, units)) return std::nullopt;
  if (!fraction.empty() && !readNumber(fraction, part)) return std::nullopt;
  if (units > 1'000'000'000u) return std::nullopt;
  // Pads to six decimals: "0.655" reads as 655 and becomes 655000.
  for (std::size_t i = fraction.size(); i < 6; ++i) part *= 10;
  const std::int64_t millionths = std::int64_t{units} * 1'000'000 + part;
  // "1000000000.5" passes the check of its whole part and is stopped here.
  if (millionths > std::int64_t{1'000'000'000} * 1'000'000) return std::nullopt;
  return millionths;
}

std::optional<std::int64_t> costInCents(std::int64_t count, std::int64_t rateMillionths) {
  // Millionths of a unit to cents: divide by 10^4, rounding half away from
  // zero. The product can exceed 64 bits for absurd inputs, so it is taken
  // in 128 bits (which hold any product of two 64-bit numbers) and refused
  // when its cents do not fit back.
  const __int128 product = static_cast<__int128>(count) * rateMillionths;
  const __int128 magnitude = product < 0 ? -product : product;
  // Three units at 0.655 give 1965000, plus 5000 is 1970000, so 197 cents. Rounding the magnitude
  // and restoring the sign afterwards makes -3 units give -197.
  const __int128 cents = (magnitude + 5000) / 10000;
  if (cents > std::numeric_limits<std::int64_t>::max()) return std::nullopt;
  return static_cast<std::int64_t>(product < 0 ? -cents : cents);
}

std::optional<std::int64_t> addCents(std::int64_t a, std::int64_t b) {
  std::int64_t sum = 0;
  if (__builtin_add_overflow(a, b, &sum)) return std::nullopt;
  return sum;
}

std::string centsText(std::int64_t cents) {
  const bool negative = cents < 0;
  // Negated as unsigned because the smallest 64-bit value has no positive signed counterpart.
  const std::uint64_t magnitude =
      negative ? 0 - static_cast<std::uint64_t>(cents) : static_cast<std::uint64_t>(cents);
  char fraction[24];
  std::snprintf(fraction, sizeof fraction, "%02u", static_cast<unsigned>(magnitude % 100));
  // The sign is written separately because -5 cents has 0 whole units, which would lose it: the
  // text is "-0.05".
  return (negative ? "-" : "") + std::to_string(magnitude / 100) + "." + fraction;
}

std::string rateText(std::int64_t rateMillionths) {
  std::string text = std::to_string(rateMillionths / 1'000'000);
  std::int64_t part = rateMillionths % 1'000'000;
  // Past this point some digit is not zero, so the loop that strips zeros ends.
  if (part == 0) return text;
  char digits[24];
  // The leading zeros matter: 50000 must become "050000" to give 0.05 and not 0.5.
  std::snprintf(digits, sizeof digits, "%06lld", static_cast<long long>(part));
  std::string fraction = digits;
  while (fraction.back() == '0') fraction.pop_back();
  return text + "." + fraction;
}

}  // namespace daybook
