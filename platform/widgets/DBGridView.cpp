// The grid's table view: raised fixed cells, the row indicator, and keys,
// clicks and editors handed to the grid.
#include "platform/widgets/DBGridView.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>

#include "platform/widgets/DBGrids.h"

namespace {

// The indicator glyphs, black, centred in the cell.
void DrawIndicator(QPainter& painter, const QRect& cell, TGridIndicator glyph) {
  const QPoint c = cell.center();
  painter.setPen(Qt::black);
  painter.setBrush(Qt::black);
  switch (glyph) {
    case TGridIndicator::None: break;
    case TGridIndicator::Current: {  // a solid triangle pointing right
      // With the centre at (10, 10) the corners are (8, 6), (12, 10) and (8, 14).
      const QPoint points[] = {{c.x() - 2, c.y() - 4}, {c.x() + 2, c.y()}, {c.x() - 2, c.y() + 4}};
      painter.drawPolygon(points, 3);
      break;
    }
    case TGridIndicator::Editing:  // an I-beam
      // The stem runs from 4 above the centre to 4 below. The serifs lie one pixel beyond each end
      // and leave the middle column free, which gives the split ends of a text cursor.
      painter.drawLine(c.x(), c.y() - 4, c.x(), c.y() + 4);
      painter.drawLine(c.x() - 2, c.y() - 5, c.x() - 1, c.y() - 5);
      painter.drawLine(c.x() + 1, c.y() - 5, c.x() + 2, c.y() - 5);
      painter.drawLine(c.x() - 2, c.y() + 5, c.x() - 1, c.y() + 5);
      painter.drawLine(c.x() + 1, c.y() + 5, c.x() + 2, c.y() + 5);
      break;
    case TGridIndicator::Inserting:  // a star of three strokes
      painter.drawLine(c.x(), c.y() - 3, c.x(), c.y() + 3);
      painter.drawLine(c.x() - 3, c.y() - 2, c.x() + 3, c.y() + 2);
      painter.drawLine(c.x() - 3, c.y() + 2, c.x() + 3, c.y() - 2);
      break;
  }
}

// The title row and the indicator column: raised grey cells (white edge
// above and left, grey below and right) between black grid lines, a title
// written two pixels in from the cell's corner.
class FixedCells : public QHeaderView {
 public:
  // One class serves both headers, and paintSection tells them apart by orientation. The font is
  // kept as a pointer and read at each paint, so it must outlive the header.
  FixedCells(Qt::Orientation orientation, const TFont* font)
      : QHeaderView(orientation), font_(font) {}

  // Asked at each paint, so the header keeps no row state of its own and a repaint is enough to
  // show a new one. Set for the vertical header only.
  std::function<TGridIndicator(int row)> indicator;

 protected:
  void paintSection(QPainter* painter, const QRect& rect, int index) const override {
    if (!rect.isValid()) return;
    painter->save();
    // For a section 20 pixels wide starting at 0, the cell covers 0 to 18 and the black line
    // stands at 19.
    const QRect cell = rect.adjusted(0, 0, -1, -1);  // the grid line is the last pixel
    painter->fillRect(rect, palette().color(QPalette::Button));
    painter->setPen(palette().color(QPalette::Shadow));
    painter->drawLine(rect.topRight(), rect.bottomRight());
    painter->drawLine(rect.bottomLeft(), rect.bottomRight());
    painter->setPen(palette().color(QPalette::Light));
    painter->drawLine(cell.topLeft(), cell.topRight());
    painter->drawLine(cell.topLeft(), cell.bottomLeft());
    // Drawn after the light edge, so the two corners they share, top right and bottom left, end up
    // dark.
    painter->setPen(palette().color(QPalette::Dark));
    painter->drawLine(cell.topRight(), cell.bottomRight());
    painter->drawLine(cell.bottomLeft(), cell.bottomRight());
    if (orientation() == Qt::Vertical) {
      // Calling an empty std::function throws, hence the test.
      if (indicator) DrawIndicator(*painter, cell, indicator(index));
    } else {
      const QString title =
          model() ? model()->headerData(index, orientation()).toString() : QString();
      if (!title.isEmpty()) {
        const QRect text = cell.adjusted(2, 2, -2, -1);
        // Keeps a long title from running over the edge and into the next section. The restore at
        // the end lifts the clip again.
        painter->setClipRect(text);
        TControlText(*font_).Draw(*painter, text, Qt::AlignLeft | Qt::AlignTop, title);
      }
    }
    painter->restore();
  }

