// The month header and its arrows, the today legend, and errors raised while
// the calendar moves.
#include <gtest/gtest.h>

#include <QDate>
#include <QFontMetrics>
#include <QLocale>

#include <ostream>
#include <string>
#include <vector>

#include "main_window_fixture.h"

namespace {

// One case: a starting date, the clicks made in order, and what must stand after the last of them.
// States between clicks are not checked.
struct Walk {
  int year, month, day;        // today
  std::vector<char> clicks;    // '<' PrevMonth, '>' NextMonth
  const char* header;          // afterwards
  int shownDay;                // the calendar's day afterwards
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Walk. A
// failing case is then named like "2024-12-15 ><<" instead of by its raw bytes.
void PrintTo(const Walk& w, std::ostream* os) {
  *os << w.year << '-' << w.month << '-' << w.day << ' ' << std::string(w.clicks.begin(), w.clicks.end());
}

// MainWindow already derives from testing::Test, so the parameter comes through
// WithParamInterface; TestWithParam would bring in a second Test base.
class HeaderWalk : public MainWindow, public ::testing::WithParamInterface<Walk> {};

TEST_P(HeaderWalk, TheArrowsMoveTheMonthAndTheHeaderFollows) {
  const Walk& walk = GetParam();
  Open(walk.year, walk.month, walk.day);
  for (char c : walk.clicks) Click(c == '<' ? form_->PrevMonth : form_->NextMonth);
  EXPECT_EQ(Header(), walk.header);
  // The header names only month and year, so a wrongly cut day would show up only here.
  EXPECT_EQ(form_->DBCal->GetDatePart(dpDay), walk.shownDay);
  EXPECT_TRUE(boxes_.empty());
}

// A day too large for the new month is cut to its last day and not restored: 31 May, back to 30
// April, forward to 30 May. The last two cases step into the first and last months a date can
// have, and must raise no box.
INSTANTIATE_TEST_SUITE_P(
    Clicks, HeaderWalk,
    ::testing::Values(Walk{2025, 3, 14, {}, "Mar  2025", 14},
                      Walk{2024, 12, 15, {'>'}, "Jan  2025", 15},          // year up
                      Walk{2025, 1, 10, {'<'}, "Dec  2024", 10},           // year down
                      Walk{2024, 12, 15, {'>', '<', '<'}, "Nov  2024", 15},
                      Walk{2025, 3, 31, {'<'}, "Feb  2025", 28},           // day cut
                      Walk{2024, 3, 31, {'<'}, "Feb  2024", 29},           // leap year
                      Walk{2025, 5, 31, {'<', '>'}, "May  2025", 30},      // stays cut
                      Walk{2025, 3, 14, std::vector<char>(12, '>'), "Mar  2026", 14},
                      Walk{9999, 11, 2, {'>'}, "Dec  9999", 2},
                      Walk{1, 2, 2, {'<'}, "Jan  1", 2}));

TEST_F(MainWindow, TheHeaderUsesTheLocalesMonthNames) {
  // The month names are read again by GetFormatSettings, so both calls come before Open builds the
  // header.
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  GetFormatSettings();
  Open(2025, 3, 14);
  const QString march = QLocale(QLocale::German).monthName(3, QLocale::ShortFormat);
  const QString header = Header();
  // The default locale belongs to the whole process. It is put back once the header has been
  // copied, because other tests expect English names and dates.
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  GetFormatSettings();
  EXPECT_EQ(header, march + "  2025");
}

TEST_F(MainWindow, TheLegendGivesTodayInTheShortDateFormatAndKeepsIt) {
  Open(2024, 12, 15);
  const QString expected =
      "Today " + QLocale(QLocale::English, QLocale::UnitedStates).toString(QDate(2024, 12, 15), QLocale::ShortFormat);
  EXPECT_EQ(form_->ThisDate->Caption(), expected);
  // The text's size: as wide as the text in its bold font, one line high.
  const QFontMetrics metrics(form_->ThisDate->Font().ToQFont());
  EXPECT_GE(form_->ThisDate->Width(), metrics.horizontalAdvance(expected));
  // One pixel of slack allows for rounding the text's width up.
  EXPECT_LE(form_->ThisDate->Width(), metrics.horizontalAdvance(expected) + 1);
  EXPECT_EQ(form_->ThisDate->Height(), metrics.height());
  // Two clicks take the calendar to February 2025, while the legend and CurrentDay must stay at 15
  // December 2024.
  Click(form_->NextMonth);
  Click(form_->NextMonth);
  EXPECT_EQ(form_->ThisDate->Caption(), expected);
  EXPECT_EQ(form_->CurrentDay(), EncodeDate(2024, 12, 15));
}

TEST_F(MainWindow, AnErrorWhileTheCalendarMovesIsShownAndTheHeaderStays) {
  Open(9999, 12, 15);
  Click(form_->NextMonth);  // there is no month after December 9999
  // Stops the test here if no box came, since the lines below index the first one.
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].title, Application->Title());
  EXPECT_EQ(boxes_[0].text, "Invalid argument to date encode.");
  EXPECT_EQ(boxes_[0].icon, QMessageBox::Critical);
  EXPECT_EQ(boxes_[0].buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
  EXPECT_EQ(Header(), "Dec  9999");
  // The program goes on.
  Click(form_->PrevMonth);
  EXPECT_EQ(Header(), "Nov  9999");
  // The list was not cleared, so a count still at one means the click back raised no further
  // error.
  EXPECT_EQ(boxes_.size(), 1u);
}

}  // namespace
