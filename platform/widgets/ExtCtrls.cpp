// Painting and layout of the panel, the bevel and the shape.
#include "platform/widgets/ExtCtrls.h"

#include <QPainter>
#include <QPalette>

#include <algorithm>
#include <utility>

namespace {

// The highlight and shadow of three-dimensional edges, from the style.
QColor EdgeHighlight(const QWidget& w) { return w.palette().color(QPalette::Light); }
QColor EdgeShadow(const QWidget& w) { return w.palette().color(QPalette::Dark); }

// Draws `width` one-pixel rings inward from the border of `box`: top and left
// edges in `topLeft`, bottom and right edges in `bottomRight`. Returns the
// box inside them.
QRect Frame3D(QPainter& p, QRect box, const QColor& topLeft, const QColor& bottomRight,
              int width) {
  for (int i = 0; i < width && box.width() > 0 && box.height() > 0; ++i) {
    const int l = box.left(), t = box.top(), r = box.right(), b = box.bottom();
    p.setPen(topLeft);
    p.drawLine(l, t, r - 1, t);
    p.drawLine(l, t, l, b - 1);
    p.setPen(bottomRight);
    p.drawLine(r, t, r, b);
    p.drawLine(l, b, r, b);
    box.adjust(1, 1, -1, -1);
  }
  return box;
}

// The top-left and bottom-right colours of an edge cut into the surface.
std::pair<QColor, QColor> EdgeColours(const QWidget& w, bool lowered) {
  return lowered ? std::pair{EdgeShadow(w), EdgeHighlight(w)}
                 : std::pair{EdgeHighlight(w), EdgeShadow(w)};
}

}  // namespace

// ------------------------------------------------------------------ TPanel

TPanel::TPanel(TComponent* owner) : TWinControl(owner) {}

void TPanel::SetCaption(const QString& caption) {
  caption_ = caption;
  update();
}

void TPanel::SetBevelInner(TPanelBevel bevel) {
  bevelInner_ = bevel;
  AlignControls();
  update();
}

void TPanel::SetBevelOuter(TPanelBevel bevel) {
  bevelOuter_ = bevel;
  AlignControls();
  update();
}

void TPanel::SetBevelWidth(int width) {
  bevelWidth_ = std::max(width, 1);
  AlignControls();
  update();
}

int TPanel::BevelsWidth() const {
  return (bevelOuter_ != TPanelBevel::bvNone ? bevelWidth_ : 0) +
         (bevelInner_ != TPanelBevel::bvNone ? bevelWidth_ : 0);
}

QRect TPanel::AlignRect() const {
  const int inset = BevelsWidth();
  return rect().adjusted(inset, inset, -inset, -inset);
}

void TPanel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), ColorToQColor(Color()));
  QRect inside = rect();
  for (TPanelBevel bevel : {bevelOuter_, bevelInner_}) {
    if (bevel == TPanelBevel::bvNone) continue;
    const auto [topLeft, bottomRight] = EdgeColours(*this, bevel == TPanelBevel::bvLowered);
    inside = Frame3D(p, inside, topLeft, bottomRight, bevelWidth_);
  }
  TControlText(Font()).Draw(p, inside, Qt::AlignCenter, caption_);
}

// ------------------------------------------------------------------ TBevel

TBevel::TBevel(TComponent* owner) : TGraphicControl(owner) {}

void TBevel::SetShape(TBevelShape shape) {
  shape_ = shape;
  update();
}

void TBevel::SetStyle(TBevelStyle style) {
  style_ = style;
  update();
}

void TBevel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const auto [topLeft, bottomRight] = EdgeColours(*this, style_ == TBevelStyle::bsLowered);
  if (shape_ == TBevelShape::bsBox) {
    Frame3D(p, rect(), topLeft, bottomRight, 1);
    return;
  }
  // A frame is a groove (or ridge): two rings one pixel apart, the lower
  // right one in the second colour, the upper left one over it in the first.
  p.setPen(bottomRight);
  p.drawRect(rect().adjusted(1, 1, -1, -1));
  p.setPen(topLeft);
  p.drawRect(rect().adjusted(0, 0, -2, -2));
}

// ------------------------------------------------------------------ TShape

TShape::TShape(TComponent* owner) : TGraphicControl(owner) {}

void TShape::SetShape(TShapeType shape) {
  shape_ = shape;
  update();
}

void TShape::SetPenColor(TColor color) {
  penColor_ = color;
  update();
}

void TShape::SetPenWidth(int width) {
  penWidth_ = std::max(width, 0);
  update();
}

void TShape::SetBrushColor(TColor color) {
  brushColor_ = color;
  update();
}

void TShape::SetBrushStyle(TShapeBrushStyle style) {
  brushStyle_ = style;
  update();
}

void TShape::paintEvent(QPaintEvent*) {
  QPainter p(this);
  if (penWidth_ > 0) {
    QPen pen(ColorToQColor(penColor_));
    pen.setWidth(penWidth_);
    pen.setJoinStyle(Qt::MiterJoin);
    p.setPen(pen);
  } else {
    p.setPen(Qt::NoPen);
  }
  p.setBrush(brushStyle_ == TShapeBrushStyle::bsClear ? QBrush(Qt::NoBrush)
                                                       : QBrush(ColorToQColor(brushColor_)));
  // The pen is centred on the outline: move the outline in by half its width
  // so that the whole stroke stays inside the box.
  const double half = penWidth_ / 2.0;
  const QRectF outline(half, half, width() - penWidth_, height() - penWidth_);
  if (shape_ == TShapeType::stEllipse)
    p.drawEllipse(outline);
  else
    p.drawRect(outline);
}
