// What the window shows: its pixels (grey face, navy header, white legend
// ring, arrows), and the program's title, icon and last-resort error box.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QImage>

#include <stdexcept>

#include "main_window_fixture.h"

namespace {

const QRgb kFace = qRgb(192, 192, 192);
const QRgb kNavy = qRgb(0, 0, 128);
const QRgb kWhite = qRgb(255, 255, 255);

class Rendering : public MainWindow {
 protected:
  void SetUp() override {
    MainWindow::SetUp();
    Open(2025, 3, 14);
    shot_ = form_->grab().toImage().convertToFormat(QImage::Format_RGB32);
  }
  // A pixel of the window at a point given in `control`'s coordinates.
  QRgb At(const QWidget* control, int x, int y) const {
    return shot_.pixel(control->mapTo(form_.get(), QPoint(x, y)));
  }

  QImage shot_;
};

TEST_F(Rendering, TheWindowIsGreyAndTheHeaderANavyStripWithWhiteBoldText) {
  EXPECT_EQ(shot_.size(), QSize(579, 432));
  EXPECT_EQ(shot_.pixel(200, 150), kFace);  // between the frames
  const TPanel* header = form_->MonthandYear;
  for (QPoint p : {QPoint(0, 0), QPoint(40, 2), QPoint(300, 17), QPoint(359, 18)})
    EXPECT_EQ(At(header, p.x(), p.y()), kNavy) << p.x() << "," << p.y();
  int white = 0, left = 360, right = 0;
  for (int y = 0; y < 19; ++y)
    for (int x = 24; x < 336; ++x)
      if (At(header, x, y) == kWhite) {
        ++white;
        left = std::min(left, x);
        right = std::max(right, x);
      }
  EXPECT_GT(white, 60);                          // "Mar  2025" in bold
  EXPECT_LE(std::abs(left + right - 359), 3);    // centred on the strip
}

TEST_F(Rendering, TheLegendRingIsAWhiteOutlineOnTheFace) {
  const TShape* ring = form_->Shape1;
  EXPECT_EQ(At(ring, 0, 6), kWhite);
  EXPECT_EQ(At(ring, 39, 6), kWhite);
  EXPECT_EQ(At(ring, 20, 0), kWhite);
  EXPECT_EQ(At(ring, 20, 12), kWhite);
  EXPECT_EQ(At(ring, 20, 6), kFace);  // no fill
  EXPECT_EQ(At(ring, 0, 0), kFace);
}

// Whether the black ink inside an arrow button's face is a triangle pointing
// left (thin column of ink at the left, thick at the right) or right.
int ArrowDirection(const QImage& shot, const QRect& button) {
  int first = -1, firstInk = 0, lastInk = 0;
  for (int x = button.left() + 2; x <= button.right() - 2; ++x) {
    int ink = 0;
    for (int y = button.top() + 2; y <= button.bottom() - 2; ++y) ink += qGray(shot.pixel(x, y)) < 64;
    if (!ink) continue;
    if (first < 0) first = x, firstInk = ink;
    lastInk = ink;
  }
  if (first < 0 || firstInk == lastInk) return 0;
  return firstInk < lastInk ? -1 : +1;
}

TEST_F(Rendering, TheArrowsPointLeftAndRight) {
  auto box = [this](const TBitBtn* b) {
    return QRect(b->mapTo(form_.get(), QPoint(0, 0)), b->size());
  };
  EXPECT_EQ(ArrowDirection(shot_, box(form_->PrevMonth)), -1);
  EXPECT_EQ(ArrowDirection(shot_, box(form_->NextMonth)), +1);
}

TEST_F(MainWindow, TheProgramsTitleIcon) {
  EXPECT_EQ(Application->Title(),
            ApplicationTitleFromPath(QCoreApplication::applicationFilePath()));
  // The program itself, "dovek", is titled "Dovek": see program_test.cpp.
  const QIcon icon = Application->Icon();
  ASSERT_FALSE(icon.isNull());
  EXPECT_EQ(icon.pixmap(32, 32).size(), QSize(32, 32));
}

TEST_F(MainWindow, AnErrorEscapingIntoEventDeliveryIsShownToo) {
  // An object of no control class: only the application's own delivery of
  // events stands between its error and the message loop.
  struct Fragile : QObject {
    bool event(QEvent*) override { throw std::runtime_error("Lost event"); }
  } fragile;
  QEvent event(QEvent::User);
  QCoreApplication::sendEvent(&fragile, &event);
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].text, "Lost event.");
  EXPECT_EQ(boxes_[0].title, Application->Title());
}

}  // namespace
