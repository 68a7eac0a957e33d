// The calendar's date model: construction, month layout, writing the shown
// date, month steps, notifications and cell sizes.
#include <gtest/gtest.h>

#include <array>
#include <stdexcept>

#include <QDate>

#include "tests/calendar/calendar_fixture.h"

namespace caltest {
namespace {

using Layout = std::array<std::array<int, 7>, 7>;

// Reads the grid row by row although CellDay takes the column first, so a Layout literal looks
// like the calendar on screen.
Layout LayoutOf(const TDBACalendar& cal) {
  Layout l{};
  for (int r = 0; r < 7; ++r)
    for (int c = 0; c < 7; ++c) l[r][c] = cal.CellDay(c, r);
  return l;
}

constexpr int _ = -1;

TEST(TDBACalendar, StartsOnTodayWithItsDefaults) {
  PinnedToday pin(EncodeDate(2024, 4, 15));
  TestCalendar cal(nullptr);
  EXPECT_EQ(cal.Today(), EncodeDate(2024, 4, 15));
  EXPECT_EQ(cal.GetDatePart(dpYear), 2024);
  EXPECT_EQ(cal.GetDatePart(dpMonth), 4);
  EXPECT_EQ(cal.GetDatePart(dpDay), 15);
  // 1 April 2024 is a Monday: the 15th is in column 1 of week row 3.
  EXPECT_EQ(cal.Col(), 1);
  EXPECT_EQ(cal.Row(), 3);
  EXPECT_EQ(cal.PrevDaysCol(), clRed);
  EXPECT_EQ(cal.NextDaysCol(), clBlue);
  EXPECT_EQ(cal.DataDaysCol(), clGray);
  EXPECT_EQ(cal.ColCount(), 7);
  EXPECT_EQ(cal.RowCount(), 7);
  EXPECT_EQ(cal.FixedCols(), 0);
  EXPECT_EQ(cal.FixedRows(), 1);
  EXPECT_EQ(cal.DefaultColWidth(), 50);
  EXPECT_EQ(cal.DefaultRowHeight(), 24);  // until the first size message
  EXPECT_EQ(cal.Width(), 400);
  EXPECT_EQ(cal.Height(), 120);
  EXPECT_EQ(cal.Options(), goFixedHorzLine | goDrawFocusSelected);
  EXPECT_EQ(cal.GridLineWidth(), 1);
  EXPECT_EQ(cal.BorderStyle(), TBorderStyle::bsSingle);
  EXPECT_EQ(cal.Color(), clWindow);
  EXPECT_EQ(cal.DataSource(), nullptr);
  EXPECT_EQ(cal.DataField(), "");
}

// Nothing here shows the widget, so SetBounds alone must derive the cells. Six one-pixel lines
// come off first: (325 - 6) / 7 gives 45 and (98 - 6) / 7 gives 13.
TEST(TDBACalendar, SizesItsCellsWhenPlacedAlsoBeforeItIsShown) {
  TestCalendar cal(nullptr);
  cal.SetBorderStyle(TBorderStyle::bsNone);
  cal.SetBounds(20, 20, 325, 98);
  EXPECT_EQ(cal.DefaultColWidth(), 45);
  EXPECT_EQ(cal.DefaultRowHeight(), 13);
}

TEST(TDBACalendar, KeepsTodayPastMidnight) {
  PinnedToday pin(EncodeDate(2024, 4, 15));
  TestCalendar cal(nullptr);
  // Moving the clock on after construction must not reach the existing calendar: neither a date
  // write nor a month step asks for today again.
  SetDateSource([] { return EncodeDate(2024, 4, 16); });
  cal.SetDatePart(dpDay, 20);
  cal.GoNextMonth();
  EXPECT_EQ(cal.Today(), EncodeDate(2024, 4, 15));
  EXPECT_EQ(TestCalendar(nullptr).Today(), EncodeDate(2024, 4, 16));
}

TEST(TDBACalendar, BelongsToItsOwner) {
  TComponent owner(nullptr);
  auto* cal = new TestCalendar(&owner);
  EXPECT_EQ(owner.ComponentCount(), 1);
  EXPECT_EQ(owner.Components(0), cal);
}

TEST_F(CalendarFixture, AMonthBeginningOnSundayFillsFourRowsExactly) {
  Show(2015, 2, 10);
  const Layout expected{{{_, _, _, _, _, _, _},
                         {1, 2, 3, 4, 5, 6, 7},
                         {8, 9, 10, 11, 12, 13, 14},
                         {15, 16, 17, 18, 19, 20, 21},
                         {22, 23, 24, 25, 26, 27, 28},
                         {_, _, _, _, _, _, _},
                         {_, _, _, _, _, _, _}}};
  EXPECT_EQ(LayoutOf(cal), expected);
  EXPECT_EQ(Current(), (std::pair{2, 2}));
}

// Six empty cells before the 1st and 31 days need 37 cells, two more than five rows hold. The 31st
// is cell 36 counted from zero, hence column 1, row 6.
TEST_F(CalendarFixture, AMonthBeginningOnSaturdayReachesTheSixthRow) {
  Show(2000, 1, 31);
  const Layout expected{{{_, _, _, _, _, _, _},
                         {_, _, _, _, _, _, 1},
                         {2, 3, 4, 5, 6, 7, 8},
                         {9, 10, 11, 12, 13, 14, 15},
                         {16, 17, 18, 19, 20, 21, 22},
                         {23, 24, 25, 26, 27, 28, 29},
                         {30, 31, _, _, _, _, _}}};
  EXPECT_EQ(LayoutOf(cal), expected);
  EXPECT_EQ(Current(), (std::pair{1, 6}));
}

TEST_F(CalendarFixture, EveryMonthPutsEachDayOnceUnderItsWeekday) {
  for (QDate month(1999, 1, 1); month <= QDate(2001, 12, 1); month = month.addMonths(1)) {
    Show(month.year(), month.month(), 1);
    int found = 0;
    for (int r = 0; r < 7; ++r)
      for (int c = 0; c < 7; ++c) {
        const int d = cal.CellDay(c, r);
        if (d == -1) continue;
        ++found;
        const QDate day(month.year(), month.month(), d);
        // QDate counts Monday as 1 to Sunday as 7; the remainder turns Sunday into column 0 and
        // leaves the others as they are.
        ASSERT_EQ(c, day.dayOfWeek() % 7) << day.toString(Qt::ISODate).toStdString();
        ASSERT_GE(r, 1);
      }
    ASSERT_EQ(found, month.daysInMonth());
  }
}

TEST_F(CalendarFixture, FebruaryHasItsTwentyNinthOnlyInLeapYears) {
  for (int year : {2000, 2024}) {
    Show(year, 2, 1);
    cal.SetDatePart(dpDay, 29);
    EXPECT_EQ(Shown(), (Ymd{year, 2, 29}));
  }
  for (int year : {1900, 2100}) {
    Show(year, 2, 1);
    EXPECT_THROW(cal.SetDatePart(dpDay, 29), EConvertError) << year;
    int last = 0;
    for (int r = 1; r < 7; ++r)
      for (int c = 0; c < 7; ++c) last = std::max(last, cal.CellDay(c, r));
    EXPECT_EQ(last, 28) << year;
  }
}

// An index that names no date part is ignored, and so are a zero day and a negative year. A
// positive value that makes an impossible date raises EConvertError instead.
TEST_F(CalendarFixture, OtherIndexesReadMinusOneAndWriteNothing) {
  Show(2024, 4, 15);
  EXPECT_EQ(cal.GetDatePart(0), -1);
  EXPECT_EQ(cal.GetDatePart(4), -1);
  cal.SetDatePart(dpDay, 0);
  cal.SetDatePart(dpYear, -5);
  cal.SetDatePart(4, 10);
  cal.SetDatePart(0, 10);
  EXPECT_EQ(Shown(), (Ymd{2024, 4, 15}));
  EXPECT_TRUE(seen.empty());
  EXPECT_EQ(cal.paintedCells, 0);
}

// The new date has to be encoded before any state is touched, so that a failure leaves date,
// layout and current cell in agreement. The day is not shortened to fit: 30 March with month 2
// raises.
TEST_F(CalendarFixture, AnImpossibleDateFailsWithNothingChangedAndNobodyTold) {
  Show(2024, 4, 15);
  const auto before = Current();
  try {
    cal.SetDatePart(dpDay, 31);
    FAIL() << "no error";
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), "Invalid argument to date encode");
  }
  EXPECT_THROW(cal.SetDatePart(dpYear, 10000), EConvertError);
  EXPECT_THROW(cal.SetDatePart(dpMonth, 13), EConvertError);
  EXPECT_EQ(Shown(), (Ymd{2024, 4, 15}));
  EXPECT_EQ(Current(), before);
  Show(2024, 3, 30);
  EXPECT_THROW(cal.SetDatePart(dpMonth, 2), EConvertError);
  EXPECT_EQ(Shown(), (Ymd{2024, 3, 30}));
  EXPECT_EQ(cal.CellDay(5, 1), 1);  // still March's layout: the 1st was a Friday
  EXPECT_TRUE(seen.empty());
  EXPECT_EQ(cal.paintedCells, 0);
}

