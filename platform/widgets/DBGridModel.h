// The rows a data grid shows, as a Qt table model over a data set.
//
// Nothing is copied: each cell the view paints is read from the data set by
// its position when the view asks for it, so that a table of a million rows
// costs no more to show than one of ten. The row count is remembered and
// changes only through Refresh, so that the view always hears of it.
//
// An open data set without records shows one blank row (a new record is
// started there when the user types); a closed one shows none.
#pragma once

#include <QAbstractTableModel>

#include <vector>

class TDataSet;
class TField;

class TDBGridModel : public QAbstractTableModel {
 public:
  explicit TDBGridModel(QObject* parent) : QAbstractTableModel(parent) {}

  // What to show: the data set (nullptr or closed: nothing), one field per
  // column (nullptr for a column whose field is missing) and their titles.
  void SetSource(TDataSet* dataSet, std::vector<TField*> fields, std::vector<QString> titles);
  // Reads the row count again and tells the view that every shown cell may
  // have changed.
  void Refresh();
  // Tells the view that the cells of one row changed.
  void RowChanged(int row);

  TField* Field(int column) const;
  TDataSet* DataSet() const { return dataSet_; }

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  // Every cell may take an editor; the grid decides which one opens.
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 private:
  int CountRows() const;

  TDataSet* dataSet_ = nullptr;
  std::vector<TField*> fields_;
  std::vector<QString> titles_;
  int rows_ = 0;
};
