// Date routines against QDate as an independent calendar, and the locale's
// names and formats.
#include "platform/data/SysUtils.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QLocale>

namespace {

// Compares the date routines with QDate and the name and format routines with QLocale. A date
// value is a count of days from kDayZero, so kDayZero.daysTo(d) gives the expected number for any
// QDate. Tables of bad dates and month steps feed the parameterised tests. The default locale and
// the date source are shared by the whole process, so tests that change them put them back:
// LocaleFixture for the locale, a null source for the date.
const QDate kDayZero(1899, 12, 30);

// Restores the default locale and the settings read from it.
class LocaleFixture : public ::testing::Test {
 protected:
  // Runs after a failed assertion too, so no later test inherits the locale. The default must be
  // set first, because GetFormatSettings() reads from it.
  ~LocaleFixture() override {
    QLocale::setDefault(saved_);
    GetFormatSettings();
  }
  void Use(const QLocale& locale) {
    QLocale::setDefault(locale);
    GetFormatSettings();
  }
  // A default-constructed QLocale is a copy of the current default, taken here before the test
  // body can call Use().
  QLocale saved_;
};

TEST(EncodeDate, CountsDaysFromTheThirtiethOfDecember1899) {
  EXPECT_EQ(EncodeDate(1899, 12, 30), 0.0);
  EXPECT_EQ(EncodeDate(1899, 12, 29), -1.0);
  // 31 December is 1 and 1 January is 2, so 1 February is 33 and 1 March is 33 + 28 = 61; a leap
  // day would make it 62.
  EXPECT_EQ(EncodeDate(1900, 3, 1), 61.0);  // 1900 has no 29 February
  EXPECT_EQ(EncodeDate(2000, 1, 1), 36526.0);
}

TEST(EncodeDate, AgreesWithQDateAndDecodesBackOverTheWholeRange) {
  // Every 97th day from year 1 to 9999, plus the last day.
  const QDate first(1, 1, 1), last(9999, 12, 31);
  for (QDate d = first; d <= last; d = d.addDays(97)) {
    const TDateTime value = EncodeDate(d.year(), d.month(), d.day());
    ASSERT_EQ(value, static_cast<double>(kDayZero.daysTo(d))) << d.toString(Qt::ISODate).toStdString();
    std::uint16_t y = 0, m = 0, day = 0;
    DecodeDate(value, y, m, day);
    ASSERT_EQ(QDate(y, m, day), d);
    // Turns QDate's numbering into one that starts on Sunday: Sunday 7 % 7 + 1 = 1, Saturday 6 % 7
    // + 1 = 7.
    ASSERT_EQ(DayOfWeek(value), d.dayOfWeek() % 7 + 1);  // QDate: Monday 1 .. Sunday 7
  }
  // The steps of 97 days stop 8 days short of the last day, so it is checked on its own.
  EXPECT_EQ(EncodeDate(9999, 12, 31), static_cast<double>(kDayZero.daysTo(last)));
}

TEST(DecodeDate, IgnoresTheTimeOfDayAndGivesZerosOutsideTheYears1To9999) {
  std::uint16_t y = 0, m = 0, d = 0;
  DecodeDate(EncodeDate(2024, 2, 29) + 0.75, y, m, d);
  EXPECT_EQ(QDate(y, m, d), QDate(2024, 2, 29));
  DecodeDate(EncodeDate(1, 1, 1) - 1, y, m, d);
  // The parts are unsigned, so their sum is 0 only if all three are. They still held 29 February
  // 2024 before this call, which shows that DecodeDate writes the zeros itself.
  EXPECT_EQ(y + m + d, 0);
  DecodeDate(EncodeDate(9999, 12, 31) + 1, y, m, d);
  EXPECT_EQ(y + m + d, 0);
  // Far too large for any integer type, where a plain conversion from double would be undefined.
  DecodeDate(1e300, y, m, d);
  EXPECT_EQ(y + m + d, 0);
}

struct BadDate {
  int year, month, day;
};

class EncodeDateRefuses : public ::testing::TestWithParam<BadDate> {};

TEST_P(EncodeDateRefuses, WithTheConversionError) {
  const BadDate b = GetParam();
  try {
    EncodeDate(b.year, b.month, b.day);
    // Reached only if EncodeDate returns; FAIL() then leaves the test at once.
    FAIL() << "no error";
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), "Invalid argument to date encode");
  }
  EXPECT_FALSE(IsValidDate(b.year, b.month, b.day));
}

