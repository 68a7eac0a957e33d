// The Qt side of the data grid: a table view whose keys, clicks and in-place
// editors are handed to the grid (TDBGrid), which moves and changes the data
// set; the view itself only paints and places.
//
// The title row and the indicator column are painted as raised grey cells;
// the indicator cell of the current row carries an arrow (browsing), an
// I-beam (editing) or a star (a new record).
#pragma once

#include <QStyledItemDelegate>
#include <QTableView>

class TDBGrid;
struct TFont;

// What the indicator cell of a row shows.
enum class TGridIndicator { None, Current, Editing, Inserting };

class TDBGridView : public QTableView {
 public:
  TDBGridView(TDBGrid* grid, const TFont* titleFont);

  // The open cell editor, or nullptr.
  QWidget* CellEditor() const;
  // Opens the editor of the current cell (the grid's delegate makes it).
  void OpenCellEditor();
  // Closes the open editor without storing anything.
  void DropCellEditor();
  // Rows wholly visible in the body.
  int VisibleRows() const;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  // Key and mouse work is the grid's: Qt's own selection moves are off.
  QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                       const QEvent* event) const override;

 private:
  void Cell(int row, int column);
  TDBGrid* grid_;
};

// Makes the in-place editors (a line for text and numbers, a list for a
// looked-up column) and hands every key typed in them to the grid.
class TDBGridEditors : public QStyledItemDelegate {
 public:
  explicit TDBGridEditors(TDBGrid* grid, QObject* parent)
      : QStyledItemDelegate(parent), grid_(grid) {}

  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                        const QModelIndex& index) const override;
  // The grid fills the editor and stores its value itself.
  void setEditorData(QWidget*, const QModelIndex&) const override {}
  void setModelData(QWidget*, QAbstractItemModel*, const QModelIndex&) const override {}
  void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                            const QModelIndex& index) const override;

 protected:
  bool eventFilter(QObject* object, QEvent* event) override;

 private:
  TDBGrid* grid_;
};
