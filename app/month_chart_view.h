// The summary window's chart: miles and expenses per month, side by side,
// painted by the same code as the document's chart.
#pragma once

#include <QWidget>
#include <vector>

#include "summary/summary.h"

class TMonthChartView : public QWidget {
 public:
  explicit TMonthChartView(QWidget* parent);
  void SetMonths(std::vector<daybook::MonthFigures> months);
  QSize sizeHint() const override { return {420, 170}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::vector<daybook::MonthFigures> months_;
};
