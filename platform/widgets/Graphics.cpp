// Resolution of colours and fonts for Qt, and the canvas on a QPainter.
#include "platform/widgets/Graphics.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPainter>
#include <QPalette>

QColor ColorToQColor(TColor color) {
  if (color & clSystemColor) {
    const QPalette pal = QApplication::palette();
    switch (color & 0xFF) {
      case 5: return pal.color(QPalette::Active, QPalette::Base);
      case 8: return pal.color(QPalette::Active, QPalette::Text);
      case 13: return pal.color(QPalette::Active, QPalette::Highlight);
      case 14: return pal.color(QPalette::Active, QPalette::HighlightedText);
      case 15: return pal.color(QPalette::Active, QPalette::Button);
      case 16: return pal.color(QPalette::Active, QPalette::Dark);
      case 20: return pal.color(QPalette::Active, QPalette::Light);
      default: return pal.color(QPalette::Active, QPalette::Window);
    }
  }
  return QColor(static_cast<int>(color & 0xFF), static_cast<int>((color >> 8) & 0xFF),
                static_cast<int>((color >> 16) & 0xFF));
}

TColor QColorToColor(const QColor& c) {
  return static_cast<TColor>(c.red()) | (static_cast<TColor>(c.green()) << 8) |
         (static_cast<TColor>(c.blue()) << 16);
}

QFont TFont::ToQFont() const {
  QFont f(QString::fromStdString(Name));
  f.setPixelSize(Height);
  f.setBold(Bold);
  f.setStyleStrategy(QFont::PreferMatch);
  return f;
}

TCanvas::TCanvas(QPainter& painter) : painter_(painter) {
  painter_.setRenderHint(QPainter::Antialiasing, false);
  painter_.setRenderHint(QPainter::TextAntialiasing, false);
}

QFont TCanvas::DrawingFont() const {
  // Whole pixels in the font colour only, so that colours stay exact.
  QFont font = font_.ToQFont();
  font.setStyleStrategy(QFont::StyleStrategy(font.styleStrategy() | QFont::NoAntialias));
  return font;
}

int TCanvas::TextWidth(const std::string& text) const {
  return QFontMetrics(DrawingFont(), painter_.device())
      .horizontalAdvance(QString::fromStdString(text));
}

int TCanvas::TextHeight(const std::string&) const {
  // The height of a line in the font, whatever its letters, as text is laid
  // out from the top of that line.
  return QFontMetrics(DrawingFont(), painter_.device()).height();
}

void TCanvas::FillRect(const TRect& rect) {
  if (rect.IsEmpty()) return;
  painter_.fillRect(QRect(rect.Left, rect.Top, rect.Width(), rect.Height()),
                    ColorToQColor(brush_.Color));
}

void TCanvas::Ellipse(int left, int top, int right, int bottom) {
  if (right <= left || bottom <= top) return;
  painter_.save();
  painter_.setRenderHint(QPainter::Antialiasing, false);
  painter_.setBrush(ColorToQColor(brush_.Color));
  if (pen_.Width > 0) {
    QPen pen(ColorToQColor(pen_.Color));
    pen.setWidth(pen_.Width);
    painter_.setPen(pen);
  } else {
    painter_.setPen(Qt::NoPen);
  }
  // Qt strokes centred on the path; moving the path in by half the pen keeps
  // the outline inside the box, whose right and bottom edges are excluded.
  const qreal inset = pen_.Width > 0 ? pen_.Width / 2.0 : 0.0;
  const QRectF path(left + inset, top + inset, right - left - 2 * inset, bottom - top - 2 * inset);
  painter_.setClipRect(QRect(left, top, right - left, bottom - top), Qt::IntersectClip);
  painter_.drawEllipse(path);
  painter_.restore();
}

void TCanvas::TextRect(const TRect& rect, int x, int y, const std::string& text) {
  if (rect.IsEmpty()) return;
  FillRect(rect);
  if (text.empty()) return;
  painter_.save();
  const QFont font = DrawingFont();
  painter_.setFont(font);
  painter_.setPen(ColorToQColor(font_.Color));
  painter_.setClipRect(QRect(rect.Left, rect.Top, rect.Width(), rect.Height()), Qt::IntersectClip);
  const QFontMetrics metrics(font, painter_.device());
  painter_.drawText(QPoint(x, y + metrics.ascent()), QString::fromStdString(text));
  painter_.restore();
}
