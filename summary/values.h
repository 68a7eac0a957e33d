// Days and money as the period summary reads and prints them.
//
// A day is a whole count of days since 30 Dec 1899 (day 0), as Access stores
// a pure date. A stored date's day is its whole part (Access keeps the time
// of day of a day before 1899-12-30 as a positive fraction of a negative
// count, so the whole part is the truncation toward zero); it is timed when
// it has any fraction at all. Money from rates is kept in integer cents and
// rates in millionths, so no sum ever drifts as binary floating point does.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace daybook {

using DaySerial = std::int32_t;

// "YYYY-MM-DD" (proleptic Gregorian, years 1..9999) to its day, or nullopt.
std::optional<DaySerial> parseIsoDay(std::string_view text);
// The day as "YYYY-MM-DD".
std::string isoDay(DaySerial day);
// A calendar month as one number, year * 12 + (month - 1), so that months
// count and compare as whole numbers; and that month as "YYYY-MM".
using MonthNumber = std::int32_t;
MonthNumber monthOf(DaySerial day);
std::string isoMonth(MonthNumber month);
// The month's year and its number 1..12.
int yearOfMonth(MonthNumber month);
int monthOfYear(MonthNumber month);
// The day of a stored date and whether it carries a time of day; nullopt for
// a value that is no date of years 1..9999 (or not finite).
struct StoredDay {
  DaySerial day = 0;
  bool timed = false;
};
std::optional<StoredDay> storedDay(double days);

// A rate such as "0.655" or "12" in millionths (at most six decimals, not
// negative, at most 1,000,000,000), or nullopt when the text is no such rate.
// kRateRule says the same in words, for a message.
inline constexpr const char* kRateRule = "a rate from 0 to 1000000000 with at most six decimals, such as 0.655";
std::optional<std::int64_t> parseRate(std::string_view text);
// `count` units at `rateMillionths` each, in cents, rounded half away from
// zero; nullopt when that many cents do not fit in 64 bits.
std::optional<std::int64_t> costInCents(std::int64_t count, std::int64_t rateMillionths);
// a + b, or nullopt when the sum does not fit in 64 bits.
std::optional<std::int64_t> addCents(std::int64_t a, std::int64_t b);

// An amount of money too large to be reckoned in 64-bit cents (more than
// 92 233 720 368 547 758.07): refused rather than wrapped.
struct AmountTooLarge : std::overflow_error {
  using std::overflow_error::overflow_error;
};
// Cents as "-12.34".
std::string centsText(std::int64_t cents);
// A rate in millionths as the shortest decimal text ("0.655", "12").
std::string rateText(std::int64_t rateMillionths);

}  // namespace daybook
