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
    : font_(font), metrics_(font, device), raw_(QRawFont::fromFont(font)), grid_(device->logicalDpiX() / 1200.0),
      perStep_(1 / grid_) {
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
  const double steps = x * perStep_;
  const auto whole = static_cast<long long>(steps >= 0 ? steps + 0.5 : steps - 0.5);
  return static_cast<double>(whole) * grid_;
}

double TextFace::width(const QString& text) const {
  const Glyphs& g = glyphs(text);
  return g.complete ? g.width : metrics_.horizontalAdvance(text);
}

void GlyphLine::add(QPointF at, const QString& text) {
  if (text.isEmpty()) return;
  const TextFace::Glyphs& g = face_->glyphs(text);
  if (g.complete) addGlyphs(at.x(), at.y(), g);
  else others_.emplace_back(at, text);
}

void GlyphLine::add(double left, double right, double y, bool alignRight, const QString& text) {
  if (text.isEmpty()) return;
  const TextFace::Glyphs& g = face_->glyphs(text);
  if (g.complete) {
    addGlyphs(alignRight ? right - g.width : left, y, g);
    return;
  }
  const double width = face_->metrics().horizontalAdvance(text);
  others_.emplace_back(QPointF(alignRight ? right - width : left, y), text);
}

bool GlyphLine::addIfItFits(double left, double width, double y, bool alignRight, const QString& text) {
  if (text.isEmpty()) return true;
  if (text.contains(QLatin1Char('\n'))) return false;
  const TextFace::Glyphs& g = face_->glyphs(text);
  const double needs = g.complete ? g.width : face_->metrics().horizontalAdvance(text);
  if (needs > width) return false;
  const double x = alignRight ? left + width - needs : left;
  if (g.complete) addGlyphs(x, y, g);
  else others_.emplace_back(QPointF(x, y), text);
  return true;
}

void GlyphLine::addGlyphs(double x, double y, const TextFace::Glyphs& g) {
  // The advances are summed unrounded, so that rounding never adds up
  // along a line.
  const auto snappedY = static_cast<float>(face_->snap(y));
  const std::size_t first = x_.size(), n = static_cast<std::size_t>(g.indexes.size());
  glyphs_.append(g.indexes);
  x_.resize(first + n);
  y_.resize(first + n, snappedY);
  float* xs = x_.data() + first;
  const double* advances = g.advances.constData();
  for (std::size_t i = 0; i < n; ++i) {
    xs[i] = static_cast<float>(face_->snap(x));
    x += advances[i];
  }
}

void GlyphLine::paint(QPainter& painter, QPointF origin) const {
  if (!glyphs_.isEmpty()) {
    // The corner is put on the grid too, so that every place stays on it.
    const QPointF corner(face_->snap(origin.x()), face_->snap(origin.y()));
    QList<QPointF> positions(glyphs_.size());
    for (qsizetype i = 0; i < positions.size(); ++i)
      positions[i] = QPointF(corner.x() + x_[std::size_t(i)], corner.y() + y_[std::size_t(i)]);
    QGlyphRun run;
    run.setRawFont(face_->raw_);
    run.setGlyphIndexes(glyphs_);
    run.setPositions(positions);
    painter.drawGlyphRun(QPointF(0, 0), run);
  }
  if (others_.empty()) return;
  painter.setFont(face_->font_);
  for (const auto& [at, text] : others_) painter.drawText(origin + at, text);
}

}  // namespace daybook
