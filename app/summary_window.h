// The summary window: what the days of a period add up to, for the base the
// main window has open, read from the file as it is on disk.
//
// It shows the period (two date edits, both days included), three rates
// (per mile, per meal-deduction day, per lodging-deduction day; remembered
// between runs in the user's settings) and the figures as tables, and saves
// them as CSV or PDF or prints them. Each change of the period or a rate
// reads the base again, through a database of its own opened read-only, so
// that the day book's open base is never touched. A base that cannot be read
// shows why in the window's note and empties the tables.
#pragma once

#include <QDate>
#include <QDialog>
#include <QString>
#include <optional>
#include <string>

#include "summary/pdf.h"
#include "summary/summary.h"

class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

class TSummaryWindow : public QDialog {
 public:
  // `basePath`: the file to read; `note`: shown above the figures (e.g.
  // that the shown day's changes are not included), may be empty.
  TSummaryWindow(QWidget* parent, std::string basePath, QDate first, QDate last, const QString& note);

  // The period and rates shown; setting them reads the base again.
  void SetPeriod(QDate first, QDate last);
  void SetRates(const QString& mile, const QString& meal, const QString& lodging);

  // The figures now shown (nothing when the base could not be read).
  const std::optional<daybook::Summary>& Figures() const { return figures_; }
  QString Note() const;
  // The text of table `name` ("days", "locations", "methods", "vehicles",
  // "flagged", "deductions") at row, column; empty outside.
  QString Cell(const QString& name, int row, int column) const;

  // What the buttons do once a file is chosen. Return false, showing why in
  // the note, when the file cannot be written.
  bool SaveCsvTo(const QString& path);
  bool SavePdfTo(const QString& path);

 private:
  void Refresh();
  void SaveRates() const;
  daybook::Rates ReadRates(QString& problem) const;
  void Fill();
  QTableWidget* AddTable(const QString& name, const QStringList& header);
  daybook::ReportTitle Title() const;

  std::string basePath_;
  QString fixedNote_;
  std::optional<daybook::Summary> figures_;
  std::vector<daybook::LogDay> log_;
  QDateEdit* from_ = nullptr;
  QDateEdit* to_ = nullptr;
  QLineEdit* mileRate_ = nullptr;
  QLineEdit* mealRate_ = nullptr;
  QLineEdit* lodgingRate_ = nullptr;
  QLabel* note_ = nullptr;
  QPushButton* saveCsv_ = nullptr;
  QPushButton* savePdf_ = nullptr;
  QPushButton* print_ = nullptr;
  std::vector<std::pair<QString, QTableWidget*>> tables_;
};
