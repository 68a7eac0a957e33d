// The data grid: binding to the data set, the current cell, and the user's
// moves and edits turned into data set operations.
#include "platform/widgets/DBGrids.h"

#include <QApplication>
#include <QComboBox>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLineEdit>
#include <QKeyEvent>
#include <QRegularExpressionValidator>

#include <algorithm>
#include <utility>

#include "platform/widgets/DBCtrls.h"
#include "platform/widgets/DBGridModel.h"
#include "platform/widgets/DBGridView.h"
#include "platform/widgets/Dialogs.h"

namespace {

// The indicator column is as wide as the classic grid's row marker.
constexpr int kIndicatorWidth = 11;

// A row (and the title row) is the font's line height with room for the
// cell's raised edges and the grid line below it.
int RowHeightFor(const TFont& font) { return QFontMetrics(font.ToQFont()).height() + 5; }

// Climbs the parent chain, counting `widget` itself as within. A null widget gives false, so the
// result of QApplication::focusWidget() can be passed in even when nothing has the focus. The
// climb crosses window borders: a drop-down whose parent is the cell's editor still counts as
// inside the grid.
bool IsWithin(const QWidget* widget, const QWidget* ancestor) {
  for (; widget; widget = widget->parentWidget())
    if (widget == ancestor) return true;
  return false;
}

}  // namespace

// What the data set tells the grid.
class TDBGrid::Link : public TDataLink {
 public:
  explicit Link(TDBGrid* grid) : grid_(grid) {}
  // After this every notification below does nothing. The grid's destructor calls it before it
  // lets go of the data source, so a notification sent at that moment cannot reach a
  // half-destroyed grid.
  void Detach() { grid_ = nullptr; }

 protected:
  void ActiveChanged() override {
    if (grid_) grid_->Bind();
  }
  void LayoutChanged() override {
    if (grid_) grid_->Bind();
  }
  void DataSetChanged() override {
    if (grid_) grid_->Refresh();
  }
  void DataSetScrolled(int) override {
    if (grid_) grid_->Refresh();
  }
  void RecordChanged(TField*) override {
    if (grid_) grid_->model_->RowChanged(grid_->Row());
  }
  void EditingChanged() override {
    if (grid_) grid_->ShowCurrent();
  }
  // An error from storing the text is not caught here: it passes to whoever asked for the data, so
  // a post cannot carry on as if the text had been stored.
  void UpdateData() override {
    if (grid_) grid_->HandIn();
  }

 private:
  TDBGrid* grid_;
};

// The view must exist before the model, which takes it as its argument, so the members' order of
// declaration matters. `titleFont_` is declared later still: at this point the view gets the
// address of a font that is not constructed yet and must not read it in its constructor.
TDBGrid::TDBGrid(TComponent* owner)
    : TWinControl(owner),
      link_(std::make_unique<Link>(this)),
      view_(new TDBGridView(this, &titleFont_)),
      model_(new TDBGridModel(view_)) {
  SetColor(clWindow);
  view_->setModel(model_);
  view_->setItemDelegate(new TDBGridEditors(this, view_));
  view_->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
  view_->setSelectionMode(QAbstractItemView::SingleSelection);
  view_->setSelectionBehavior(QAbstractItemView::SelectItems);
  QHeaderView* titles = view_->horizontalHeader();
  titles->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  titles->setHighlightSections(false);
  titles->setSectionsMovable(false);
  titles->setSectionsClickable(false);
  titles->setSectionResizeMode(QHeaderView::Interactive);
  QHeaderView* indicator = view_->verticalHeader();
  indicator->setSectionResizeMode(QHeaderView::Fixed);
  indicator->setHighlightSections(false);
  // A click on a row's indicator cell moves to that row.
  indicator->setSectionsClickable(true);
  // The focus is taken first, so that ShowCurrent, at the end of GoTo, finds the grid focused and
  // paints the new cell as selected. The current column stays as it was.
  QObject::connect(indicator, &QHeaderView::sectionPressed, view_, [this](int row) {
    view_->setFocus(Qt::MouseFocusReason);
    DispatchHandled(this, [&] { GoTo(row, column_); });
  });
  indicator->setFixedWidth(kIndicatorWidth);
  // Below the last row the grid shows its own colour, not header grey.
  indicator->viewport()->setBackgroundRole(QPalette::Base);
  HostWidget(view_);
  SetTabStop(true);
  const auto focusMoved = [this](QWidget* from, QWidget* to) {
    // The current cell shows the selection colours only while the grid has
    // the focus.
    if (IsWithin(from, this) != IsWithin(to, this)) ShowCurrent();
    // Another control of this window took the focus; a box or a list of
    // its own window (an error, a drop-down) does not count.
    if (!from || !to || !IsWithin(from, this) || IsWithin(to, this)) return;
    if (to->window() != window()) return;
    DispatchHandled(this, [this] { FocusLeft(); });
  };
  // The connection hangs on the application object, which outlives the grid, so it is kept for the
  // destructor to cut.
  focusWatch_ = QObject::connect(qApp, &QApplication::focusChanged, view_, focusMoved);
  Bind();
}

