// Geometry, alignment, colour, font, stacking and tab order of controls.
#include "platform/widgets/Controls.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QResizeEvent>
#include <QStyle>

#include <algorithm>

// ---------------------------------------------------------------- TControl

TControl::TControl(TComponent* owner) : QWidget(nullptr), TComponent(owner) {
  setAutoFillBackground(false);
}

void TControl::SetParent(TWinControl* parent) {
  if (parent == parent_) return;
  // Must be read before setParent, which hides the widget itself. A new widget also reports
  // isHidden, so the explicit show/hide attribute is needed to tell a deliberate hide from one
  // that was never shown.
  const bool hiddenByCaller = isHidden() && testAttribute(Qt::WA_WState_ExplicitShowHide);
  parent_ = parent;
  setParent(parent);  // Qt hides a widget that changes parent
  if (!parent) return;
  if (!hiddenByCaller) show();
  // Comes after show(), because AlignControls passes over hidden children.
  if (align_ != TAlign::alNone) parent->AlignControls();
}

// For an aligned control the bounds are partly a request: the parent then lays out its children
// again. An alTop control keeps the new height, while its top merely decides its place among the
// other alTop ones.
void TControl::SetBounds(int left, int top, int width, int height) {
  ApplyBounds(left, top, width, height);
  if (align_ != TAlign::alNone && parent_) parent_->AlignControls();
}

void TControl::ApplyBounds(int left, int top, int width, int height) {
  const QSize before = size();
  setGeometry(left, top, width, height);
  // A visible control may already have run this through resizeEvent; the second pass computes the
  // same places. Children whose size does not change end the recursion here.
  if (size() != before) SizeChanged();
}

void TControl::SetAlign(TAlign align) {
  align_ = align;
  // Needed for alNone as well, so that the remaining aligned controls take over the space given
  // up. The control itself then stays where it was.
  if (parent_) parent_->AlignControls();
}

void TControl::SetColor(TColor color) {
  color_ = color;
  update();
}

// Climbs until it meets a control with its own font or one without a parent. Nothing is cached, so
// a change of an ancestor's font shows at the next call.
const TFont& TControl::Font() const {
  return parentFont_ && parent_ ? parent_->Font() : font_;
}

void TControl::SetFont(const TFont& font) {
  font_ = font;
  parentFont_ = false;
  setFont(font.ToQFont());
  update();
}

void TControl::SetParentFont(bool value) {
  // font_ is left alone, so switching back to false restores the last font set on this control.
  parentFont_ = value;
  // An unset Qt font follows the parent widget's.
  setFont(value ? QFont() : font_.ToQFont());
  update();
}

bool TControl::event(QEvent* event) {
  // If the handler throws, the assignment below never happens and the event counts as handled.
  bool handled = true;
  DispatchHandled(this, [&] { handled = QWidget::event(event); });
  return handled;
}

// --------------------------------------------------------- TGraphicControl

TGraphicControl::TGraphicControl(TComponent* owner) : TControl(owner) {
  setFocusPolicy(Qt::NoFocus);
}

void TGraphicControl::SetParent(TWinControl* parent) {
  TControl::SetParent(parent);
  if (!parent) return;
  // Qt lists children bottom first: go just under the lowest windowed one.
  for (QObject* sibling : parent->children()) {
    // The first windowed child found is the lowest. The loop has to stop after stackUnder, which
    // reorders the very list being walked.
    auto* windowed = dynamic_cast<TWinControl*>(sibling);
    if (windowed) {
      stackUnder(windowed);
      break;
    }
  }
}

// ------------------------------------------------------------- TWinControl

TWinControl::TWinControl(TComponent* owner) : TControl(owner) { ApplyFocusPolicy(); }

TWinControl::~TWinControl() {
  // Children that outlive this part of the object must not reach back to it.
  for (QObject* child : children())
    if (auto* control = dynamic_cast<TControl*>(child)) control->parent_ = nullptr;
  // Without this the parent's tab list would keep a dangling pointer for TabStops to follow. A
  // child whose own parent was destroyed first has a null parent here and skips the step.
  if (Parent()) {
    auto& siblings = Parent()->tabList_;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
  }
}

