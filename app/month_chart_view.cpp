// Painting the months' chart in the window.
#include "app/month_chart_view.h"

#include <QPainter>

#include "summary/document_chart.h"

// Holds the months handed to SetMonths and, on each repaint, draws two charts of them side by
// side: miles in the left half, expenses in the right.
TMonthChartView::TMonthChartView(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("MonthChart"));
  setMinimumHeight(150);
}

void TMonthChartView::SetMonths(std::vector<daybook::MonthFigures> months) {
  months_ = std::move(months);
  update();
}

void TMonthChartView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), palette().base());
  // Without months only the background stays.
  if (months_.empty()) return;
  const QRectF area = QRectF(rect()).adjusted(6, 4, -6, -4);
  // A widget 420 wide leaves 408, halves of 204 and charts of 196, with 16 between them.
  const double half = area.width() / 2;
  daybook::paintMonthChart(painter, QRectF(area.left(), area.top(), half - 8, area.height()), font(), months_,
                           daybook::milesSeries());
  daybook::paintMonthChart(painter, QRectF(area.left() + half + 8, area.top(), half - 8, area.height()), font(),
                           months_, daybook::expensesSeries());
}
