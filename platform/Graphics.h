// Colours and fonts as the controls describe them.
//
// TColor is a 32-bit colour: 0x00BBGGRR for a plain colour, or 0x80000000 + n
// for the system colour n, resolved against the running style's palette.
#pragma once

#include <cstdint>
#include <string>

#include <QColor>
#include <QFont>

using TColor = std::uint32_t;

constexpr TColor clBlack = 0x000000;
constexpr TColor clRed = 0x0000FF;        // 255
constexpr TColor clNavy = 0x800000;       // 8388608
constexpr TColor clGray = 0x808080;       // 8421504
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
