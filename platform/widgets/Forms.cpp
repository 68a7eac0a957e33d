// Forms, the application object, its error box and the classic look.
#include "platform/widgets/Forms.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QSettings>
#include <QFileInfo>
#include <QFontDatabase>
#include <QMessageBox>
#include <QPainter>
#include <QShowEvent>
#include <QStyle>
#include <QStyleFactory>

// Runs the program's windows and turns errors that escape event handling into a message box. The
// TApplication constructor makes a Qt application if none exists, installs the look, publishes
// itself in this pointer and registers ShowException as the error handler. Run then shows the main
// form and enters the event loop, which that form's closeEvent ends. Forms keep their frame in
// borderStyle_ and borderIcons_, which ApplyFrame turns into window flags and size limits, and
// they move the focus along their reachable tab stops.
TApplication* Application = nullptr;

// -------------------------------------------------------------------- TForm

TForm::TForm(TComponent* owner) : TWinControl(owner) {
  ApplyFrame();
}

void TForm::SetClientSize(int width, int height) {
  // A fixed-size form has equal minimum and maximum sizes, so resize() could not change it;
  // setFixedSize moves both limits along with the size.
  if (borderStyle_ == TFormBorderStyle::bsSingle)
    setFixedSize(width, height);
  else
    resize(width, height);
  SizeChanged();
}

void TForm::SetBorderStyle(TFormBorderStyle style) {
  borderStyle_ = style;
  ApplyFrame();
}

void TForm::SetBorderIcons(const TBorderIcons& icons) {
  borderIcons_ = icons;
  ApplyFrame();
}

// Rebuilds the whole flag set from the two border fields, so the order in which style and icons
// are set does not matter. A maximize button needs both its icon and the sizeable style.
void TForm::ApplyFrame() {
  Qt::WindowFlags flags = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
  if (borderIcons_.SystemMenu) flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
  if (borderIcons_.Minimize) flags |= Qt::WindowMinimizeButtonHint;
  if (borderIcons_.Maximize && borderStyle_ == TFormBorderStyle::bsSizeable)
    flags |= Qt::WindowMaximizeButtonHint;
  // Read before setWindowFlags, which hides the window and would lose the answer.
  const bool shown = isVisible();
  setWindowFlags(flags);
  if (borderStyle_ == TFormBorderStyle::bsSingle) {
    setFixedSize(size());
  } else {
    // Lifts the limits an earlier bsSingle may have left; without this the form would stay locked
    // at its old size.
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  }
  if (shown) show();  // Qt hides a window whose flags change
}

void TForm::DoCreate() { DispatchEvent(onCreate_, this); }

bool TForm::event(QEvent* event) {
  // The first reachable stop takes the focus only when no child holds it yet, so switching back to
  // the window keeps the user's place.
  if (event->type() == QEvent::WindowActivate && !focusWidget()) {
    const std::vector<TWinControl*> stops = ReachableTabStops();
    if (!stops.empty()) stops.front()->InputWidget()->setFocus(Qt::ActiveWindowFocusReason);
  }
  return TWinControl::event(event);
}

std::vector<TWinControl*> TForm::ReachableTabStops() const {
  std::vector<TWinControl*> stops = TabStops();
  std::erase_if(stops, [this](TWinControl* c) {
    const QWidget* w = c->InputWidget();
    // isVisibleTo asks whether the control would show once the form does, so the answer also holds
    // while the form itself is still hidden.
    return !w->isVisibleTo(this) || !w->isEnabled() || w->focusPolicy() == Qt::NoFocus;
  });
  return stops;
}