 private:
  const TFont* font_;
};

// Decides whether a key starts an edit with its own character. Shift is not ruled out, so "A"
// counts, while Ctrl+A does not, nor does a key without text such as Shift alone.
bool IsPrintable(const QKeyEvent* event) {
  if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
  const QString text = event->text();
  return !text.isEmpty() && text.at(0).isPrint();
}

}  // namespace

// ------------------------------------------------------------ TDBGridView

TDBGridView::TDBGridView(TDBGrid* grid, const TFont* titleFont) : grid_(grid) {
  setHorizontalHeader(new FixedCells(Qt::Horizontal, titleFont));
  auto* indicator = new FixedCells(Qt::Vertical, titleFont);
  indicator->indicator = [grid](int row) { return grid->IndicatorAt(row); };
  setVerticalHeader(indicator);
  // Qt opens no editor by itself. The ways in are the grid's EditCell calls and OpenCellEditor.
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  // With this on, Qt passes Tab to keyPressEvent first and moves the focus only if the event comes
  // back ignored.
  setTabKeyNavigation(true);
}

// Looks only at the current cell, so an editor has to be dropped before the current index moves
// away from it.
QWidget* TDBGridView::CellEditor() const {
  const QModelIndex current = currentIndex();
  return current.isValid() ? indexWidget(current) : nullptr;
}

void TDBGridView::OpenCellEditor() {
  const QModelIndex current = currentIndex();
  // AllEditTriggers makes Qt open the editor even though the view's own triggers are switched off.
  if (current.isValid()) edit(current, QAbstractItemView::AllEditTriggers, nullptr);
}

void TDBGridView::DropCellEditor() {
  if (QWidget* editor = CellEditor()) {
    // Read before closing, since closing takes the focus from the editor. It then goes back to the
    // view so that the next key still reaches the grid.
    const bool hadFocus = editor->hasFocus();
    closeEditor(editor, QAbstractItemDelegate::NoHint);
    if (hadFocus) setFocus();
  }
}

int TDBGridView::VisibleRows() const {
  // At least 1, as it is the divisor below.
  const int rowHeight = std::max(1, verticalHeader()->defaultSectionSize());
  // A body 200 pixels high with rows of 18 gives 11. A body lower than one row still gives 1, so
  // that Page Up and Page Down move at all.
  return std::max(1, viewport()->height() / rowHeight);
}

QItemSelectionModel::SelectionFlags TDBGridView::selectionCommand(const QModelIndex& index,
                                                                  const QEvent*) const {
  // The event is not looked at, so Ctrl and Shift cannot extend the selection: a valid cell
  // replaces it, and an invalid one leaves it as it was.
  return index.isValid() ? QItemSelectionModel::ClearAndSelect : QItemSelectionModel::NoUpdate;
}

void TDBGridView::Cell(int row, int column) {
  DispatchHandled(grid_, [&] { grid_->GoTo(row, column); });
}

