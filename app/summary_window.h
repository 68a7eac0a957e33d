// The summary window: what the days of a period add up to, for the base the
// main window has open, read from the file as it is on disk.
//
// It shows the period (two date fields, both days included), the rates
// (three for every day, or a rate table read from a rates file; kept in the
// user's settings with the traveller's name and the signature line the
// report may close with) and the figures as tables, each sized to show all
// its rows without scrolling, its columns to their content (a long name
// elided, its whole text as the cell's tooltip), then the months as a table
// and a chart. It saves the figures as CSV or the report as PDF, adding the
// extension of the chosen type to a name typed without it, or prints the
// same report. A save that fails says why in a message box.
//
// Each change of the period or a rate reads the base again, through a
// database of its own opened read-only, so that the day book's open base is
// never touched. A base that cannot be read shows why in the window's note
// (a damaged one in the user's words) and empties the tables.
#pragma once

#include <QDate>
#include <QDialog>
#include <QString>
#include <optional>
#include <string>

#include "app/summary_settings.h"
#include "summary/pdf.h"
#include "summary/summary.h"

class QCheckBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QMessageBox;
class QPrinter;
class QPushButton;
class QTableWidget;
class TMonthChartView;

class TSummaryWindow : public QDialog {
 public:
  // `basePath`: the file to read, named in the system's own form in what
  // the window says of it; `note`: shown above the figures (e.g. that the
  // shown day's changes are not included), may be empty.
  TSummaryWindow(QWidget* parent, std::string basePath, QDate first, QDate last, const QString& note);

  // The period and rates shown; setting them reads the base again.
  void SetPeriod(QDate first, QDate last);
  void SetRates(const QString& mile, const QString& meal, const QString& lodging);
  // The rules of a rates file's text (empty: back to the three rates);
  // false, with why in the note, when the text is no rates file.
  bool SetRateTable(const QString& csv, const QString& name);

  // The figures now shown (nothing when the base could not be read).
  const std::optional<daybook::Summary>& Figures() const { return figures_; }
  QString Note() const;
  // The text of table `name` ("days", "locations", "methods", "vehicles",
  // "flagged", "deductions", "months") at row, column; empty outside.
  QString Cell(const QString& name, int row, int column) const;
  QTableWidget* Table(const QString& name) const;
  QDateEdit* From() const;

  // What the buttons do once a file is chosen: the type's extension is
  // added when the name lacks it. Return false, showing why in a message
  // box, when the file cannot be written.
  bool SaveCsvTo(const QString& path);
  bool SavePdfTo(const QString& path);
  // What Print prints, once the printer is chosen: the same document as
  // the PDF. Returns the number of pages (0: nothing was printed).
  int PrintTo(QPrinter& printer) const;
  // The box of the last failed save (nullptr before one), for the tests.
  QMessageBox* SaveFailureBox() const { return failure_; }

  // `path` with `extension` (".csv") unless it already ends with it (letter
  // case ignored).
  static QString WithExtension(const QString& path, const QString& extension);

 private:
  void Refresh();
  void SaveSettings();
  daybook::RateRules ReadRates(QString& problem) const;
  void Fill();
  void ShowSaveFailure(const QString& path, const QString& why);
  void ShowFailure(const QString& what, const QString& why);
  QTableWidget* AddTable(const QString& name, const QStringList& header);
  daybook::ReportTitle Title() const;

  std::string basePath_;
  QString fixedNote_;
  TSummarySettings settings_;
  std::optional<daybook::Summary> figures_;
  std::vector<daybook::LogDay> log_;
  QDateEdit* from_ = nullptr;
  QDateEdit* to_ = nullptr;
  QLineEdit* mileRate_ = nullptr;
  QLineEdit* mealRate_ = nullptr;
  QLineEdit* lodgingRate_ = nullptr;
  QLabel* rateTable_ = nullptr;
  QLineEdit* traveller_ = nullptr;
  QCheckBox* signature_ = nullptr;
  QLabel* note_ = nullptr;
  QPushButton* saveCsv_ = nullptr;
  QPushButton* savePdf_ = nullptr;
  QPushButton* print_ = nullptr;
  TMonthChartView* chart_ = nullptr;
  QMessageBox* failure_ = nullptr;
  std::vector<std::pair<QString, QTableWidget*>> tables_;
};
