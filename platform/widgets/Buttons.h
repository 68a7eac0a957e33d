// The bitmap button: a push button that draws its caption itself, centred in
// its own font and font colour, so that a symbol font's glyph (an arrow of
// "Marlett", say) can serve as its picture.
#pragma once

#include <QChar>
#include <QColor>
#include <QRect>

#include "platform/widgets/StdCtrls.h"

class QPainter;

class TBitBtn : public TButton {
 public:
  explicit TBitBtn(TComponent* owner);

 private:
  class Face;
};

// Stands in for the arrow glyphs of the symbol font "Marlett" where that font
// is not installed: "3" a solid triangle pointing left, "4" right, "5" up and
// "6" down, each centred in `box` in `colour`. Returns false (and draws
// nothing) for any other character.
bool DrawMarlettArrow(QPainter& painter, const QRect& box, QChar glyph, const QColor& colour);
