// Measuring text by its glyphs, and drawing a row's text as one glyph run.
#include "summary/document_text.h"

#include <QPaintDevice>
#include <QPainter>

namespace daybook {

TextFace::TextFace(const QFont& font, QPaintDevice* device)
    : font_(font), metrics_(font, device), raw_(QRawFont::fromFont(font)), ascent_(metrics_.ascent()),
      grid_(device->logicalDpiX() / 1200.0),
      perStep_(1 / grid_) {
  // The raw font is made at the screen's resolution; the device's may be
  // another (a PDF writer's 1200 dots an inch).
  if (raw_.isValid() && font.pointSizeF() > 0) raw_.setPixelSize(font.pointSizeF() * device->logicalDpiY() / 72.0);
}

const TextFace::Glyph& TextFace::learn(char16_t c) const {
  if (c >= chars_.size()) chars_.resize((std::size_t(c) | 0xff) + 1);
  Glyph& g = chars_[c];
  g.state = Glyph::Painter;
  // Text outside the basic plane, or combining marks, are left to the
  // painter's own layout, as is a character the font lacks.
  const QChar ch(c);
  if (!raw_.isValid() || ch.isSurrogate() || ch.isMark()) return g;
  const QList<quint32> index = raw_.glyphIndexesForString(QString(ch));
  if (index.size() != 1 || index[0] == 0) return g;
  g.index = index[0];
  g.advance = raw_.advancesForGlyphIndexes(index).value(0).x();
  g.state = Glyph::Set;
  return g;
}

std::optional<double> TextFace::glyphWidth(const QString& text) const {
  double width = 0;
  for (const QChar c : text) {
    const Glyph& g = glyph(c.unicode());
    if (g.state != Glyph::Set) return std::nullopt;
    width += g.advance;
  }
  return width;
}

double TextFace::snap(double x) const {
  // Rounded by a conversion to an integer (positions on a page are far
  // inside its range): a call to round() for each glyph costs more.
  const double steps = x * perStep_;
  const auto whole = static_cast<long long>(steps >= 0 ? steps + 0.5 : steps - 0.5);
  return static_cast<double>(whole) * grid_;
}

double TextFace::width(const QString& text) const {
  const std::optional<double> width = glyphWidth(text);
  return width ? *width : metrics_.horizontalAdvance(text);
}

void GlyphLine::add(QPointF at, const QString& text) {
  if (text.isEmpty()) return;
  addAt(at.x(), at.y(), text, face_->glyphWidth(text).has_value());
}

void GlyphLine::add(double left, double right, double y, bool alignRight, const QString& text) {
  if (text.isEmpty()) return;
  const std::optional<double> glyphWidth = face_->glyphWidth(text);
  const double width = glyphWidth ? *glyphWidth : face_->metrics().horizontalAdvance(text);
  addAt(alignRight ? right - width : left, y, text, glyphWidth.has_value());
}

bool GlyphLine::addIfItFits(double left, double width, double y, bool alignRight, const QString& text) {
  if (text.isEmpty()) return true;
  if (text.contains(QLatin1Char('\n'))) return false;
  const std::optional<double> glyphWidth = face_->glyphWidth(text);
  const double needs = glyphWidth ? *glyphWidth : face_->metrics().horizontalAdvance(text);
  if (needs > width) return false;
  addAt(alignRight ? left + width - needs : left, y, text, glyphWidth.has_value());
  return true;
}

void GlyphLine::addAt(double x, double y, const QString& text, bool asGlyphs) {
  if (asGlyphs) addGlyphs(x, y, text);
  else others_.push_back({glyphs_.size(), QPointF(x, y), text});
}

void GlyphLine::reserve(qsizetype glyphs) {
  glyphs_.reserve(glyphs_.size() + glyphs);
  places_.reserve(places_.size() + static_cast<std::size_t>(glyphs));
}

void GlyphLine::addGlyphs(double x, double y, const QString& text) {
  // The advances are summed unrounded, so that rounding never adds up
  // along a line.
  const auto snappedY = static_cast<float>(face_->snap(y));
  for (const QChar c : text) {
    const TextFace::Glyph& g = face_->glyph(c.unicode());
    glyphs_.push_back(g.index);
    places_.push_back({static_cast<float>(face_->snap(x)), snappedY});
    x += g.advance;
  }
}

void TextBatch::add(const GlyphLine& line, QPointF origin) {
  if (!painter_) return;
  if (line.face_ != face_) {
    flush();
    face_ = line.face_;
  }
  // The corner is put on the grid too, so that every place stays on it.
  const QPointF corner(face_->snap(origin.x()), face_->snap(origin.y()));
  qsizetype done = 0;
  for (const GlyphLine::Other& other : line.others_) {
    // What came before it is drawn first, so that the text stays in order.
    append(line, done, other.after, corner);
    done = other.after;
    flush();
    painter_->save();
    painter_->setPen(Qt::black);
    painter_->setFont(face_->font_);
    painter_->drawText(origin + other.at, other.text);
    painter_->restore();
  }
  append(line, done, line.glyphs_.size(), corner);
}

void TextBatch::append(const GlyphLine& line, qsizetype from, qsizetype to, QPointF corner) {
  if (from == 0 && to == line.glyphs_.size()) glyphs_.append(line.glyphs_);
  else glyphs_.append(line.glyphs_.sliced(from, to - from));
  for (qsizetype i = from; i < to; ++i) {
    const GlyphLine::Place& place = line.places_[std::size_t(i)];
    positions_.push_back(QPointF(corner.x() + place.x, corner.y() + place.y));
  }
}

void TextBatch::flush() {
  if (!painter_ || glyphs_.isEmpty()) return;
  QGlyphRun run;
  run.setRawFont(face_->raw_);
  run.setGlyphIndexes(glyphs_);
  run.setPositions(positions_);
  const QPen pen = painter_->pen();
  painter_->setPen(Qt::black);
  painter_->drawGlyphRun(QPointF(0, 0), run);
  painter_->setPen(pen);
  glyphs_.clear();
  positions_.clear();
}

}  // namespace daybook
