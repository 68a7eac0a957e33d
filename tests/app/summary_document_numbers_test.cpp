// The report's whole numbers are what QLocale writes for the same locale,
// for locales whose grouping the fast writing covers (groups of three under
// a comma, a dot, a space or a narrow no-break space) and for those it must
// leave to QLocale (groups of two above the thousands, no group in four
// digits, other digits, no separator at all).
#include <gtest/gtest.h>

#include <QLocale>
#include <limits>
#include <random>

#include "summary/document_numbers.h"

namespace {

TEST(DocumentNumbers, EveryNumberIsWrittenAsTheLocaleWritesIt) {
  QLocale noGroups(QLocale::English, QLocale::UnitedStates);
  noGroups.setNumberOptions(QLocale::OmitGroupSeparator);
  const QLocale locales[] = {
      QLocale(QLocale::English, QLocale::UnitedStates), QLocale(QLocale::German, QLocale::Germany),
      QLocale(QLocale::French, QLocale::France),        QLocale(QLocale::Spanish, QLocale::Spain),
      QLocale(QLocale::English, QLocale::India),        QLocale(QLocale::Arabic, QLocale::Egypt),
      QLocale(QLocale::German, QLocale::Switzerland),   QLocale::c(),
      noGroups,
  };
  std::vector<std::int64_t> values = {0,         1,         -1,        999,        1000,        -1000,
                                      1234,      9999,      10'000,    12'345,     100'000,     1'234'567,
                                      -987'654,  std::numeric_limits<std::int64_t>::max(),
                                      std::numeric_limits<std::int64_t>::min()};
  std::mt19937_64 random(2016);
  for (int i = 0; i < 2000; ++i) {
    const int digits = 1 + i % 18;
    std::int64_t v = static_cast<std::int64_t>(random() % 1'000'000'000'000'000'000ULL);
    for (int d = digits; d < 18; ++d) v /= 10;
    values.push_back(i % 3 == 0 ? -v : v);
  }
  for (const QLocale& locale : locales) {
    const daybook::WholeNumbers numbers(locale);
    for (const std::int64_t v : values)
      ASSERT_EQ(numbers.text(v), locale.toString(static_cast<qlonglong>(v)))
          << locale.name().toStdString() << " " << v;
  }
}

}  // namespace