TEST_F(CalendarFixture, WritingTheShownDayAgainStillNotifiesAndRepaintsTwice) {
  Show(2024, 4, 15);
  cal.SetDatePart(dpDay, 15);
  EXPECT_EQ(seen, (std::vector<Ymd>{{2024, 4, 15}}));
  // One full repaint paints 49 cells, 7 x 7 with the header.
  EXPECT_EQ(cal.paintedCells, 2 * 49);  // after the layout and after the notification
}

TEST_F(CalendarFixture, SettingADayMovesTheCurrentCellAndNotifiesOnce) {
  Show(2000, 1, 1);
  cal.SetDatePart(dpDay, 30);
  EXPECT_EQ(Shown(), (Ymd{2000, 1, 30}));
  EXPECT_EQ(Current(), (std::pair{0, 6}));
  EXPECT_EQ(seen, (std::vector<Ymd>{{2000, 1, 30}}));
}

// The current cell must be moved before OnChange runs, or the handler would still read the 15th's
// cell (1, 3) instead of the 27th's.
TEST_F(CalendarFixture, TheHandlerReadsTheNewDateAndItsCellInPlace) {
  Show(2024, 4, 15);
  std::pair<int, int> cellSeen;
  cal.SetOnChange([&](TObject*) { cellSeen = Current(); });
  cal.SetDatePart(dpDay, 27);
  EXPECT_EQ(cellSeen, (std::pair{6, 4}));
}

