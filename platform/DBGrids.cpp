// The data grid on a Qt table view: the view's top header carries the
// column titles, its left header is the indicator column.
#include "platform/DBGrids.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QStandardItemModel>
#include <QTableView>

#include <utility>

namespace {

// The indicator column is as wide as the classic grid's row marker.
constexpr int kIndicatorWidth = 11;

// A row (and the title row) is the font's line height and a small margin.
int RowHeightFor(const TFont& font) { return QFontMetrics(font.ToQFont()).height() + 4; }

}  // namespace

TDBGrid::TDBGrid(TComponent* owner)
    : TWinControl(owner), view_(new QTableView), model_(new QStandardItemModel(view_)) {
  SetColor(clWindow);
  view_->setModel(model_);
  view_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  view_->setLineWidth(2);
  view_->setSelectionMode(QAbstractItemView::SingleSelection);
  view_->setSelectionBehavior(QAbstractItemView::SelectItems);
  QHeaderView* titles = view_->horizontalHeader();
  titles->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  titles->setHighlightSections(false);
  titles->setSectionsMovable(false);
  titles->setSectionResizeMode(QHeaderView::Interactive);
  QHeaderView* indicator = view_->verticalHeader();
  indicator->setSectionResizeMode(QHeaderView::Fixed);
  indicator->setHighlightSections(false);
  indicator->setFixedWidth(kIndicatorWidth);
  HostWidget(view_);
  SetTabStop(true);
  ApplySizes();
}

void TDBGrid::SetColumns(std::vector<TColumn> columns) {
  columns_ = std::move(columns);
  model_->setColumnCount(static_cast<int>(columns_.size()));
  for (int i = 0; i < static_cast<int>(columns_.size()); ++i)
    model_->setHeaderData(i, Qt::Horizontal, columns_[static_cast<std::size_t>(i)].Title);
  ApplySizes();
}

int TDBGrid::ColumnWidth(int index) const { return view_->columnWidth(index); }

int TDBGrid::TitleHeight() const { return view_->horizontalHeader()->height(); }

void TDBGrid::SetTitleFont(const TFont& font) {
  titleFont_ = font;
  view_->horizontalHeader()->setFont(font.ToQFont());
  ApplySizes();
}

void TDBGrid::SetFont(const TFont& font) {
  TWinControl::SetFont(font);
  ApplySizes();
}

void TDBGrid::ApplySizes() {
  for (int i = 0; i < static_cast<int>(columns_.size()); ++i) {
    const int width = columns_[static_cast<std::size_t>(i)].Width;
    view_->setColumnWidth(i, width >= 0 ? width : kDefaultColumnWidth);
  }
  view_->horizontalHeader()->setFixedHeight(RowHeightFor(titleFont_));
  view_->verticalHeader()->setDefaultSectionSize(RowHeightFor(Font()));
}
