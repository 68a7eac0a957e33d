// The program: its command line, the application object, the main window,
// the message loop.
//
//   dovek [FILE]       the window; with FILE, that base is opened once the
//                      window is shown, as if chosen in the open dialog
//   dovek --help       usage, without starting the window
//   dovek --version    the version, without starting the window
//
// The title is the executable's name with a capital ("dovek" gives "Dovek").
// A FILE that cannot be opened shows the open button's error box and the
// window stays up with no base open. A wrong command line is one line on
// standard error and exit code 2.
//
// DOVEK_EXIT_AFTER_START (for checking an installed program without a
// person at the screen): when set, error boxes go to standard error as
// "TITLE: TEXT" instead of being shown, and once the start-up work has run
// the program prints "opened PATH" or "no base open" and closes its window.
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QMetaObject>
#include <QStandardPaths>

#include <cstring>
#include <iostream>
#include <optional>

#include "app/dovek.h"
#include "daybook/schema.h"
#include "jet/base/error.h"
#include "jet/db/new_base.h"

namespace {

constexpr int kExitUsage = 2;

constexpr const char* kHelp =
    "Usage: dovek [FILE.mdb | FILE.accdb]\n"
    "A travel day-book on Access 97 to Access 2019 (.mdb and .accdb) files.\n"
    "\n"
    "With FILE, the window opens that day-book base once it is shown, as the\n"
    "\"Open Dovek Base\" button does; without it, the window starts with no base open.\n"
    "\n"
    "  -h, --help     show this help and exit\n"
    "      --version  show the version and exit\n"
    "\n"
    "Qt's own options (-platform, -style, ...) are accepted as well.\n"
    "Exit status: 0 when the window has been closed, 2 on a wrong command line.\n";

// --help and --version are answered before the window system is reached, so
// that they work without a display.
std::optional<int> AnswerInformationOption(int argc, char** argv) {
  for (int i = 1; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::cout << kHelp;
      return 0;
    }
    if (std::strcmp(argv[i], "--version") == 0) {
      std::cout << "dovek " << DOVEK_VERSION << '\n';
      return 0;
    }
  }
  return std::nullopt;
}

struct CommandLine {
  std::optional<QString> file;
  QString error;  // empty when the command line is right
};

// What is left once Qt has taken its own options: at most one file, which
// "--" lets begin with a dash. Qt's list holds every name whole on every
// system (on Windows it comes from the wide command line).
CommandLine ParseCommandLine(const QStringList& arguments) {
  CommandLine line;
  bool optionsEnded = false;
  for (qsizetype i = 1; i < arguments.size(); ++i) {
    const QString& word = arguments[i];
    if (!optionsEnded && word == QStringLiteral("--")) {
      optionsEnded = true;
    } else if (!optionsEnded && word.startsWith('-') && word.size() > 1) {
      line.error = QStringLiteral("unknown option \"%1\" (try dovek --help)").arg(word);
      return line;
    } else if (line.file) {
      line.error = QStringLiteral("more than one file given (try dovek --help)");
      return line;
    } else {
      line.file = word;
    }
  }
  return line;
}

// The checking mode of DOVEK_EXIT_AFTER_START (see the top of this file).
// Queued after the opening of a FILE, so it reports what that left.
void ReportAndCloseAfterStart() {
  Application->SetErrorBoxPresenter([](QMessageBox& box) {
    std::cerr << box.windowTitle().toStdString() << ": " << box.text().toStdString() << std::endl;
  });
  QMetaObject::invokeMethod(
      Form1,
      [] {
        if (Form1->BaseOpen())
          std::cout << "opened " << Form1->DayBook->Database1->Params().at(0).substr(
                                        std::strlen("DATABASE NAME="))
                    << std::endl;
        else
          std::cout << "no base open" << std::endl;
        Form1->close();
      },
      Qt::QueuedConnection);
}

// The program works in the folder it was started in (a shell's, or ~/Dovek
// where scripts/run.sh starts it), which the open dialog shows first. Started
// in its own folder, as a Start-menu entry or Explorer starts it on Windows
// (the installation folder, where no base belongs), it moves to the Dovek
// folder of the user's documents instead, made with a blank base the first
// time, as run.sh makes ~/Dovek.
void MoveToBaseFolder() {
  if (QDir::current() != QDir(QCoreApplication::applicationDirPath())) return;
  const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  const QString folder = documents + QStringLiteral("/Dovek");
  if (documents.isEmpty() || !QDir().mkpath(folder)) return;
  const QString base = folder + QStringLiteral("/dovek.mdb");
  if (!QFileInfo::exists(base)) {
    try {
      jet::createDatabase(base.toStdString(), daybook::dayBookTables(), jet::localNow());
    } catch (const jet::Error&) {
      // The folder is still the place to look for bases.
    }
  }
  QDir::setCurrent(folder);
}

}  // namespace

int main(int argc, char** argv) {
  if (const std::optional<int> answered = AnswerInformationOption(argc, argv)) return *answered;
  TApplication application(argc, argv);
  // The title comes from the executable's name, which is lower case where
  // the program is installed ("dovek"); the title keeps its capital.
  QString title = Application->Title();
  if (!title.isEmpty()) title[0] = title[0].toUpper();
  Application->SetTitle(title);
  const CommandLine line = ParseCommandLine(QCoreApplication::arguments());
  if (!line.error.isEmpty()) {
    std::cerr << "dovek: " << line.error.toStdString() << '\n';
    return kExitUsage;
  }
  // The dialog hands over a full path; so does the command line, from the
  // folder the program was started in.
  const QString path = line.file ? QFileInfo(*line.file).absoluteFilePath() : QString();
  MoveToBaseFolder();
  Application->Initialize();
  Application->CreateForm(Form1);
  if (line.file) {
    // Run from the message loop once the window is shown, as a click on the
    // open button would be.
    QMetaObject::invokeMethod(
        Form1, [path] { DispatchHandled(Form1, [&] { Form1->OpenBasePath(path); }); },
        Qt::QueuedConnection);
  }
  if (qEnvironmentVariableIsSet("DOVEK_EXIT_AFTER_START")) ReportAndCloseAfterStart();
  return Application->Run();
}
