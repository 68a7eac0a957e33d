// A bar chart of one figure per month (miles, or the expenses' amount),
// painted with QPainter into a given rectangle: the document puts two on a
// page, and the summary window shows the same.
//
// Bars rise from a zero line (a month whose figure is negative, as miles
// can be, hangs below it); the largest figure is written at the top of the
// scale, each bar's figure above it where there is room, and the months
// under the bars ("Oct", with the year under January and the first month;
// only every second, third... month, or every year, when they are many).
#pragma once

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QString>
#include <functional>
#include <vector>

#include "summary/summary.h"

class QPainter;

namespace daybook {

struct ChartSeries {
  QString title;
  std::function<std::int64_t(const MonthFigures&)> value;
  QColor color;
};

// The chart's two series: miles per month and expenses per month.
ChartSeries milesSeries();
ChartSeries expensesSeries();

void paintMonthChart(QPainter& painter, const QRectF& area, const QFont& font, const std::vector<MonthFigures>& months,
                     const ChartSeries& series);

}  // namespace daybook
