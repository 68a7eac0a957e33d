// Picking a day on the calendar with the mouse and the keys.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <QApplication>
#include <QMouseEvent>

#include "tests/calendar/calendar_fixture.h"

namespace caltest {
namespace {

// April 2024 begins on a Monday, so cell (column c, row r) shows day
// c + 7 x (r - 1); the 15th (today, shown) is at column 1, row 3.
class CalendarPicks : public CalendarFixture {
 protected:
  CalendarPicks() {
    Show(2024, 4, 15);
    cal.SetOnClick([this](TObject*) { events.push_back("click"); });
    // The fixture's handler, which fills seen, is wrapped rather than replaced: events records the
    // order of click and change while seen goes on recording dates.
    auto change = cal.OnChange();
    cal.SetOnChange([this, change](TObject* sender) {
      events.push_back("change");
      change(sender);
    });
  }
  std::vector<std::string> events;
};

TEST_F(CalendarPicks, AClickOnADaySelectsItWithOneNotification) {
  QTest::mouseClick(&cal, Qt::LeftButton, {}, Centre(3, 2));
  EXPECT_EQ(Shown(), (Ymd{2024, 4, 10}));
  EXPECT_EQ(Current(), (std::pair{3, 2}));
  EXPECT_EQ(seen, (std::vector<Ymd>{{2024, 4, 10}}));
  EXPECT_EQ(events, (std::vector<std::string>{"click", "change"}));  // OnClick first
  EXPECT_TRUE(cal.hasFocus());
}

// Column 0, row 1 would be day 0 and column 3, row 5 day 31. The current cell does not go there,
// but each click still notifies with the old day.
TEST_F(CalendarPicks, AClickOnAnEmptyCellKeepsTheDayAndStillNotifies) {
  QTest::mouseClick(&cal, Qt::LeftButton, {}, Centre(0, 1));  // before the 1st
  QTest::mouseClick(&cal, Qt::LeftButton, {}, Centre(3, 5));  // after the 30th
  EXPECT_EQ(Current(), (std::pair{1, 3}));
  EXPECT_EQ(seen, (std::vector<Ymd>{{2024, 4, 15}, {2024, 4, 15}}));
}

TEST_F(CalendarPicks, AClickInTheHeaderDoesNothing) {
  QTest::mouseClick(&cal, Qt::LeftButton, {}, Centre(4, 0));
  EXPECT_EQ(Current(), (std::pair{1, 3}));
  EXPECT_TRUE(seen.empty());
  EXPECT_TRUE(events.empty());
}

// The press notifies nobody; the date is picked at the release. It comes from the last cell
// accepted, (2, 5) for the 30th, not from the empty cell under the mouse.
TEST_F(CalendarPicks, ADragPicksTheDayUnderTheReleaseAndSkipsEmptyCells) {
  QTest::mousePress(&cal, Qt::LeftButton, {}, Centre(3, 2));
  EXPECT_TRUE(seen.empty());  // nothing until the release
  QTest::mouseMove(&cal, Centre(2, 5));  // the 30th
  QTest::mouseMove(&cal, Centre(3, 5));  // empty: refused
  QTest::mouseRelease(&cal, Qt::LeftButton, {}, Centre(3, 5));
  EXPECT_EQ(Current(), (std::pair{2, 5}));
  EXPECT_EQ(seen, (std::vector<Ymd>{{2024, 4, 30}}));
}

TEST_F(CalendarPicks, TheSecondPressOfADoubleClickPicksNothing) {
  int doubles = 0;
  cal.SetOnDblClick([&](TObject*) { ++doubles; });
  const QPoint at = Centre(5, 4);
  QTest::mouseClick(&cal, Qt::LeftButton, {}, at);
  // Qt reports the second press of a double click as MouseButtonDblClick, so that event is built
  // by hand between the first click and the last release. That release must not pick either: seen
  // keeps its one entry, day 5 + 7 x 3 = 26.
  QMouseEvent second(QEvent::MouseButtonDblClick, at, cal.mapToGlobal(at), Qt::LeftButton,
                     Qt::LeftButton, {});
  QApplication::sendEvent(&cal, &second);
  QTest::mouseRelease(&cal, Qt::LeftButton, {}, at);
  EXPECT_EQ(seen, (std::vector<Ymd>{{2024, 4, 26}}));
  EXPECT_EQ(doubles, 1);
}

struct KeyPick {
  Ymd start;
  int key;
  Qt::KeyboardModifiers modifiers;
  // Empty when the key leads nowhere and no notification comes; the start date again when the
  // aimed cell is empty.
  std::vector<Ymd> seen;
};

class CalendarKeys : public CalendarPicks, public ::testing::WithParamInterface<KeyPick> {};

TEST_P(CalendarKeys, MoveToTheAimedDayOrKeepTheDayWhenItsCellIsEmpty) {
  const KeyPick k = GetParam();
  Show(std::get<0>(k.start), std::get<1>(k.start), std::get<2>(k.start));
  QTest::keyClick(&cal, static_cast<Qt::Key>(k.key), k.modifiers);
  EXPECT_EQ(seen, k.seen);
  EXPECT_EQ(Shown(), k.seen.empty() ? k.start : k.seen.back());
}

// Ctrl+Home aims at column 0, row 1: no day in April 2024, so the 15th is notified again, but the
// 1st in February 2015. PageDown keeps the column: 3 January 2000 is at (1, 2), and (1, 6) holds
// the 31st.
INSTANTIATE_TEST_SUITE_P(
    Table, CalendarKeys,
    ::testing::Values(
        KeyPick{{2024, 4, 15}, Qt::Key_Right, {}, {{2024, 4, 16}}},
        KeyPick{{2024, 4, 15}, Qt::Key_Up, Qt::ShiftModifier, {{2024, 4, 8}}},
        KeyPick{{2024, 4, 30}, Qt::Key_Down, {}, {{2024, 4, 30}}},  // above an empty cell
        KeyPick{{2024, 4, 1}, Qt::Key_Left, {}, {{2024, 4, 1}}},    // column 0 is empty
        KeyPick{{2024, 4, 14}, Qt::Key_Left, {}, {}},               // at column 0
        KeyPick{{2000, 1, 30}, Qt::Key_Down, {}, {}},               // at row 6
        KeyPick{{2024, 4, 3}, Qt::Key_Up, {}, {}},                  // at row 1
        KeyPick{{2024, 4, 15}, Qt::Key_End, {}, {{2024, 4, 20}}},
        KeyPick{{2024, 4, 15}, Qt::Key_Home, {}, {{2024, 4, 14}}},
        KeyPick{{2024, 4, 15}, Qt::Key_Home, Qt::ControlModifier, {{2024, 4, 15}}},  // empty
        KeyPick{{2015, 2, 15}, Qt::Key_Home, Qt::ControlModifier, {{2015, 2, 1}}},
        KeyPick{{2024, 4, 29}, Qt::Key_PageUp, {}, {{2024, 4, 1}}},
        KeyPick{{2024, 4, 1}, Qt::Key_PageDown, {}, {{2024, 4, 1}}},  // row 6 is empty
        KeyPick{{2000, 1, 3}, Qt::Key_PageDown, {}, {{2000, 1, 31}}}));

}  // namespace
}  // namespace caltest
