// Colours, fonts and the drawing canvas as the controls describe them.
//
// TColor is a 32-bit colour: 0x00BBGGRR for a plain colour, or 0x80000000 + n
// for the system colour n, resolved against the running style's palette.
// TCanvas draws on a QPainter with whole pixels (no antialiasing); its boxes
// exclude their right and bottom edges.
#pragma once

#include <cstdint>
#include <string>

#include <QColor>
#include <QFont>

class QPainter;

using TColor = std::uint32_t;

constexpr TColor clBlack = 0x000000;
constexpr TColor clRed = 0x0000FF;        // 255
constexpr TColor clNavy = 0x800000;       // 8388608
constexpr TColor clGray = 0x808080;       // 8421504
constexpr TColor clSilver = 0xC0C0C0;
constexpr TColor clBlue = 0xFF0000;       // 16711680
constexpr TColor clWhite = 0xFFFFFF;      // 16777215
constexpr TColor clNone = 0x1FFFFFFF;

// System colours: 0x80000000 + the system's colour index.
constexpr TColor clSystemColor = 0x80000000u;
constexpr TColor clWindow = clSystemColor | 5;
constexpr TColor clWindowText = clSystemColor | 8;
constexpr TColor clHighlight = clSystemColor | 13;
constexpr TColor clHighlightText = clSystemColor | 14;
constexpr TColor clBtnFace = clSystemColor | 15;
constexpr TColor clBtnShadow = clSystemColor | 16;
constexpr TColor clBtnHighlight = clSystemColor | 20;

// The plain colour a TColor stands for now (system colours from the palette
// of the running style).
QColor ColorToQColor(TColor color);
// The TColor of a plain colour (alpha ignored).
TColor QColorToColor(const QColor& color);

enum class TFontCharset : std::uint8_t { Default = 1, Symbol = 2 };

// A font as a control's design states it: face name, character height in
// pixels (never scaled by the screen's resolution), bold or not, colour.
struct TFont {
  std::string Name = "MS Sans Serif";
  int Height = 11;  // character height in pixels
  bool Bold = false;
  TColor Color = clWindowText;
  TFontCharset Charset = TFontCharset::Default;

  // The QFont for this description; pixel-sized so that no DPI scales it.
  QFont ToQFont() const;
  bool operator==(const TFont&) const = default;
};

// A box in pixels; Right and Bottom lie just outside it.
struct TRect {
  int Left = 0;
  int Top = 0;
  int Right = 0;
  int Bottom = 0;

  int Width() const { return Right - Left; }
  int Height() const { return Bottom - Top; }
  // True when the box holds no pixel (also when it is inverted).
  bool IsEmpty() const { return Right <= Left || Bottom <= Top; }
  bool Contains(int x, int y) const { return x >= Left && x < Right && y >= Top && y < Bottom; }
  bool operator==(const TRect&) const = default;
};

// Pen modes: only pmCopy, where the pen's colour replaces the pixels under
// it, is offered. Its value is the one the stored designs use.
enum class TPenMode { pmCopy = 4 };

struct TPen {
  int Width = 1;
  TColor Color = clBlack;
  TPenMode Mode = TPenMode::pmCopy;
};

// The brush is always solid.
struct TBrush {
  TColor Color = clWhite;
};

// Drawing on a painter the caller keeps alive while the canvas is used.
class TCanvas {
 public:
  explicit TCanvas(QPainter& painter);
  TCanvas(const TCanvas&) = delete;
  TCanvas& operator=(const TCanvas&) = delete;

  TBrush& Brush() { return brush_; }
  TPen& Pen() { return pen_; }
  TFont& Font() { return font_; }

  int TextWidth(const std::string& text) const;
  int TextHeight(const std::string& text) const;

  // Fills the box with the brush colour.
  void FillRect(const TRect& rect);
  // The ellipse inscribed in the box (left, top, right, bottom), filled with
  // the brush colour and outlined with the pen; the outline lies inside the
  // box.
  void Ellipse(int left, int top, int right, int bottom);
  // Fills `rect` with the brush colour, then draws `text` in the font with its
  // top-left corner at (x, y), clipped to `rect`. An empty or inverted rect
  // draws nothing.
  void TextRect(const TRect& rect, int x, int y, const std::string& text);

 private:
  QFont DrawingFont() const;

  QPainter& painter_;
  TBrush brush_;
  TPen pen_;
  TFont font_;
};
