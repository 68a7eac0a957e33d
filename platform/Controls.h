// The base of every visual control: a Qt widget that is also a component.
//
// Left, Top, Width and Height are pixels in the parent's client area and are
// never scaled. A control's Qt parent is its Parent control; its owner (the
// one that destroys it) is its Owner component.
#pragma once

#include <QWidget>

#include "platform/Classes.h"
#include "platform/Graphics.h"

class TWinControl;

class TControl : public QWidget, public TComponent {
 public:
  explicit TControl(TComponent* owner);
  ~TControl() override = default;

  TWinControl* Parent() const { return parent_; }
  void SetParent(TWinControl* parent);

  int Left() const { return x(); }
  int Top() const { return y(); }
  int Width() const { return width(); }
  int Height() const { return height(); }
  void SetBounds(int left, int top, int width, int height);

  bool Visible() const { return !isHidden(); }
  void SetVisible(bool visible) { setVisible(visible); }

  TColor Color() const { return color_; }
  virtual void SetColor(TColor color);

  const TFont& Font() const { return font_; }
  virtual void SetFont(const TFont& font);
  bool ParentFont() const { return parentFont_; }
  void SetParentFont(bool value) { parentFont_ = value; }

 private:
  TWinControl* parent_ = nullptr;
  TColor color_ = clBtnFace;
  TFont font_;
  bool parentFont_ = true;
};

// A control that can take the keyboard focus and hold other controls.
class TWinControl : public TControl {
 public:
  explicit TWinControl(TComponent* owner);

  bool TabStop() const { return tabStop_; }
  void SetTabStop(bool value);
  int TabOrder() const { return tabOrder_; }
  void SetTabOrder(int value) { tabOrder_ = value; }

 private:
  bool tabStop_ = false;
  int tabOrder_ = -1;
};