void TWinControl::SetParent(TWinControl* parent) {
  if (parent == Parent()) return;
  // Leaves the old tab list while Parent() still names the old parent; the base call below
  // replaces it.
  if (Parent()) {
    auto& siblings = Parent()->tabList_;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
  }
  TControl::SetParent(parent);
  if (!parent) return;
  parent->tabList_.push_back(this);
  // A position asked for earlier is used once, on joining the first parent. A later change of
  // parent puts the control last.
  if (pendingTabOrder_ >= 0) {
    const int wanted = pendingTabOrder_;
    pendingTabOrder_ = -1;
    SetTabOrder(wanted);
  }
}

void TWinControl::SetTabStop(bool value) {
  tabStop_ = value;
  ApplyFocusPolicy();
}

int TWinControl::TabOrder() const {
  if (!Parent()) return pendingTabOrder_;
  const auto& siblings = Parent()->tabList_;
  return static_cast<int>(std::find(siblings.begin(), siblings.end(), this) - siblings.begin());
}

void TWinControl::SetTabOrder(int value) {
  if (!Parent()) {
    pendingTabOrder_ = value;
    return;
  }
  auto& siblings = Parent()->tabList_;
  // Removed first, so that value is the final index: in A, B, C, moving A to 2 gives B, C, A.
  // Negative values become 0, and values past the end are cut to the list's size.
  siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
  const auto position = static_cast<std::size_t>(std::max(value, 0));
  siblings.insert(siblings.begin() + static_cast<std::ptrdiff_t>(std::min(position, siblings.size())),
                  this);
}

QWidget* TWinControl::InputWidget() const {
  return hosted_ ? hosted_ : const_cast<TWinControl*>(this);
}

void TWinControl::HostWidget(QWidget* widget) {
  hosted_ = widget;
  widget->setParent(this);
  widget->setGeometry(rect());
  // setParent hides the widget, so it has to be shown again.
  widget->show();
  ApplyFocusPolicy();
}

void TWinControl::ApplyFocusPolicy() {
  if (hosted_) {
    // The outer control gives up the focus so that Tab stops once, on the hosted widget, and not
    // on both.
    setFocusPolicy(Qt::NoFocus);
    // A hosted widget still takes the focus when clicked, as a button does.
    hosted_->setFocusPolicy(tabStop_ ? Qt::StrongFocus : Qt::ClickFocus);
  } else {
    setFocusPolicy(tabStop_ ? Qt::StrongFocus : Qt::NoFocus);
  }
}

std::vector<TWinControl*> TWinControl::TabStops() const {
  std::vector<TWinControl*> stops;
  for (TWinControl* child : tabList_) {
    if (child->TabStop()) stops.push_back(child);
    // Children are searched even when the child itself is no tab stop. With A (a stop holding A1)
    // and B (no stop, holding the stop B1), the order is A, A1, B1 if A1 is a stop.
    const std::vector<TWinControl*> inner = child->TabStops();
    stops.insert(stops.end(), inner.begin(), inner.end());
  }
  return stops;
}

// Each placed control shrinks the free rectangle for those after it. In an area of 200 x 100, an
// alTop of height 20 takes the full width, an alLeft of width 50 then gets height 80, and alClient
// gets 150 x 80 at (50, 20). Children are moved with ApplyBounds, since SetBounds would call back
// into this method.
void TWinControl::AlignControls() {
  const QRect area = AlignRect();
  int left = area.x();
  int top = area.y();
  // Computed by hand because QRect::right() and bottom() are one less than position plus size.
  int right = area.x() + area.width();
  int bottom = area.y() + area.height();

  auto aligned = [this](TAlign align) {
    std::vector<TControl*> list;
    for (QObject* child : children()) {
      auto* control = dynamic_cast<TControl*>(child);
      if (control && control->Align() == align && !control->isHidden()) list.push_back(control);
    }
    // Controls sharing an edge keep the order of their current places.
    std::stable_sort(list.begin(), list.end(), [align](TControl* a, TControl* b) {
      switch (align) {
        // The control nearest the edge comes first, as it is placed outermost: with lower edges at
        // 100 and 80, the one at 100 stays lowest. Ties keep the order of the child list.
        case TAlign::alBottom: return a->y() + a->height() > b->y() + b->height();
        case TAlign::alLeft: return a->x() < b->x();
        case TAlign::alRight: return a->x() + a->width() > b->x() + b->width();
        default: return a->y() < b->y();
      }
    });
    return list;
  };

  for (TControl* c : aligned(TAlign::alTop)) {
    c->ApplyBounds(left, top, right - left, c->height());
    top += c->height();
  }
  for (TControl* c : aligned(TAlign::alBottom)) {
    c->ApplyBounds(left, bottom - c->height(), right - left, c->height());
    bottom -= c->height();
  }
  for (TControl* c : aligned(TAlign::alLeft)) {
    c->ApplyBounds(left, top, c->width(), bottom - top);
    left += c->width();
  }
  for (TControl* c : aligned(TAlign::alRight)) {
    c->ApplyBounds(right - c->width(), top, c->width(), bottom - top);
    right -= c->width();
  }
  // Several alClient controls all get the same remaining rectangle and overlap. If the edges took
  // more than there is, say left 70 and right 50, the size is held at 0.
  for (TControl* c : aligned(TAlign::alClient))
    c->ApplyBounds(left, top, std::max(right - left, 0), std::max(bottom - top, 0));
}

