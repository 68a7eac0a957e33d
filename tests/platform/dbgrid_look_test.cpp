// Pixel checks of the data grid with rows of the day-book sample: the row
// indicator in its three forms, the grey title row, the looked-up names, the
// numbers set to the right of their cells and the current cell's highlight.
#include "platform/widgets/DBGrids.h"

#include <gtest/gtest.h>

#include <QImage>

#include "data_controls_fixture.h"

namespace {

// The dark pixels of an area of an image, and their extent.
struct Ink {
  Ink(const QImage& image, const QRect& area) {
    for (int y = area.top(); y <= area.bottom(); ++y)
      for (int x = area.left(); x <= area.right(); ++x)
        if (qGray(image.pixel(x, y)) < 64) {
          box |= QRect(x, y, 1, 1);
          ++count;
        }
  }
  // The tallest run of ink in one column.
  static int TallestRun(const QImage& image, const QRect& area) {
    int best = 0;
    for (int x = area.left(); x <= area.right(); ++x) {
      int run = 0;
      for (int y = area.top(); y <= area.bottom(); ++y) {
        run = qGray(image.pixel(x, y)) < 64 ? run + 1 : 0;
        best = std::max(best, run);
      }
    }
    return best;
  }
  QRect box;
  int count = 0;
};

class GridLook : public DataControls {
 protected:
  void SetUp() override {
    DataControls::SetUp();
    grid_ = Place<TDBGrid>(3, 332, 570, 95);
    grid_->SetTitleFont(TFont{});
  }
  void Start(TDataSource* source, std::vector<TColumn> columns) {
    grid_->SetColumns(std::move(columns));
    grid_->SetDataSource(source);
    OpenAll();
    Show();
    grid_->InputWidget()->setFocus();
  }
  QImage Shot() const {
    return grid_->grab().toImage().convertToFormat(QImage::Format_RGB32);
  }
  // A body cell and the indicator cell of a row, in the grab's coordinates.
  // Only the part that is not under a scroll bar.
  QRect Cell(int row, int column) const {
    const QRect cell = grid_->CellRect(row, column).intersected(grid_->Body()->rect());
    return cell.translated(grid_->Body()->mapTo(grid_, QPoint(0, 0)));
  }
  QRect Indicator(int row) const {
    const QRect cell = Cell(row, 0);
    const int left = grid_->Body()->mapTo(grid_, QPoint(0, 0)).x() - 11;
    return QRect(left, cell.top(), 10, cell.height() - 1);
  }
  TDBGrid* grid_ = nullptr;
};

const std::vector<TColumn> kMilageColumns = {{"start_milage", "Starting Mileage", 82},
                                             {"end_milage", "Ending Mileage", 79},
                                             {"total_milage", "Total Miles", 72},
                                             {"reason", "Reason", 186},
                                             {"myvehicle", "Vehicle", 126}};

TEST_F(GridLook, TheIndicatorShowsAnArrowAnIBeamAndAStar) {
  Start(DataSourceMilage, kMilageColumns);
  QImage shot = Shot();
  const Ink arrow(shot, Indicator(0));
  ASSERT_GT(arrow.count, 8);
  EXPECT_EQ(Ink(shot, Indicator(1)).count, 0);  // only the current row is marked
  // It points right: its left edge is its tallest column.
  EXPECT_EQ(Ink(shot, QRect(arrow.box.left(), arrow.box.top(), 1, arrow.box.height())).count,
            arrow.box.height());
  EXPECT_LE(arrow.box.width(), 5);

  QTest::keyClick(Focused(), Qt::Key_F2);  // editing
  shot = Shot();
  const Ink beam(shot, Indicator(0));
  EXPECT_GE(Ink::TallestRun(shot, Indicator(0)), 9);
  EXPECT_GT(beam.box.height(), beam.box.width());
  EXPECT_NE(beam.box, arrow.box);

  QTest::keyClick(Focused(), Qt::Key_Escape);
  QTest::keyClick(Focused(), Qt::Key_Escape);
  QTest::keyClick(Focused(), Qt::Key_Insert);  // a new row
  shot = Shot();
  const Ink star(shot, Indicator(0));
  EXPECT_GT(star.count, 8);
  EXPECT_LT(Ink::TallestRun(shot, Indicator(0)), 9);
  EXPECT_GE(star.box.width(), 7);
  EXPECT_EQ(Ink(shot, Indicator(1)).count, 0);
}

TEST_F(GridLook, TitlesAreDarkTextOnRaisedGreyCells) {
  Start(DataSourceMilage, kMilageColumns);
  const QImage shot = Shot();
  const QPoint body = grid_->Body()->mapTo(grid_, QPoint(0, 0));
  const QRect title(body.x(), body.y() - grid_->TitleHeight() + 1, 80, grid_->TitleHeight() - 2);
  const QColor face = grid_->palette().color(QPalette::Button);
  EXPECT_EQ(QColor(shot.pixel(title.right() - 3, title.bottom() - 2)), face);
  EXPECT_EQ(QColor(shot.pixel(title.left(), title.top() + 3)),
            grid_->palette().color(QPalette::Light));  // the raised edge
  EXPECT_GT(Ink(shot, title).count, 20);  // "Starting Mileage"
}

TEST_F(GridLook, NamesAreLookedUpAndNumbersStandRight) {
  Start(DataSourceMilage, kMilageColumns);
  QTest::keyClick(Focused(), Qt::Key_Down);  // the first row without highlight
  QImage shot = Shot();
  const QRect total = Cell(0, 2);
  const Ink totalInk(shot, total);
  ASSERT_GT(totalInk.count, 0);  // "176"
  EXPECT_GT(totalInk.box.left(), total.left() + total.width() / 2);
  const QRect reason = Cell(0, 3);
  EXPECT_LT(Ink(shot, reason).box.left(), reason.left() + 8);  // text stands left
  const QRect vehicle = Cell(0, 4);
  const Ink rental(shot, vehicle);
  ASSERT_GT(rental.count, 0);
  // Another key shows another name.
  Milage->First();
  Milage->Edit();
  Milage->FieldByName("vehicle")->SetAsInteger(3);
  ASSERT_EQ(grid_->CellText(0, 4), "Ford F-150");
  shot = Shot();
  const Ink ford(shot, vehicle);
  EXPECT_GT(ford.count, 0);
  EXPECT_NE(ford.box, rental.box);
  // A key with no list row leaves the cell blank.
  Milage->FieldByName("vehicle")->SetAsInteger(99);
  EXPECT_EQ(Ink(Shot(), vehicle).count, 0);
}

TEST_F(GridLook, TheCurrentCellIsHighlightedWhileTheGridHasTheFocus) {
  Start(DataSourceMilage, kMilageColumns);
  const QImage shot = Shot();
  const QRect current = Cell(0, 0);
  const QColor highlight = grid_->palette().color(QPalette::Highlight);
  EXPECT_EQ(QColor(shot.pixel(current.left() + 2, current.top() + 2)), highlight);
  const QColor base = grid_->palette().color(QPalette::Base);
  const QRect other = Cell(0, 3);
  EXPECT_EQ(QColor(shot.pixel(other.right() - 3, other.top() + 2)), base);
  // Elsewhere, the focus takes the highlight with it.
  grid_->InputWidget()->clearFocus();
  ASSERT_EQ(QApplication::focusWidget(), nullptr);
  EXPECT_EQ(QColor(Shot().pixel(current.left() + 2, current.top() + 2)), base);
}

}  // namespace
