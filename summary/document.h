// The period summary and its log laid out on pages of any Qt paged device
// (a PDF writer, a printer): the figures, then the log day by day, in a
// fixed-pitch font so that the columns of the text form stay aligned.
//
// Every page has a header with the base's file name and the period, and a
// footer "Page N of M". A day of the log is kept on one page when it fits on
// one; a longer day runs on over the next pages, its date repeated.
#pragma once

#include <QPagedPaintDevice>
#include <QString>
#include <vector>

#include "summary/summary.h"

namespace daybook {

// The page size for the user's locale: Letter where it measures in US or
// imperial units, A4 elsewhere.
QPageSize localePageSize();

// Paints on `device`, which must not have a painter yet. Returns the number
// of pages, or 0 when the device cannot be painted on.
int paintSummaryDocument(QPagedPaintDevice& device, const QString& baseName, const Summary& summary,
                         const std::vector<LogDay>& log);

// The document as a PDF file at `path` (the locale's page size, 18 mm
// margins). Returns false when the file cannot be written. Needs a
// QGuiApplication.
bool writeSummaryPdfFile(const QString& path, const QString& baseName, const Summary& summary,
                         const std::vector<LogDay>& log);

}  // namespace daybook
