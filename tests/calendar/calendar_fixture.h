// A calendar on a shown window with "today" pinned, and a record of what its
// OnChange handler read.
#pragma once

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

#include <QTest>
#include <QWidget>

#include "calendar/DBACalendar.h"
#include "platform/data/SysUtils.h"

namespace caltest {

// Year, month, day as OnChange's handler reads them.
using Ymd = std::tuple<int, int, int>;

// Opens the protected parts the tests drive and counts painted cells.
class TestCalendar : public TDBACalendar {
 public:
  using TDBACalendar::TDBACalendar;
  using TDBACalendar::SetDataDays;
  using TDBACalendar::SetDaysColour;

  int paintedCells = 0;

 protected:
  void PaintCell(int col, int row, const TRect& rect, TGridDrawState state) override {
    ++paintedCells;
    TDBACalendar::PaintCell(col, row, rect, state);
  }
};

// Pins "today" for as long as it lives.
class PinnedToday {
 public:
  explicit PinnedToday(TDateTime day) {
    SetDateSource([day] { return day; });
  }
  ~PinnedToday() { SetDateSource(nullptr); }
};

// Today is Monday 15 April 2024. The calendar is 325 by 98 pixels without a
// border, as on the main window, on a shown window where another control has
// the focus.
class CalendarFixture : public ::testing::Test {
 protected:
  CalendarFixture()
      : pin_(EncodeDate(2024, 4, 15)), other(new QWidget(&window)), cal(*new TestCalendar(nullptr)) {
    other->setFocusPolicy(Qt::StrongFocus);
    cal.setParent(&window);
    cal.SetBorderStyle(TBorderStyle::bsNone);
    cal.setGeometry(20, 20, 325, 98);
    window.resize(400, 150);
    window.show();
    window.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    other->setFocus();
    cal.SetOnChange([this](TObject* sender) {
      EXPECT_EQ(sender, &cal);
      auto* c = static_cast<TDBACalendar*>(sender);
      seen.emplace_back(c->GetDatePart(dpYear), c->GetDatePart(dpMonth), c->GetDatePart(dpDay));
    });
  }

  // Moves the shown date without passing an impossible date, then forgets
  // the notifications and paints of the way there.
  void Show(int year, int month, int day) {
    cal.SetDatePart(dpDay, 1);
    cal.SetDatePart(dpYear, year);
    cal.SetDatePart(dpMonth, month);
    cal.SetDatePart(dpDay, day);
    seen.clear();
    cal.paintedCells = 0;
  }

  Ymd Shown() const { return {cal.GetDatePart(dpYear), cal.GetDatePart(dpMonth), cal.GetDatePart(dpDay)}; }
  std::pair<int, int> Current() const { return {cal.Col(), cal.Row()}; }

  QPoint Centre(int col, int row) const {
    const TRect r = cal.CellRect(col, row);
    return QPoint((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
  }

  PinnedToday pin_;
  QWidget window;
  QWidget* other;
  TestCalendar& cal;  // owned by the window
  std::vector<Ymd> seen;
};

}  // namespace caltest