TDBGrid::~TDBGrid() {
  // The view, destroyed after this body, gives up the focus as it goes.
  QObject::disconnect(focusWatch_);
  link_->Detach();
  link_->SetDataSource(nullptr);
}

TDataSource* TDBGrid::DataSource() const { return link_->DataSource(); }

void TDBGrid::SetDataSource(TDataSource* source) {
  link_->SetDataSource(source);
  Bind();
}

void TDBGrid::SetColumns(std::vector<TColumn> columns) {
  columns_ = std::move(columns);
  Bind();
}

// A closed data set counts the same as none at all: callers test this one pointer.
TDataSet* TDBGrid::ActiveDataSet() const { return link_->Active() ? link_->DataSet() : nullptr; }

// --------------------------------------------------------------- binding

void TDBGrid::Bind() {
  // The open editor's text is dropped, not stored: it belongs to a column layout that is about to
  // be replaced.
  DiscardEditor();
  TDataSet* dataSet = ActiveDataSet();
  // The automatic columns go into the copy and leave `columns_` empty, so the next Bind derives
  // them again from the fields the data set has then.
  shown_ = columns_;
  if (shown_.empty() && dataSet) {
    const int charWidth = QFontMetrics(Font().ToQFont()).averageCharWidth();
    for (const TField* field : dataSet->Fields()) {
      if (!field->Visible()) continue;
      const QString title = QString::fromStdString(field->DisplayLabel());
      // The wider of data and title wins, plus 4 pixels. With 10 characters of 7 pixels and a
      // title of 50, the width is max(70, 50) + 4 = 74.
      const int width = std::max(field->DisplayWidth() * charWidth,
                                 QFontMetrics(titleFont_.ToQFont()).horizontalAdvance(title)) + 4;
      shown_.push_back({QString::fromStdString(field->FieldName()), title, width});
    }
  }
  std::vector<TField*> fields;
  std::vector<QString> titles;
  for (const TColumn& column : shown_) {
    // A column without a field still takes its place in the list, so that one index means the same
    // column in `shown_`, the fields and the titles.
    fields.push_back(dataSet ? dataSet->FindField(column.FieldName.toStdString()) : nullptr);
    titles.push_back(column.Title);
  }
  model_->SetSource(dataSet, std::move(fields), std::move(titles));
  // Needs the new column count, so it follows SetSource. Column 5 becomes 2 when three columns are
  // left; with no columns the inner max keeps the upper bound at 0, as std::clamp must not get a
  // bound below the lower one.
  column_ = std::clamp(column_, 0, std::max(0, ColumnCount() - 1));
  ApplySizes();
  ShowCurrent();
}

void TDBGrid::Refresh() {
  TDataSet* dataSet = ActiveDataSet();
  // During an edit the editor stays open, so that a change notice from the data set does not wipe
  // out what the user is typing.
  if (!dataSet || !link_->Editing()) DiscardEditor();
  model_->Refresh();
  ShowCurrent();
}

