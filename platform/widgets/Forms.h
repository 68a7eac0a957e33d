// Windows (forms) and the application object.
//
// The application object owns the program's forms, runs the message loop
// until the main form (the first one created) closes, and shows every error
// that escapes an event handler in an error box titled with the application's
// title; the program then goes on.
//
// There is one application object per program, reachable as `Application`.
#pragma once

#include <QIcon>
#include <QPointer>
#include <QString>

#include <exception>
#include <functional>
#include <memory>

#include "platform/widgets/Controls.h"

class QApplication;
class QMessageBox;

enum class TFormBorderStyle {
  bsSizeable,  // the user may resize the window
  bsSingle,    // a single line: fixed size
};

// Buttons of the title bar besides the title.
struct TBorderIcons {
  bool SystemMenu = true;  // the system menu with its close button
  bool Minimize = true;
  bool Maximize = true;
};

// A top-level window. Its Left and Top place the outer frame on the screen as
// given (the window is never centred); ClientWidth and ClientHeight size the
// inside. The surface is painted in its colour. When the window is first
// activated, the focus goes to its first tab stop.
class TForm : public TWinControl {
 public:
  explicit TForm(TComponent* owner);

  QString Caption() const { return windowTitle(); }
  void SetCaption(const QString& caption) { setWindowTitle(caption); }

  void SetPosition(int left, int top) { move(left, top); }
  int ClientWidth() const { return width(); }
  int ClientHeight() const { return height(); }
  void SetClientSize(int width, int height);

  TFormBorderStyle BorderStyle() const { return borderStyle_; }
  void SetBorderStyle(TFormBorderStyle style);
  const TBorderIcons& BorderIcons() const { return borderIcons_; }
  void SetBorderIcons(const TBorderIcons& icons);

  // Runs once, from DoCreate, when the derived window has built its controls.
  const TNotifyEvent& OnCreate() const { return onCreate_; }
  void SetOnCreate(TNotifyEvent handler) { onCreate_ = std::move(handler); }
  // Runs each time the window is about to become visible, before it is drawn
  // (not when it is restored from a minimised state).
  const TNotifyEvent& OnShow() const { return onShow_; }
  void SetOnShow(TNotifyEvent handler) { onShow_ = std::move(handler); }

 protected:
  // The last step of a derived window's constructor: runs OnCreate. An error
  // in it is reported as any handler's, and the window is still created.
  void DoCreate();

  bool event(QEvent* event) override;
  // Tab and Shift+Tab move along TabStops, passing over hidden and disabled
  // controls and wrapping round at the ends.
  bool focusNextPrevChild(bool next) override;
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void ApplyFrame();
  // The tab stops that can take the focus now.
  std::vector<TWinControl*> ReachableTabStops() const;

  TFormBorderStyle borderStyle_ = TFormBorderStyle::bsSizeable;
  TBorderIcons borderIcons_;
  TNotifyEvent onCreate_;
  TNotifyEvent onShow_;
};

class TApplication : public TComponent {
 public:
  // Makes the Qt application (unless one exists already, as in a test) with
  // the classic look, takes the title from the executable's name and the icon
  // from the resource ":/MAINICON" when the program carries one, and installs
  // itself as the receiver of errors that escape handlers.
  TApplication(int& argc, char** argv);
  ~TApplication() override;

  // Prepares the run; nothing is loaded here that could fail.
  void Initialize() {}

  // Creates a form owned by the application; the first one becomes the main
  // form, whose closing ends Run.
  template <class TFormClass>
  void CreateForm(TFormClass*& reference) {
    reference = new TFormClass(this);
    if (!mainForm_) mainForm_ = reference;
  }
  TForm* MainForm() const { return mainForm_; }

  // Shows the main form and dispatches events until it is closed. Returns the
  // exit code, 0 after a normal close.
  int Run();

  const QString& Title() const { return title_; }
  void SetTitle(const QString& title) { title_ = title; }
  QIcon Icon() const;
  void SetIcon(const QIcon& icon);

  // Shows the error being handled (call it inside a catch block) in the error
  // box; the entry that handlers of the window system's events use.
  void HandleException(TObject* sender);
  // Shows `error` in the error box: an error icon, an OK button, the title as
  // the caption and the message as ErrorBoxText makes it.
  void ShowException(std::exception_ptr error);

  // Shows a prepared error box; by default modally. Tests replace it to see
  // the box without blocking.
  using TErrorBoxPresenter = std::function<void(QMessageBox& box)>;
  void SetErrorBoxPresenter(TErrorBoxPresenter presenter);

 private:
  class QtApplication;

  std::unique_ptr<QApplication> ownQtApp_;
  QPointer<TForm> mainForm_;  // cleared when the form is destroyed
  QString title_;
  TErrorBoxPresenter presenter_;
};

// The program's application object, while one exists.
extern TApplication* Application;

// The title for an executable at `path`: its file name without folder and
// extension, every letter after the first in lower case ("/opt/DOVEK.exe"
// gives "Dovek").
QString ApplicationTitleFromPath(const QString& path);

// The message as the error box shows it: with a full stop appended when it
// ends in a character that sorts after the full stop (a letter or a digit,
// say); unchanged otherwise and when empty.
QString ErrorBoxText(const QString& message);

// The classic grey desktop look: the "Windows" style with its standard grey
// palette, and the fonts "MS Sans Serif" and "Marlett" from the Wine font
// folder where they are installed (other faces stand in where not).
void InstallClassicLook();
