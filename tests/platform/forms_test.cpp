// Forms (frame, size, place, OnCreate, OnShow, first focus) and the
// application object (title, error box).
#include "platform/widgets/Forms.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPaintEvent>
#include <QTest>

#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/widgets/StdCtrls.h"

namespace {

// What an error box would have shown.
struct Box {
  QString title, text;
  QMessageBox::Icon icon;
  QMessageBox::StandardButtons buttons;
};

// Every test gets its own TApplication. The boxes it would open are recorded in boxes_ instead of
// being shown, so no test waits for someone to press OK.
class Forms : public ::testing::Test {
 protected:
  void SetUp() override {
    app_ = std::make_unique<TApplication>(argc_, argv_);
    app_->SetErrorBoxPresenter([this](QMessageBox& box) {
      boxes_.push_back({box.windowTitle(), box.text(), box.icon(), box.standardButtons()});
    });
  }
  // Members are destroyed in reverse order, so boxes_ would go before app_. Resetting here ends
  // the application, with the presenter that writes to boxes_, while the vector still exists.
  void TearDown() override { app_.reset(); }

  // These stand before app_ so that they outlive it. name_ is a writable array because argv takes
  // char*, and argv_ ends in a null pointer like the one main gets.
  int argc_ = 1;
  char name_[8] = "tests";
  char* argv_[2] = {name_, nullptr};
  std::unique_ptr<TApplication> app_;
  std::vector<Box> boxes_;
};

TEST_F(Forms, AFixedSingleBorderWindowKeepsItsPlaceAndClientSize) {
  TForm form(nullptr);
  form.SetBorderStyle(TFormBorderStyle::bsSingle);
  form.SetBorderIcons({.SystemMenu = true, .Minimize = true, .Maximize = false});
  form.SetClientSize(579, 432);
  form.SetPosition(224, 122);
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  EXPECT_EQ(form.ClientWidth(), 579);
  EXPECT_EQ(form.ClientHeight(), 432);
  EXPECT_EQ(form.pos(), QPoint(224, 122));
  // Equal minimum and maximum sizes are what keep the user from resizing the window.
  EXPECT_EQ(form.minimumSize(), QSize(579, 432));
  EXPECT_EQ(form.maximumSize(), QSize(579, 432));
  const Qt::WindowFlags flags = form.windowFlags();
  EXPECT_TRUE(flags & Qt::WindowMinimizeButtonHint);
  EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
  EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
}

// A window that records the order of OnCreate, OnShow and its paints.
class Recorder : public TForm {
 public:
  // Both handlers are set before DoCreate, which runs OnCreate. "create" is logged before the
  // throw, so the entry is there even when creation fails.
  explicit Recorder(TComponent* owner, bool failCreate = false) : TForm(owner) {
    SetOnCreate([this, failCreate](TObject*) {
      log.push_back("create");
      if (failCreate) throw std::runtime_error("Cannot create");
    });
    SetOnShow([this](TObject*) { log.push_back("show"); });
    SetClientSize(100, 80);
    DoCreate();
  }
  std::vector<std::string> log;

 protected:
  // Paints in a row make one entry, so the log tells the order of events and not how often the
  // window was painted.
  void paintEvent(QPaintEvent* event) override {
    if (log.empty() || log.back() != "paint") log.push_back("paint");
    TForm::paintEvent(event);
  }
};

TEST_F(Forms, OnShowRunsBeforeTheFirstPaintAndNotAgainAfterARestore) {
  Recorder form(nullptr);
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  form.repaint();
  form.showMinimized();
  QTest::qWait(20);
  form.showNormal();
  QTest::qWait(20);
  // With "create" and "show" in the first two places, any paint comes later. How many paints
  // follow depends on the window system, so only the shows are counted.
  ASSERT_GE(form.log.size(), 3u);
  EXPECT_EQ(form.log[0], "create");
  EXPECT_EQ(form.log[1], "show");
  EXPECT_EQ(std::count(form.log.begin(), form.log.end(), "show"), 1);
}

TEST_F(Forms, AnErrorInOnCreateIsShownAndTheWindowIsStillCreated) {
  Recorder form(nullptr, true);
  // The box is already there before show(): the error is reported during construction, from
  // DoCreate, and does not leave the constructor.
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].text, "Cannot create.");
  form.show();
  EXPECT_TRUE(form.isVisible());
  ASSERT_GE(form.log.size(), 2u);
  EXPECT_EQ(form.log[1], "show");
}

TEST_F(Forms, OnFirstActivationTheFocusGoesToTheFirstTabStop) {
  TForm form(nullptr);
  form.SetClientSize(200, 100);
  auto* later = new TButton(&form);
  later->SetParent(&form);
  later->SetBounds(0, 0, 50, 20);
  auto* first = new TEdit(&form);
  first->SetParent(&form);
  first->SetBounds(0, 30, 50, 20);
  // The edit was made second and lies lower, so only its tab order can put it ahead of the button.
  first->SetTabOrder(0);
  form.show();
  form.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
  EXPECT_EQ(QApplication::focusWidget(), first->InputWidget());
}

