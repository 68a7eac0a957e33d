// The cell grid as a real widget: geometry, the fill around DrawCell, its
// pixels, and picks by mouse and keys.
#include "platform/widgets/Grids.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTest>

#include "platform/widgets/Graphics.h"

namespace {

using Cell = std::pair<int, int>;

// A grid that records what it is asked and draws nothing of its own.
class ProbeGrid : public TCustomGrid {
 public:
  // What DrawCell was given, with the canvas colours copied at that moment, because the grid sets
  // them anew for cells of another kind.
  struct Call {
    Cell cell;
    TRect rect;
    TGridDrawState state;
    TColor brush;
    TColor font;
  };

  // Seven by seven cells with one header row and no fixed column, so the cells that can be current
  // have columns 0 to 6 and rows 1 to 6. Without a border, cell coordinates begin at the widget's
  // own corner.
  explicit ProbeGrid(TComponent* owner = nullptr) : TCustomGrid(owner) {
    SetColCount(7);
    SetRowCount(7);
    SetFixedCols(0);
    SetFixedRows(1);
    SetDefaultColWidth(20);
    SetDefaultRowHeight(10);
    SetBorderStyle(TBorderStyle::bsNone);
    SetOnClick([this](TObject* sender) { clickSenders.push_back(sender); });
    SetOnDblClick([this](TObject*) { ++dblClicks; });
  }

  Cell Current() const { return {Col(), Row()}; }
  using TCustomGrid::FocusCell;

  std::vector<Call> calls;
  // Cells that SelectCell turns down. A test fills this to see what a refused move does.
  std::set<Cell> refused;
  // The cells SelectCell was asked about, in order, whether allowed or refused.
  std::vector<Cell> asked;
  std::vector<TObject*> clickSenders;
  int dblClicks = 0;
  std::vector<std::pair<int, int>> sizes;

 protected:
  void DrawCell(int col, int row, const TRect& rect, TGridDrawState state) override {
    calls.push_back({{col, row}, rect, state, Canvas()->Brush().Color, Canvas()->Font().Color});
  }
  // Notes the question before answering it, so a refused cell shows up in `asked` too.
  bool SelectCell(int col, int row) override {
    asked.push_back({col, row});
    return refused.count({col, row}) == 0;
  }
  void WMSize(int width, int height) override { sizes.push_back({width, height}); }
};

// A shown grid of 7 by 7 cells of 20 by 10 pixels, with one-pixel gaps, on
// an active window where another control holds the focus.
class GridFixture : public ::testing::Test {
 protected:
  // The line edit takes the focus so that the grid starts without it, which changes how the
  // current cell is drawn. The move to (3, 3) goes through SelectCell, hence the clearing of
  // `asked` at the end. An EXPECT is used because ASSERT returns from the function, which a
  // constructor does not allow.
  GridFixture() : other(new QLineEdit(&window)), grid(*new ProbeGrid) {
    grid.setParent(&window);
    // A cell and its gap take 21 by 11 pixels, so this is just large enough for all 49 cells.
    grid.setGeometry(0, 30, 7 * 21, 7 * 11);
    window.resize(200, 150);
    window.show();
    window.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    other->setFocus();
    grid.MoveColRow(3, 3);
    grid.asked.clear();
  }

