// Resolution of colours and fonts for Qt.
#include "platform/Graphics.h"

#include <QApplication>
#include <QPalette>

// Translates between TColor values and Qt colours, and builds QFont objects from TFont
// descriptions. System colours are looked up in the application palette at each call, so a result
// follows the style in force at that moment, while plain colours are unpacked byte by byte.
QColor ColorToQColor(TColor color) {
  if (color & clSystemColor) {
    const QPalette pal = QApplication::palette();
    switch (color & 0xFF) {
      case 5: return pal.color(QPalette::Active, QPalette::Base);
      case 8: return pal.color(QPalette::Active, QPalette::Text);
      case 13: return pal.color(QPalette::Active, QPalette::Highlight);
      case 14: return pal.color(QPalette::Active, QPalette::HighlightedText);
      case 15: return pal.color(QPalette::Active, QPalette::Button);
      default: return pal.color(QPalette::Active, QPalette::Window);
    }
  }
  // Red sits in the low byte: 0x800000 gives red 0, green 0, blue 128.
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
