// The cell grid's geometry, paint loop, and mouse and keyboard picks.
#include "platform/widgets/Grids.h"

#include <algorithm>

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include "platform/widgets/Graphics.h"

namespace {

// The colours of grid lines between header cells and between other cells.
constexpr TColor kFixedLineColor = clBlack;
constexpr TColor kCellLineColor = clSilver;

// QRect's right() and bottom() are the last pixels inside, one less than Right and Bottom; the
// edge drawing below relies on that.
QRect ToQRect(const TRect& r) { return QRect(r.Left, r.Top, r.Width(), r.Height()); }

}  // namespace

TCustomGrid::TCustomGrid(TComponent* owner) : TWinControl(owner) {
  SetColor(clWindow);
  SetTabStop(true);
  // Qt no longer clears the background, so paintEvent has to cover the whole widget, border
  // included.
  setAttribute(Qt::WA_OpaquePaintEvent);
  resize(320, 120);
}

void TCustomGrid::SetColCount(int value) {
  colCount_ = std::max(1, value);
  // Leaves at least one column outside the headers: with 2 fixed columns, a count of 2 cuts them
  // to 1. This comes before ClampCurrent, whose std::clamp needs its lower bound not above the
  // upper.
  fixedCols_ = std::min(fixedCols_, colCount_ - 1);
  ClampCurrent();
  update();
}

void TCustomGrid::SetRowCount(int value) {
  rowCount_ = std::max(1, value);
  fixedRows_ = std::min(fixedRows_, rowCount_ - 1);
  ClampCurrent();
  update();
}

void TCustomGrid::SetFixedCols(int value) {
  // Throws before anything changes. Unlike a new column count, which only clamps the current cell,
  // a valid value sends it back to the first cell after the headers.
  if (value < 0 || value >= colCount_)
    throw EInvalidGridOperation("Fixed column count must be less than column count");
  fixedCols_ = value;
  PlaceAfterFixed();
}

void TCustomGrid::SetFixedRows(int value) {
  if (value < 0 || value >= rowCount_)
    throw EInvalidGridOperation("Fixed row count must be less than row count");
  fixedRows_ = value;
  PlaceAfterFixed();
}

// Moves the current cell directly, without asking SelectCell and without a click.
void TCustomGrid::PlaceAfterFixed() {
  col_ = fixedCols_;
  row_ = fixedRows_;
  update();
}

void TCustomGrid::SetDefaultColWidth(int value) {
  // Zero is allowed: such cells are skipped when painting.
  colWidth_ = std::max(0, value);
  update();
}

void TCustomGrid::SetDefaultRowHeight(int value) {
  rowHeight_ = std::max(0, value);
  update();
}

void TCustomGrid::SetGridLineWidth(int value) {
  gridLineWidth_ = std::max(0, value);
  update();
}

void TCustomGrid::SetOptions(TGridOptions value) {
  options_ = value;
  update();
}

void TCustomGrid::SetBorderStyle(TBorderStyle value) {
  if (borderStyle_ == value) return;
  borderStyle_ = value;
  // The border takes its pixels from the client area, so the client size changes although the
  // widget's own size does not.
  SendSize();
  update();
}

void TCustomGrid::SetCtl3d(bool value) {
  if (ctl3d_ == value) return;
  ctl3d_ = value;
  SendSize();
  update();
}

void TCustomGrid::SetFixedColor(TColor value) {
  fixedColor_ = value;
  update();
}

// True for a cell that exists and lies outside the header rows and columns.
bool TCustomGrid::IsDayCell(int col, int row) const {
  return col >= fixedCols_ && col < colCount_ && row >= fixedRows_ && row < rowCount_;
}

// Makes a cell current without a click. A cell outside the allowed range throws, while a refusal
// by SelectCell quietly keeps the old one.
void TCustomGrid::MoveColRow(int col, int row) {
  if (!IsDayCell(col, row)) throw EInvalidGridOperation(kGridIndexOutOfRange);
  if (!SelectCell(col, row)) return;
  col_ = col;
  row_ = row;
  update();
}

void TCustomGrid::FocusCell(int col, int row) {
  MoveColRow(col, row);
  // Runs even when SelectCell refused the move, but not when MoveColRow threw.
  Click();
}

void TCustomGrid::ClampCurrent() {
  col_ = std::clamp(col_, fixedCols_, colCount_ - 1);
  row_ = std::clamp(row_, fixedRows_, rowCount_ - 1);
}

