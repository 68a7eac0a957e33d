// The data grid on a Qt table view: the view's top header carries the
// column titles, its left header is the indicator column.
#include "platform/DBGrids.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QPainter>
#include <QStandardItemModel>
#include <QTableView>

#include <utility>

namespace {

// The indicator column is as wide as the classic grid's row marker.
constexpr int kIndicatorWidth = 11;

// A row (and the title row) is the font's line height with room for the
// cell's raised edges and the grid line below it.
int RowHeightFor(const TFont& font) { return QFontMetrics(font.ToQFont()).height() + 5; }

// The title row and the indicator column: raised grey cells (white edge
// above and left, grey below and right) between black grid lines, a title
// written two pixels in from the cell's corner.
class FixedCells : public QHeaderView {
 public:
  FixedCells(Qt::Orientation orientation, const TFont* font)
      : QHeaderView(orientation), font_(font) {}

 protected:
  void paintSection(QPainter* painter, const QRect& rect, int index) const override {
    if (!rect.isValid()) return;
    painter->save();
    const QRect cell = rect.adjusted(0, 0, -1, -1);  // the grid line is the last pixel
    painter->fillRect(rect, palette().color(QPalette::Button));
    painter->setPen(palette().color(QPalette::Shadow));
    painter->drawLine(rect.topRight(), rect.bottomRight());
    painter->drawLine(rect.bottomLeft(), rect.bottomRight());
    painter->setPen(palette().color(QPalette::Light));
    painter->drawLine(cell.topLeft(), cell.topRight());
    painter->drawLine(cell.topLeft(), cell.bottomLeft());
    painter->setPen(palette().color(QPalette::Dark));
    painter->drawLine(cell.topRight(), cell.bottomRight());
    painter->drawLine(cell.bottomLeft(), cell.bottomRight());
    const QString title = model() ? model()->headerData(index, orientation()).toString() : QString();
    if (!title.isEmpty()) {
      const QRect text = cell.adjusted(2, 2, -2, -1);
      painter->setClipRect(text);
      TControlText(*font_).Draw(*painter, text, Qt::AlignLeft | Qt::AlignTop, title);
    }
    painter->restore();
  }

 private:
  const TFont* font_;
};

}  // namespace

TDBGrid::TDBGrid(TComponent* owner)
    : TWinControl(owner), view_(new QTableView), model_(new QStandardItemModel(view_)) {
  SetColor(clWindow);
  view_->setHorizontalHeader(new FixedCells(Qt::Horizontal, &titleFont_));
  view_->setVerticalHeader(new FixedCells(Qt::Vertical, &titleFont_));
  view_->setModel(model_);
  view_->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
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
  // Below the last row the grid shows its own colour, not header grey.
  indicator->viewport()->setBackgroundRole(QPalette::Base);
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
