// Writing whole numbers in groups of three, checked against the locale.
#include "summary/document_numbers.h"

#include <algorithm>
#include <limits>

namespace daybook {

// Groups digits by hand only where that matches QLocale: the constructor compares both on a set of
// probes, and text() falls back to QLocale after a single mismatch.
WholeNumbers::WholeNumbers(const QLocale& locale)
    : locale_(locale), separator_(locale.groupSeparator()), minus_(locale.negativeSign()) {
  grouped_ = !(locale.numberOptions() & QLocale::OmitGroupSeparator);
  // Every length of number, both signs, and the ends of the range.
  const auto agrees = [&](std::int64_t probe) {
    return grouped(probe) == locale_.toString(static_cast<qlonglong>(probe));
  };
  std::int64_t nines = 0;
  for (int digits = 1; grouped_ && digits <= 18; ++digits) {
    nines = nines * 10 + 9;
    // For three digits this tries 999, -999 and 777; the loop stops at the first mismatch.
    grouped_ = agrees(nines) && agrees(-nines) && agrees(nines / 9 * 7);
  }
  grouped_ = grouped_ && agrees(0) && agrees(std::numeric_limits<std::int64_t>::max()) &&
             agrees(std::numeric_limits<std::int64_t>::min());
}

QString WholeNumbers::text(std::int64_t value) const {
  return grouped_ ? grouped(value) : locale_.toString(static_cast<qlonglong>(value));
}

QString WholeNumbers::grouped(std::int64_t value) const {
  std::uint64_t magnitude = value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
  // The largest magnitude, 2 to the 63rd, has 19 digits.
  char digits[20];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude);
  QString out(minus_.size() * (value < 0) + n + (n - 1) / 3 * separator_.size(), Qt::Uninitialized);
  QChar* at = out.data();
  if (value < 0) at = std::copy(minus_.cbegin(), minus_.cend(), at);
  // Digits were stored lowest first, so i is the number still to come: 1234567 gets separators at
  // 6 and 3, the two that (n - 1) / 3 reserved.
  for (int i = n; i-- > 0;) {
    *at++ = QLatin1Char(digits[i]);
    if (i && i % 3 == 0) at = std::copy(separator_.cbegin(), separator_.cend(), at);
  }
  return out;
}

}  // namespace daybook
