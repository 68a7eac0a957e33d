// Painting a bar chart of the months.
#include "summary/document_chart.h"

#include <QFontMetricsF>
#include <QLocale>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace daybook {

// Each series pairs a title and a colour with a function that picks one figure out of a month, so
// one painting routine serves both. paintMonthChart calls that function once over all months to
// find the scale and again for each bar. Bars, scale lines and labels share one mapping from
// figure to height, which always includes zero. The painter's state is saved at the start and
// restored on each way out.
ChartSeries milesSeries() {
  return {QStringLiteral("Miles per month"), [](const MonthFigures& m) { return m.miles; }, QColor(0x3a, 0x6e, 0xa5)};
}

ChartSeries expensesSeries() {
  return {QStringLiteral("Expenses per month"), [](const MonthFigures& m) { return m.expenseTotal; },
          QColor(0xc0, 0x6c, 0x2b)};
}

void paintMonthChart(QPainter& painter, const QRectF& area, const QFont& font, const std::vector<MonthFigures>& months,
                     const ChartSeries& series) {
  painter.save();
  QFont small = font;
  // A widget's font may be set in pixels, the document's in points.
  if (font.pointSizeF() > 0) small.setPointSizeF(font.pointSizeF() * 0.8);
  else small.setPixelSize(std::max(1, font.pixelSize() * 4 / 5));
  QFont bold = font;
  bold.setBold(true);
  // Measured for the painter's own device, so that the layout holds on a screen as well as on a
  // page.
  const QFontMetricsF metrics(small, painter.device());
  const QFontMetricsF titleMetrics(bold, painter.device());
  const double line = metrics.lineSpacing();
  const QLocale locale;

  painter.setFont(bold);
  painter.setPen(Qt::black);
  painter.drawText(QPointF(area.left(), area.top() + titleMetrics.ascent()), series.title);
  // Without months only the title is drawn; going on would divide the plot's width by zero.
  if (months.empty()) {
    painter.restore();
    return;
  }
  // Both start at 0, so zero is always on the scale: figures from 300 to 500 give a range of 0 to
  // 500, not bars cut off at 300.
  std::int64_t high = 0, low = 0;
  for (const MonthFigures& m : months) {
    high = std::max(high, series.value(m));
    low = std::min(low, series.value(m));
  }
  painter.setFont(small);
  const QString highText = locale.toString(static_cast<qlonglong>(high));
  const QString lowText = locale.toString(static_cast<qlonglong>(low));
  const double scaleWidth = std::max(metrics.horizontalAdvance(highText), metrics.horizontalAdvance(lowText)) + line * 0.5;
  // With a line of 10, a title line of 12 and an area 200 high, the plot runs from 22 to 178. The
  // 22 left below hold the month names at 188 and the years at 198.
  const QRectF plot(area.left() + scaleWidth, area.top() + titleMetrics.lineSpacing() + line,
                    area.width() - scaleWidth, area.height() - titleMetrics.lineSpacing() - 3.2 * line);
  if (plot.width() <= 0 || plot.height() <= 0) {
    painter.restore();
    return;
  }
  const double span = static_cast<double>(high - low);
  const auto yOf = [&](std::int64_t v) {
    // When all figures are 0 the span is 0, and everything sits on the bottom instead of dividing
    // by zero. With a high of 300 and a low of -100, zero lies a quarter of the way up.
    return span <= 0 ? plot.bottom() : plot.bottom() - (static_cast<double>(v - low) / span) * plot.height();
  };
  const double zero = yOf(0);
  // The scale: the largest (and the smallest, when below zero) figure and
  // the zero line.
  painter.setPen(QPen(Qt::gray, line * 0.04));
  painter.drawLine(QPointF(plot.left(), yOf(high)), QPointF(plot.right(), yOf(high)));
  painter.setPen(QPen(Qt::black, line * 0.06));
  painter.drawLine(QPointF(plot.left(), zero), QPointF(plot.right(), zero));
  painter.drawText(QPointF(area.left(), yOf(high) + metrics.ascent() / 2), highText);
  if (low < 0) painter.drawText(QPointF(area.left(), yOf(low) + metrics.ascent() / 2), lowText);

  const double slot = plot.width() / static_cast<double>(months.size());
  const double bar = slot * 0.7;
  // Month names every `step` months, so that they never run into each
  // other: a step that divides the year (January always named, with its
  // year), or whole years.
  const double nameWidth = metrics.horizontalAdvance(QStringLiteral("0000")) * 1.1;
  // How many slots one name takes: a width of 32 over slots of 10 needs 4. From 5 the loop below
  // picks 6; from 7 no divisor is large enough and the step stays 12; 13 gives 24.
  const int needed = std::max(1, static_cast<int>(std::ceil(nameWidth / slot)));
  int step = 12 * ((needed + 11) / 12);
  for (const int divisor : {1, 2, 3, 4, 6})
    if (divisor >= needed) {
      step = divisor;
      break;
    }
  const auto named = [step](MonthNumber m) {
    // A step of 3 names January, April, July and October; a step of 24 names January of even
    // years.
    return step <= 12 ? (monthOfYear(m) - 1) % step == 0 : monthOfYear(m) == 1 && yearOfMonth(m) % (step / 12) == 0;
  };
  // Judged once by the largest figure, so the bars' figures are shown or left out together.
  const bool valuesFit = metrics.horizontalAdvance(highText) <= slot * 0.95;
  for (std::size_t i = 0; i < months.size(); ++i) {
    const MonthFigures& m = months[i];
    const std::int64_t v = series.value(m);
    const double x = plot.left() + slot * static_cast<double>(i) + (slot - bar) / 2;
    const double y = yOf(v);
    // The smaller y and the absolute height give a proper rectangle on either side of the zero
    // line.
    painter.fillRect(QRectF(x, std::min(y, zero), bar, std::abs(zero - y)), series.color);
    painter.setPen(Qt::black);
    if (valuesFit && v != 0) {
      const QString text = locale.toString(static_cast<qlonglong>(v));
      const double w = metrics.horizontalAdvance(text);
      const double ty = v > 0 ? y - line * 0.2 : y + metrics.ascent();
      painter.drawText(QPointF(x + bar / 2 - w / 2, ty), text);
    }
    if (named(m.month)) {
      const int month = monthOfYear(m.month);
      const QString name = locale.standaloneMonthName(month, QLocale::ShortFormat);
      const double w = metrics.horizontalAdvance(name);
      painter.drawText(QPointF(x + bar / 2 - w / 2, plot.bottom() + line), name);
      // Reached only for named months, so the first bar gets its year only if its month is named.
      if (month == 1 || i == 0) {
        const QString year = QString::number(yearOfMonth(m.month));
        painter.drawText(QPointF(x + bar / 2 - metrics.horizontalAdvance(year) / 2, plot.bottom() + 2 * line), year);
      }
    }
  }
  painter.restore();
}

}  // namespace daybook
