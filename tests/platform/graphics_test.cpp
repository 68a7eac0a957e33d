// The canvas against the pixels it paints into an image.
#include "platform/widgets/Graphics.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QPalette>

namespace {

// The alpha byte is set because an RGB32 image reads back as opaque; without it no pixel would
// compare equal.
constexpr QRgb kBackground = 0xFF000000;  // black

// An image with a canvas on it; the painter ends before the pixels are read.
class CanvasFixture : public ::testing::Test {
 protected:
  CanvasFixture() : image_(60, 40, QImage::Format_RGB32) { image_.fill(kBackground); }

  // Runs `draw` on a canvas with a fixed font name and height, so that the tests do not depend on
  // the default font. The canvas is gone when Paint returns, so anything measured with it has to
  // be carried out by the lambda.
  template <typename Draw>
  void Paint(Draw draw) {
    QPainter painter(&image_);
    TCanvas canvas(painter);
    canvas.Font().Name = "DejaVu Sans";
    canvas.Font().Height = 14;
    draw(canvas);
  }

  QRgb At(int x, int y) const { return image_.pixel(x, y); }
  static QRgb Rgb(TColor c) { return ColorToQColor(c).rgb(); }

  // Every pixel outside `box` still shows the background.
  bool UntouchedOutside(const TRect& box) const {
    // Looks at the whole image and stops at the first changed pixel that the box does not contain.
    for (int y = 0; y < image_.height(); ++y)
      for (int x = 0; x < image_.width(); ++x)
        if (!box.Contains(x, y) && At(x, y) != kBackground) return false;
    return true;
  }

  QImage image_;
};

TEST(TColor, PlainColoursAreBlueGreenRedAndSystemColoursComeFromThePalette) {
  EXPECT_EQ(ColorToQColor(clRed), QColor(255, 0, 0));
  EXPECT_EQ(ColorToQColor(clBlue), QColor(0, 0, 255));
  EXPECT_EQ(ColorToQColor(clNavy), QColor(0, 0, 128));
  // The lowest byte is red: 0x00336699 holds blue 0x33, green 0x66 and red 0x99, the reverse of
  // the order QColor takes.
  EXPECT_EQ(ColorToQColor(0x00336699), QColor(0x99, 0x66, 0x33));
  EXPECT_EQ(QColorToColor(QColor(0x99, 0x66, 0x33)), 0x00336699u);
  const QPalette pal = QApplication::palette();
  EXPECT_EQ(ColorToQColor(clHighlight), pal.color(QPalette::Active, QPalette::Highlight));
  EXPECT_EQ(ColorToQColor(clHighlightText), pal.color(QPalette::Active, QPalette::HighlightedText));
  EXPECT_EQ(ColorToQColor(clWindow), pal.color(QPalette::Active, QPalette::Base));
  EXPECT_EQ(ColorToQColor(clBtnFace), pal.color(QPalette::Active, QPalette::Button));
}

TEST_F(CanvasFixture, FillRectLeavesTheRightAndBottomEdgeOut) {
  const TRect box{2, 3, 6, 8};
  Paint([&](TCanvas& c) {
    c.Brush().Color = clRed;
    c.FillRect(box);
  });
  EXPECT_EQ(At(2, 3), Rgb(clRed));
  // The box is given as left, top, right, bottom, so the last painted pixel is (6 - 1, 8 - 1) =
  // (5, 7).
  EXPECT_EQ(At(5, 7), Rgb(clRed));
  EXPECT_TRUE(UntouchedOutside(box));
}

TEST_F(CanvasFixture, TextRectFillsTheBoxAndClipsTheTextToIt) {
  const TRect box{10, 10, 30, 22};
  Paint([&](TCanvas& c) {
    c.Brush().Color = clBlue;
    c.Font().Color = clWhite;
    // Starts left of and above the box, so the text would spill out.
    c.TextRect(box, 4, 6, "WWWWWW");
  });
  EXPECT_TRUE(UntouchedOutside(box));
  int text = 0;
  for (int y = box.Top; y < box.Bottom; ++y)
    for (int x = box.Left; x < box.Right; ++x) {
      const QRgb p = At(x, y);
      // An assertion rather than an expectation: it ends the test at the first wrong pixel instead
      // of reporting hundreds.
      ASSERT_TRUE(p == Rgb(clBlue) || p == Rgb(clWhite)) << x << "," << y;  // no blending
      text += p == Rgb(clWhite);
    }
  // Without this the test would also pass if clipping removed the text altogether.
  EXPECT_GT(text, 10);
}

TEST_F(CanvasFixture, TextRectDrawsTheTextTopLeftAtTheGivenPoint) {
  const TRect box{0, 0, 60, 40};
  int height = 0;
  Paint([&](TCanvas& c) {
    c.Brush().Color = clBlack;
    c.Font().Color = clWhite;
    height = c.TextHeight("8");
    c.TextRect(box, 20, 10, "8");
  });
  // The start values lie outside the 60 by 40 image. If no text is drawn, top and bottom still
  // pass their checks, but left stays 99 and fails the last one.
  int top = 99, bottom = -1, left = 99;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 60; ++x)
      if (At(x, y) == Rgb(clWhite)) {
        top = std::min(top, y);
        bottom = std::max(bottom, y);
        left = std::min(left, x);
      }
  EXPECT_GE(top, 10);
  EXPECT_LT(bottom, 10 + height);
  EXPECT_GE(left, 20);
  EXPECT_LT(left, 24);
}

