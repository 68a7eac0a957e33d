// Measuring text by its glyphs, and drawing a row's text as one glyph run.
#include "summary/document_text.h"

#include <QPaintDevice>
#include <QPainter>

namespace daybook {

TextFace::TextFace(const QFont& font, QPaintDevice* device)
    : font_(font), metrics_(font, device), raw_(QRawFont::fromFont(font)) {
  // The raw font is made at the screen's resolution; the device's may be
  // another (a PDF writer's 1200 dots an inch).
  if (raw_.isValid() && font.pointSizeF() > 0) raw_.setPixelSize(font.pointSizeF() * device->logicalDpiY() / 72.0);
}

bool TextFace::glyphs(const QString& text, QList<quint32>& indexes, QList<QPointF>& advances) const {
  if (!raw_.isValid()) return false;
  indexes = raw_.glyphIndexesForString(text);
  // One glyph a character: text outside the basic plane, or combining
  // marks, are left to the painter's own layout.
  if (indexes.size() != text.size()) return false;
  for (qsizetype i = 0; i < indexes.size(); ++i)
    if (indexes[i] == 0 || text[i].isSurrogate() || text[i].isMark()) return false;
  advances = raw_.advancesForGlyphIndexes(indexes);
  return true;
}

double TextFace::width(const QString& text) const {
  QList<quint32> indexes;
  QList<QPointF> advances;
  if (!glyphs(text, indexes, advances)) return metrics_.horizontalAdvance(text);
  double w = 0;
  for (const QPointF& a : advances) w += a.x();
  return w;
}

void GlyphLine::add(QPointF at, const QString& text) {
  if (text.isEmpty()) return;
  QList<quint32> indexes;
  QList<QPointF> advances;
  if (!face_.glyphs(text, indexes, advances)) {
    others_.emplace_back(at, text);
    return;
  }
  double x = at.x();
  for (qsizetype i = 0; i < indexes.size(); ++i) {
    glyphs_.push_back(indexes[i]);
    positions_.push_back(QPointF(x, at.y()));
    x += advances[i].x();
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
