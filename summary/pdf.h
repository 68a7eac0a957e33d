// The period summary and its log as a PDF document, written with Qt's own
// PDF writer (see document.h for what the document holds; this header is
// plain C++, so that the command line tool can use it without Qt's headers).
//
// The page is A4, or Letter where the locale measures in US or imperial
// units. Qt's PDF writer needs a QGuiApplication: when none exists, one is
// made for the call on the offscreen platform (unless QT_QPA_PLATFORM says
// another).
#pragma once

#include <string>
#include <vector>

#include "summary/summary.h"

namespace daybook {

// What the document's title says besides the period.
struct ReportTitle {
  std::string baseName;        // the base's file name
  std::string traveller;       // empty: no name line
  bool signatureLine = false;  // a closing line with room to sign and date
};

// Writes `path`, replacing it only once the whole document is written.
// Returns an empty string, or why the file could not be written.
std::string writeSummaryPdf(const std::string& path, const ReportTitle& title, const Summary& summary,
                            const std::vector<LogDay>& log);

}  // namespace daybook