TEST_F(CanvasFixture, TextRectWithAnEmptyOrInvertedBoxDrawsNothing) {
  Paint([&](TCanvas& c) {
    c.Brush().Color = clRed;
    c.Font().Color = clWhite;
    c.TextRect(TRect{30, 5, 25, 30}, 26, 5, "12");  // inverted
    c.TextRect(TRect{10, 5, 10, 30}, 10, 5, "12");  // no width
  });
  // The empty box makes no exception for any pixel, so the whole image has to be black still.
  EXPECT_TRUE(UntouchedOutside(TRect{}));
}

TEST_F(CanvasFixture, TextMeasuresFollowTheFont) {
  Paint([&](TCanvas& c) {
    // Made for the image, since font metrics depend on the resolution of the device painted on.
    // They keep the 14 pixel font when the canvas font changes below.
    const QFontMetrics metrics(c.Font().ToQFont(), &image_);
    EXPECT_EQ(c.TextWidth("Wed"), metrics.horizontalAdvance("Wed"));
    EXPECT_EQ(c.TextHeight("Wed"), metrics.height());
    EXPECT_GT(c.TextWidth("WWW"), c.TextWidth("W"));
    // The larger font has to count at once, without a new canvas.
    c.Font().Height = 28;
    EXPECT_GT(c.TextHeight("W"), metrics.height());
  });
}

TEST_F(CanvasFixture, EllipseIsInscribedInTheBoxOutlinedAndFilled) {
  const TRect box{10, 8, 40, 30};
  Paint([&](TCanvas& c) {
    c.Brush().Color = clRed;
    c.Pen().Width = 2;
    c.Pen().Color = clWhite;
    c.Ellipse(box.Left, box.Top, box.Right, box.Bottom);
  });
  EXPECT_TRUE(UntouchedOutside(box));
  // The middle of the box is ((10 + 40) / 2, (8 + 30) / 2) = (25, 19).
  const int midX = (box.Left + box.Right) / 2;
  const int midY = (box.Top + box.Bottom) / 2;
  EXPECT_EQ(At(midX, midY), Rgb(clRed));
  // The outline touches all four sides of the box, the last pixel inside it.
  EXPECT_EQ(At(box.Left, midY), Rgb(clWhite));
  EXPECT_EQ(At(box.Right - 1, midY), Rgb(clWhite));
  EXPECT_EQ(At(midX, box.Top), Rgb(clWhite));
  EXPECT_EQ(At(midX, box.Bottom - 1), Rgb(clWhite));
  // Two pixels thick, then the fill.
  EXPECT_EQ(At(box.Left + 1, midY), Rgb(clWhite));
  // The pen's full width lies inside the box: columns 10 and 11 are outline, and column 12 is
  // already fill.
  EXPECT_EQ(At(box.Left + 2, midY), Rgb(clRed));
  // The corners of the box lie outside the figure.
  EXPECT_EQ(At(box.Left, box.Top), kBackground);
  EXPECT_EQ(At(box.Right - 1, box.Bottom - 1), kBackground);
}

}  // namespace
