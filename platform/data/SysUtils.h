// Dates, errors and the user's locale names, as the rest of the program uses
// them.
//
// TDateTime counts days since 30 December 1899 (day 0); a time of day would
// be the fraction. Every date this program makes is a whole day. Dates follow
// the proleptic Gregorian calendar for the years 1 to 9999.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>

#include <QLocale>

using TDateTime = double;

// The base of the errors the platform raises: a message text for the user.
class Exception : public std::runtime_error {
 public:
  explicit Exception(const std::string& message) : std::runtime_error(message) {}
  std::string Message() const { return what(); }
};

// A value could not be converted, e.g. three numbers that form no date.
class EConvertError : public Exception {
 public:
  using Exception::Exception;
};

// The message of the date-encoding error.
inline constexpr const char* kInvalidDateEncode = "Invalid argument to date encode";

// True for a year divisible by 4 and not by 100, or divisible by 400.
bool IsLeapYear(int year);

// Days in `month` (1..12) of `year`: 31, 28 or 29, 31, 30, ... Throws
// EConvertError for a month outside 1..12.
int MonthDays(int year, int month);

// Whether (year, month, day) is a date this calendar can encode.
bool IsValidDate(int year, int month, int day);

// The whole day of (year, month, day). Throws EConvertError
// "Invalid argument to date encode" unless the year lies in 1..9999, the month
// in 1..12 and the day in 1..the month's length.
TDateTime EncodeDate(int year, int month, int day);

// Whether `value` falls on a day of the years 1..9999 (finite, from
// 1 January 1 to the end of 31 December 9999): a stored value outside them,
// or not a number, is no day a calendar shows.
bool IsDateInRange(TDateTime value);

// Year, month and day of the day that `value` falls on (its time of day is
// ignored). A value outside the years 1..9999 decodes to 0, 0, 0.
void DecodeDate(TDateTime value, std::uint16_t& year, std::uint16_t& month, std::uint16_t& day);

// Weekday of `value`: 1 = Sunday, 2 = Monday, ... 7 = Saturday.
int DayOfWeek(TDateTime value);

// The month step: `months` months later (earlier when negative), the day kept
// unless the new month is shorter, then cut to its last day. Works on whole
// days (a time of day is dropped). Throws EConvertError when the result falls
// outside the years 1..9999.
TDateTime IncMonth(TDateTime value, int months);

// Today as a whole day, from the local clock.
TDateTime Date();

// Replaces the source of Date(), so that tests can pin "today"; an empty
// function restores the local clock.
using TDateSource = std::function<TDateTime()>;
void SetDateSource(TDateSource source);

// The names and formats of the user's locale that the program shows. Names
// are UTF-8. Entry 0 of ShortMonthNames is January; entry 0 of ShortDayNames
// is Sunday.
struct TFormatSettings {
  QLocale Locale;
  std::array<std::string, 12> ShortMonthNames;
  std::array<std::string, 7> ShortDayNames;
  QString ShortDateFormat;
};

// The settings read from the user's locale (QLocale's default) on first use.
const TFormatSettings& FormatSettings();
// Reads the settings again, e.g. after QLocale::setDefault.
void GetFormatSettings();

// Abbreviated name of `month` (1 = January .. 12); empty outside 1..12.
std::string ShortMonthName(int month);
// Abbreviated name of `weekday` (1 = Sunday .. 7); empty outside 1..7.
std::string ShortDayName(int weekday);

// The date of `value` in the locale's short date format.
std::string DateToStr(TDateTime value);