struct MonthStep {
  Ymd from;
  bool forward;
  std::vector<Ymd> seen;
};

class CalendarMonthSteps : public CalendarFixture, public ::testing::WithParamInterface<MonthStep> {};

// A step is three separate writes, each with its own notification. The day is shortened to the
// target month's length before the month is written, since 31 January with month 2 would raise.
// Three writes with two repaints each give 6 x 49 cells.
TEST_P(CalendarMonthSteps, WriteYearThenDayThenMonth) {
  const MonthStep s = GetParam();
  Show(std::get<0>(s.from), std::get<1>(s.from), std::get<2>(s.from));
  if (s.forward)
    cal.GoNextMonth();
  else
    cal.GoPrevMonth();
  EXPECT_EQ(seen, s.seen);
  EXPECT_EQ(Shown(), s.seen.back());
  EXPECT_EQ(cal.paintedCells, 6 * 49);
}

// In the first row the year is rewritten unchanged, the day drops to 29, the length of February
// 2024, and only then the month becomes 2. From 31 December 2023 handlers see 31 December 2024 on
// the way to January.
INSTANTIATE_TEST_SUITE_P(
    Table, CalendarMonthSteps,
    ::testing::Values(
        MonthStep{{2024, 1, 31}, true, {{2024, 1, 31}, {2024, 1, 29}, {2024, 2, 29}}},
        MonthStep{{2023, 3, 31}, false, {{2023, 3, 31}, {2023, 3, 28}, {2023, 2, 28}}},
        MonthStep{{2023, 12, 31}, true, {{2024, 12, 31}, {2024, 12, 31}, {2024, 1, 31}}},
        MonthStep{{2024, 1, 15}, false, {{2023, 1, 15}, {2023, 1, 15}, {2023, 12, 15}}},
        MonthStep{{2024, 4, 15}, true, {{2024, 4, 15}, {2024, 4, 15}, {2024, 5, 15}}}));

// Years 1 to 9999 can be encoded. A step out of that range raises before its first write, so no
// handler runs.
TEST_F(CalendarFixture, NoStepPastTheLastOrBeforeTheFirstEncodableMonth) {
  Show(9999, 12, 31);
  EXPECT_THROW(cal.GoNextMonth(), EConvertError);
  EXPECT_EQ(Shown(), (Ymd{9999, 12, 31}));
  Show(1, 1, 5);
  EXPECT_THROW(cal.GoPrevMonth(), EConvertError);
  EXPECT_EQ(Shown(), (Ymd{1, 1, 5}));
  EXPECT_TRUE(seen.empty());
}

// The exception leaves from the first of the step's three writes and nothing is rolled back. The
// repaint that follows a notification is lost with it, hence 49 painted cells and not 98.
TEST_F(CalendarFixture, AFailingHandlerLeavesTheDateReachedSoFar) {
  Show(2023, 12, 31);
  cal.SetOnChange([](TObject*) { throw std::runtime_error("handler"); });
  EXPECT_THROW(cal.GoNextMonth(), std::runtime_error);
  EXPECT_EQ(Shown(), (Ymd{2024, 12, 31}));  // the year was written, nothing after it
  EXPECT_EQ(cal.paintedCells, 49);          // only the repaint of the layout
}

