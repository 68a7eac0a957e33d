// Writing the period summary as a PDF file with Qt's PDF writer, making the
// gui application Qt needs for it when the caller has none.
#include "summary/pdf.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <memory>

#include "summary/document.h"

namespace daybook {

namespace {

// Qt's own warnings (no runtime folder, a painter that cannot begin) would
// add lines to a command's one line of error; the caller reports failure.
void quiet(QtMsgType, const QMessageLogContext&, const QString&) {}

}  // namespace

std::string writeSummaryPdf(const std::string& path, const ReportTitle& title, const Summary& summary,
                            const std::vector<LogDay>& log) {
  const QtMessageHandler previous = qInstallMessageHandler(quiet);
  struct Restore {
    QtMessageHandler handler;
    ~Restore() { qInstallMessageHandler(handler); }
  } restore{previous};
  std::unique_ptr<QGuiApplication> app;
  if (!QCoreApplication::instance()) {
    // A command without a display: the offscreen platform draws fonts and
    // pages as well as any other.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "dovekdb";
    static char* argv[] = {name, nullptr};
    app = std::make_unique<QGuiApplication>(argc, argv);
    // Where the platform reads its fonts from a folder (the offscreen one
    // on Windows: there it finds none of the system's), the fonts shipped
    // beside the program; read once the first text is measured.
    const QString shipped = QCoreApplication::applicationDirPath() + QStringLiteral("/fonts");
    if (!qEnvironmentVariableIsSet("QT_QPA_FONTDIR") && QDir(shipped).exists())
      qputenv("QT_QPA_FONTDIR", QFile::encodeName(shipped));
  }
  const QString failure = writeSummaryPdfFile(QString::fromStdString(path), title, summary, log);
  if (!failure.isEmpty()) return "cannot write " + path + ": " + failure.toStdString();
  return {};
}

}  // namespace daybook
