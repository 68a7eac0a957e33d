// Setting the document's text fast: a face (a font on one paint device)
// measures text from the font's own glyph advances, and a GlyphLine gathers
// the pieces of text of a table row, wherever they stand, into one run of
// glyphs the painter draws at once. A PDF page of a long log holds
// thousands of short cells; drawn one by one, each would be laid out and
// written as text of its own.
//
// Text the font has no glyph for (a script it does not cover) is measured
// and drawn by the painter as usual, with its fallback fonts.
#pragma once

#include <QFont>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QPointF>
#include <QRawFont>
#include <QString>
#include <utility>
#include <vector>

class QPaintDevice;
class QPainter;

namespace daybook {

class TextFace {
 public:
  TextFace(const QFont& font, QPaintDevice* device);
  double width(const QString& text) const;
  const QFont& font() const { return font_; }
  const QFontMetricsF& metrics() const { return metrics_; }

 private:
  friend class GlyphLine;
  // The glyphs of `text` and their advances; false when a glyph is missing.
  bool glyphs(const QString& text, QList<quint32>& indexes, QList<QPointF>& advances) const;

  QFont font_;
  QFontMetricsF metrics_;
  QRawFont raw_;
};

class GlyphLine {
 public:
  explicit GlyphLine(const TextFace& face) : face_(face) {}
  // `text` with the left end of its baseline at `at`.
  void add(QPointF at, const QString& text);
  void paint(QPainter& painter) const;

 private:
  const TextFace& face_;
  QList<quint32> glyphs_;
  QList<QPointF> positions_;
  std::vector<std::pair<QPointF, QString>> others_;
};

}  // namespace daybook