void TDBGrid::ShowCurrent() {
  if (!link_->Editing()) DiscardEditor();
  TDataSet* dataSet = ActiveDataSet();
  // The indicator follows the data set's position and state, which may change while the view's
  // current cell does not, so it is repainted explicitly, and before the early return for an empty
  // grid.
  view_->verticalHeader()->viewport()->update();
  if (!dataSet || model_->rowCount() == 0 || ColumnCount() == 0) return;
  // RecNo counts from 1 and rows from 0: record 5 is row 4. A RecNo of 0 would give -1 and is
  // brought up to row 0.
  const int row = std::clamp(dataSet->RecNo() - 1, 0, model_->rowCount() - 1);
  const QModelIndex cell = model_->index(row, std::clamp(column_, 0, ColumnCount() - 1));
  if (view_->currentIndex() != cell && view_->currentIndex().row() != row) {
    // Moving the view's current cell closes an editor of another cell.
    DiscardEditor();
  }
  // Both flags move the current cell; without the focus, Clear leaves it unselected, so it loses
  // the selection colours but keeps its place.
  view_->selectionModel()->setCurrentIndex(
      cell, HasFocus() ? QItemSelectionModel::ClearAndSelect : QItemSelectionModel::Clear);
  view_->scrollTo(cell);
}

void TDBGrid::HandIn() { StoreEditor(); }

// ------------------------------------------------------------ what it shows

int TDBGrid::RowCount() const { return model_->rowCount(); }

int TDBGrid::ColumnCount() const { return model_->columnCount(); }

QString TDBGrid::CellText(int row, int column) const {
  return model_->data(model_->index(row, column), Qt::DisplayRole).toString();
}

QString TDBGrid::ColumnTitle(int column) const {
  return model_->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
}

TField* TDBGrid::ColumnField(int column) const { return model_->Field(column); }

int TDBGrid::Row() const {
  // This is the view's row, not the data set's: the two may differ between a move of the data set
  // and the next ShowCurrent.
  const QModelIndex current = view_->currentIndex();
  return current.isValid() ? current.row() : 0;
}

int TDBGrid::Col() const { return column_; }

QRect TDBGrid::CellRect(int row, int column) const {
  return view_->visualRect(model_->index(row, column));
}

QWidget* TDBGrid::Body() const { return view_->viewport(); }

QWidget* TDBGrid::CellEditor() const { return view_->CellEditor(); }

bool TDBGrid::HasFocus() const { return IsWithin(QApplication::focusWidget(), this); }

int TDBGrid::ColumnWidth(int index) const { return view_->columnWidth(index); }

int TDBGrid::TitleHeight() const { return view_->horizontalHeader()->height(); }

TGridIndicator TDBGrid::IndicatorAt(int row) const {
  const TDataSet* dataSet = ActiveDataSet();
  if (!dataSet || dataSet->RecordCount() == 0 || row != dataSet->RecNo() - 1)
    return TGridIndicator::None;
  switch (dataSet->State()) {
    case TDataSetState::dsEdit: return TGridIndicator::Editing;
    case TDataSetState::dsInsert: return TGridIndicator::Inserting;
    default: return TGridIndicator::Current;
  }
}

bool TDBGrid::CellEditable(int column) const {
  const TField* field = ColumnField(column);
  const TDataSet* dataSet = ActiveDataSet();
  if (!field || !dataSet || !dataSet->CanModify()) return false;
  // A looked-up field is never written itself: StoreEditor sets its key field. So it is the key
  // that must be changeable, and there must be a data set to fill the list from.
  if (field->Lookup()) {
    const TField* key = dataSet->FindField(field->KeyFields());
    return key && key->CanModify() && field->LookupDataSet();
  }
  return field->FieldKind() == TFieldKind::fkData && field->CanModify();
}

bool TDBGrid::IntegerColumn(int column) const {
  const TField* field = ColumnField(column);
  return field && !field->Lookup() && field->DataType() == TFieldType::ftInteger;
}

// ------------------------------------------------------------- moving

