// Controls: tab positions and the focus chain, stacking of graphic controls,
// alignment, parent fonts, and errors escaping a control's event handler.
#include "platform/widgets/Controls.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QTest>

#include <stdexcept>
#include <ostream>
#include <string>
#include <vector>

#include "platform/widgets/ExtCtrls.h"
#include "platform/widgets/Forms.h"
#include "platform/widgets/StdCtrls.h"
#include "tests/platform/tab_cycle.h"

namespace {

class Controls : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { InstallClassicLook(); }

  // The form owns the control whatever its parent is; the parent decides only where it sits and in
  // whose tab list it appears. Tests may therefore drop the pointer.
  template <class T>
  T* Make(const std::string& name, TWinControl* parent, QRect r) {
    auto* c = new T(&form_);
    c->SetName(name);
    c->SetParent(parent);
    c->SetBounds(r.x(), r.y(), r.width(), r.height());
    return c;
  }

  TForm form_{nullptr};
};

TEST_F(Controls, SettingATabPositionMovesTheControlAndShiftsItsSiblings) {
  auto* a = Make<TButton>("a", &form_, {0, 0, 10, 10});
  auto* b = Make<TButton>("b", &form_, {0, 0, 10, 10});
  auto* c = Make<TButton>("c", &form_, {0, 0, 10, 10});
  EXPECT_EQ(a->TabOrder(), 0);
  EXPECT_EQ(c->TabOrder(), 2);
  // The list goes from a, b, c to c, a, b: the others keep their order among themselves.
  c->SetTabOrder(0);
  EXPECT_EQ(form_.TabList(), (std::vector<TWinControl*>{c, a, b}));
  a->SetTabOrder(99);  // past the end: last
  EXPECT_EQ(form_.TabList(), (std::vector<TWinControl*>{c, b, a}));
  // Deleting a control directly must take it out of its parent's list, or the list would keep a
  // dangling pointer.
  delete b;
  EXPECT_EQ(form_.TabList(), (std::vector<TWinControl*>{c, a}));
}

TEST_F(Controls, AControlWithoutAStoredPositionEndsUpAfterThoseGivenOne) {
  // Created first, but the later controls take positions 0 and 1.
  auto* unplaced = Make<TButton>("unplaced", &form_, {0, 0, 10, 10});
  auto* first = Make<TButton>("first", &form_, {0, 0, 10, 10});
  first->SetTabOrder(0);
  auto* second = Make<TButton>("second", &form_, {0, 0, 10, 10});
  // A new control joins at the end, so the list is first, unplaced, second before this call.
  // Moving "second" to 1 pushes "unplaced" to the end.
  second->SetTabOrder(1);
  EXPECT_EQ(form_.TabList(), (std::vector<TWinControl*>{first, second, unplaced}));
}

TEST_F(Controls, TabFollowsPositionsAParentCarriesItsChildrenAndSkipsHiddenAndNonStops) {
  // The form's list ends as one, panel, two, hidden, text, and the panel's as early, late. Tab
  // goes through the panel's children at the panel's own place, which gives one, early, late, two
  // once the hidden button and the static text are skipped.
  form_.SetClientSize(300, 200);
  auto* panel = Make<TPanel>("panel", &form_, {100, 0, 150, 150});
  auto* late = Make<TButton>("late", panel, {5, 5, 30, 20});
  auto* early = Make<TButton>("early", panel, {5, 30, 30, 20});
  early->SetTabOrder(0);
  auto* two = Make<TButton>("two", &form_, {0, 0, 30, 20});
  auto* one = Make<TEdit>("one", &form_, {0, 30, 30, 20});
  one->SetTabOrder(0);
  auto* hidden = Make<TButton>("hidden", &form_, {0, 60, 30, 20});
  hidden->SetVisible(false);
  auto* text = Make<TStaticText>("text", &form_, {0, 90, 30, 20});
  panel->SetTabOrder(1);  // between "one" and "two"
  (void)late;
  (void)two;
  (void)text;
  form_.show();
  // Keyboard focus needs an active window, so the test stops here if the form does not become one.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form_));
  // Fixes the starting point, so that the expected cycle can begin with "one".
  one->InputWidget()->setFocus(Qt::TabFocusReason);
  EXPECT_EQ(TabCycle(),
            (std::vector<std::string>{"one", "early", "late", "two"}));
}