// Each entry breaks one limit: the year, the month, the day, or the length of that month. 1900 and
// 2100 divide by 100 but not by 400, so they have no 29 February.
INSTANTIATE_TEST_SUITE_P(OutOfRangeParts, EncodeDateRefuses,
                         ::testing::Values(BadDate{0, 1, 1}, BadDate{10000, 1, 1}, BadDate{-4, 1, 1},
                                           BadDate{2023, 0, 1}, BadDate{2023, 13, 1},
                                           BadDate{2023, 1, 0}, BadDate{2023, 1, 32},
                                           BadDate{2023, 4, 31}, BadDate{2023, 2, 29},
                                           BadDate{1900, 2, 29}, BadDate{2100, 2, 29},
                                           BadDate{2024, 2, 30}));

TEST(Calendar, LeapYearsAndMonthLengthsFollowTheGregorianRule) {
  for (int year : {1, 4, 100, 400, 1600, 1900, 1999, 2000, 2023, 2024, 2100, 9996, 9999}) {
    EXPECT_EQ(IsLeapYear(year), QDate::isLeapYear(year)) << year;
    for (int month = 1; month <= 12; ++month)
      EXPECT_EQ(MonthDays(year, month), QDate(year, month, 1).daysInMonth()) << year << "-" << month;
  }
  EXPECT_TRUE(IsLeapYear(2000));
  EXPECT_FALSE(IsLeapYear(1900));
  EXPECT_EQ(MonthDays(2024, 2), 29);
  EXPECT_EQ(MonthDays(2100, 2), 28);
  EXPECT_THROW(MonthDays(2024, 13), EConvertError);
}

TEST(DayOfWeek, CountsFromSunday) {
  EXPECT_EQ(DayOfWeek(EncodeDate(2015, 2, 1)), 1);  // a Sunday
  EXPECT_EQ(DayOfWeek(EncodeDate(2000, 1, 1)), 7);  // a Saturday
  EXPECT_EQ(DayOfWeek(EncodeDate(1899, 12, 30)), 7);
  // Day -5. Counting back 5 from Saturday's 7 gives 2, but -5 % 7 is -5 in C++, so dates before
  // day 0 test the handling of negative remainders.
  EXPECT_EQ(DayOfWeek(EncodeDate(1899, 12, 25)), 2);  // before day 0: a Monday
}

struct Step {
  QDate from;
  int months;
  QDate to;
};

class IncMonthSteps : public ::testing::TestWithParam<Step> {};

TEST_P(IncMonthSteps, KeepTheDayOrCutItToTheMonthsEnd) {
  const Step s = GetParam();
  const TDateTime result = IncMonth(EncodeDate(s.from.year(), s.from.month(), s.from.day()), s.months);
  EXPECT_EQ(result, EncodeDate(s.to.year(), s.to.month(), s.to.day()));
  // Checks the table itself, so a wrong expected date is not blamed on IncMonth.
  EXPECT_EQ(s.from.addMonths(s.months), s.to);  // QDate steps months the same way
}

