// Geometry, colour and font of controls.
#include "platform/Controls.h"

// Keeps a control's parent, colour and font alongside the state of the Qt widget it is.
TControl::TControl(TComponent* owner) : QWidget(nullptr), TComponent(owner) {
  setAutoFillBackground(false);
}

void TControl::SetParent(TWinControl* parent) {
  parent_ = parent;
  // Read before setParent(), which hides the widget: a control hidden explicitly stays hidden, any
  // other is shown again.
  const bool wasHidden = isHidden() && testAttribute(Qt::WA_WState_ExplicitShowHide);
  setParent(parent);
  if (!wasHidden) show();
}

void TControl::SetBounds(int left, int top, int width, int height) {
  setGeometry(left, top, width, height);
}

void TControl::SetColor(TColor color) {
  color_ = color;
  update();
}

void TControl::SetFont(const TFont& font) {
  font_ = font;
  // A font set here ends following the parent's.
  parentFont_ = false;
  setFont(font.ToQFont());
  update();
}

TWinControl::TWinControl(TComponent* owner) : TControl(owner) {}

void TWinControl::SetTabStop(bool value) {
  tabStop_ = value;
  setFocusPolicy(value ? Qt::StrongFocus : Qt::NoFocus);
}
