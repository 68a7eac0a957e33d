// Measuring text by its glyphs, and drawing a row's text as one glyph run.
#include "summary/document_text.h"

#include <QPaintDevice>
#include <QPainter>

namespace daybook {
namespace {

// The texts a face keeps at most; past it, it starts afresh (a log of
// mostly different texts gains nothing from keeping them all).
constexpr qsizetype kKeptTexts = 100'000;

}  // namespace

TextFace::TextFace(const QFont& font, QPaintDevice* device)
    : font_(font), metrics_(font, device), raw_(QRawFont::fromFont(font)), grid_(device->logicalDpiX() / 1200.0) {
  // The raw font is made at the screen's resolution; the device's may be
  // another (a PDF writer's 1200 dots an inch).
  if (raw_.isValid() && font.pointSizeF() > 0) raw_.setPixelSize(font.pointSizeF() * device->logicalDpiY() / 72.0);
}

const TextFace::Glyphs& TextFace::glyphs(const QString& text) const {
  if (const auto found = known_.constFind(text); found != known_.constEnd()) return *found;
  if (known_.size() >= kKeptTexts) known_.clear();
  Glyphs& made = known_[text];
  if (!raw_.isValid()) return made;
  made.indexes = raw_.glyphIndexesForString(text);
  // One glyph a character: text outside the basic plane, or combining
  // marks, are left to the painter's own layout.
  if (made.indexes.size() != text.size()) return made;
  for (qsizetype i = 0; i < made.indexes.size(); ++i)
    if (made.indexes[i] == 0 || text[i].isSurrogate() || text[i].isMark()) return made;
  const QList<QPointF> advances = raw_.advancesForGlyphIndexes(made.indexes);
  made.advances.reserve(advances.size());
  for (const QPointF& a : advances) {
    made.advances.push_back(a.x());
    made.width += a.x();
  }
  made.complete = true;
  return made;
}

double TextFace::snap(double x) const {
  // Rounded by a conversion to an integer (positions on a page are far
  // inside its range): a call to round() for each glyph costs more.
  const double steps = x / grid_;
  const auto whole = static_cast<long long>(steps >= 0 ? steps + 0.5 : steps - 0.5);
  return static_cast<double>(whole) * grid_;
}

double TextFace::width(const QString& text) const {
  const Glyphs& g = glyphs(text);
  return g.complete ? g.width : metrics_.horizontalAdvance(text);
}

void GlyphLine::add(QPointF at, const QString& text) {
  if (text.isEmpty()) return;
  const TextFace::Glyphs& g = face_.glyphs(text);
  if (!g.complete) {
    others_.emplace_back(at, text);
    return;
  }
  // The advances are summed unrounded, so that rounding never adds up
  // along a line.
  const double y = face_.snap(at.y());
  double x = at.x();
  const qsizetype first = glyphs_.size(), n = g.indexes.size();
  glyphs_.append(g.indexes);
  positions_.resize(first + n);
  QPointF* position = positions_.data() + first;
  for (qsizetype i = 0; i < n; ++i) {
    position[i] = QPointF(face_.snap(x), y);
    x += g.advances[i];
  }
}

void GlyphLine::paint(QPainter& painter) const {
  if (!glyphs_.isEmpty()) {
    QGlyphRun run;
    run.setRawFont(face_.raw_);
    run.setGlyphIndexes(glyphs_);
    run.setPositions(positions_);
    painter.drawGlyphRun(QPointF(0, 0), run);
  }
  if (others_.empty()) return;
  painter.setFont(face_.font_);
  for (const auto& [at, text] : others_) painter.drawText(at, text);
}

}  // namespace daybook
