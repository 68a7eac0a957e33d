// The standard controls: self-sizing texts, buttons and their clicks, edit
// boxes and check boxes.
#include "platform/widgets/StdCtrls.h"

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QTest>

#include <stdexcept>
#include <string>

#include "platform/widgets/Forms.h"

namespace {

// Puts standard controls on a TForm and checks how they size themselves, take the focus, pass on
// clicks and keep input. Each test gets a form of its own from the fixture, while the classic look
// is installed once, before the first test. A control is built with the form and then given it
// again through SetParent. The sizing tests leave the form hidden; those that send clicks or keys
// show it first and aim at InputWidget().
class StdCtrls : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { InstallClassicLook(); }
  TForm form_{nullptr};
};

TEST_F(StdCtrls, ALabelsSizeFollowsItsTextInTheWindowFont) {
  auto* label = new TLabel(&form_);
  label->SetParent(&form_);
  label->SetBounds(14, 37, 10, 10);
  label->SetCaption("Location");
  const QFontMetrics metrics(TFont{}.ToQFont());
  EXPECT_EQ(label->geometry(),
            QRect(14, 37, metrics.horizontalAdvance("Location"), metrics.height()));
  label->SetAutoSize(false);
  // The label took the size of "Location" above, so the 10 by 10 box has to be set again before a
  // new caption can show that it stays.
  label->SetBounds(14, 37, 10, 10);
  label->SetCaption("Vehicle");
  EXPECT_EQ(label->geometry(), QRect(14, 37, 10, 10));
}

TEST_F(StdCtrls, AStaticTextsSizeFollowsEveryNewText) {
  auto* text = new TStaticText(&form_);
  text->SetParent(&form_);
  TFont font;
  font.Height = 9;
  text->SetFont(font);
  text->SetBounds(59, 124, 40, 17);
  text->SetCaption("Today 14/03/2025");
  const QFontMetrics metrics(font.ToQFont());
  EXPECT_EQ(text->geometry(),
            QRect(59, 124, metrics.horizontalAdvance("Today 14/03/2025"), metrics.height()));
  text->SetCaption("Today");
  EXPECT_EQ(text->Width(), metrics.horizontalAdvance("Today"));
  EXPECT_FALSE(text->TabStop());
}

TEST_F(StdCtrls, AClickOnAButtonRunsItsHandlerWithTheButtonAsSender) {
  auto* button = new TButton(&form_);
  button->SetParent(&form_);
  button->SetBounds(7, 5, 186, 22);
  button->SetCaption("Open Dovek Base");
  TObject* sender = nullptr;
  int clicks = 0;
  button->SetOnClick([&](TObject* s) {
    sender = s;
    ++clicks;
  });
  form_.show();
  QTest::mouseClick(button->InputWidget(), Qt::LeftButton);
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(sender, button);
  EXPECT_EQ(button->Caption(), "Open Dovek Base");
  EXPECT_TRUE(button->TabStop());
}

TEST_F(StdCtrls, AnErrorInAClickHandlerIsHandedOnAndTheButtonStillWorks) {
  auto* button = new TButton(&form_);
  button->SetParent(&form_);
  button->SetBounds(0, 0, 50, 20);
  int clicks = 0;
  button->SetOnClick([&](TObject*) {
    ++clicks;
    throw std::runtime_error("broken");
  });
  std::string reported;
  SetApplicationExceptionHandler([&](TObject*, std::exception_ptr error) {
    // An exception_ptr can only be looked into by rethrowing it. Appending the text, not assigning
    // it, makes two reports read "brokenbroken".
    try {
      std::rethrow_exception(error);
    } catch (const std::exception& e) {
      reported += e.what();
    }
  });
  form_.show();
  QTest::mouseClick(button->InputWidget(), Qt::LeftButton);
  QTest::mouseClick(button->InputWidget(), Qt::LeftButton);
  // The handler outlives this test unless it is taken out, and it holds a reference to the local
  // `reported`.
  SetApplicationExceptionHandler(nullptr);
  EXPECT_EQ(clicks, 2);
  EXPECT_EQ(reported, "brokenbroken");
  // Called from code, the error reaches the caller.
  EXPECT_THROW(button->Click(), std::runtime_error);
}

TEST_F(StdCtrls, EditBoxesAndCheckBoxesKeepWhatTheUserEnters) {
  auto* edit = new TEdit(&form_);
  edit->SetParent(&form_);
  edit->SetBounds(14, 179, 121, 21);
  auto* box = new TCheckBox(&form_);
  box->SetParent(&form_);
  box->SetBounds(14, 85, 121, 17);
  box->SetCaption("Std Meal Deduction");
  form_.show();
  QTest::keyClicks(edit->InputWidget(), "Denver");
  EXPECT_EQ(edit->Text(), "Denver");
  EXPECT_FALSE(box->Checked());
  // Without a point, mouseClick aims at the widget's centre; this one lands 6 pixels from the left
  // edge and 8 down.
  QTest::mouseClick(box->InputWidget(), Qt::LeftButton, {}, QPoint(6, 8));
  EXPECT_TRUE(box->Checked());
  EXPECT_EQ(box->Caption(), "Std Meal Deduction");
}

}  // namespace
