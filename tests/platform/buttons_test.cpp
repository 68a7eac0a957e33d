// The bitmap button: its caption in its own font, and the arrow glyphs with
// and without the "Marlett" font.
#include "platform/widgets/Buttons.h"

#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QImage>
#include <QPainter>
#include <QTest>

#include "platform/widgets/Forms.h"

namespace {

// Where the black ink of an image lies, column by column.
struct Ink {
  // -1 means no ink was found. The maxima can start from it directly, but the minima need the
  // extra test for a negative value.
  int left = -1, right = -1, top = -1, bottom = -1;
  std::vector<int> perColumn;

  // The area must lie inside the image. The results stay in image coordinates, not relative to the
  // area, so they can be compared with the centre of the whole button.
  explicit Ink(const QImage& image, QRect area) {
    perColumn.assign(static_cast<std::size_t>(image.width()), 0);
    for (int y = area.top(); y <= area.bottom(); ++y)
      for (int x = area.left(); x <= area.right(); ++x) {
        // Only nearly black pixels count, which keeps the grey face and pale blended edges out.
        if (qGray(image.pixel(x, y)) >= 64) continue;
        ++perColumn[static_cast<std::size_t>(x)];
        if (left < 0 || x < left) left = x;
        right = std::max(right, x);
        if (top < 0 || y < top) top = y;
        bottom = std::max(bottom, y);
      }
  }
  bool Any() const { return right >= 0; }
  // The column must exist: with -1 the cast would give a huge index. That is why the two direction
  // tests ask Any() first.
  int At(int x) const { return perColumn[static_cast<std::size_t>(x)]; }
  // A triangle pointing left is thin at its left end and thick at its right.
  bool PointsLeft() const { return Any() && At(left) < At(right); }
  bool PointsRight() const { return Any() && At(left) > At(right); }
};

class BitBtn : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { InstallClassicLook(); }

  // The form owns the button, so the tests do not delete it. `left` keeps two buttons on one form
  // apart.
  TBitBtn* Arrow(const std::string& fontName, const QString& glyph, int left) {
    auto* button = new TBitBtn(&form_);
    button->SetParent(&form_);
    button->SetBounds(left, 4, 16, 12);
    TFont font;
    font.Name = fontName;
    font.Charset = TFontCharset::Symbol;
    font.Height = 9;
    font.Bold = true;
    font.Color = clBlack;
    button->SetFont(font);
    button->SetCaption(glyph);
    return button;
  }
  // The button's face inside its two-pixel raised edge.
  static Ink FaceInk(TBitBtn* button) {
    // Grabbing renders the widget even if the form has not been shown. The conversion gives the
    // pixel tests one known format.
    const QImage image = button->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // On a 16x12 button this leaves columns 2 to 13 and rows 2 to 9, so the dark lines of the edge
    // are not taken for ink.
    return Ink(image, image.rect().adjusted(2, 2, -2, -2));
  }

  TForm form_{nullptr};
};

TEST_F(BitBtn, MarlettsThreeAndFourAreArrowsPointingLeftAndRight) {
  if (!QFontDatabase::families().contains("Marlett")) GTEST_SKIP() << "Marlett not installed";
  const Ink prev = FaceInk(Arrow("Marlett", "3", 4));
  const Ink next = FaceInk(Arrow("Marlett", "4", 40));
  EXPECT_TRUE(prev.PointsLeft());
  EXPECT_TRUE(next.PointsRight());
}

TEST_F(BitBtn, WithoutItsSymbolFontTheArrowsAreDrawnAsCentredTriangles) {
  const std::string missing = "Dovek Missing Symbols";
  // If the font did exist, the test would pass or fail without reaching the drawn triangles.
  ASSERT_FALSE(QFontDatabase::families().contains(QString::fromStdString(missing)));
  const Ink prev = FaceInk(Arrow(missing, "3", 4));
  const Ink next = FaceInk(Arrow(missing, "4", 40));
  ASSERT_TRUE(prev.PointsLeft());
  ASSERT_TRUE(next.PointsRight());
  for (const Ink& ink : {prev, next}) {
    EXPECT_EQ(ink.bottom - ink.top + 1, 7);  // seven pixels across the base
    EXPECT_EQ(ink.right - ink.left + 1, 4);
    // Centred on the 16x12 button.
    EXPECT_LE(std::abs(ink.left + ink.right - 15), 2);
    // First and last row add up to 11 when centred in 12 rows. Seven rows give an even sum, for
    // example 2 + 8 = 10, so an exact match is impossible and some tolerance is needed.
    EXPECT_LE(std::abs(ink.top + ink.bottom - 11), 2);
  }
}

TEST_F(BitBtn, APressedArrowMovesOnePixelAndAClickRunsTheHandler) {
  auto* button = Arrow("Dovek Missing Symbols", "4", 4);
  int clicks = 0;
  button->SetOnClick([&](TObject*) { ++clicks; });
  form_.show();
  const Ink up = FaceInk(button);
  QTest::mousePress(button->InputWidget(), Qt::LeftButton);
  // Grabbed between press and release, because the shift is a sign of the button being held down.
  const Ink down = FaceInk(button);
  QTest::mouseRelease(button->InputWidget(), Qt::LeftButton);
  EXPECT_EQ(down.left, up.left + 1);
  EXPECT_EQ(down.top, up.top + 1);
  EXPECT_EQ(clicks, 1);
}

TEST(DrawMarlettArrow, OnlyTheFourArrowGlyphsAreDrawn) {
  QImage image(16, 16, QImage::Format_RGB32);
  // Includes "2" and "7", the neighbours of the arrow glyphs "3" to "6", so a range that is one
  // too wide is caught.
  for (QChar glyph : QStringLiteral("0127abc ")) {
    image.fill(Qt::white);
    QPainter painter(&image);
    EXPECT_FALSE(DrawMarlettArrow(painter, image.rect(), glyph, Qt::black));
    // Painting must be finished before the pixels are read.
    painter.end();
    EXPECT_FALSE(Ink(image, image.rect()).Any());
  }
  for (QChar glyph : QStringLiteral("56")) {  // up and down
    image.fill(Qt::white);
    QPainter painter(&image);
    EXPECT_TRUE(DrawMarlettArrow(painter, image.rect(), glyph, Qt::black));
    painter.end();
    const Ink ink(image, image.rect());
    // The sideways arrows are four wide and seven high; these are the same shape turned, so the
    // two sizes change places.
    EXPECT_EQ(ink.right - ink.left + 1, 7);
    EXPECT_EQ(ink.bottom - ink.top + 1, 4);
    // Up: the top row holds the tip, one pixel.
    const int tipRow = glyph == '5' ? ink.top : ink.bottom;
    int tip = 0;
    // The comparison counts as 0 or 1, so the sum is the number of dark pixels in the row.
    for (int x = 0; x < 16; ++x) tip += qGray(image.pixel(x, tipRow)) < 64;
    EXPECT_EQ(tip, 1);
  }
}

}  // namespace