void TDBGridView::keyPressEvent(QKeyEvent* event) {
  // Tab moves between the cells; without rows (no base open) and with Ctrl
  // it moves on to the next control, as in a dialog.
  const bool tab = event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab;
  if (tab && (grid_->RowCount() == 0 || (event->modifiers() & Qt::ControlModifier))) {
    // The scroll area's version is called directly because the item view's own override would send
    // Tab back into this method. Without Ctrl, ignoring the event is enough: Qt then moves the
    // focus itself.
    if (event->modifiers() & Qt::ControlModifier)
      QAbstractScrollArea::focusNextPrevChild(event->key() == Qt::Key_Tab &&
                                              !(event->modifiers() & Qt::ShiftModifier));
    else
      event->ignore();
    return;
  }
  // Position is taken once, before any work, so each case below counts from the cell the key was
  // pressed in.
  const int row = grid_->Row();
  const int column = grid_->Col();
  const bool ctrl = event->modifiers() & Qt::ControlModifier;
  const bool alt = event->modifiers() & Qt::AltModifier;
  // The base class is not called, so Qt's own cursor moves never compete with the grid's. A key
  // that matches no case and is not printable does nothing.
  DispatchHandled(grid_, [&] {
    switch (event->key()) {
      // Not clamped here, nor is Down: on the first row GoTo receives -1, and on the last row
      // RowCount().
      case Qt::Key_Up: grid_->GoTo(row - 1, column); break;
      case Qt::Key_Down:
        if (alt)
          grid_->EditCell(nullptr, true);
        else
          grid_->GoTo(row + 1, column);
        break;
      // From row 5 with 11 rows visible, 5 - 11 is cut off at row 0.
      case Qt::Key_PageUp: grid_->GoTo(std::max(0, row - VisibleRows()), column); break;
      case Qt::Key_PageDown:
        // From row 95 of 100 with 11 rows visible, 106 is cut off at 99, the last row.
        grid_->GoTo(std::min(grid_->RowCount() - 1, row + VisibleRows()), column);
        break;
      case Qt::Key_Home:
        // Ctrl goes to the first row in the same column; without it, to the first column in the
        // same row. End mirrors this.
        if (ctrl)
          grid_->GoTo(0, column);
        else
          grid_->GoToColumn(0);
        break;
      case Qt::Key_End:
        if (ctrl)
          grid_->GoTo(grid_->RowCount() - 1, column);
        else
          grid_->GoToColumn(grid_->ColumnCount() - 1);
        break;
      case Qt::Key_Left: grid_->GoToColumn(column - 1); break;
      case Qt::Key_Right: grid_->GoToColumn(column + 1); break;
      case Qt::Key_Tab: grid_->TabTo(true); break;
      case Qt::Key_Backtab: grid_->TabTo(false); break;
      case Qt::Key_Insert: grid_->InsertRecord(); break;
      case Qt::Key_Delete:
        // Delete alone is swallowed here, so a record goes only with Ctrl held.
        if (ctrl) grid_->DeleteRecord();
        break;
      case Qt::Key_Escape: grid_->CancelRecord(); break;
      case Qt::Key_F2:
      case Qt::Key_Return:
      case Qt::Key_Enter: grid_->EditCell(nullptr, true); break;
      default:
        if (IsPrintable(event)) {
          // A local copy, because EditCell takes a pointer to the text, which is valid only during
          // this call.
          const QString typed = event->text();
          grid_->EditCell(&typed, false);
        }
        break;
    }
  });
}

void TDBGridView::mousePressEvent(QMouseEvent* event) {
  // The base handler is not called, so the focus has to be taken here. Buttons other than the left
  // do no more than this.
  setFocus(Qt::MouseFocusReason);
  const QModelIndex at = indexAt(event->position().toPoint());
  if (!at.isValid() || event->button() != Qt::LeftButton) return;
  // The first click on a cell moves to it and a second one opens its editor. The current index
  // must be compared before Cell moves it.
  if (at == currentIndex() && !CellEditor()) {
    DispatchHandled(grid_, [&] { grid_->EditCell(nullptr, true); });
    return;
  }
  Cell(at.row(), at.column());
}

// Qt delivers the second press of a double click here and not to mousePressEvent. On another cell
// the first press moves there and this one opens the editor; if the first press already opened it,
// nothing more happens.
void TDBGridView::mouseDoubleClickEvent(QMouseEvent* event) {
  const QModelIndex at = indexAt(event->position().toPoint());
  if (at.isValid() && at == currentIndex() && !CellEditor())
    DispatchHandled(grid_, [&] { grid_->EditCell(nullptr, true); });
}

// --------------------------------------------------------- TDBGridEditors

QWidget* TDBGridEditors::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                      const QModelIndex& index) const {
  // The row plays no part: the column alone decides the kind of editor.
  return grid_->MakeEditor(parent, index.column());
}

void TDBGridEditors::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                          const QModelIndex&) const {
  // The editor covers the cell, the grid lines excepted.
  editor->setGeometry(option.rect);
}

bool TDBGridEditors::eventFilter(QObject* object, QEvent* event) {
  auto* editor = qobject_cast<QWidget*>(object);
  // The base class filter is not called, so Qt's own handling of Enter, Esc, Tab and lost focus in
  // an editor does not apply. Closing and storing are left to the grid.
  if (!editor || event->type() != QEvent::KeyPress) return false;
  // A key whose work failed was still used: it must not reach the grid again.
  bool used = true;
  DispatchHandled(grid_, [&] { used = grid_->EditorKey(static_cast<QKeyEvent*>(event)); });
  // True stops the key here; false lets the editor handle it as usual.
  return used;
}
