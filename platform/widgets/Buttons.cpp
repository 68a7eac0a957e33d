// The bitmap button's face, and the stand-in for Marlett's arrow glyphs.
#include "platform/widgets/Buttons.h"

#include <QFontDatabase>
#include <QPainter>
#include <QPushButton>
#include <QStyleOptionButton>
#include <QStylePainter>

#include <algorithm>

namespace {

bool FontInstalled(const std::string& family) {
  return QFontDatabase::families().contains(QString::fromStdString(family), Qt::CaseInsensitive);
}

}  // namespace

// The hosted push button: the style draws the raised (or pressed) face and
// the focus mark, the button draws the caption.
class TBitBtn::Face : public QPushButton {
 public:
  explicit Face(const TBitBtn& button) : button_(button) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    option.text.clear();
    option.icon = QIcon();
    painter.drawControl(QStyle::CE_PushButton, option);

    // A pressed face shows its caption one pixel down and to the right.
    const QRect box = isDown() ? rect().translated(1, 1) : rect();
    const TFont& font = button_.Font();
    const QString caption = text();
    if (font.Charset == TFontCharset::Symbol && !FontInstalled(font.Name) && caption.size() == 1 &&
        DrawMarlettArrow(painter, box, caption.front(), ColorToQColor(font.Color)))
      return;
    TControlText(font).Draw(painter, box, Qt::AlignCenter, caption);
  }

 private:
  const TBitBtn& button_;
};

TBitBtn::TBitBtn(TComponent* owner) : TButton(owner, new Face(*this)) {}

bool DrawMarlettArrow(QPainter& painter, const QRect& box, QChar glyph, const QColor& colour) {
  enum Direction { Left, Right, Up, Down };
  Direction direction;
  switch (glyph.unicode()) {
    case '3': direction = Left; break;
    case '4': direction = Right; break;
    case '5': direction = Up; break;
    case '6': direction = Down; break;
    default: return false;
  }
  // Four steps from the tip to the base, each two pixels wider: a triangle
  // seven pixels across, as the font's small arrows are.
  const bool horizontal = direction == Left || direction == Right;
  const int room = std::min(horizontal ? box.height() : box.width(), 7);
  const int steps = std::max((room + 1) / 2, 1);
  const QPoint centre = box.center();
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setPen(colour);
  for (int i = 0; i < steps; ++i) {
    // Distance of this line from the tip, counted along the arrow.
    const int along = (direction == Left || direction == Up) ? i : steps - 1 - i;
    const int offset = i - steps / 2;
    if (horizontal) {
      const int x = centre.x() + offset;
      painter.drawLine(x, centre.y() - along, x, centre.y() + along);
    } else {
      const int y = centre.y() + offset;
      painter.drawLine(centre.x() - along, y, centre.x() + along, y);
    }
  }
  painter.restore();
  return true;
}
