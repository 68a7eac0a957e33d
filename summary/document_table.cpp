// Measuring, wrapping and painting the rows of the document's tables.
#include "summary/document_table.h"

#include <QPaintDevice>
#include <QTextLayout>
#include <algorithm>
#include <numeric>

namespace daybook {
namespace {

QFont boldOf(QFont font) {
  font.setBold(true);
  return font;
}

// One cell's lines, set from `top` in a column from `left`, `width` wide.
void setLines(GlyphLine& glyphs, const TextFace& face, const QStringList& lines, double left, double width,
              double top, double lineHeight, bool right) {
  // Painted text stands on its baseline, so the first line goes one ascent below `top`; with top
  // 10 and ascent 8 the baselines are 18, then 18 plus lineHeight.
  double y = top + face.ascent();
  for (const QString& line : lines) {
    glyphs.add(left, left + width, y, right, line);
    y += lineHeight;
  }
}

}  // namespace

// Settles every column's width once; header() and row() both read widths_, which keeps titles and
// cells in line. The members build on each other in declaration order: metrics_ refers into
// plain_, and pad_ and line_ are taken from metrics_.
DocumentTable::DocumentTable(const QFont& font, QPaintDevice* device, TextBatch& text, double width,
                             std::vector<TableColumn> columns, const std::vector<QStringList>& rows, bool fitText)
    : font_(font),
      bold_(boldOf(font)),
      plain_(font_, device),
      boldFace_(bold_, device),
      metrics_(plain_.metrics()),
      device_(device),
      text_(text),
      width_(width),
      pad_(metrics_.averageCharWidth() * 0.6),
      line_(metrics_.lineSpacing()),
      columns_(std::move(columns)) {
  const std::size_t n = columns_.size();
  // The natural widths are measured in bold even for plain rows, because titles and total rows are
  // set in bold in the same columns.
  std::vector<double> natural(n, 0);
  // A little more than the text needs, so that rounding never wraps it.
  const double slack = 2 * pad_ + metrics_.averageCharWidth() * 0.3;
  for (std::size_t c = 0; c < n; ++c) natural[c] = boldFace_.width(columns_[c].title) + slack;
  for (const QStringList& row : rows)
    for (std::size_t c = 0; c < n && c < static_cast<std::size_t>(row.size()); ++c)
      if (fitText || columns_[c].number) natural[c] = std::max(natural[c], boldFace_.width(row[int(c)]) + slack);
  // Number columns take their widest cell (all of them together at most
  // four fifths of the table); text columns share the rest by weight, a text column
  // that needs less than its share (when fitting text) giving the rest to
  // the others; the last text column takes what no column needs.
  widths_.assign(n, 0);
  std::vector<bool> settled(n, false);
  double left = width_;
  double numbers = 0;
  for (std::size_t c = 0; c < n; ++c)
    if (columns_[c].number) numbers += natural[c];
  // With a table 1000 wide and number columns wanting 1000 in all, the factor is 0.8: each shrinks
  // to four fifths and 200 is left for text. Up to 800 they keep their full width.
  const double squeeze = numbers > width_ * 0.8 ? width_ * 0.8 / numbers : 1.0;
  for (std::size_t c = 0; c < n; ++c)
    if (columns_[c].number) {
      widths_[c] = natural[c] * squeeze;
      left -= widths_[c];
      settled[c] = true;
    }
  // Each pass shares `left` by weight and settles at most one column, since settling one changes
  // the shares of the rest. With 600 left, equal weights and needs of 100, 250 and 400, the first
  // share is 200, so the first column takes 100; the others then share 500 at 250 each, and the
  // loop ends.
  for (bool again = true; again;) {
    again = false;
    double weights = 0;
    for (std::size_t c = 0; c < n; ++c)
      if (!settled[c]) weights += columns_[c].weight;
    // Reached when all columns are settled or the open ones have no weight; stopping here avoids
    // dividing by zero.
    if (weights <= 0) break;
    for (std::size_t c = 0; c < n; ++c)
      if (!settled[c]) widths_[c] = left * columns_[c].weight / weights;
    if (!fitText) break;
    for (std::size_t c = 0; c < n; ++c)
      if (!settled[c] && natural[c] < widths_[c]) {
        widths_[c] = natural[c];
        left -= natural[c];
        settled[c] = again = true;
        break;
      }
  }
  // Width remains when every text column needed less than its share, or when there are only number
  // columns. A table of 1000 with 300 of numbers and one text column needing 200 gives that column
  // the other 500. Without a text column the last column grows.
  const double used = std::accumulate(widths_.begin(), widths_.end(), 0.0);
  if (used < width_ && n) {
    std::size_t last = n - 1;
    for (std::size_t c = n; c-- > 0;)
      if (!columns_[c].number) {
        last = c;
        break;
      }
    widths_[last] += width_ - used;
  }
}

// Returns at least one line, a blank one for empty text, so callers can take line counts as
// heights. The face is chosen by the font's weight, so `font` should be font_ or bold_, the two
// the faces were made from.
QStringList DocumentTable::wrap(const QString& text, const QFont& font, double width) const {
  if (text.isEmpty()) return {text};
  const TextFace& face = font.bold() ? boldFace_ : plain_;
  if (face.width(text) <= width && !text.contains(QLatin1Char('\n'))) return {text};
  QStringList lines;
  QString flat = text;
  // In a line ending of CR and LF the CR becomes a space at the paragraph's end, which trimmed()
  // then removes.
  flat.replace(QLatin1Char('\r'), QLatin1Char(' '));
  // QTextLayout lays out a single paragraph and does not break at a newline character, so each
  // paragraph gets a layout of its own.
  for (const QString& paragraph : flat.split(QLatin1Char('\n'))) {
    QTextLayout layout(paragraph, font, device_);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
      // The width has to be set before the line's length is read, and before the next line is
      // created where this one ends. The minimum of 1 covers a column narrower than its two pads,
      // whose inner width is zero or negative.
      line.setLineWidth(std::max(1.0, width));
      // Trimming drops the space left at a break, which would push right-aligned lines off the
      // edge.
      lines << paragraph.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
  }
  if (lines.isEmpty()) lines << QString();
  return lines;
}

Piece DocumentTable::header() const {
  QStringList titles;
  for (const TableColumn& c : columns_) titles << c.title;
  std::vector<QStringList> cells;
  std::size_t tallest = 1;
  for (std::size_t c = 0; c < columns_.size(); ++c) {
    cells.push_back(wrap(titles[int(c)], bold_, widths_[c] - 2 * pad_));
    tallest = std::max(tallest, static_cast<std::size_t>(cells.back().size()));
  }
  // With line_ 20 and titles of one line the piece is 30 high: text from 3 to 23, the rule at 26.
  const double height = tallest * line_ + line_ * 0.5;
  GlyphLine glyphs(boldFace_);
  double x = 0;
  for (std::size_t c = 0; c < cells.size(); ++c) {
    setLines(glyphs, boldFace_, cells[c], x + pad_, widths_[c] - 2 * pad_, line_ * 0.15, line_, columns_[c].number);
    x += widths_[c];
  }
  // The closure owns its glyphs but reaches the batch, fonts and sizes through `this`, so the
  // table must stay alive and in place until its pieces are painted.
  return {height, [this, glyphs = std::move(glyphs), height](QPainter& p, QPointF at) {
            text_.add(glyphs, at);
            p.setPen(QPen(Qt::black, line_ * 0.08));
            p.drawLine(QPointF(at.x(), at.y() + height - line_ * 0.2), QPointF(at.x() + width_, at.y() + height - line_ * 0.2));
            p.setFont(font_);
          },
          true};
}

// Cells missing at the end of `texts` are set blank, and cells beyond the last column are ignored.
// Total and Heading are both bold, but only Total gets a rule.
Piece DocumentTable::row(const QStringList& texts, Style style) const {
  const QFont& font = style == Style::Plain ? font_ : bold_;
  const TextFace& face = style == Style::Plain ? plain_ : boldFace_;
  // With line_ 20 a total row keeps 6 for the rule, drawn at 2; its text starts at 7 and a
  // one-line row is 29 high.
  const double ruleRoom = style == Style::Total ? line_ * 0.3 : 0;
  const double top = ruleRoom + line_ * 0.05;
  GlyphLine glyphs(face);
  qsizetype characters = 0;
  for (const QString& text : texts) characters += text.size();
  glyphs.reserve(characters);
  std::size_t tallest = 1;
  double x = 0;
  for (std::size_t c = 0; c < columns_.size(); ++c) {
    const QString text = c < static_cast<std::size_t>(texts.size()) ? texts[int(c)] : QString();
    const double left = x + pad_, inner = widths_[c] - 2 * pad_;
    // Most cells are one line: set at once, measured once.
    if (!glyphs.addIfItFits(left, inner, top + face.ascent(), columns_[c].number, text)) {
      // Cells get here when they hold a newline or are too wide; only they can make the row taller
      // than one line.
      const QStringList lines = wrap(text, font, inner);
      setLines(glyphs, face, lines, left, inner, top, line_, columns_[c].number);
      tallest = std::max(tallest, static_cast<std::size_t>(lines.size()));
    }
    x += widths_[c];
  }
  const double height = tallest * line_ + line_ * 0.15 + ruleRoom;
  return {height, [this, glyphs = std::move(glyphs), style](QPainter& p, QPointF at) {
            if (style == Style::Total) {
              p.setPen(QPen(Qt::black, line_ * 0.05));
              p.drawLine(QPointF(at.x(), at.y() + line_ * 0.1), QPointF(at.x() + width_, at.y() + line_ * 0.1));
            }
            text_.add(glyphs, at);
          },
          true};
}

Piece DocumentTable::heading(const QString& text, const QString& detail) const {
  // The detail follows the title on its line, or, after a title that
  // wraps, starts on a line of its own.
  const double boldWidth = boldFace_.width(text + QStringLiteral("  "));
  const QStringList titles = wrap(text, bold_, width_ - 2 * pad_);
  // A title can fit while the two spaces after it use up the rest of the width, hence the minimum
  // of 1.
  const double detailWidth = titles.size() == 1 ? std::max(1.0, width_ - 2 * pad_ - boldWidth) : width_ - 2 * pad_;
  const QStringList details = wrap(detail, font_, detailWidth);
  // A title of one line shares its line with the detail's first, so the taller count is the
  // detail's; a title of two lines with a detail of one takes three. An empty detail counts as one
  // line, as wrap() returns one.
  const std::size_t lines = std::max<std::size_t>(titles.size() == 1 ? details.size() : titles.size() + details.size(), 1);
  const double height = lines * line_ + line_ * 0.45;
  const double top = line_ * 0.3;
  // A GlyphLine has a single face, so title and detail need one each.
  GlyphLine bold(boldFace_), plain(plain_);
  setLines(bold, boldFace_, titles, pad_, width_ - 2 * pad_, top, line_, false);
  if (titles.size() == 1)
    setLines(plain, plain_, details, pad_ + boldWidth, width_ - 2 * pad_ - boldWidth, top, line_, false);
  else
    setLines(plain, plain_, details, pad_, width_ - 2 * pad_, top + titles.size() * line_, line_, false);
  return {height, [this, bold = std::move(bold), plain = std::move(plain)](QPainter& p, QPointF at) {
            p.setPen(QPen(Qt::gray, line_ * 0.04));
            p.drawLine(QPointF(at.x(), at.y() + line_ * 0.1), QPointF(at.x() + width_, at.y() + line_ * 0.1));
            p.setPen(Qt::black);
            text_.add(bold, at);
            text_.add(plain, at);
          },
          true};
}

}  // namespace daybook
