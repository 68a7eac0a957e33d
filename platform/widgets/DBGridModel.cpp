// Cells read from the data set by position, only when the view paints them.
#include "platform/widgets/DBGridModel.h"

#include <utility>

#include "platform/data/DB.h"

namespace {

// Numbers stand to the right of their cells, as in a ledger.
bool IsNumber(const TField* field) {
  switch (field->DataType()) {
    case TFieldType::ftInteger:
    case TFieldType::ftAutoInc:
    case TFieldType::ftFloat: return true;
    default: return false;
  }
}

}  // namespace

void TDBGridModel::SetSource(TDataSet* dataSet, std::vector<TField*> fields,
                             std::vector<QString> titles) {
  beginResetModel();
  dataSet_ = dataSet;
  fields_ = std::move(fields);
  titles_ = std::move(titles);
  rows_ = CountRows();
  endResetModel();
}

int TDBGridModel::CountRows() const {
  if (!dataSet_ || !dataSet_->Active()) return 0;
  return std::max(1, dataSet_->RecordCount());
}

void TDBGridModel::Refresh() {
  const int rows = CountRows();
  if (rows != rows_) {
    beginResetModel();
    rows_ = rows;
    endResetModel();
  } else if (rows_ > 0 && !fields_.empty()) {
    emit dataChanged(index(0, 0), index(rows_ - 1, columnCount() - 1));
  }
  // The indicator column is repainted by the grid: telling the header of
  // every row would cost a walk over all of them.
}

void TDBGridModel::RowChanged(int row) {
  if (row < 0 || row >= rows_ || fields_.empty()) return;
  emit dataChanged(index(row, 0), index(row, columnCount() - 1));
}

TField* TDBGridModel::Field(int column) const {
  if (column < 0 || column >= static_cast<int>(fields_.size())) return nullptr;
  return fields_[static_cast<std::size_t>(column)];
}

int TDBGridModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : rows_;
}

int TDBGridModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(titles_.size());
}

QVariant TDBGridModel::data(const QModelIndex& index, int role) const {
  TField* field = Field(index.column());
  if (!field || !dataSet_ || !dataSet_->Active()) return {};
  switch (role) {
    case Qt::DisplayRole:
      // The blank row of an empty data set reads as nothing.
      if (index.row() >= dataSet_->RecordCount()) return QString();
      return QString::fromStdString(dataSet_->DisplayTextAt(index.row() + 1, field));
    case Qt::TextAlignmentRole:
      return static_cast<int>((IsNumber(field) ? Qt::AlignRight : Qt::AlignLeft) |
                              Qt::AlignVCenter);
    default: return {};
  }
}

Qt::ItemFlags TDBGridModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable;
}

QVariant TDBGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role != Qt::DisplayRole || orientation != Qt::Horizontal) return {};
  if (section < 0 || section >= static_cast<int>(titles_.size())) return {};
  return titles_[static_cast<std::size_t>(section)];
}