void TDBGrid::GoTo(int row, int column) {
  TDataSet* dataSet = ActiveDataSet();
  if (!dataSet || ColumnCount() == 0) return;
  column = std::clamp(column, 0, ColumnCount() - 1);
  // Comes before the state is read below, because storing the text can turn an untouched new
  // record into a changed one. A refused value cancels the whole move.
  if (!CloseEditor()) return;
  const int current = Row();
  row = std::max(row, 0);
  // Staying in the row posts nothing. Up in the first row ends here too, as row -1 was raised to
  // 0.
  if (row == current) {
    column_ = column;
    ShowCurrent();
    return;
  }
  // Must be read before CheckBrowseMode, which ends the insert state.
  const bool untouchedNew = dataSet->State() == TDataSetState::dsInsert && !dataSet->Modified();
  if (row >= RowCount()) {
    // Past the last row: a new record at the end, unless the last row is
    // one the user has not touched yet (or the blank row of an empty set).
    if (untouchedNew || dataSet->RecordCount() == 0 || !dataSet->CanModify()) return;
    dataSet->Append();
    column_ = column;
    ShowCurrent();
    return;
  }
  // Leaving the row posts it, or drops a new record nobody touched; the rows
  // below a dropped one move up by one.
  dataSet->CheckBrowseMode();
  // If a new record at row 2 is dropped, a move to row 5 goes to row 4, while row 1 stays 1.
  // Otherwise the move is counted from where the record stands after the post: going from row 2 to
  // 3 is a step of +1, so if the record now has RecNo 8 (row 7), the target is row 8.
  int target = untouchedNew ? (row > current ? row - 1 : row)
                            : dataSet->RecNo() - 1 + (row - current);
  target = std::clamp(target, 0, std::max(0, dataSet->RecordCount() - 1));
  if (dataSet->RecordCount() > 0) dataSet->SetRecNo(target + 1);
  // Set only after the data set calls: an error thrown by one of them leaves the current column
  // unchanged.
  column_ = column;
  ShowCurrent();
}

void TDBGrid::GoToColumn(int column) {
  // An index out of range is ignored here, where GoTo would clamp it. The record is not left, so
  // it stays in edit.
  if (column < 0 || column >= ColumnCount() || !CloseEditor()) return;
  column_ = column;
  ShowCurrent();
}

void TDBGrid::TabTo(bool forward) {
  // With three columns, Tab in column 2 goes to column 0 of the next row, and in the last row GoTo
  // turns that into a new record. Shift+Tab in the first cell of the first row does nothing.
  const int column = column_ + (forward ? 1 : -1);
  if (column >= 0 && column < ColumnCount())
    GoToColumn(column);
  else if (forward)
    GoTo(Row() + 1, 0);
  else if (Row() > 0)
    GoTo(Row() - 1, ColumnCount() - 1);
}

void TDBGrid::InsertRecord() {
  TDataSet* dataSet = ActiveDataSet();
  // The editor is closed before the insert, so its text goes to the record it was typed in and not
  // to the new one.
  if (!dataSet || !dataSet->CanModify() || !CloseEditor()) return;
  dataSet->Insert();
  ShowCurrent();
}

void TDBGrid::DeleteRecord() {
  TDataSet* dataSet = ActiveDataSet();
  if (!dataSet || !dataSet->CanModify() || dataSet->RecordCount() == 0) return;
  // Dropped, not stored: a value that the field refuses would otherwise stand in the way of
  // deleting its own record.
  DiscardEditor();
  if (!AskOkCancel("Delete record?")) return;
  dataSet->Delete();
  ShowCurrent();
}

void TDBGrid::CancelRecord() {
  TDataSet* dataSet = ActiveDataSet();
  if (dataSet && link_->Editing()) dataSet->Cancel();
}

void TDBGrid::FocusLeft() {
  TDataSet* dataSet = ActiveDataSet();
  // The text is stored before the check below, so that a new record whose first value is still in
  // the editor can count as modified. A changed record is not posted here and stays in edit.
  if (!dataSet || !CloseEditor()) return;
  if (dataSet->State() == TDataSetState::dsInsert && !dataSet->Modified()) dataSet->Cancel();
}

// ------------------------------------------------------------- editing

