// The panel, the bevel and the shape: the grouping frames and simple figures
// of a window, in the classic three-dimensional look (white highlight, grey
// shadow, one pixel each).
#pragma once

#include <QString>

#include "platform/widgets/Controls.h"

// How one bevel of a panel is cut into the surface.
enum class TPanelBevel { bvNone, bvLowered, bvRaised };

// A windowed surface in its colour with an outer and an inner bevel, each
// BevelWidth pixels, and its caption centred inside them. Aligned children
// are placed inside the bevels.
class TPanel : public TWinControl {
 public:
  explicit TPanel(TComponent* owner);

  const QString& Caption() const { return caption_; }
  void SetCaption(const QString& caption);
  TPanelBevel BevelInner() const { return bevelInner_; }
  void SetBevelInner(TPanelBevel bevel);
  TPanelBevel BevelOuter() const { return bevelOuter_; }
  void SetBevelOuter(TPanelBevel bevel);
  int BevelWidth() const { return bevelWidth_; }
  void SetBevelWidth(int width);

 protected:
  QRect AlignRect() const override;
  void paintEvent(QPaintEvent* event) override;

 private:
  int BevelsWidth() const;

  QString caption_;
  TPanelBevel bevelInner_ = TPanelBevel::bvNone;
  TPanelBevel bevelOuter_ = TPanelBevel::bvRaised;
  int bevelWidth_ = 1;
};

enum class TBevelShape { bsBox, bsFrame };
enum class TBevelStyle { bsLowered, bsRaised };

// A box (sunken or raised) or a frame (an etched groove or ridge) painted on
// the parent's surface.
class TBevel : public TGraphicControl {
 public:
  explicit TBevel(TComponent* owner);

  TBevelShape Shape() const { return shape_; }
  void SetShape(TBevelShape shape);
  TBevelStyle Style() const { return style_; }
  void SetStyle(TBevelStyle style);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  TBevelShape shape_ = TBevelShape::bsBox;
  TBevelStyle style_ = TBevelStyle::bsLowered;
};

enum class TShapeType { stRectangle, stEllipse };
// A clear brush leaves the inside unpainted, so the parent shows through.
enum class TShapeBrushStyle { bsSolid, bsClear };

// A rectangle or an ellipse filling the control's box, outlined with a pen
// of PenWidth pixels that lies inside the box.
class TShape : public TGraphicControl {
 public:
  explicit TShape(TComponent* owner);

  TShapeType Shape() const { return shape_; }
  void SetShape(TShapeType shape);
  TColor PenColor() const { return penColor_; }
  void SetPenColor(TColor color);
  int PenWidth() const { return penWidth_; }
  void SetPenWidth(int width);
  TColor BrushColor() const { return brushColor_; }
  void SetBrushColor(TColor color);
  TShapeBrushStyle BrushStyle() const { return brushStyle_; }
  void SetBrushStyle(TShapeBrushStyle style);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  TShapeType shape_ = TShapeType::stRectangle;
  TColor penColor_ = clBlack;
  int penWidth_ = 1;
  TColor brushColor_ = clWhite;
  TShapeBrushStyle brushStyle_ = TShapeBrushStyle::bsSolid;
};
