// Date arithmetic on std::chrono's calendar, the local date and the locale's
// names.
#include "platform/data/SysUtils.h"

#include <chrono>
#include <cmath>
#include <optional>

#include <QDate>

namespace {

namespace chr = std::chrono;

// Day 0 of TDateTime.
constexpr chr::sys_days kEpoch{chr::year{1899} / chr::December / 30};

constexpr int kMinYear = 1;
constexpr int kMaxYear = 9999;

// Cuts the fraction toward zero before counting from kEpoch: 2.75 gives day 2, 1 January 1900, and
// -1.25 gives day -1, 29 December 1899. The cast needs a finite value of modest size, which
// CalendarDate checks before it calls.
chr::sys_days ToSysDays(TDateTime value) {
  return kEpoch + chr::days{static_cast<long>(std::trunc(value))};
}

TDateTime FromSysDays(chr::sys_days day) {
  return static_cast<TDateTime>((day - kEpoch).count());
}

// The calendar date of `value`, or nothing outside the years 1..9999 (also
// for values too large to count in days).
std::optional<chr::year_month_day> CalendarDate(TDateTime value) {
  constexpr double kLimit = 4.0e6;  // beyond every encodable day
  // Tested before the conversion, because casting NaN, an infinity or a huge double to an integer
  // is undefined. Four million days are about 10,951 years, so the years that pass this test also
  // fit std::chrono::year.
  if (!std::isfinite(value) || std::fabs(value) > kLimit) return std::nullopt;
  const chr::year_month_day ymd{ToSysDays(value)};
  const int y = static_cast<int>(ymd.year());
  if (y < kMinYear || y > kMaxYear) return std::nullopt;
  return ymd;
}

TDateSource& DateSource() {
  static TDateSource source;
  return source;
}

std::optional<TFormatSettings>& Settings() {
  static std::optional<TFormatSettings> settings;
  return settings;
}

constexpr std::array<const char*, 12> kEnglishMonths{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr std::array<const char*, 7> kEnglishDays{"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};

std::string NameOr(const QString& name, const char* fallback) {
  return name.isEmpty() ? std::string(fallback) : name.toStdString();
}

TFormatSettings ReadSettings() {
  TFormatSettings s;
  // Takes the default locale as it stands now; a later QLocale::setDefault has no effect on these
  // settings until GetFormatSettings runs again.
  s.Locale = QLocale();
  for (int m = 1; m <= 12; ++m)
    s.ShortMonthNames[m - 1] = NameOr(s.Locale.monthName(m, QLocale::ShortFormat), kEnglishMonths[m - 1]);
  // QLocale counts weekdays from Monday = 1 to Sunday = 7.
  for (int d = 0; d < 7; ++d) {
    // Entry 0, Sunday, asks Qt for day 7; entries 1 to 6 already carry Qt's number.
    const int qtDay = d == 0 ? 7 : d;
    s.ShortDayNames[d] = NameOr(s.Locale.dayName(qtDay, QLocale::ShortFormat), kEnglishDays[d]);
  }
  s.ShortDateFormat = s.Locale.dateFormat(QLocale::ShortFormat);
  return s;
}

}  // namespace

bool IsLeapYear(int year) { return chr::year{year}.is_leap(); }

int MonthDays(int year, int month) {
  // Checked before the cast to unsigned, which would turn a negative month into a huge one. The
  // year is not checked here; IsValidDate does that.
  if (month < 1 || month > 12) throw EConvertError(kInvalidDateEncode);
  const chr::year_month_day_last last{chr::year{year},
                                      chr::month_day_last{chr::month{static_cast<unsigned>(month)}}};
  return static_cast<int>(static_cast<unsigned>(last.day()));
}

bool IsValidDate(int year, int month, int day) {
  if (year < kMinYear || year > kMaxYear || month < 1 || month > 12 || day < 1) return false;
  // The month is known to be 1..12 here, so MonthDays cannot throw and a bad date simply gives
  // false.
  return day <= MonthDays(year, month);
}

TDateTime EncodeDate(int year, int month, int day) {
  if (!IsValidDate(year, month, day)) throw EConvertError(kInvalidDateEncode);
  const chr::year_month_day ymd{chr::year{year}, chr::month{static_cast<unsigned>(month)},
                                chr::day{static_cast<unsigned>(day)}};
  return FromSysDays(chr::sys_days{ymd});
}

// The upper bound is exclusive so that a time on the last day still counts: 2958465.75 is in
// range, 2958466 is not.
bool IsDateInRange(TDateTime value) {
  // 1 January 1 and the day after 31 December 9999.
  return std::isfinite(value) && value >= -693593 && value < 2958466;
}

void DecodeDate(TDateTime value, std::uint16_t& year, std::uint16_t& month, std::uint16_t& day) {
  const auto ymd = CalendarDate(value);
  if (!ymd) {
    // Year 0 lies outside the accepted years, so it serves as the mark of failure that IncMonth
    // tests for.
    year = month = day = 0;
    return;
  }
  year = static_cast<std::uint16_t>(static_cast<int>(ymd->year()));
  month = static_cast<std::uint16_t>(static_cast<unsigned>(ymd->month()));
  day = static_cast<std::uint16_t>(static_cast<unsigned>(ymd->day()));
}

int DayOfWeek(TDateTime value) {
  // c_encoding runs from 0 for Sunday to 6 for Saturday. Day 0 was a Saturday and gives 6 + 1 = 7.
  return static_cast<int>(chr::weekday{ToSysDays(value)}.c_encoding()) + 1;
}

TDateTime IncMonth(TDateTime value, int months) {
  std::uint16_t y = 0, m = 0, d = 0;
  DecodeDate(value, y, m, d);
  if (y == 0) throw EConvertError(kInvalidDateEncode);
  // Months counted from January of year 0, so that the step is one division.
  const long total = static_cast<long>(y) * 12 + (m - 1) + months;
  // Rounds down for negative totals too, which keeps newMonth within 1..12: a total of -1 gives
  // year -1 and month 12, which the range check then rejects. 31 January 2024 plus one month gives
  // 24289, hence year 2024 and month 2.
  const long newYear = total >= 0 ? total / 12 : (total - 11) / 12;
  const int newMonth = static_cast<int>(total - newYear * 12) + 1;
  if (newYear < kMinYear || newYear > kMaxYear) throw EConvertError(kInvalidDateEncode);
  const int year = static_cast<int>(newYear);
  const int lastDay = MonthDays(year, newMonth);
  // With d = 31 and a February of 29 days the result is the 29th. The cut is not undone by
  // stepping back, which lands on 29 January.
  return EncodeDate(year, newMonth, d < lastDay ? d : lastDay);
}

TDateTime Date() {
  if (const TDateSource& source = DateSource()) return source();
  const QDate today = QDate::currentDate();
  return EncodeDate(today.year(), today.month(), today.day());
}

void SetDateSource(TDateSource source) { DateSource() = std::move(source); }

const TFormatSettings& FormatSettings() {
  if (!Settings()) GetFormatSettings();
  return *Settings();
}

// Assigns into the same static object, so a reference obtained earlier from FormatSettings stays
// valid and shows the new values.
void GetFormatSettings() { Settings() = ReadSettings(); }

std::string ShortMonthName(int month) {
  if (month < 1 || month > 12) return {};
  return FormatSettings().ShortMonthNames[month - 1];
}

std::string ShortDayName(int weekday) {
  if (weekday < 1 || weekday > 7) return {};
  return FormatSettings().ShortDayNames[weekday - 1];
}

std::string DateToStr(TDateTime value) {
  std::uint16_t y = 0, m = 0, d = 0;
  DecodeDate(value, y, m, d);
  const TFormatSettings& s = FormatSettings();
  // An out-of-range value arrives here as 0, 0, 0, which is no valid QDate, so the text comes out
  // empty.
  return s.Locale.toString(QDate(y, m, d), s.ShortDateFormat).toStdString();
}
