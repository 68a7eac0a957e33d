// Rendered pixels of panels, bevels and shapes in the classic look.
#include "platform/widgets/ExtCtrls.h"

#include <gtest/gtest.h>

#include <QImage>

#include "platform/widgets/Forms.h"

namespace {

const QRgb kWhite = qRgb(255, 255, 255);
const QRgb kShadow = qRgb(128, 128, 128);
const QRgb kFace = qRgb(192, 192, 192);

class ExtCtrls : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { InstallClassicLook(); }
  void SetUp() override {
    form_.SetClientSize(200, 150);
    form_.SetColor(clBtnFace);
  }
  // What the window shows in `box`, in window coordinates.
  QImage Shot(const QRect& box) { return form_.grab(box).toImage().convertToFormat(QImage::Format_RGB32); }

  TForm form_{nullptr};
};

TEST_F(ExtCtrls, APanelWithALoweredOuterAndARaisedInnerBevel) {
  auto* panel = new TPanel(&form_);
  panel->SetParent(&form_);
  panel->SetBounds(10, 10, 60, 40);
  panel->SetBevelOuter(TPanelBevel::bvLowered);
  panel->SetBevelInner(TPanelBevel::bvRaised);
  const QImage shot = Shot(panel->geometry());
  // Outer ring: shadow above and left, highlight below and right.
  EXPECT_EQ(shot.pixel(0, 0), kShadow);
  EXPECT_EQ(shot.pixel(30, 0), kShadow);
  EXPECT_EQ(shot.pixel(0, 20), kShadow);
  EXPECT_EQ(shot.pixel(59, 20), kWhite);
  EXPECT_EQ(shot.pixel(30, 39), kWhite);
  // Inner ring the other way round.
  EXPECT_EQ(shot.pixel(30, 1), kWhite);
  EXPECT_EQ(shot.pixel(1, 20), kWhite);
  EXPECT_EQ(shot.pixel(58, 20), kShadow);
  EXPECT_EQ(shot.pixel(30, 38), kShadow);
  EXPECT_EQ(shot.pixel(30, 20), kFace);
}

TEST_F(ExtCtrls, APanelCentresItsCaptionInItsFontColour) {
  auto* panel = new TPanel(&form_);
  panel->SetParent(&form_);
  panel->SetBounds(0, 0, 120, 19);
  panel->SetBevelOuter(TPanelBevel::bvNone);
  panel->SetColor(clNavy);
  TFont font;
  font.Bold = true;
  font.Color = clWhite;
  panel->SetFont(font);
  panel->SetCaption("Mar  2025");
  const QImage shot = Shot(panel->geometry());
  int left = shot.width(), right = -1, top = shot.height(), bottom = -1;
  for (int y = 0; y < shot.height(); ++y)
    for (int x = 0; x < shot.width(); ++x) {
      const QRgb p = shot.pixel(x, y);
      if (p == qRgb(0, 0, 128)) continue;
      EXPECT_GT(qGray(p), 100) << "text is light on navy at " << x << "," << y;
      left = std::min(left, x), right = std::max(right, x);
      top = std::min(top, y), bottom = std::max(bottom, y);
    }
  ASSERT_GE(right, 0) << "no caption drawn";
  EXPECT_LE(std::abs((left + right) - (shot.width() - 1)), 2);  // centred across
  EXPECT_LE(std::abs((top + bottom) - (shot.height() - 1)), 4);  // and down
}

TEST_F(ExtCtrls, ALoweredFrameBevelIsAnEtchedGroove) {
  auto* bevel = new TBevel(&form_);
  bevel->SetParent(&form_);
  bevel->SetBounds(4, 16, 100, 50);
  bevel->SetShape(TBevelShape::bsFrame);
  bevel->SetStyle(TBevelStyle::bsLowered);
  const QImage shot = Shot(bevel->geometry());
  EXPECT_EQ(shot.pixel(0, 0), kShadow);
  EXPECT_EQ(shot.pixel(1, 1), kWhite);
  EXPECT_EQ(shot.pixel(50, 0), kShadow);
  EXPECT_EQ(shot.pixel(50, 1), kWhite);
  EXPECT_EQ(shot.pixel(98, 25), kShadow);
  EXPECT_EQ(shot.pixel(99, 25), kWhite);
  EXPECT_EQ(shot.pixel(50, 48), kShadow);
  EXPECT_EQ(shot.pixel(50, 49), kWhite);
  EXPECT_EQ(shot.pixel(50, 25), kFace);  // the inside shows the window
}

TEST_F(ExtCtrls, AClearEllipseIsAWhiteRingThroughWhichTheFaceShows) {
  auto* shape = new TShape(&form_);
  shape->SetParent(&form_);
  shape->SetBounds(13, 124, 40, 13);
  shape->SetShape(TShapeType::stEllipse);
  shape->SetPenColor(clWhite);
  shape->SetPenWidth(2);
  shape->SetBrushStyle(TShapeBrushStyle::bsClear);
  const QImage shot = Shot(shape->geometry());
  EXPECT_EQ(shot.pixel(20, 6), kFace);  // the middle
  EXPECT_EQ(shot.pixel(0, 0), kFace);   // a corner, outside the ring
  // The ring: white on the left and right ends and at the top and bottom.
  for (QPoint p : {QPoint(0, 6), QPoint(39, 6), QPoint(20, 0), QPoint(20, 12)})
    EXPECT_EQ(shot.pixel(p), kWhite) << p.x() << "," << p.y();
  // Two pixels thick at the left end.
  EXPECT_EQ(shot.pixel(1, 6), kWhite);
  EXPECT_EQ(shot.pixel(3, 6), kFace);
}

}  // namespace
