// The cell grid: a control of equal-sized cells with fixed header rows and
// columns, one current cell that the user moves with the mouse and the keys,
// and a paint loop that hands each cell to DrawCell.
//
// Coordinates given to DrawCell and the mouse are pixels of the client area,
// i.e. inside the border. Every row takes DefaultRowHeight plus GridLineWidth
// while any horizontal lines option is on (else no gap), every column
// DefaultColWidth plus GridLineWidth while any vertical lines option is on.
// The grid never scrolls: cells beyond the client area are not shown.
#pragma once

#include <QFlags>

#include "platform/widgets/Controls.h"
#include "platform/data/SysUtils.h"

class TCanvas;

// A move of the current cell to a cell that is not in the grid's day area.
class EInvalidGridOperation : public Exception {
 public:
  using Exception::Exception;
};

inline constexpr const char* kGridIndexOutOfRange = "Grid index out of range";

enum TGridOption : unsigned {
  goFixedVertLine = 1u << 0,
  goFixedHorzLine = 1u << 1,
  goVertLine = 1u << 2,
  goHorzLine = 1u << 3,
  goRangeSelect = 1u << 4,
  goDrawFocusSelected = 1u << 5,
};
Q_DECLARE_FLAGS(TGridOptions, TGridOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TGridOptions)

enum class TBorderStyle { bsNone, bsSingle };

// How DrawCell finds a cell.
enum TGridDrawStateFlag : unsigned {
  gdSelected = 1u << 0,  // the current cell
  gdFocused = 1u << 1,   // the current cell while the grid has the focus
  gdFixed = 1u << 2,     // a header cell
};
Q_DECLARE_FLAGS(TGridDrawState, TGridDrawStateFlag)
Q_DECLARE_OPERATORS_FOR_FLAGS(TGridDrawState)

class TCustomGrid : public TWinControl {
 public:
  explicit TCustomGrid(TComponent* owner);

  int ColCount() const { return colCount_; }
  void SetColCount(int value);
  int RowCount() const { return rowCount_; }
  void SetRowCount(int value);
  // Changing the fixed columns or rows puts the current cell on the first
  // cell after them (without a pick).
  int FixedCols() const { return fixedCols_; }
  void SetFixedCols(int value);
  int FixedRows() const { return fixedRows_; }
  void SetFixedRows(int value);

  // Sizes below zero count as zero.
  int DefaultColWidth() const { return colWidth_; }
  void SetDefaultColWidth(int value);
  int DefaultRowHeight() const { return rowHeight_; }
  void SetDefaultRowHeight(int value);
  int GridLineWidth() const { return gridLineWidth_; }
  void SetGridLineWidth(int value);

  TGridOptions Options() const { return options_; }
  void SetOptions(TGridOptions value);

  TBorderStyle BorderStyle() const { return borderStyle_; }
  void SetBorderStyle(TBorderStyle value);
  // A three-dimensional look: sunken border, raised header edges.
  bool Ctl3d() const { return ctl3d_; }
  void SetCtl3d(bool value);
  TColor FixedColor() const { return fixedColor_; }
  void SetFixedColor(TColor value);

  // The current cell.
  int Col() const { return col_; }
  int Row() const { return row_; }

  // Places the current cell from code, both coordinates at once, when the
  // may-select test allows it. Not a pick: Click does not run. Throws
  // EInvalidGridOperation for a cell outside the non-fixed area.
  void MoveColRow(int col, int row);

  // The pixels of a cell in the client area (gap excluded).
  TRect CellRect(int col, int row) const;
  // The cell under a client-area point, gap after it included; false when
  // the point lies beyond the last column or row.
  bool MouseToCell(int x, int y, int& col, int& row) const;
  // Width and height of the client area.
  int ClientWidth() const;
  int ClientHeight() const;

  // Invalidates the whole control and paints it before returning.
  void Repaint();

  const TNotifyEvent& OnClick() const { return onClick_; }
  void SetOnClick(TNotifyEvent handler) { onClick_ = std::move(handler); }
  const TNotifyEvent& OnDblClick() const { return onDblClick_; }
  void SetOnDblClick(TNotifyEvent handler) { onDblClick_ = std::move(handler); }

 protected:
  // Paints one cell. Before the call the canvas font is the control's font
  // and the cell is filled: header cells in FixedColor, the current cell in
  // clHighlight with font colour clHighlightText (while unfocused, or always
  // with goDrawFocusSelected), other cells in Color.
  virtual void DrawCell(int col, int row, const TRect& rect, TGridDrawState state) = 0;
  // The may-select test asked before every move of the current cell.
  virtual bool SelectCell(int col, int row);
  // Runs after the user picked a cell: fires OnClick.
  virtual void Click();
  // Fires OnDblClick.
  virtual void DblClick();
  // Called with the new client size whenever the control's size changes.
  virtual void WMSize(int width, int height);

  // The user's move: moves the current cell (subject to SelectCell), then
  // Click, also when the move was refused. Throws as MoveColRow does.
  void FocusCell(int col, int row);

  TCanvas* Canvas() const { return canvas_; }

  void paintEvent(QPaintEvent* event) override;
  // Tells WMSize of every new size, also while the control is hidden.
  void SizeChanged() override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  int BorderWidth() const;
  int ColExtent() const;  // width plus gap
  int RowExtent() const;  // height plus gap
  bool IsDayCell(int col, int row) const;
  int FullyVisibleRows() const;
  void ClampCurrent();
  void PlaceAfterFixed();
  void SendSize();
  void PaintBorder(QPainter& painter);
  void PaintCells(QPainter& painter, TCanvas& canvas);
  void PaintFixedLines(QPainter& painter);

  int colCount_ = 5;
  int rowCount_ = 5;
  int fixedCols_ = 1;
  int fixedRows_ = 1;
  int colWidth_ = 64;
  int rowHeight_ = 24;
  int gridLineWidth_ = 1;
  TGridOptions options_ =
      goFixedVertLine | goFixedHorzLine | goVertLine | goHorzLine | goRangeSelect;
  TBorderStyle borderStyle_ = TBorderStyle::bsSingle;
  bool ctl3d_ = true;
  TColor fixedColor_ = clBtnFace;
  int col_ = 1;
  int row_ = 1;
  bool picking_ = false;  // a left-button press started a pick
  TCanvas* canvas_ = nullptr;  // only while painting
  TNotifyEvent onClick_;
  TNotifyEvent onDblClick_;
};