// A TDateTime of 0 gets no new layout. December's would put the 30th at (6, 5); instead the cell
// of 30 November stays: 3 empty cells plus 29 earlier days make 32, so column 4, row 5. OnChange
// still fires once.
TEST_F(CalendarFixture, TheZeroDateKeepsTheEarlierLayoutAndCurrentCell) {
  Show(1899, 11, 30);  // 1 November 1899 was a Wednesday
  const auto before = Current();
  cal.SetDatePart(dpMonth, 12);  // 30 December 1899 is day zero
  EXPECT_EQ(Shown(), (Ymd{1899, 12, 30}));
  EXPECT_EQ(Current(), before);
  EXPECT_EQ(before, (std::pair{4, 5}));
  EXPECT_EQ(cal.CellDay(3, 1), 1);  // November's layout, not December's
  EXPECT_EQ(seen.size(), 1u);
}

// clBlue is already the colour for coming days, so the first write changes nothing and still
// notifies. A colour write repaints once, not twice as a date write does.
TEST_F(CalendarFixture, ColourWritersNotifyOnceChangedOrNot) {
  Show(2024, 4, 15);
  cal.SetNextDaysCol(clBlue);
  EXPECT_EQ(seen.size(), 1u);
  EXPECT_EQ(cal.paintedCells, 49);
  cal.SetNextDaysCol(clWhite);
  cal.SetPrevDaysCol(clNavy);
  cal.SetDataDaysCol(clBlack);
  EXPECT_EQ(seen.size(), 4u);
  EXPECT_EQ(cal.NextDaysCol(), clWhite);
  EXPECT_EQ(cal.PrevDaysCol(), clNavy);
  EXPECT_EQ(cal.DataDaysCol(), clBlack);
  cal.SetDaysColour(4, clRed);
  cal.SetDaysColour(0, clRed);
  EXPECT_EQ(seen.size(), 4u);
  EXPECT_EQ(cal.paintedCells, 4 * 49);
}

TEST_F(CalendarFixture, DataFieldNotifiesAndDataSourceDoesNot) {
  TDataSource source(nullptr);
  cal.SetDataSource(&source);
  EXPECT_TRUE(seen.empty());
  EXPECT_EQ(cal.DataSource(), &source);
  cal.SetDataField("Date");
  EXPECT_EQ(seen.size(), 1u);
  EXPECT_EQ(cal.DataField(), "Date");
  EXPECT_EQ(Shown(), (Ymd{2024, 4, 15}));
}

struct SizeCase {
  int width, height, lineWidth, colWidth, rowHeight;
};

class CalendarSizes : public CalendarFixture, public ::testing::WithParamInterface<SizeCase> {};

// Each cell is (size - 6 x line width) / 7, rounded down and never below 0: six lines lie between
// seven cells.
TEST_P(CalendarSizes, SevenColumnsAndRowsShareTheClientArea) {
  const SizeCase s = GetParam();
  cal.SetGridLineWidth(s.lineWidth);  // takes effect at the next size message
  // Qt sends no resize event for an unchanged size, so the detour by one pixel makes sure that the
  // second call is a real change.
  cal.resize(s.width + 1, s.height + 1);
  cal.resize(s.width, s.height);
  EXPECT_EQ(cal.DefaultColWidth(), s.colWidth);
  EXPECT_EQ(cal.DefaultRowHeight(), s.rowHeight);
  cal.Repaint();  // a degenerate size paints without failing
}

INSTANTIATE_TEST_SUITE_P(Table, CalendarSizes,
                         ::testing::Values(SizeCase{325, 98, 1, 45, 13},
                                           SizeCase{325, 98, 2, 44, 12},
                                           SizeCase{400, 120, 1, 56, 16},
                                           SizeCase{3, 4, 1, 0, 0},
                                           SizeCase{3, 4, 3, 0, 0}));  // below zero: none

TEST_F(CalendarFixture, TheWindowsCalendarHasColumnsOf45AndRowsOf13) {
  EXPECT_EQ(cal.DefaultColWidth(), 45);
  EXPECT_EQ(cal.DefaultRowHeight(), 13);
  // Columns adjoin, so column 6 starts at 6 x 45 = 270; rows are one line apart, so row 6 starts
  // at 6 x 14 = 84.
  EXPECT_EQ(cal.CellRect(6, 6), (TRect{270, 84, 315, 97}));  // rows and lines fill 98 pixels
  cal.SetBorderStyle(TBorderStyle::bsSingle);  // a sunken border takes 2 pixels a side
  // The border change resizes the cells at once, without a resize call: 321 and 94 pixels leave
  // columns of 45 and rows of 12.
  EXPECT_EQ(cal.DefaultColWidth(), (321 - 6) / 7);
  EXPECT_EQ(cal.DefaultRowHeight(), (94 - 6) / 7);
}

}  // namespace
}  // namespace caltest