void TDBGrid::EditCell(const QString* typed, bool dropDown) {
  TDataSet* dataSet = ActiveDataSet();
  if (!dataSet || EditorMode() || !CellEditable(column_)) return;
  // QLineEdit applies no validator to text set by the program, so the opening text is checked
  // here; the validator from MakeEditor covers what is typed afterwards.
  if (typed && IntegerColumn(column_)) {
    for (const QChar c : *typed)
      if (!c.isDigit() && c != '+' && c != '-') return;
  }
  // An empty data set starts its first record here.
  if (!link_->Edit()) return;
  // Brings the view's current cell to the data set's record first, since Edit may have started a
  // new one and the editor is meant for that cell.
  ShowCurrent();
  view_->OpenCellEditor();
  QWidget* editor = CellEditor();
  TField* field = ColumnField(column_);
  if (!editor || !field) return;
  if (auto* line = qobject_cast<QLineEdit*>(editor)) {
    // Remembers the field's text even when typed text replaces it. With "12" in the field and "5"
    // typed, StoreEditor compares "5" with "12" and stores it; an editor opened and left alone
    // compares equal and stores nothing.
    editorStart_ = QString::fromStdString(field->Text());
    line->setText(typed ? *typed : editorStart_);
    if (typed)
      line->end(false);
    else
      line->selectAll();
  } else if (auto* list = qobject_cast<QComboBox*>(editor)) {
    if (typed) {
      // The match ignores case, and the first hit wins: "b" selects the first name starting with
      // "b" or "B". Without a hit the entry of the present key stays selected. Selecting by code
      // does not emit `activated`, so nothing is stored yet.
      const int found = list->findText(*typed, Qt::MatchStartsWith);
      if (found >= 0) list->setCurrentIndex(found);
    }
    if (dropDown) list->showPopup();
  }
  editor->setFocus();
}

QWidget* TDBGrid::MakeEditor(QWidget* parent, int column) {
  TField* field = ColumnField(column);
  TDataSet* dataSet = ActiveDataSet();
  if (field && dataSet && field->Lookup()) {
    auto* list = new QComboBox(parent);
    list->setEditable(false);
    QStringList names;
    listKeys_.clear();
    // Keys and names are filled side by side: entry i of the list box stands for `listKeys_[i]`,
    // which StoreEditor relies on. Sorting or filtering the box alone would store wrong keys.
    ReadLookupList(field->LookupDataSet(), field->LookupKeyFields(), field->LookupResultField(),
                   listKeys_, names);
    list->addItems(names);
    const TField* key = dataSet->FindField(field->KeyFields());
    // Stays -1, with no entry selected, when the key is null or not in the list; StoreEditor then
    // writes nothing until the user chooses. Among equal keys the first is taken.
    int current = -1;
    for (std::size_t i = 0; key && !key->IsNull() && i < listKeys_.size(); ++i)
      if (listKeys_[i] == key->Value()) {
        current = static_cast<int>(i);
        break;
      }
    list->setCurrentIndex(current);
    // `activated` comes only from the user's choice, also when the same entry is chosen again, so
    // setCurrentIndex in this class does not close the editor.
    QObject::connect(list, &QComboBox::activated, list, [this](int index) {
      DispatchHandled(this, [&] { PickFromList(index); });
    });
    return list;
  }
  auto* line = new QLineEdit(parent);
  line->setFrame(false);
  // Limits the characters, not their order: "5-3" gets through here and is left for the field's
  // SetText to judge.
  if (IntegerColumn(column))
    line->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9+-]*"), line));
  if (field && field->DataType() == TFieldType::ftString && field->Size() > 0)
    line->setMaxLength(field->Size());
  return line;
}

void TDBGrid::StoreEditor() {
  QWidget* editor = CellEditor();
  TField* field = ColumnField(column_);
  TDataSet* dataSet = ActiveDataSet();
  if (!editor || !field || !dataSet) return;
  if (auto* line = qobject_cast<QLineEdit*>(editor)) {
    const QString text = line->text();
    // Unchanged text is not written back, so merely opening and closing an editor does not touch
    // the field.
    if (text == editorStart_) return;
    field->SetText(text.toStdString());
    // Reached only when SetText did not throw. A second call with the same text, as when a post
    // follows, then does nothing, while a refused text still differs and is tried again.
    editorStart_ = text;
  } else if (auto* list = qobject_cast<QComboBox*>(editor)) {
    const int index = list->currentIndex();
    TField* key = dataSet->FindField(field->KeyFields());
    if (!key || index < 0 || index >= static_cast<int>(listKeys_.size())) return;
    const TVariant& chosen = listKeys_[static_cast<std::size_t>(index)];
    if (!(key->Value() == chosen)) key->SetValue(chosen);
  }
}

