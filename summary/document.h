// The period summary and its log as a document on the pages of any Qt
// paged device (a PDF writer, a printer), in a proportional font:
// - a title: "Travel log", the base's name, the period, the traveller's name
//   when given, the day it was made;
// - the totals as ruled tables (days; expenses by payment method; mileage
//   by vehicle; days by location; flagged rows; the deductions, each amount
//   with the rate and the rule it used), figures right-aligned in the
//   locale's number format, money from rates with two decimals;
// - a table by month and a bar chart of miles and of expenses per month;
// - the log from a page of its own, a table per day whose long cells wrap
//   inside their column, its column titles repeated on each page; a day is
//   kept on one page where it fits, a longer one goes on with its date
//   repeated;
// - when asked for, a closing line with room for a signature and the date.
// Every page has a header (the base's name, the period) and a footer "Page
// N of M".
#pragma once

#include <QIODevice>
#include <QPagedPaintDevice>
#include <QPageSize>
#include <QString>
#include <vector>

#include "summary/pdf.h"
#include "summary/summary.h"

namespace daybook {

// The page size for the user's locale: Letter where it measures in US or
// imperial units, A4 elsewhere.
QPageSize localePageSize();

// Paints on `device`, which must not have a painter yet. Returns the number
// of pages, or 0 when the device cannot be painted on.
int paintSummaryDocument(QPagedPaintDevice& device, const ReportTitle& title, const Summary& summary,
                         const std::vector<LogDay>& log);

// The document as a PDF written to `out` (open for writing; the locale's
// page size, 18 mm margins). Returns false when it cannot be painted.
bool writeSummaryPdf(QIODevice& out, const ReportTitle& title, const Summary& summary, const std::vector<LogDay>& log);

// Written to the file at `path` through a QSaveFile, so that a failure leaves
// an existing file as it was. Returns an empty string, or why it failed.
QString writeSummaryPdfFile(const QString& path, const ReportTitle& title, const Summary& summary,
                            const std::vector<LogDay>& log);

}  // namespace daybook
