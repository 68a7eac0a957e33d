// The data grid: a table of a data set's rows under a row of column titles,
// with a narrow indicator column at the left.
//
// For now the grid shows its titles over an empty body; the data layer binds
// it to a data source and fills the rows.
#pragma once

#include <QString>

#include <vector>

#include "platform/Controls.h"

class QStandardItemModel;
class QTableView;

// One column: the field it shows, its title and its width in pixels.
struct TColumn {
  QString FieldName;
  QString Title;
  int Width = -1;  // below zero: the grid's default width
};

class TDBGrid : public TWinControl {
 public:
  explicit TDBGrid(TComponent* owner);

  // The width a column takes when it asks for the default.
  static constexpr int kDefaultColumnWidth = 64;

  const std::vector<TColumn>& Columns() const { return columns_; }
  void SetColumns(std::vector<TColumn> columns);
  // The width the column at `index` takes on the screen.
  int ColumnWidth(int index) const;
  // The height of the title row in pixels.
  int TitleHeight() const;

  const TFont& TitleFont() const { return titleFont_; }
  void SetTitleFont(const TFont& font);
  void SetFont(const TFont& font) override;

 private:
  void ApplySizes();

  QTableView* view_;
  QStandardItemModel* model_;
  std::vector<TColumn> columns_;
  TFont titleFont_;
};
