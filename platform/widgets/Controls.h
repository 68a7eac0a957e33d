// The base of every visual control: a Qt widget that is also a component.
//
// Left, Top, Width and Height are pixels in the parent's client area and are
// never scaled. A control's Qt parent is its Parent control; its owner (the
// one that destroys it) is its Owner component.
//
// Two kinds of control exist. A graphic control (label, bevel, shape) is
// painted on its parent's surface: it never takes the focus and always lies
// below every windowed sibling. A windowed control (TWinControl) can take the
// keyboard focus and hold other controls; among its siblings it has a tab
// position. The Tab key follows those positions (TabStops, used by TForm),
// a parent's position carrying its children.
#pragma once

#include <QWidget>

#include <vector>

#include "platform/data/Classes.h"
#include "platform/widgets/Graphics.h"

class TWinControl;

// Where a control places itself inside its parent's client area.
enum class TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };

class TControl : public QWidget, public TComponent {
 public:
  explicit TControl(TComponent* owner);
  ~TControl() override = default;

  TWinControl* Parent() const { return parent_; }
  // Shows the control on `parent` (nullptr takes it off); a control hidden
  // before stays hidden.
  virtual void SetParent(TWinControl* parent);

  int Left() const { return x(); }
  int Top() const { return y(); }
  int Width() const { return width(); }
  int Height() const { return height(); }
  void SetBounds(int left, int top, int width, int height);

  // An aligned control takes its place from its parent: alTop keeps its height
  // and spans the parent's client width at the top, and so on.
  TAlign Align() const { return align_; }
  void SetAlign(TAlign align);

  bool Visible() const { return !isHidden(); }
  void SetVisible(bool visible) { setVisible(visible); }

  TColor Color() const { return color_; }
  virtual void SetColor(TColor color);

  // The control's font; while ParentFont is set, the parent's.
  const TFont& Font() const;
  virtual void SetFont(const TFont& font);
  bool ParentFont() const { return parentFont_; }
  void SetParentFont(bool value);

 protected:
  // Hands an error escaping any event handler of this control (mouse, keys,
  // paint, ...) to the application, so that it never unwinds through Qt.
  bool event(QEvent* event) override;
  // Runs when SetBounds gave the control a new size; Qt tells a hidden
  // control of its size only when it is shown, the children need it now.
  virtual void SizeChanged() {}

 private:
  // Moves and sizes the control without asking its parent to align again.
  void ApplyBounds(int left, int top, int width, int height);

  TWinControl* parent_ = nullptr;
  TAlign align_ = TAlign::alNone;
  TColor color_ = clBtnFace;
  TFont font_;
  bool parentFont_ = true;

  friend class TWinControl;
};

// A control painted on its parent's surface; never focused.
class TGraphicControl : public TControl {
 public:
  explicit TGraphicControl(TComponent* owner);
  void SetParent(TWinControl* parent) override;
};

// A control that can take the keyboard focus and hold other controls.
class TWinControl : public TControl {
 public:
  explicit TWinControl(TComponent* owner);
  ~TWinControl() override;

  void SetParent(TWinControl* parent) override;

  // Whether the user reaches the control with the Tab key.
  bool TabStop() const { return tabStop_; }
  void SetTabStop(bool value);
  // The position among the windowed controls of the same parent, from 0.
  // Setting it moves the control there and shifts the others; a value past
  // the end puts it last.
  int TabOrder() const;
  void SetTabOrder(int value);

  // The windowed children in tab order.
  const std::vector<TWinControl*>& TabList() const { return tabList_; }
  // The controls below this one that the Tab key visits, in its order: each
  // child in tab order, a child that is a tab stop before its own children.
  // Hidden and disabled controls are listed too; the key passes over them.
  std::vector<TWinControl*> TabStops() const;

  // The widget that takes the keyboard and mouse: a hosted Qt widget, or the
  // control itself.
  QWidget* InputWidget() const;

  // Places the aligned children inside AlignRect, those aligned to the top
  // first, then bottom, left, right, and the rest for alClient.
  void AlignControls();

 protected:
  // Hosts a ready-made Qt widget (button, edit box, ...) that fills the
  // control and takes its focus; the control keeps ownership through Qt.
  void HostWidget(QWidget* widget);
  // The part of the client area where aligned children go.
  virtual QRect AlignRect() const { return rect(); }
  // Fits the hosted widget and the aligned children to the new size.
  void SizeChanged() override;

  void resizeEvent(QResizeEvent* event) override;

 private:
  void ApplyFocusPolicy();

  QWidget* hosted_ = nullptr;
  bool tabStop_ = false;
  int pendingTabOrder_ = -1;  // asked for before the control had a parent
  std::vector<TWinControl*> tabList_;
};

// Drawing control texts as the classic renderer does: where the font asks for
// bold but the font engine draws it no thicker than regular (a face with no
// bold form, such as "MS Sans Serif", on an engine that does not thicken it),
// the text is struck twice, one pixel apart, and is one pixel wider.
class TControlText {
 public:
  explicit TControlText(const TFont& font);
  // The width and height the text takes in the font.
  QSize Extent(const QString& text) const;
  // Draws the text in the font's colour, placed by Qt alignment `flags`.
  void Draw(QPainter& painter, const QRect& rect, int flags, const QString& text) const;

 private:
  QFont font_;
  QColor color_;
  bool strikeTwice_ = false;
};
