// The period summary and its log as a PDF document, written with Qt's own
// PDF writer (the only unit of the summary that needs Qt, and its gui module).
//
// The page is A4, or Letter where the locale measures in US or imperial
// units. Every page carries the base's file name, the period and its number
// ("Page 2 of 5"). The figures come first, then the log day by day; a day's
// rows stay on the page of its date where they fit on one page, and a day
// longer than a page goes on over the next with its date repeated.
//
// Qt's PDF writer needs a QGuiApplication: when none exists, one is made for
// the call on the offscreen platform (unless QT_QPA_PLATFORM says another).
#pragma once

#include <string>
#include <vector>

#include "summary/summary.h"

namespace daybook {

// Writes `path`. Returns an empty string, or why the file could not be
// written.
std::string writeSummaryPdf(const std::string& path, const std::string& baseName, const Summary& summary,
                            const std::vector<LogDay>& log);

}  // namespace daybook