bool TForm::focusNextPrevChild(bool next) {
  const std::vector<TWinControl*> stops = ReachableTabStops();
  if (stops.empty()) return false;
  const QWidget* focus = QApplication::focusWidget();
  const auto count = static_cast<std::ptrdiff_t>(stops.size());
  std::ptrdiff_t at = -1;
  for (std::ptrdiff_t i = 0; i < count; ++i) {
    const QWidget* w = stops[static_cast<std::size_t>(i)]->InputWidget();
    // The focus may sit in a child of a stop's input widget, such as an open cell editor; that
    // counts as being at the stop.
    if (focus && (w == focus || w->isAncestorOf(focus))) at = i;
  }
  std::ptrdiff_t to;
  // With the focus outside all stops, Tab enters at the first and Shift+Tab at the last. Otherwise
  // the step wraps: with four stops, back from 0 gives (0 + 3) % 4 = 3, and forward from 3 gives
  // 0. Adding count - 1 instead of subtracting 1 keeps the remainder from going negative.
  if (at < 0)
    to = next ? 0 : count - 1;
  else
    to = (at + (next ? 1 : count - 1)) % count;
  stops[static_cast<std::size_t>(to)]->InputWidget()->setFocus(next ? Qt::TabFocusReason
                                                                    : Qt::BacktabFocusReason);
  return true;
}

void TForm::showEvent(QShowEvent* event) {
  TWinControl::showEvent(event);
  // A spontaneous show is a restore from the task bar, not a showing.
  if (!event->spontaneous()) DispatchEvent(onShow_, this);
}

void TForm::closeEvent(QCloseEvent* event) {
  TWinControl::closeEvent(event);
  if (Application && Application->MainForm() == this) QCoreApplication::quit();
}

void TForm::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), ColorToQColor(Color()));
}

// ------------------------------------------------------------- TApplication

// The Qt application of the program: an error that a handler lets escape
// into Qt's event delivery ends there and is shown to the user.
class TApplication::QtApplication : public QApplication {
 public:
  using QApplication::QApplication;

  bool notify(QObject* receiver, QEvent* event) override {
    // Stays true when the delivery throws before assigning it, so Qt is told the event was
    // handled.
    bool handled = true;
    DispatchHandled(dynamic_cast<TObject*>(receiver),
                    [&] { handled = QApplication::notify(receiver, event); });
    return handled;
  }
};

TApplication::TApplication(int& argc, char** argv) : TComponent(nullptr) {
  if (!QCoreApplication::instance()) {
    // Positions, sizes and font heights are pixels at any screen resolution.
    if (qEnvironmentVariableIsEmpty("QT_ENABLE_HIGHDPI_SCALING"))
      qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    ownQtApp_ = std::make_unique<QtApplication>(argc, argv);
  }
  // Needs the Qt application made above, as do the title and the font folder, which come from the
  // program's path.
  InstallClassicLook();
  title_ = ApplicationTitleFromPath(QCoreApplication::applicationFilePath());
  // Settings are an INI file in the user's application-data folder on every
  // system (TITLE/program.ini), never Windows' registry.
  QSettings::setDefaultFormat(QSettings::IniFormat);
  if (QCoreApplication::organizationName().isEmpty()) QCoreApplication::setOrganizationName(title_);
  if (QFile::exists(QStringLiteral(":/MAINICON"))) SetIcon(QIcon(QStringLiteral(":/MAINICON")));
  presenter_ = [](QMessageBox& box) { box.exec(); };
  Application = this;
  SetApplicationExceptionHandler([this](TObject*, std::exception_ptr error) {
    ShowException(std::move(error));
  });
}

TApplication::~TApplication() {
  // The handler captures this object, so it is removed before anything here is torn down.
  SetApplicationExceptionHandler(nullptr);
  // The forms go before the Qt application they live in.
  DestroyComponents();
  if (Application == this) Application = nullptr;
}

int TApplication::Run() {
  if (!mainForm_) return 0;
  mainForm_->show();
  return QApplication::exec();
}

QIcon TApplication::Icon() const { return QApplication::windowIcon(); }

void TApplication::SetIcon(const QIcon& icon) { QApplication::setWindowIcon(icon); }

// Meant for use inside a catch block: elsewhere current_exception() is null and ShowException
// returns without a box.
void TApplication::HandleException(TObject*) { ShowException(std::current_exception()); }

