// The data grid: the records of a data set as rows under a row of column
// titles, with a narrow indicator column at the left, edited in place.
//
// Columns come from the column list (field, title, width) or, without one,
// from the data set's visible fields. The grid reads only the rows it shows,
// by their position, so a large table opens and scrolls at once.
//
// The user's keys:
//   Up, Down, Page Up, Page Down move between rows (Ctrl+Home, Ctrl+End to
//   the first and last); Left, Right, Home, End, Tab and Shift+Tab between
//   columns (Tab wraps to the next row; with no rows to move through, and
//   with Ctrl, Tab goes on to the next control). Down past the last row starts a new
//   record at the end; Insert starts one before the current row. Typing, F2
//   and Enter open the cell's editor; Enter in it stores the cell, Esc
//   discards the cell, and Esc once more cancels the record's edit.
//   Ctrl+Delete asks "Delete record?" and deletes when answered OK.
// Leaving a row posts it when it was changed and drops it when it is a new
// record the user has not touched; a new untouched record is dropped too
// when the focus leaves the grid for another control of the window. Columns
// whose field cannot be changed (calculated, auto-numbered, read-only) open
// no editor; integer columns take only digits, "+" and "-"; a looked-up
// column opens a list of the list data set's names, read afresh, and stores
// the chosen row's key. An error of the data layer is shown through the
// application's error box and leaves the row in edit with what was typed.
//
// While the data set is closed the grid shows its titles over an empty body
// and takes no typing.
#pragma once

#include <QMetaObject>
#include <QString>

#include <memory>
#include <vector>

#include "platform/widgets/Controls.h"
#include "platform/data/DB.h"

class QComboBox;
class QKeyEvent;
class TDBGridModel;
class TDBGridView;
enum class TGridIndicator;

// One column: the field it shows, its title and its width in pixels.
struct TColumn {
  QString FieldName;
  QString Title;
  int Width = -1;  // below zero: the grid's default width
};

class TDBGrid : public TWinControl {
 public:
  explicit TDBGrid(TComponent* owner);
  ~TDBGrid() override;

  // The width a column takes when it asks for the default.
  static constexpr int kDefaultColumnWidth = 64;

  TDataSource* DataSource() const;
  void SetDataSource(TDataSource* source);

  // The column list; empty: one column per visible field of the data set.
  const std::vector<TColumn>& Columns() const { return columns_; }
  void SetColumns(std::vector<TColumn> columns);
  // The width the column at `index` takes on the screen.
  int ColumnWidth(int index) const;
  // The height of the title row in pixels.
  int TitleHeight() const;

  const TFont& TitleFont() const { return titleFont_; }
  void SetTitleFont(const TFont& font);
  void SetFont(const TFont& font) override;

  // ---- what the grid shows now ---------------------------------------------
  int RowCount() const;
  int ColumnCount() const;
  QString CellText(int row, int column) const;
  QString ColumnTitle(int column) const;
  // The field of a shown column, or nullptr (closed, or no such field).
  TField* ColumnField(int column) const;
  // The current cell.
  int Row() const;
  int Col() const;
  // A cell's place in the body (Body()'s coordinates), where a click lands.
  QRect CellRect(int row, int column) const;
  QWidget* Body() const;
  // Whether a cell editor is open, and the editor (nullptr when none).
  bool EditorMode() const { return CellEditor() != nullptr; }
  QWidget* CellEditor() const;
  // Whether the keyboard focus is in the grid (its body or its editor).
  bool HasFocus() const;

 private:
  class Link;
  friend class TDBGridView;
  friend class TDBGridEditors;

  // ---- reactions to the data set -------------------------------------------
  void Bind();        // the data set opened, closed or changed its fields
  void Refresh();     // anything may have changed
  void ShowCurrent(); // the current record or the state changed
  void HandIn();      // hand in the editor's text before a post

  // ---- the user's work (from the view) -------------------------------------
  // Moves to cell (row, column); row RowCount() starts a new record at the
  // end. The row left is posted or dropped first.
  void GoTo(int row, int column);
  void GoToColumn(int column);
  // Tab (forward) and Shift+Tab: the next or previous cell, wrapping rows.
  void TabTo(bool forward);
  void InsertRecord();
  void DeleteRecord();
  void CancelRecord();
  // Opens the current cell's editor; `typed` replaces its text, `dropDown`
  // opens a looked-up column's list at once.
  void EditCell(const QString* typed, bool dropDown);
  // Stores the editor's value in the field (an error escapes); true when
  // there was something to store.
  void StoreEditor();
  // Stores and closes the editor; false, with the error shown and the editor
  // kept, when the value was refused.
  bool CloseEditor();
  // Closes the editor and forgets what it held.
  void DiscardEditor();
  // A key typed in the editor; true when the grid used it.
  bool EditorKey(QKeyEvent* event);
  // The user chose entry `index` of a looked-up column's list.
  void PickFromList(int index);
  // The focus went from the grid to another control of the window.
  void FocusLeft();

  bool CellEditable(int column) const;
  bool IntegerColumn(int column) const;
  QWidget* MakeEditor(QWidget* parent, int column);
  TGridIndicator IndicatorAt(int row) const;
  TDataSet* ActiveDataSet() const;
  // Runs `action` and shows an error escaping it; false when one did.
  bool Attempt(const std::function<void()>& action);
  void ApplySizes();

  std::unique_ptr<Link> link_;
  TDBGridView* view_;
  TDBGridModel* model_;
  std::vector<TColumn> columns_;
  std::vector<TColumn> shown_;        // the columns on the screen now
  TFont titleFont_;
  int column_ = 0;                    // the current column
  QString editorStart_;               // the text the editor opened with
  std::vector<TVariant> listKeys_;    // keys of a looked-up column's list
  QMetaObject::Connection focusWatch_;  // hears the focus leave the grid
};