int TCustomGrid::ColExtent() const {
  // Either kind of vertical line widens every column step, so header and other cells stay aligned
  // when only one kind is drawn.
  const bool lines = options_ & (goFixedVertLine | goVertLine);
  return colWidth_ + (lines ? gridLineWidth_ : 0);
}

int TCustomGrid::RowExtent() const {
  const bool lines = options_ & (goFixedHorzLine | goHorzLine);
  return rowHeight_ + (lines ? gridLineWidth_ : 0);
}

// Coordinates count from the client area's corner, inside the border. With columns 40 wide and
// lines of 1, column 2 spans 82 up to but excluding 122, and its line is at 122.
TRect TCustomGrid::CellRect(int col, int row) const {
  const int left = col * ColExtent();
  const int top = row * RowExtent();
  return TRect{left, top, left + colWidth_, top + rowHeight_};
}

bool TCustomGrid::MouseToCell(int x, int y, int& col, int& row) const {
  // Negative positions are refused first, since integer division would round -5 / 41 to column 0;
  // a zero step would divide by zero.
  if (x < 0 || y < 0 || ColExtent() <= 0 || RowExtent() <= 0) return false;
  // A line belongs to the cell before it: with a step of 41, x = 81 is the line after column 1 and
  // gives 81 / 41 = 1.
  col = x / ColExtent();
  row = y / RowExtent();
  return col < colCount_ && row < rowCount_;
}

int TCustomGrid::BorderWidth() const {
  if (borderStyle_ == TBorderStyle::bsNone) return 0;
  return ctl3d_ ? 2 : 1;
}

int TCustomGrid::ClientWidth() const { return std::max(0, width() - 2 * BorderWidth()); }
int TCustomGrid::ClientHeight() const { return std::max(0, height() - 2 * BorderWidth()); }

// The line below a row need not fit. With a client height of 100, rows of 20, lines of 1 and one
// header row, rows 1 to 3 end at 41, 62 and 83 and count; row 4 ends at 104 and does not.
int TCustomGrid::FullyVisibleRows() const {
  int count = 0;
  for (int r = fixedRows_; r < rowCount_; ++r)
    if (CellRect(0, r).Bottom <= ClientHeight()) ++count;
  return count;
}

// Paints at once, where update() elsewhere only queues a paint.
void TCustomGrid::Repaint() { repaint(); }

bool TCustomGrid::SelectCell(int, int) { return true; }

void TCustomGrid::Click() {
  if (onClick_) onClick_(this);
}

void TCustomGrid::DblClick() {
  if (onDblClick_) onDblClick_(this);
}

void TCustomGrid::WMSize(int, int) {}

void TCustomGrid::SendSize() { WMSize(ClientWidth(), ClientHeight()); }

void TCustomGrid::SizeChanged() {
  TWinControl::SizeChanged();
  SendSize();
}

// ---- painting ---------------------------------------------------------------

void TCustomGrid::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing, false);
  PaintBorder(painter);
  const int border = BorderWidth();
  painter.translate(border, border);
  // Keeps cells that are cut off at the right or bottom from painting over the border.
  painter.setClipRect(QRect(0, 0, ClientWidth(), ClientHeight()));
  // Beyond the last cell and in the gaps without lines the control's colour
  // shows.
  painter.fillRect(QRect(0, 0, ClientWidth(), ClientHeight()), ColorToQColor(Color()));
  TCanvas canvas(painter);
  // DrawCell reaches the canvas through Canvas() only while this paint runs.
  struct CanvasScope {
    TCanvas*& slot;
    // Runs when DrawCell throws as well, and before the canvas is destroyed, so the pointer is not
    // left dangling.
    ~CanvasScope() { slot = nullptr; }
  } scope{canvas_};
  canvas_ = &canvas;
  PaintFixedLines(painter);
  PaintCells(painter, canvas);
}