bool TDBGrid::CloseEditor() {
  QWidget* editor = CellEditor();
  if (!editor) return true;
  if (!Attempt([this] { StoreEditor(); })) {
    // The editor is looked up again, as it may have gone while the error was being shown.
    if (QWidget* kept = CellEditor()) kept->setFocus();
    return false;
  }
  DiscardEditor();
  return true;
}

void TDBGrid::DiscardEditor() {
  view_->DropCellEditor();
  // What MakeEditor and EditCell remembered is valid for one editor only. This also runs with no
  // editor open, as Bind does during construction.
  editorStart_.clear();
  listKeys_.clear();
}

void TDBGrid::PickFromList(int index) {
  auto* list = qobject_cast<QComboBox*>(CellEditor());
  if (!list) return;
  list->setCurrentIndex(index);
  CloseEditor();
}

// False leaves the key to the editor, so Left, Right, Home and End move within the text. The moves
// go through GoTo and GoToColumn, which store the text first and stay put if it is refused.
bool TDBGrid::EditorKey(QKeyEvent* event) {
  const bool alt = event->modifiers() & Qt::AltModifier;
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: CloseEditor(); return true;
    case Qt::Key_Escape: DiscardEditor(); return true;
    case Qt::Key_Tab: TabTo(true); return true;
    case Qt::Key_Backtab: TabTo(false); return true;
    case Qt::Key_Up: GoTo(Row() - 1, column_); return true;
    case Qt::Key_Down:
      if (alt) return false;  // a list opens
      GoTo(Row() + 1, column_);
      return true;
    case Qt::Key_PageUp: GoTo(std::max(0, Row() - view_->VisibleRows()), column_); return true;
    case Qt::Key_PageDown:
      // Capped at the last row, so that Page Down does not start a new record as Down does: from
      // row 95 of 100 with 10 visible, min(99, 105) gives 99.
      GoTo(std::min(RowCount() - 1, Row() + view_->VisibleRows()), column_);
      return true;
    default: return false;
  }
}

bool TDBGrid::Attempt(const std::function<void()>& action) {
  try {
    action();
    return true;
  } catch (...) {
    // Catching the error here tells the caller that the action failed; rethrowing it inside
    // DispatchHandled still sends it through the same handling as errors from the other user
    // actions.
    const std::exception_ptr error = std::current_exception();
    DispatchHandled(this, [error] { std::rethrow_exception(error); });
    return false;
  }
}

// --------------------------------------------------------------- looks

void TDBGrid::SetTitleFont(const TFont& font) {
  titleFont_ = font;
  view_->horizontalHeader()->setFont(font.ToQFont());
  ApplySizes();
}

void TDBGrid::SetFont(const TFont& font) {
  // The base class must take the font first, because ApplySizes computes the row height from
  // Font().
  TWinControl::SetFont(font);
  ApplySizes();
}

void TDBGrid::ApplySizes() {
  // Every call puts back the listed widths, so a width the user dragged lasts only until the next
  // Bind or font change. A width of -1 becomes 64, while 0 is kept as 0.
  for (int i = 0; i < static_cast<int>(shown_.size()); ++i) {
    const int width = shown_[static_cast<std::size_t>(i)].Width;
    view_->setColumnWidth(i, width >= 0 ? width : kDefaultColumnWidth);
  }
  view_->horizontalHeader()->setFixedHeight(RowHeightFor(titleFont_));
  // Setting the row height walks every row, even to the same value.
  QHeaderView* rows = view_->verticalHeader();
  const int rowHeight = RowHeightFor(Font());
  if (rows->defaultSectionSize() != rowHeight) rows->setDefaultSectionSize(rowHeight);
}