TEST_F(Forms, TheErrorBoxShowsTheMessageWithAnErrorIconAndOk) {
  TForm form(nullptr);
  auto* button = new TButton(&form);
  button->SetParent(&form);
  button->SetBounds(0, 0, 50, 20);
  int clicks = 0;
  button->SetOnClick([&](TObject*) {
    // The count goes up before the throw, so the first click fails and the second one runs
    // through.
    if (++clicks == 1) throw std::runtime_error("Invalid argument to date encode");
  });
  form.show();
  QTest::mouseClick(button->InputWidget(), Qt::LeftButton);
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].title, app_->Title());
  EXPECT_EQ(boxes_[0].text, "Invalid argument to date encode.");
  EXPECT_EQ(boxes_[0].icon, QMessageBox::Critical);
  EXPECT_EQ(boxes_[0].buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
  // The program goes on: the next click runs the handler normally.
  QTest::mouseClick(button->InputWidget(), Qt::LeftButton);
  EXPECT_EQ(clicks, 2);
  EXPECT_EQ(boxes_.size(), 1u);
}

TEST_F(Forms, HandleExceptionShowsTheErrorBeingHandled) {
  try {
    throw std::runtime_error("Table is busy");
  } catch (...) {
    // HandleException is not given the error. It has to be called inside the catch block, while
    // there is still a current exception to look at.
    app_->HandleException(nullptr);
  }
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].text, "Table is busy.");
}

TEST_F(Forms, TheTitleComesFromTheExecutablesName) {
  EXPECT_EQ(app_->Title(),
            ApplicationTitleFromPath(QCoreApplication::applicationFilePath()));
  // This is the name of the test program itself, so renaming that executable means changing this
  // line.
  EXPECT_EQ(app_->Title(), "platform_tests");
  EXPECT_EQ(Application, app_.get());
}

TEST_F(Forms, TheFirstFormCreatedIsTheMainFormUntilItIsDestroyed) {
  TForm* first = nullptr;
  TForm* second = nullptr;
  app_->CreateForm(first);
  app_->CreateForm(second);
  EXPECT_EQ(first->Owner(), app_.get());
  EXPECT_EQ(app_->MainForm(), first);
  delete first;
  EXPECT_EQ(app_->MainForm(), nullptr);
  // The deleted form has also left its owner's list, and the second form did not move up to be the
  // main form.
  EXPECT_EQ(app_->ComponentCount(), 1);
}

struct TextCase {
  const char* message;
  const char* shown;
};

// googletest finds this by its name and prints the message in a failure, instead of the bytes of
// the struct.
void PrintTo(const TextCase& c, std::ostream* os) { *os << '"' << c.message << '"'; }

class ErrorText : public ::testing::TestWithParam<TextCase> {};

// The last character decides, by its code. '2' (50) and '?' (63) lie above '.' (46) and get a full
// stop; '.' itself, '!' (33) and a space (32) do not. An empty message stays empty.
TEST_P(ErrorText, GetsAFullStopOnlyAfterCharactersThatSortAfterIt) {
  EXPECT_EQ(ErrorBoxText(QString::fromUtf8(GetParam().message)), QString::fromUtf8(GetParam().shown));
}

INSTANTIATE_TEST_SUITE_P(
    Messages, ErrorText,
    ::testing::Values(TextCase{"Invalid argument to date encode", "Invalid argument to date encode."},
                      TextCase{"Key violation 42", "Key violation 42."},
                      TextCase{"Already ended.", "Already ended."},
                      TextCase{"Stop!", "Stop!"},              // '!' sorts before '.'
                      TextCase{"Field 'Date' (key)", "Field 'Date' (key)"},  // ')' too
                      TextCase{"a - ", "a - "},                 // ' ' too
                      TextCase{"Path C:/", "Path C:/."},        // '/' sorts after '.'
                      TextCase{"Really?", "Really?."},
                      TextCase{"Größe", "Größe."},
                      TextCase{"", ""}));

struct TitleCase {
  const char* path;
  const char* title;
};

void PrintTo(const TitleCase& c, std::ostream* os) { *os << '"' << c.path << '"'; }

class Title : public ::testing::TestWithParam<TitleCase> {};

// Slashes of both kinds end a folder, and only the last extension goes. "/x/My.Travel.Log.exe"
// becomes "My.Travel.Log", then "My.travel.log". The first letter is kept as it is, so "dovek"
// gets no capital.
TEST_P(Title, IsTheFileNameWithoutFolderAndExtensionInLowerCaseAfterItsFirstLetter) {
  EXPECT_EQ(ApplicationTitleFromPath(GetParam().path), GetParam().title);
}

INSTANTIATE_TEST_SUITE_P(Paths, Title,
                         ::testing::Values(TitleCase{"/usr/bin/Dovek", "Dovek"},
                                           TitleCase{"C:\\Program Files\\DOVEK.EXE", "Dovek"},
                                           TitleCase{"/opt/dovek/dovek", "dovek"},
                                           TitleCase{"/x/My.Travel.Log.exe", "My.travel.log"},
                                           TitleCase{"D", "D"}));

}  // namespace