TEST_F(Controls, GraphicControlsLieBelowWindowedSiblingsAndTakeNoFocus) {
  auto* button = Make<TButton>("button", &form_, {0, 0, 40, 20});
  auto* label = Make<TLabel>("label", &form_, {0, 0, 40, 20});
  auto* bevel = Make<TBevel>("bevel", &form_, {0, 0, 40, 20});
  // Qt keeps child widgets in stacking order. The button was created first and would normally lie
  // at the bottom, so the graphic controls have to be put beneath it on purpose.
  const QObjectList& stack = form_.children();  // bottom first
  EXPECT_LT(stack.indexOf(label), stack.indexOf(button));
  EXPECT_LT(stack.indexOf(label), stack.indexOf(bevel));  // later graphic above earlier
  EXPECT_LT(stack.indexOf(bevel), stack.indexOf(button));
  EXPECT_EQ(label->focusPolicy(), Qt::NoFocus);
  // All three controls cover this point, and the button must be the one that receives the mouse.
  EXPECT_EQ(form_.childAt(10, 10), button->InputWidget());
}

struct AlignCase {
  TAlign align;
  QRect expected;  // inside a 100x80 panel with two 1-pixel bevels
};

// GoogleTest finds this function by its name and argument type and uses it to describe the
// parameter in its messages.
void PrintTo(const AlignCase& c, std::ostream* os) { *os << "align " << static_cast<int>(c.align); }

// The fixture already derives from Test, so the parameter comes from the interface alone;
// TestWithParam would bring in a second Test base.
class ControlsAlign : public Controls, public ::testing::WithParamInterface<AlignCase> {};

TEST_P(ControlsAlign, AnAlignedChildTakesItsPlaceInsideTheBevels) {
  auto* panel = Make<TPanel>("panel", &form_, {0, 0, 100, 80});
  panel->SetBevelInner(TPanelBevel::bvRaised);
  panel->SetBevelOuter(TPanelBevel::bvLowered);
  auto* child = Make<TPanel>("child", panel, {30, 30, 20, 10});
  child->SetAlign(GetParam().align);
  EXPECT_EQ(child->geometry(), GetParam().expected);
  // Only the width grows. A child with alNone or alLeft does not depend on it, so these two are
  // left out below; a right-aligned one, for example, has to move with the edge.
  panel->SetBounds(0, 0, 120, 80);  // the parent grows: the child follows
  if (GetParam().align != TAlign::alNone && GetParam().align != TAlign::alLeft) {
    EXPECT_NE(child->geometry(), GetParam().expected);
  }
}

// The two bevels take two pixels on each side and leave 96x76 at (2, 2). The child starts as 20x10
// and keeps the size that its alignment does not stretch: at the bottom y is 80 - 2 - 10 = 68, at
// the right x is 100 - 2 - 20 = 78.
INSTANTIATE_TEST_SUITE_P(Aligns, ControlsAlign,
                         ::testing::Values(AlignCase{TAlign::alNone, {30, 30, 20, 10}},
                                           AlignCase{TAlign::alTop, {2, 2, 96, 10}},
                                           AlignCase{TAlign::alBottom, {2, 68, 96, 10}},
                                           AlignCase{TAlign::alLeft, {2, 2, 20, 76}},
                                           AlignCase{TAlign::alRight, {78, 2, 20, 76}},
                                           AlignCase{TAlign::alClient, {2, 2, 96, 76}}));

TEST_F(Controls, TopAlignedControlsStackInTheOrderOfTheirPlaces) {
  auto* panel = Make<TPanel>("panel", &form_, {0, 0, 100, 80});
  panel->SetBevelOuter(TPanelBevel::bvNone);
  auto* first = Make<TPanel>("first", panel, {0, 40, 10, 15});
  first->SetAlign(TAlign::alTop);
  auto* second = Make<TPanel>("second", panel, {0, 30, 10, 5});
  // Its top of 30 is compared with where the first one is now, 0, and not with the 40 that one was
  // created at. So it goes below, at 15.
  second->SetAlign(TAlign::alTop);  // below the one already at the top
  EXPECT_EQ(first->geometry(), QRect(0, 0, 100, 15));
  EXPECT_EQ(second->geometry(), QRect(0, 15, 100, 5));
  // -1 lies above the first control's top of 0, which reverses the order. The width of 10 is
  // overridden again by the alignment.
  second->SetBounds(0, -1, 10, 5);  // moved above the first: they swap
  EXPECT_EQ(second->geometry(), QRect(0, 0, 100, 5));
  EXPECT_EQ(first->geometry(), QRect(0, 5, 100, 15));
}

