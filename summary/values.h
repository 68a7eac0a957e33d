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
#include <string>
#include <string_view>

namespace daybook {

using DaySerial = std::int32_t;

// "YYYY-MM-DD" (proleptic Gregorian, years 1..9999) to its day, or nullopt.
std::optional<DaySerial> parseIsoDay(std::string_view text);
// The day as "YYYY-MM-DD".
std::string isoDay(DaySerial day);
// The day of a stored date and whether it carries a time of day; nullopt for
// a value that is no date of years 1..9999 (or not finite).
struct StoredDay {
  DaySerial day = 0;
  bool timed = false;
};
std::optional<StoredDay> storedDay(double days);

// A rate such as "0.655" or "12" in millionths (at most six decimals, not
// negative, at most 1,000,000,000), or nullopt when the text is no such rate.
std::optional<std::int64_t> parseRate(std::string_view text);
// `count` units at `rateMillionths` each, in cents, rounded half away from
// zero.
std::int64_t costInCents(std::int64_t count, std::int64_t rateMillionths);
// Cents as "-12.34".
std::string centsText(std::int64_t cents);
// A rate in millionths as the shortest decimal text ("0.655", "12").
std::string rateText(std::int64_t rateMillionths);

}  // namespace daybook