void TWinControl::SizeChanged() {
  if (hosted_) hosted_->setGeometry(rect());
  AlignControls();
}

void TWinControl::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Covers size changes that did not come through SetBounds, such as the user resizing a window.
  SizeChanged();
}

// ------------------------------------------------------------ TControlText

namespace {

// Measures how heavy the font draws the sample: black on white in 8-bit grey, counting the pixels
// darker than the middle value 128.
int InkOf(const QFont& font, const QString& sample) {
  const QFontMetrics metrics(font);
  QImage image(metrics.horizontalAdvance(sample) + 4, metrics.height(), QImage::Format_Grayscale8);
  image.fill(Qt::white);
  QPainter painter(&image);
  painter.setFont(font);
  painter.setPen(Qt::black);
  painter.drawText(image.rect(), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, sample);
  painter.end();
  int ink = 0;
  for (int y = 0; y < image.height(); ++y) {
    const uchar* line = image.constScanLine(y);
    for (int x = 0; x < image.width(); ++x) ink += line[x] < 128;
  }
  return ink;
}

// Whether the font engine itself draws `bold` thicker than its regular form.
// Which engines thicken a face without a bold form differs between systems
// and font back ends (FreeType under fontconfig does, FreeType on Windows and
// every engine with a bitmap face do not), so the answer is looked at, once
// per face and size, rather than guessed from the face's kind.
bool EngineThickens(const QFont& bold) {
  static QHash<QString, bool> known;
  // Both sizes are in the key because Qt reports -1 for the one a font was not set with.
  const QString key = bold.family() + '/' + QString::number(bold.pixelSize()) + '/' +
                      QString::number(bold.pointSizeF());
  if (const auto it = known.constFind(key); it != known.cend()) return *it;
  QFont regular = bold;
  regular.setBold(false);
  const QString sample = QStringLiteral("Mm");
  // An equal count means the engine added nothing, so the answer is false and TControlText strikes
  // the text twice.
  return *known.insert(key, InkOf(bold, sample) > InkOf(regular, sample));
}

}  // namespace

TControlText::TControlText(const TFont& font)
    : font_(font.ToQFont()), color_(ColorToQColor(font.Color)) {
  strikeTwice_ = font.Bold && !EngineThickens(font_);
}

QSize TControlText::Extent(const QString& text) const {
  const QFontMetrics metrics(font_);
  // Leaves room for the second strike: an advance of 40 becomes 41, while empty text stays 0 wide.
  const int widen = strikeTwice_ && !text.isEmpty() ? 1 : 0;
  return {metrics.horizontalAdvance(text) + widen, metrics.height()};
}

void TControlText::Draw(QPainter& painter, const QRect& rect, int flags,
                        const QString& text) const {
  // Aligning by Extent places both strikes as one unit: 41 pixels centred in 101 start at 30, with
  // the strikes at 30 and 31. The fixed LeftToRight keeps left and right flags from being
  // mirrored.
  const QRect box = QStyle::alignedRect(Qt::LeftToRight, Qt::Alignment(flags), Extent(text), rect);
  painter.save();
  painter.setFont(font_);
  painter.setPen(color_);
  painter.drawText(box, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
  if (strikeTwice_)
    painter.drawText(box.translated(1, 0), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
  painter.restore();
}
