// Whole numbers in a locale's format for the summary's document, as
// QLocale::toString writes them, at a fraction of its cost: the log of a
// year writes tens of thousands of amounts, miles and odometer readings.
//
// Where the locale writes ASCII digits in groups of three under one
// separator (most do), the numbers are written here; the locale's own
// writing of a set of probe numbers decides, so that any other rule (groups
// of two, no group in four digits, other digits) keeps QLocale's writing.
#pragma once

#include <QLocale>
#include <QString>
#include <cstdint>

namespace daybook {

class WholeNumbers {
 public:
  explicit WholeNumbers(const QLocale& locale = QLocale());
  QString text(std::int64_t value) const;

 private:
  QString grouped(std::int64_t value) const;

  QLocale locale_;
  QString separator_, minus_;
  bool grouped_ = false;  // whether grouped() writes what the locale does
};

}  // namespace daybook