void TCustomGrid::PaintBorder(QPainter& painter) {
  if (borderStyle_ == TBorderStyle::bsNone) return;
  const QRect outer = rect();
  if (!ctl3d_) {
    // Fills everything; the client area painted afterwards leaves one pixel of black showing.
    painter.fillRect(outer, ColorToQColor(clBlack));
    return;
  }
  // A sunken edge: dark above and left, light below and right, two deep.
  const QColor shadow = ColorToQColor(clBtnShadow);
  const QColor light = ColorToQColor(clBtnHighlight);
  const QColor dark = ColorToQColor(clBlack);
  const QColor face = ColorToQColor(clBtnFace);
  // Each fill leaves a one-pixel strip of the one before. In a widget 100 wide, light stays at
  // column 99, shadow at 0, face at 98 and dark at 1; the client area then covers 2 to 97.
  painter.fillRect(outer, light);
  painter.fillRect(outer.adjusted(0, 0, -1, -1), shadow);
  painter.fillRect(outer.adjusted(1, 1, -1, -1), face);
  painter.fillRect(outer.adjusted(1, 1, -2, -2), dark);
}

// Draws the lines of all cells, not just the headers. Each cell paints the line below it and the
// one to its right.
void TCustomGrid::PaintFixedLines(QPainter& painter) {
  if (gridLineWidth_ <= 0) return;
  for (int r = 0; r < rowCount_; ++r) {
    for (int c = 0; c < colCount_; ++c) {
      const TRect cell = CellRect(c, r);
      if (cell.Left >= ClientWidth() || cell.Top >= ClientHeight()) continue;
      const bool fixed = r < fixedRows_ || c < fixedCols_;
      const bool horz = options_ & (fixed ? goFixedHorzLine : goHorzLine);
      const bool vert = options_ & (fixed ? goFixedVertLine : goVertLine);
      const QColor colour = ColorToQColor(fixed ? kFixedLineColor : kCellLineColor);
      // Reaches past the cell to the end of its line, so the corner where two lines cross is
      // filled.
      const int right = c * ColExtent() + ColExtent();
      const int bottom = r * RowExtent() + RowExtent();
      if (horz) painter.fillRect(QRect(cell.Left, cell.Bottom, right - cell.Left, gridLineWidth_), colour);
      if (vert) painter.fillRect(QRect(cell.Right, cell.Top, gridLineWidth_, bottom - cell.Top), colour);
    }
  }
}

void TCustomGrid::PaintCells(QPainter& painter, TCanvas& canvas) {
  const bool focused = hasFocus();
  for (int r = 0; r < rowCount_; ++r) {
    for (int c = 0; c < colCount_; ++c) {
      const TRect cell = CellRect(c, r);
      if (cell.Left >= ClientWidth() || cell.Top >= ClientHeight() || cell.IsEmpty()) continue;
      TGridDrawState state;
      const bool fixed = r < fixedRows_ || c < fixedCols_;
      const bool current = !fixed && c == col_ && r == row_;
      if (fixed) state |= gdFixed;
      if (current) state |= gdSelected;
      if (current && focused) state |= gdFocused;

      // Set afresh for each cell, so a font or brush changed in DrawCell does not carry over to
      // the next.
      canvas.Font() = Font();
      // The current cell is highlighted when the grid lacks the focus or goDrawFocusSelected is
      // set. Otherwise a focused cell keeps the plain colour and only the dotted rim marks it.
      if (fixed) {
        canvas.Brush().Color = fixedColor_;
      } else if (current && (!focused || (options_ & goDrawFocusSelected))) {
        canvas.Brush().Color = clHighlight;
        canvas.Font().Color = clHighlightText;
      } else {
        canvas.Brush().Color = Color();
      }
      canvas.FillRect(cell);
      DrawCell(c, r, cell, state);

      // Drawn after DrawCell, so that the raised edge lies on top of the cell's contents.
      if (fixed && ctl3d_) {
        const QRect box = ToQRect(cell);
        if (options_ & goFixedHorzLine) {
          painter.fillRect(QRect(box.left(), box.top(), box.width(), 1), ColorToQColor(clBtnHighlight));
          painter.fillRect(QRect(box.left(), box.bottom(), box.width(), 1), ColorToQColor(clBtnShadow));
        }
        if (options_ & goFixedVertLine) {
          painter.fillRect(QRect(box.left(), box.top(), 1, box.height()), ColorToQColor(clBtnHighlight));
          painter.fillRect(QRect(box.right(), box.top(), 1, box.height()), ColorToQColor(clBtnShadow));
        }
      }
      if (current && focused) {
        // A dotted rectangle that inverts every other pixel of the cell's rim.
        painter.save();
        // XOR with white inverts a pixel, so the dots show on plain and highlighted cells alike:
        // white turns black, and navy (0, 0, 128) turns (255, 255, 127).
        painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
        painter.setPen(QColor(255, 255, 255));
        const QRect box = ToQRect(cell);
        for (int x = box.left(); x <= box.right(); ++x) {
          if ((x - box.left()) % 2 == 0) {
            painter.drawPoint(x, box.top());
            painter.drawPoint(x, box.bottom());
          }
        }
        // Leaves out the top and bottom rows, which the loop above has drawn; inverting a corner
        // twice would restore its colour.
        for (int y = box.top() + 1; y < box.bottom(); ++y) {
          if ((y - box.top()) % 2 == 0) {
            painter.drawPoint(box.left(), y);
            painter.drawPoint(box.right(), y);
          }
        }
        // Ends the XOR mode, which would otherwise apply to the cells that follow.
        painter.restore();
      }
    }
  }
}

