// Laying the period summary and its log out on pages: the text forms of
// format.h cut into blocks (the figures' tables, one block per day of
// the log), placed so that no block is split unless it is longer than a page.
#include "summary/document.h"

#include <QFile>
#include <QFontDatabase>
#include <QLocale>
#include <QPainter>
#include <QPdfWriter>
#include <sstream>

#include "summary/format.h"

namespace daybook {
namespace {

using Block = std::vector<QString>;

// Text cut at its blank lines into blocks.
std::vector<Block> blocksOf(const std::string& text) {
  std::vector<Block> blocks(1);
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (line.empty()) {
      if (!blocks.back().empty()) blocks.emplace_back();
      continue;
    }
    blocks.back().push_back(QString::fromStdString(line));
  }
  if (blocks.back().empty()) blocks.pop_back();
  return blocks;
}

// Lines of each page. A block that does not fit on what is left of a page
// starts a new one; a block longer than a page is cut, and each of its later
// pieces opens with its first line (the day's date) marked as continued.
std::vector<std::vector<QString>> paginate(const std::vector<Block>& blocks, int linesPerPage) {
  std::vector<std::vector<QString>> pages(1);
  for (const Block& block : blocks) {
    auto& page = pages.back();
    const int gap = page.empty() ? 0 : 1;
    if (static_cast<int>(page.size()) + gap + static_cast<int>(block.size()) > linesPerPage && !page.empty())
      pages.emplace_back();
    else if (gap)
      page.emplace_back();
    for (std::size_t i = 0; i < block.size(); ++i) {
      if (static_cast<int>(pages.back().size()) >= linesPerPage) {
        pages.emplace_back();
        pages.back().push_back(block.front() + QStringLiteral("  (continued)"));
      }
      pages.back().push_back(block[i]);
    }
  }
  return pages;
}

}  // namespace

QPageSize localePageSize() {
  const QLocale::MeasurementSystem system = QLocale().measurementSystem();
  return QPageSize(system == QLocale::MetricSystem ? QPageSize::A4 : QPageSize::Letter);
}

int paintSummaryDocument(QPagedPaintDevice& device, const QString& baseName, const Summary& summary,
                         const std::vector<LogDay>& log) {
  std::ostringstream figures, days;
  writeSummaryText(summary, figures);
  writeLogText(summary.period, log, days);
  std::vector<Block> blocks = blocksOf(figures.str());
  std::vector<Block> logBlocks = blocksOf(days.str());
  const std::size_t firstLogBlock = blocks.size();
  blocks.insert(blocks.end(), logBlocks.begin(), logBlocks.end());

  QPainter painter;
  if (!painter.begin(&device)) return 0;
  QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  font.setPointSizeF(8.5);
  painter.setFont(font);
  const QFontMetricsF metrics(font, &device);
  const double lineHeight = metrics.lineSpacing();
  const QRectF area(0, 0, device.width(), device.height());
  const double top = 3 * lineHeight, bottom = area.height() - 2 * lineHeight;
  const int linesPerPage = std::max(4, static_cast<int>((bottom - top) / lineHeight));

  // The log starts on a page of its own.
  auto pages = paginate(std::vector<Block>(blocks.begin(), blocks.begin() + firstLogBlock), linesPerPage);
  auto logPages = paginate(std::vector<Block>(blocks.begin() + firstLogBlock, blocks.end()), linesPerPage);
  pages.insert(pages.end(), logPages.begin(), logPages.end());

  const QString period = QString::fromStdString(isoDay(summary.period.first) + " to " +
                                                isoDay(summary.period.last));
  for (std::size_t p = 0; p < pages.size(); ++p) {
    if (p && !device.newPage()) return 0;
    painter.drawText(QRectF(0, 0, area.width(), lineHeight), Qt::AlignLeft, baseName);
    painter.drawText(QRectF(0, 0, area.width(), lineHeight), Qt::AlignRight, period);
    painter.drawLine(QPointF(0, 1.5 * lineHeight), QPointF(area.width(), 1.5 * lineHeight));
    double y = top;
    for (const QString& line : pages[p]) {
      painter.drawText(QPointF(0, y + metrics.ascent()), line);
      y += lineHeight;
    }
    painter.drawText(QRectF(0, area.height() - lineHeight, area.width(), lineHeight), Qt::AlignHCenter,
                     QStringLiteral("Page %1 of %2").arg(p + 1).arg(pages.size()));
  }
  painter.end();
  return static_cast<int>(pages.size());
}

bool writeSummaryPdfFile(const QString& path, const QString& baseName, const Summary& summary,
                         const std::vector<LogDay>& log) {
  {
    QPdfWriter writer(path);
    writer.setPageSize(localePageSize());
    writer.setPageMargins(QMarginsF(18, 18, 18, 18), QPageLayout::Millimeter);
    writer.setTitle(QStringLiteral("Day book summary ") +
                    QString::fromStdString(isoDay(summary.period.first) + " to " + isoDay(summary.period.last)));
    writer.setCreator(QStringLiteral("Dovek"));
    if (paintSummaryDocument(writer, baseName, summary, log) == 0) return false;
  }
  return QFile::exists(path) && QFile(path).size() > 0;
}

}  // namespace daybook