void TApplication::SetErrorBoxPresenter(TErrorBoxPresenter presenter) {
  presenter_ = presenter ? std::move(presenter) : [](QMessageBox& box) { box.exec(); };
}

namespace {

// Rethrows the stored error to learn its type: a std::exception gives its text, read as UTF-8,
// anything else a fixed message.
QString MessageOf(std::exception_ptr error) {
  try {
    std::rethrow_exception(std::move(error));
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  } catch (...) {
    return QStringLiteral("Unknown error");
  }
}

}  // namespace

void TApplication::ShowException(std::exception_ptr error) {
  if (!error) return;
  QMessageBox box(QMessageBox::Critical, title_, ErrorBoxText(MessageOf(error)), QMessageBox::Ok,
                  QApplication::activeWindow());
  presenter_(box);
}

// The file name without its last extension, with all but the first letter lowered:
// "C:\APPS\STOCK.EXE" gives "Stock". The first letter keeps its case.
QString ApplicationTitleFromPath(const QString& path) {
  // Windows paths use backslashes, which QFileInfo on other systems keeps.
  QString name = QFileInfo(QString(path).replace('\\', '/')).completeBaseName();
  if (name.size() > 1) name = name.front() + name.mid(1).toLower();
  return name;
}

QString ErrorBoxText(const QString& message) {
  // Compares character codes: a letter or digit sorts after "." and gets a full stop, so "Disk
  // full" becomes "Disk full.", while a text ending in ".", "!" or ")" stays as it is.
  if (!message.isEmpty() && message.back() > QChar('.')) return message + '.';
  return message;
}

// ------------------------------------------------------------ classic look

namespace {

void LoadClassicFonts() {
  static bool loaded = false;
  if (loaded) return;
  // Set before the search, so a failed load is not tried again.
  loaded = true;
  const QStringList folders = {QCoreApplication::applicationDirPath() + "/fonts",
                               QStringLiteral("/usr/share/wine/fonts")};
  for (const char* file : {"ms_sans_serif.ttf", "marlett.ttf"}) {
    for (const QString& folder : folders) {
      const QString path = folder + '/' + file;
      // addApplicationFont returns -1 on failure, so an unreadable file falls through to the next
      // folder; the program's own folder comes first.
      if (QFile::exists(path) && QFontDatabase::addApplicationFont(path) >= 0) break;
    }
  }
}

QPalette ClassicPalette() {
  const QColor face(192, 192, 192), shadow(128, 128, 128), navy(0, 0, 128);
  QPalette p;
  p.setColor(QPalette::Window, face);
  p.setColor(QPalette::WindowText, Qt::black);
  p.setColor(QPalette::Base, Qt::white);
  p.setColor(QPalette::AlternateBase, face);
  p.setColor(QPalette::Text, Qt::black);
  p.setColor(QPalette::Button, face);
  p.setColor(QPalette::ButtonText, Qt::black);
  p.setColor(QPalette::BrightText, Qt::white);
  p.setColor(QPalette::Light, Qt::white);
  p.setColor(QPalette::Midlight, QColor(223, 223, 223));
  p.setColor(QPalette::Mid, QColor(160, 160, 160));
  p.setColor(QPalette::Dark, shadow);
  p.setColor(QPalette::Shadow, Qt::black);
  p.setColor(QPalette::Highlight, navy);
  p.setColor(QPalette::HighlightedText, Qt::white);
  p.setColor(QPalette::ToolTipBase, QColor(255, 255, 225));
  p.setColor(QPalette::ToolTipText, Qt::black);
  // Comes after the calls above, since setColor without a group writes the disabled colours too
  // and would overwrite these.
  for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
    p.setColor(QPalette::Disabled, role, shadow);
  return p;
}

}  // namespace

void InstallClassicLook() {
  // Fonts are registered before setFont below, so that the default font can find its family among
  // them.
  LoadClassicFonts();
  if (QStyle* style = QStyleFactory::create(QStringLiteral("Windows"))) QApplication::setStyle(style);
  QApplication::setPalette(ClassicPalette());
  QApplication::setFont(TFont{}.ToQFont());
}
