// Setting the document's text fast: a face (a font on one paint device)
// measures text from the font's own glyph advances, and a GlyphLine gathers
// the pieces of text of a table row, wherever they stand, into one run of
// glyphs the painter draws at once. A PDF page of a long log holds
// thousands of short cells; drawn one by one, each would be laid out and
// written as text of its own.
//
// A face asks the font for each character's glyph and advance once, and
// measures and sets text from what it keeps: a log's cells are measured
// when their columns are sized, again when they are wrapped or aligned,
// and set once more.
//
// Glyphs are placed on a grid of 1/1200 inch (a fiftieth of a millimetre,
// finer than any printer's dot). On a PDF writer at its usual 1200 dots an
// inch that makes every position a whole number: the writer moves to each
// glyph with a number of its own, and whole numbers are a third of the
// bytes of fractions, and repeat, so that the page's deflate has less and
// easier work.
//
// A TextBatch draws the text of a page's pieces, in the order they give
// it, as few runs as their faces allow: the text of pieces one after the
// other in the same face is one run. Qt's PDF writer opens every run it is
// given with its own state and font setting; drawn a row at a time, a
// year's log would repeat them 60 000 times.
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
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

class QPaintDevice;
class QPainter;

namespace daybook {

class TextBatch;

class TextFace {
 public:
  TextFace(const QFont& font, QPaintDevice* device);
  double width(const QString& text) const;
  const QFont& font() const { return font_; }
  const QFontMetricsF& metrics() const { return metrics_; }
  double ascent() const { return ascent_; }  // the metrics' own asks the font each time

 private:
  friend class GlyphLine;
  friend class TextBatch;
  // What a character is set with: its glyph and advance, or the painter's
  // own layout (a character the font lacks, a combining mark, half of a
  // character outside the basic plane). The font's glyphs and advances
  // do not depend on their neighbours (no shaping, no kerning), so each
  // character is asked of the font once.
  struct Glyph {
    enum State : std::uint8_t { Unknown, Set, Painter };
    State state = Unknown;
    quint32 index = 0;
    double advance = 0;
  };
  const Glyph& glyph(char16_t c) const {
    return c < chars_.size() && chars_[c].state != Glyph::Unknown ? chars_[c] : learn(c);
  }
  const Glyph& learn(char16_t c) const;  // asks the font
  // The width of `text` set with glyphs, or nothing when the painter must
  // set it.
  std::optional<double> glyphWidth(const QString& text) const;
  // `x` on the placement grid.
  double snap(double x) const;

  QFont font_;
  QFontMetricsF metrics_;
  QRawFont raw_;
  double ascent_ = 0, grid_ = 1, perStep_ = 1;
  mutable std::vector<Glyph> chars_;  // by character, grown as met
};

// The text of a piece of the document (a table row, a heading), set once
// when the piece is laid out, with places relative to the piece's top
// left corner, and drawn wherever the piece lands on a page.
class GlyphLine {
 public:
  explicit GlyphLine(const TextFace& face) : face_(&face) {}
  // `text` with the left end of its baseline at `at`.
  void add(QPointF at, const QString& text);
  // `text` on the baseline `y`, from `left`, or ending at `right` when
  // `alignRight`.
  void add(double left, double right, double y, bool alignRight, const QString& text);
  // `text` from `left`, or ending `width` after it when `alignRight`, when
  // it is one line that fits in `width` (or empty); false, and nothing set,
  // when not.
  bool addIfItFits(double left, double width, double y, bool alignRight, const QString& text);
  // Room for `glyphs` more glyphs (so that a row's text is one allocation).
  void reserve(qsizetype glyphs);

 private:
  friend class TextBatch;
  // `text`, which glyphWidth() found the face sets with glyphs.
  void addGlyphs(double x, double y, const QString& text);
  // As glyphs of the face, or (`asGlyphs` false) as text the painter lays out.
  void addAt(double x, double y, const QString& text, bool asGlyphs);

  struct Place {
    float x, y;  // on the grid (whole numbers of the grid's steps fit a float)
  };
  const TextFace* face_;
  QList<quint32> glyphs_;
  std::vector<Place> places_;
  // Text the painter sets itself, each after the glyphs added before it.
  struct Other {
    qsizetype after;
    QPointF at;
    QString text;
  };
  std::vector<Other> others_;
};

class TextBatch {
 public:
  // Text goes to `painter` (in black) from now on; nullptr: nowhere.
  void start(QPainter* painter) { painter_ = painter; }
  // `line` with its piece's corner at `origin`.
  void add(const GlyphLine& line, QPointF origin);
  // Draws what was added and not drawn yet.
  void flush();

 private:
  void append(const GlyphLine& line, qsizetype from, qsizetype to, QPointF corner);

  QPainter* painter_ = nullptr;
  const TextFace* face_ = nullptr;
  QList<quint32> glyphs_;
  QList<QPointF> positions_;
};

}  // namespace daybook