  // For cell (1, 2) the rectangle is 21, 22, 41, 32 and the point is (31, 27), well away from the
  // gaps.
  QPoint Centre(int col, int row) const {
    const TRect r = grid.CellRect(col, row);
    return QPoint((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
  }

  // Returns the first record of a cell, so a test has to clear `calls` before the repaint it wants
  // to look at. The reference is good only until `calls` changes.
  const ProbeGrid::Call& CallFor(int col, int row) const {
    for (const auto& c : grid.calls)
      if (c.cell == Cell{col, row}) return c;
    throw std::runtime_error("cell not painted");
  }

  // A failed assertion here ends only this helper; the calling test goes on.
  void Focus() {
    grid.setFocus();
    ASSERT_TRUE(grid.hasFocus());
  }

  static QRgb Rgb(TColor c) { return ColorToQColor(c).rgb(); }

  QWidget window;
  QLineEdit* other;
  ProbeGrid& grid;  // owned by the window
};

// The extents are the distance from one cell to the next, that is the cell's size plus the gap.
struct GapCase {
  TGridOptions options;
  int colExtent;
  int rowExtent;
};

class GridGaps : public ::testing::TestWithParam<GapCase> {};

TEST_P(GridGaps, FollowTheLineOptionsOfEitherArea) {
  ProbeGrid grid;
  grid.SetGridLineWidth(3);
  grid.SetOptions(GetParam().options);
  const TRect cell = grid.CellRect(2, 4);
  EXPECT_EQ(cell, (TRect{2 * GetParam().colExtent, 4 * GetParam().rowExtent,
                         2 * GetParam().colExtent + 20, 4 * GetParam().rowExtent + 10}));
}

INSTANTIATE_TEST_SUITE_P(Options, GridGaps,
                         ::testing::Values(GapCase{{}, 20, 10},
                                           GapCase{goFixedHorzLine, 20, 13},
                                           GapCase{goHorzLine, 20, 13},
                                           GapCase{goFixedVertLine, 23, 10},
                                           GapCase{goVertLine | goRangeSelect, 23, 10},
                                           GapCase{goFixedHorzLine | goVertLine, 23, 13}));

// A grid left as the base class makes it.
class PlainGrid : public TCustomGrid {
 public:
  // ProbeGrid sets several of these properties itself, so the defaults can only be read from a
  // class that sets nothing.
  PlainGrid() : TCustomGrid(nullptr) {}

 protected:
  void DrawCell(int, int, const TRect&, TGridDrawState) override {}
};

TEST(CustomGrid, StartsWithLinesEverywhereRangeSelectionAndTheSystemColours) {
  PlainGrid grid;
  EXPECT_EQ(grid.Options(), goFixedVertLine | goFixedHorzLine | goVertLine | goHorzLine | goRangeSelect);
  EXPECT_EQ(grid.Color(), clWindow);
  EXPECT_EQ(grid.FixedColor(), clBtnFace);
  EXPECT_EQ(grid.GridLineWidth(), 1);
  EXPECT_EQ(grid.DefaultRowHeight(), 24);
  EXPECT_EQ(grid.BorderStyle(), TBorderStyle::bsSingle);
  EXPECT_TRUE(grid.Ctl3d());
  EXPECT_TRUE(grid.TabStop());
  // The current cell starts as the first one after the fixed columns and rows.
  EXPECT_EQ(grid.Col(), grid.FixedCols());
  EXPECT_EQ(grid.Row(), grid.FixedRows());
}

// Both ways of moving ask SelectCell, but only FocusCell counts as a pick and fires OnClick. A
// refused move raises no error and leaves the current cell where it was.
TEST_F(GridFixture, MovesFromCodeAreCheckedButAreNoPick) {
  grid.MoveColRow(5, 6);
  EXPECT_EQ(grid.Current(), (Cell{5, 6}));
  EXPECT_EQ(grid.asked, (std::vector<Cell>{{5, 6}}));
  grid.refused = {{1, 1}};
  grid.MoveColRow(1, 1);
  EXPECT_EQ(grid.Current(), (Cell{5, 6}));
  EXPECT_TRUE(grid.clickSenders.empty());

  grid.FocusCell(1, 1);  // a pick refused: still clicks
  EXPECT_EQ(grid.Current(), (Cell{5, 6}));
  EXPECT_EQ(grid.clickSenders, (std::vector<TObject*>{&grid}));
}

TEST_F(GridFixture, MovesOutsideTheDayAreaFailWithTheGridError) {
  // One cell beyond each side: columns run from 0 to 6 and rows from 1 to 6. Row 0 is the header,
  // so (2, 0) is out of range too.
  for (Cell bad : {Cell{-1, 1}, Cell{7, 1}, Cell{0, 7}, Cell{2, 0}, Cell{0, -3}}) {
    try {
      grid.MoveColRow(bad.first, bad.second);
      // Reached only when the move did not throw. It records the failure and lets the loop try the
      // other cells.
      ADD_FAILURE() << "no error for " << bad.first << "," << bad.second;
    } catch (const EInvalidGridOperation& e) {
      EXPECT_EQ(e.Message(), "Grid index out of range");
    }
  }
  EXPECT_EQ(grid.Current(), (Cell{3, 3}));
  // The range is checked before SelectCell is asked, so an override never gets to see these cells.
  EXPECT_TRUE(grid.asked.empty());
}

TEST_F(GridFixture, ChangingTheFixedRowsPutsTheCurrentCellAfterThem) {
  grid.SetFixedRows(2);
  // The column is set back as well: from (3, 3) the current cell goes to the first free cell, not
  // just to a lower row.
  EXPECT_EQ(grid.Current(), (Cell{0, 2}));
  grid.SetFixedCols(1);
  EXPECT_EQ(grid.Current(), (Cell{1, 2}));
  // Seven fixed rows out of seven would leave no row for the current cell.
  EXPECT_THROW(grid.SetFixedRows(7), EInvalidGridOperation);
}

TEST_F(GridFixture, RepaintPaintsEveryCellBeforeReturning) {
  // Showing the window may have painted the grid already, and those records would spoil the count.
  grid.calls.clear();
  grid.Repaint();
  ASSERT_EQ(grid.calls.size(), 49u);
  // Row by row, the header first, each with its rectangle.
  EXPECT_EQ(grid.calls[0].cell, (Cell{0, 0}));
  // Index 8 is row 1 times 7 columns, plus column 1. The rectangle below starts one cell and one
  // gap in, at 21 and 11, and leaves the gap out.
  EXPECT_EQ(grid.calls[8].cell, (Cell{1, 1}));
  EXPECT_EQ(grid.calls[8].rect, (TRect{21, 11, 41, 21}));
}

TEST_F(GridFixture, FillsEachCellBeforeDrawCellByItsKind) {
  grid.SetColor(clWhite);
  grid.SetFixedColor(clNavy);
  TFont font;
  font.Color = clRed;
  grid.SetFont(font);
  grid.calls.clear();
  grid.Repaint();
  EXPECT_EQ(CallFor(2, 0).brush, clNavy);
  EXPECT_EQ(CallFor(2, 0).font, clRed);
  EXPECT_EQ(CallFor(2, 0).state, TGridDrawState(gdFixed));
  EXPECT_EQ(CallFor(3, 3).brush, clHighlight);
  EXPECT_EQ(CallFor(3, 3).font, clHighlightText);
  // The line edit has the focus, so the current cell is selected but not focused, and it is
  // highlighted without any option.
  EXPECT_EQ(CallFor(3, 3).state, TGridDrawState(gdSelected));
  EXPECT_EQ(CallFor(4, 3).brush, clWhite);
  EXPECT_EQ(CallFor(4, 3).font, clRed);

  // Focused, the current cell is highlighted only with goDrawFocusSelected.
  Focus();
  // CallFor finds the first match, so records of the earlier repaint would hide the new ones.
  grid.calls.clear();
  grid.Repaint();
  EXPECT_EQ(CallFor(3, 3).brush, clWhite);
  EXPECT_EQ(CallFor(3, 3).state, gdSelected | gdFocused);
  grid.SetOptions(grid.Options() | goDrawFocusSelected);
  grid.calls.clear();
  grid.Repaint();
  EXPECT_EQ(CallFor(3, 3).brush, clHighlight);
  EXPECT_EQ(CallFor(3, 3).font, clHighlightText);
}

TEST_F(GridFixture, PaintsRaisedHeaderEdgesFixedLinesAndTheFocusRectangle) {
  // No vertical line option is set, so columns are 20 apart and x = 20 belongs to column 1. The
  // fixed horizontal option still keeps rows 11 apart everywhere, but its line is drawn only under
  // the header; at y = 21 the gap shows the grid's colour.
  grid.SetOptions(goFixedHorzLine | goDrawFocusSelected);
  grid.SetFixedColor(clNavy);
  grid.SetColor(clWhite);
  QImage image = grid.grab().toImage();
  // Holds `image` by reference, so after each new grab it reads the new picture.
  const auto at = [&](int x, int y) { return image.pixel(x, y); };
  EXPECT_EQ(at(5, 0), Rgb(clBtnHighlight));  // header top
  EXPECT_EQ(at(5, 9), Rgb(clBtnShadow));     // header bottom
  EXPECT_EQ(at(5, 4), Rgb(clNavy));
  EXPECT_EQ(at(0, 4), Rgb(clNavy));  // no vertical edge
  EXPECT_EQ(at(5, 10), Rgb(clBlack));  // the line under the header
  EXPECT_EQ(at(5, 21), Rgb(clWhite));  // no line between day rows
  EXPECT_EQ(at(20, 15), Rgb(clWhite));  // nor between columns
  const TRect current = grid.CellRect(3, 3);
  EXPECT_EQ(at(current.Left, current.Top), Rgb(clHighlight));

  // Without the 3D look the header loses its raised edge, and the same pixel shows the plain fill.
  grid.SetCtl3d(false);
  image = grid.grab().toImage();
  EXPECT_EQ(at(5, 0), Rgb(clNavy));

  Focus();
  image = grid.grab().toImage();
  const QRgb h = Rgb(clHighlight);
  // The focus rectangle inverts what lies beneath it. The mask flips the three colour bytes and
  // leaves alpha alone, as the image is opaque.
  const QRgb inverted = h ^ 0x00FFFFFF;
  EXPECT_EQ(at(current.Left, current.Top), inverted);
  EXPECT_EQ(at(current.Left + 1, current.Top), h);  // dotted
  EXPECT_EQ(at(current.Left + 2, current.Top), inverted);
  EXPECT_EQ(at(current.Left + 2, current.Top + 2), h);  // inside: untouched
}

TEST_F(GridFixture, APressPicksOnReleaseAndADragMovesOn) {
  QTest::mousePress(&grid, Qt::LeftButton, {}, Centre(1, 2));
  EXPECT_EQ(grid.Current(), (Cell{1, 2}));
  EXPECT_TRUE(grid.hasFocus());
  // The press moves the current cell and takes the focus, but the click waits for the release.
  EXPECT_TRUE(grid.clickSenders.empty());
  QTest::mouseMove(&grid, Centre(4, 5));
  EXPECT_EQ(grid.Current(), (Cell{4, 5}));
  QTest::mouseMove(&grid, Centre(4, 0));  // the header is never current
  EXPECT_EQ(grid.Current(), (Cell{4, 5}));
  QTest::mouseRelease(&grid, Qt::LeftButton, {}, Centre(4, 0));
  EXPECT_EQ(grid.clickSenders.size(), 1u);
  // The header was never asked about, and the release over it still ended the pick with one click.
  EXPECT_EQ(grid.asked, (std::vector<Cell>{{1, 2}, {4, 5}}));
}

TEST_F(GridFixture, AReleaseClicksAlsoWhenTheMoveWasRefused) {
  grid.refused = {{5, 5}};
  QTest::mouseClick(&grid, Qt::LeftButton, {}, Centre(5, 5));
  EXPECT_EQ(grid.Current(), (Cell{3, 3}));
  EXPECT_EQ(grid.clickSenders.size(), 1u);
}

TEST_F(GridFixture, APressInTheHeaderOrBeyondTheCellsDoesNothing) {
  QTest::mouseClick(&grid, Qt::LeftButton, {}, Centre(2, 0));
  // The cells end at x = 147, so the wider grid has an empty strip on the right, where the next
  // press lands.
  grid.resize(200, 100);
  QTest::mouseClick(&grid, Qt::LeftButton, {}, QPoint(190, 30));
  QTest::mouseClick(&grid, Qt::RightButton, {}, Centre(5, 5));
  EXPECT_EQ(grid.Current(), (Cell{3, 3}));
  EXPECT_TRUE(grid.clickSenders.empty());
  EXPECT_TRUE(grid.asked.empty());
}

TEST_F(GridFixture, TheSecondPressOfADoubleClickIsNoPick) {
  const QPoint at = Centre(2, 4);
  QTest::mousePress(&grid, Qt::LeftButton, {}, at);
  QTest::mouseRelease(&grid, Qt::LeftButton, {}, at);
  // Built by hand so that the grid gets exactly press, release, double click, release. The last
  // release must not count as a second click.
  QMouseEvent doubleClick(QEvent::MouseButtonDblClick, at, grid.mapToGlobal(at), Qt::LeftButton,
                          Qt::LeftButton, {});
  QApplication::sendEvent(&grid, &doubleClick);
  QTest::mouseRelease(&grid, Qt::LeftButton, {}, at);
  EXPECT_EQ(grid.Current(), (Cell{2, 4}));
  EXPECT_EQ(grid.clickSenders.size(), 1u);
  EXPECT_EQ(grid.dblClicks, 1);
}

// `clicks` is the number of OnClick calls expected from one key press.
struct KeyCase {
  Cell start;
  int key;
  Qt::KeyboardModifiers modifiers;
  Cell end;
  int clicks;
};

// WithParamInterface adds only the parameter. TestWithParam would bring in a second Test base
// beside the fixture's.
class GridKeys : public GridFixture, public ::testing::WithParamInterface<KeyCase> {};

// The aim is clamped before it is compared with the current cell, so a key pressed at the edge
// does not click. Six day rows are visible, so a page is five: from row 1 Page Down reaches 6, and
// from row 3 the aim of 8 is clamped to 6.
TEST_P(GridKeys, AimClampedToTheDayAreaAndPickWhenTheAimMoves) {
  const KeyCase k = GetParam();
  grid.MoveColRow(k.start.first, k.start.second);
  // Set after the starting move, which would otherwise be subject to it. Of the listed cases, only
  // Down from (4, 3) aims at this cell.
  grid.refused = {{4, 4}};
  QTest::keyClick(&grid, static_cast<Qt::Key>(k.key), k.modifiers);
  EXPECT_EQ(grid.Current(), k.end);
  EXPECT_EQ(static_cast<int>(grid.clickSenders.size()), k.clicks);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, GridKeys,
    ::testing::Values(KeyCase{{3, 3}, Qt::Key_Left, {}, {2, 3}, 1},
                      KeyCase{{3, 3}, Qt::Key_Right, Qt::ShiftModifier, {4, 3}, 1},
                      KeyCase{{3, 3}, Qt::Key_Up, {}, {3, 2}, 1},
                      KeyCase{{3, 3}, Qt::Key_Down, {}, {3, 4}, 1},
                      KeyCase{{0, 3}, Qt::Key_Left, {}, {0, 3}, 0},
                      KeyCase{{6, 3}, Qt::Key_Right, {}, {6, 3}, 0},
                      KeyCase{{3, 1}, Qt::Key_Up, {}, {3, 1}, 0},
                      KeyCase{{3, 6}, Qt::Key_Down, {}, {3, 6}, 0},
                      KeyCase{{3, 3}, Qt::Key_Home, {}, {0, 3}, 1},
                      KeyCase{{3, 3}, Qt::Key_End, {}, {6, 3}, 1},
                      KeyCase{{3, 3}, Qt::Key_Home, Qt::ControlModifier, {0, 1}, 1},
                      KeyCase{{3, 3}, Qt::Key_End, Qt::ControlModifier, {6, 6}, 1},
                      KeyCase{{3, 1}, Qt::Key_PageDown, {}, {3, 6}, 1},
                      KeyCase{{3, 6}, Qt::Key_PageUp, {}, {3, 1}, 1},
                      KeyCase{{3, 3}, Qt::Key_PageDown, {}, {3, 6}, 1},
                      KeyCase{{4, 3}, Qt::Key_Down, {}, {4, 3}, 1},  // refused, still a pick
                      KeyCase{{3, 3}, Qt::Key_A, {}, {3, 3}, 0}));

TEST_F(GridFixture, APageIsTheFullyVisibleDayRowsLessOne) {
  grid.resize(grid.width(), 4 * 11);  // rows 1 to 3 fully visible
  grid.MoveColRow(3, 1);
  QTest::keyClick(&grid, Qt::Key_PageDown);
  // Three full rows less one make a page of two, from row 1 to row 3.
  EXPECT_EQ(grid.Current(), (Cell{3, 3}));
  // At 27 pixels high, row 2 is cut off. One full row less one would be no step at all, so a page
  // is at least one row, here from 3 to 2.
  grid.resize(grid.width(), 2 * 11 + 5);  // only row 1: still one row a page
  QTest::keyClick(&grid, Qt::Key_PageUp);
  EXPECT_EQ(grid.Current(), (Cell{3, 2}));
}

TEST_F(GridFixture, TheSizeHandlerGetsTheClientAreaInsideTheBorder) {
  grid.sizes.clear();
  grid.resize(100, 80);
  ASSERT_FALSE(grid.sizes.empty());
  // Only the last size is compared, so further notices on the way do no harm.
  EXPECT_EQ(grid.sizes.back(), (std::pair{100, 80}));
  grid.SetBorderStyle(TBorderStyle::bsSingle);
  // The 3D border takes two pixels on each side, 100 - 4 by 80 - 4; the flat one below takes one.
  EXPECT_EQ(grid.sizes.back(), (std::pair{96, 76}));
  grid.SetCtl3d(false);
  EXPECT_EQ(grid.sizes.back(), (std::pair{98, 78}));
  // Cells are measured inside the border.
  grid.calls.clear();
  grid.Repaint();
  // The rectangle still starts at 0, 0, although the cell is painted one pixel in from the
  // widget's corner. That outer pixel is the black border checked last.
  EXPECT_EQ(CallFor(0, 0).rect, (TRect{0, 0, 20, 10}));
  const QImage image = grid.grab().toImage();
  EXPECT_EQ(image.pixel(0, 5), Rgb(clBlack));
}

}  // namespace