// ---- mouse and keys ---------------------------------------------------------

void TCustomGrid::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return TWinControl::mousePressEvent(event);
  // Event positions count from the widget's corner, MouseToCell's from inside the border.
  const QPoint at = event->position().toPoint() - QPoint(BorderWidth(), BorderWidth());
  int col = 0, row = 0;
  if (!MouseToCell(at.x(), at.y(), col, row) || !IsDayCell(col, row)) return;
  setFocus(Qt::MouseFocusReason);
  // Set even when the cell is already current, so that pressing it still gives a click on release.
  picking_ = true;
  if (col != col_ || row != row_) MoveColRow(col, row);
}

void TCustomGrid::mouseMoveEvent(QMouseEvent* event) {
  if (!picking_ || !(event->buttons() & Qt::LeftButton)) return TWinControl::mouseMoveEvent(event);
  const QPoint at = event->position().toPoint() - QPoint(BorderWidth(), BorderWidth());
  int col = 0, row = 0;
  // Dragging over a header or off the cells keeps the last cell picked.
  if (!MouseToCell(at.x(), at.y(), col, row) || !IsDayCell(col, row)) return;
  if (col != col_ || row != row_) MoveColRow(col, row);
}

void TCustomGrid::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !picking_) return TWinControl::mouseReleaseEvent(event);
  // Cleared before the handler runs, so an error in it cannot leave the pick open. The release
  // position is not looked at: the click goes to whichever cell is current.
  picking_ = false;
  Click();
}

void TCustomGrid::mouseDoubleClickEvent(QMouseEvent* event) {
  // The second press of a double click: no pick, so its release clicks nothing.
  if (event->button() != Qt::LeftButton) return TWinControl::mouseDoubleClickEvent(event);
  picking_ = false;
  DblClick();
}

void TCustomGrid::keyPressEvent(QKeyEvent* event) {
  const bool ctrl = event->modifiers() & Qt::ControlModifier;
  const int lastCol = colCount_ - 1;
  const int lastRow = rowCount_ - 1;
  // A page keeps one row of overlap: 3 visible rows move by 2. The minimum of 1 keeps the keys
  // working in a very low grid.
  const int page = std::max(1, FullyVisibleRows() - 1);
  int col = col_;
  int row = row_;
  switch (event->key()) {
    case Qt::Key_Left: --col; break;
    case Qt::Key_Right: ++col; break;
    case Qt::Key_Up: --row; break;
    case Qt::Key_Down: ++row; break;
    case Qt::Key_Home:
      col = fixedCols_;
      if (ctrl) row = fixedRows_;
      break;
    case Qt::Key_End:
      col = lastCol;
      if (ctrl) row = lastRow;
      break;
    case Qt::Key_PageUp: row -= page; break;
    case Qt::Key_PageDown: row += page; break;
    default: return TWinControl::keyPressEvent(event);
  }
  // Stops at the edges instead of wrapping, and keeps MoveColRow from throwing. Left in the first
  // free column changes nothing, so no click follows.
  col = std::clamp(col, fixedCols_, lastCol);
  row = std::clamp(row, fixedRows_, lastRow);
  // A key move clicks at once, while a mouse pick waits for the release.
  if (col != col_ || row != row_) FocusCell(col, row);
}

void TCustomGrid::focusInEvent(QFocusEvent* event) {
  TWinControl::focusInEvent(event);
  // The highlight and the dotted rim depend on the focus.
  update();
}

void TCustomGrid::focusOutEvent(QFocusEvent* event) {
  TWinControl::focusOutEvent(event);
  update();
}