// The longer steps cross years: 13 months from May 2024 is June 2025, where 31 is cut to 30, and
// 29 months back is December 2021, which keeps the 31.
INSTANTIATE_TEST_SUITE_P(
    Table, IncMonthSteps,
    ::testing::Values(Step{QDate(2024, 1, 31), 1, QDate(2024, 2, 29)},
                      Step{QDate(2023, 3, 31), -1, QDate(2023, 2, 28)},
                      Step{QDate(2023, 12, 31), 1, QDate(2024, 1, 31)},
                      Step{QDate(2024, 1, 15), -1, QDate(2023, 12, 15)},
                      Step{QDate(2024, 5, 31), 13, QDate(2025, 6, 30)},
                      Step{QDate(2024, 5, 31), -29, QDate(2021, 12, 31)},
                      Step{QDate(2000, 2, 29), 12, QDate(2001, 2, 28)}));

TEST(IncMonth, FailsPastTheLastOrBeforeTheFirstEncodableMonth) {
  EXPECT_THROW(IncMonth(EncodeDate(9999, 12, 1), 1), EConvertError);
  EXPECT_THROW(IncMonth(EncodeDate(1, 1, 31), -1), EConvertError);
  EXPECT_EQ(IncMonth(EncodeDate(9999, 11, 30), 1), EncodeDate(9999, 12, 30));
  EXPECT_EQ(IncMonth(EncodeDate(1, 2, 28), -1), EncodeDate(1, 1, 28));
}

TEST(Date, IsTodayFromTheLocalClockUnlessASourceIsSet) {
  // Today is read on both sides of the call, so the test still passes if midnight falls in
  // between.
  const QDate before = QDate::currentDate();
  const TDateTime today = Date();
  const QDate after = QDate::currentDate();
  EXPECT_TRUE(today == kDayZero.daysTo(before) || today == kDayZero.daysTo(after));
  // The cast drops any fraction, so the two are equal only when there is no time of day.
  EXPECT_EQ(today, static_cast<double>(static_cast<long>(today)));  // a whole day

  SetDateSource([] { return EncodeDate(2015, 2, 14); });
  EXPECT_EQ(Date(), EncodeDate(2015, 2, 14));
  SetDateSource(nullptr);
  EXPECT_TRUE(Date() == kDayZero.daysTo(before) || Date() == kDayZero.daysTo(QDate::currentDate()));
}

TEST_F(LocaleFixture, NamesComeFromTheLocaleStartingWithJanuaryAndSunday) {
  Use(QLocale(QLocale::English, QLocale::UnitedStates));
  EXPECT_EQ(ShortMonthName(1), "Jan");
  EXPECT_EQ(ShortMonthName(12), "Dec");
  EXPECT_EQ(ShortDayName(1), "Sun");
  EXPECT_EQ(ShortDayName(2), "Mon");
  EXPECT_EQ(ShortDayName(7), "Sat");
  EXPECT_EQ(ShortDayName(0), "");
  EXPECT_EQ(ShortMonthName(13), "");

  // Read again after the locale changed.
  const QLocale german(QLocale::German, QLocale::Germany);
  Use(german);
  // QLocale counts days from Monday 1 to Sunday 7, so Sunday, 1 here, is its day 7 and Monday, 2
  // here, its day 1.
  EXPECT_EQ(ShortDayName(1), german.dayName(7, QLocale::ShortFormat).toStdString());
  EXPECT_EQ(ShortDayName(2), german.dayName(1, QLocale::ShortFormat).toStdString());
  EXPECT_EQ(ShortMonthName(3), german.monthName(3, QLocale::ShortFormat).toStdString());
  // Guards against the English names being kept from the first half of the test.
  EXPECT_NE(ShortMonthName(3), "Mar");
}

TEST_F(LocaleFixture, DateToStrUsesTheShortDateFormat) {
  Use(QLocale(QLocale::German, QLocale::Germany));
  EXPECT_EQ(DateToStr(EncodeDate(2024, 2, 9)), "09.02.24");
  const QLocale us(QLocale::English, QLocale::UnitedStates);
  Use(us);
  EXPECT_EQ(DateToStr(EncodeDate(2024, 2, 9)),
            us.toString(QDate(2024, 2, 9), QLocale::ShortFormat).toStdString());
  EXPECT_EQ(DateToStr(EncodeDate(2024, 2, 9)), "2/9/24");
}

}  // namespace