TEST_F(Controls, AChildUsesItsParentsFontUntilItIsGivenItsOwn) {
  TFont big;
  big.Height = 20;
  big.Bold = true;
  form_.SetFont(big);
  auto* label = Make<TLabel>("label", &form_, {0, 0, 10, 10});
  EXPECT_TRUE(label->ParentFont());
  EXPECT_EQ(label->Font(), big);
  // The widget's Qt font must follow as well, not only the TFont value that the control reports.
  EXPECT_EQ(label->font().pixelSize(), form_.font().pixelSize());
  TFont own;
  own.Name = "Marlett";
  label->SetFont(own);
  EXPECT_FALSE(label->ParentFont());
  EXPECT_EQ(label->Font(), own);
  // Turning the parent's font back on replaces the control's own font.
  label->SetParentFont(true);
  EXPECT_EQ(label->Font(), big);
}

TEST_F(Controls, AnErrorInAControlsEventHandlerGoesToTheInstalledHandler) {
  struct Throwing : TWinControl {
    using TWinControl::TWinControl;
    // Qt does not support exceptions passing through its event loop, so the control has to catch
    // this one before it gets there.
    void mousePressEvent(QMouseEvent*) override { throw std::runtime_error("pressed"); }
  };
  auto* control = Make<Throwing>("thrower", &form_, {0, 0, 20, 20});
  std::vector<std::string> seen;
  SetApplicationExceptionHandler([&](TObject* sender, std::exception_ptr error) {
    try {
      std::rethrow_exception(error);
    } catch (const std::exception& e) {
      seen.push_back(dynamic_cast<TComponent*>(sender)->Name() + ": " + e.what());
    }
  });
  QTest::mouseClick(control, Qt::LeftButton);
  // The second click shows that an error neither removes the handler nor stops the control from
  // receiving events.
  QTest::mouseClick(control, Qt::LeftButton);
  // The handler refers to the local `seen`, so it has to be removed before the test returns.
  SetApplicationExceptionHandler(nullptr);
  EXPECT_EQ(seen, (std::vector<std::string>{"thrower: pressed", "thrower: pressed"}));
}

TEST(DispatchHandled, WithoutAnInstalledHandlerTheErrorPropagates) {
  // The handler is shared by the whole program, so the test clears it rather than rely on the
  // tests that ran before.
  SetApplicationExceptionHandler(nullptr);
  EXPECT_THROW(DispatchHandled(nullptr, [] { throw std::runtime_error("x"); }),
               std::runtime_error);
  int calls = 0;
  DispatchEvent([&](TObject*) { ++calls; }, nullptr);
  DispatchEvent(TNotifyEvent{}, nullptr);  // unassigned: nothing happens
  EXPECT_EQ(calls, 1);
}

// Dark pixels of `text` drawn black on white in `font`.
int InkOf(const TFont& font, const QString& text) {
  QImage image(120, 20, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  // The colour is forced to black so that the count depends on the shape of the letters and not on
  // the font's own colour.
  TFont black = font;
  black.Color = clBlack;
  TControlText(black).Draw(painter, image.rect(), Qt::AlignLeft | Qt::AlignTop, text);
  painter.end();
  int ink = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) ink += qGray(image.pixel(x, y)) < 128;
  return ink;
}

TEST_F(Controls, BoldTextIsThickerAndWiderThanRegularText) {
  TFont regular;
  TFont bold = regular;
  bold.Bold = true;
  const QString text = QStringLiteral("Mar  2025");
  // Bold must give over a quarter more ink: if regular text has 200 dark pixels, bold needs more
  // than 250.
  EXPECT_GT(InkOf(bold, text), InkOf(regular, text) * 5 / 4);
  const int plain = QFontMetrics(regular.ToQFont()).horizontalAdvance(text);
  EXPECT_EQ(TControlText(regular).Extent(text).width(), plain);
  // The bold width may equal the regular one, because some fonts use the same advance for both.
  EXPECT_GE(TControlText(bold).Extent(text).width(), plain);
}

}  // namespace
