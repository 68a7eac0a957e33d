// The summary window: period, rates, the figures as tables, and saving or
// printing them.
#include "app/summary_window.h"

#include <QDateEdit>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QSettings>
#include <QTableWidget>
#include <QVBoxLayout>
#include <filesystem>
#include <fstream>

#include "daybook/summary_document.h"
#include "daybook/summary_format.h"
#include "jet/db/database.h"

namespace {

const char* const kRateKeys[] = {"summary/mileRate", "summary/mealRate", "summary/lodgingRate"};

daybook::DaySerial daySerial(QDate date) {
  return *daybook::parseIsoDay(date.toString(Qt::ISODate).toStdString());
}

QString text(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

TSummaryWindow::TSummaryWindow(QWidget* parent, std::string basePath, QDate first, QDate last,
                               const QString& note)
    : QDialog(parent), basePath_(std::move(basePath)), fixedNote_(note) {
  setObjectName(QStringLiteral("SummaryWindow"));
  setWindowTitle(QStringLiteral("Summary of ") + QFileInfo(text(basePath_)).fileName());
  auto* layout = new QVBoxLayout(this);

  auto* period = new QHBoxLayout;
  from_ = new QDateEdit(first, this);
  to_ = new QDateEdit(last, this);
  for (QDateEdit* edit : {from_, to_}) {
    edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    edit->setCalendarPopup(true);
  }
  period->addWidget(new QLabel(QStringLiteral("From"), this));
  period->addWidget(from_);
  period->addWidget(new QLabel(QStringLiteral("to"), this));
  period->addWidget(to_);
  period->addStretch();
  layout->addLayout(period);

  auto* rates = new QFormLayout;
  QSettings settings;
  mileRate_ = new QLineEdit(settings.value(kRateKeys[0]).toString(), this);
  mealRate_ = new QLineEdit(settings.value(kRateKeys[1]).toString(), this);
  lodgingRate_ = new QLineEdit(settings.value(kRateKeys[2]).toString(), this);
  rates->addRow(QStringLiteral("Rate per mile"), mileRate_);
  rates->addRow(QStringLiteral("Rate per meal-deduction day"), mealRate_);
  rates->addRow(QStringLiteral("Rate per lodging-deduction day"), lodgingRate_);
  layout->addLayout(rates);

  note_ = new QLabel(this);
  note_->setWordWrap(true);
  layout->addWidget(note_);

  layout->addWidget(AddTable(QStringLiteral("days"), {QStringLiteral("Figure"), QStringLiteral("Count"),
                                                      QStringLiteral("Total")}));
  auto* groups = new QHBoxLayout;
  groups->addWidget(AddTable(QStringLiteral("locations"), {QStringLiteral("Location"), QStringLiteral("Days")}));
  groups->addWidget(AddTable(QStringLiteral("methods"), {QStringLiteral("Payment method"),
                                                         QStringLiteral("Expenses"), QStringLiteral("Amount")}));
  groups->addWidget(AddTable(QStringLiteral("vehicles"), {QStringLiteral("Vehicle"), QStringLiteral("Trips"),
                                                          QStringLiteral("Miles")}));
  layout->addLayout(groups);
  auto* checks = new QHBoxLayout;
  checks->addWidget(AddTable(QStringLiteral("flagged"), {QStringLiteral("Table"), QStringLiteral("Flagged"),
                                                         QStringLiteral("Rows")}));
  checks->addWidget(AddTable(QStringLiteral("deductions"), {QStringLiteral("Deduction"), QStringLiteral("Rate"),
                                                            QStringLiteral("Amount")}));
  layout->addLayout(checks);

  auto* buttons = new QHBoxLayout;
  saveCsv_ = new QPushButton(QStringLiteral("Save as CSV…"), this);
  savePdf_ = new QPushButton(QStringLiteral("Save as PDF…"), this);
  print_ = new QPushButton(QStringLiteral("Print…"), this);
  auto* close = new QPushButton(QStringLiteral("Close"), this);
  for (QPushButton* b : {saveCsv_, savePdf_, print_}) buttons->addWidget(b);
  buttons->addStretch();
  buttons->addWidget(close);
  layout->addLayout(buttons);

  connect(close, &QPushButton::clicked, this, &QDialog::accept);
  connect(saveCsv_, &QPushButton::clicked, this, [this] {
    const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Save as CSV"), QString(),
                                                      QStringLiteral("CSV (*.csv)"));
    if (!path.isEmpty()) SaveCsvTo(path);
  });
  connect(savePdf_, &QPushButton::clicked, this, [this] {
    const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Save as PDF"), QString(),
                                                      QStringLiteral("PDF (*.pdf)"));
    if (!path.isEmpty()) SavePdfTo(path);
  });
  connect(print_, &QPushButton::clicked, this, [this] {
    if (!figures_) return;
    QPrinter printer;
    printer.setPageSize(daybook::localePageSize());
    QPrintDialog dialog(&printer, this);
    if (dialog.exec() == QDialog::Accepted)
      daybook::paintSummaryDocument(printer, QFileInfo(text(basePath_)).fileName(), *figures_, log_);
  });
  connect(from_, &QDateEdit::dateChanged, this, [this] { Refresh(); });
  connect(to_, &QDateEdit::dateChanged, this, [this] { Refresh(); });
  for (QLineEdit* rate : {mileRate_, mealRate_, lodgingRate_})
    connect(rate, &QLineEdit::editingFinished, this, [this] {
      SaveRates();
      Refresh();
    });
  Refresh();
}

QTableWidget* TSummaryWindow::AddTable(const QString& name, const QStringList& header) {
  auto* table = new QTableWidget(0, static_cast<int>(header.size()), this);
  table->setObjectName(name);
  table->setHorizontalHeaderLabels(header);
  table->verticalHeader()->hide();
  table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
  tables_.emplace_back(name, table);
  return table;
}

void TSummaryWindow::SetPeriod(QDate first, QDate last) {
  const QSignalBlocker blockFrom(from_), blockTo(to_);
  from_->setDate(first);
  to_->setDate(last);
  Refresh();
}

void TSummaryWindow::SetRates(const QString& mile, const QString& meal, const QString& lodging) {
  mileRate_->setText(mile);
  mealRate_->setText(meal);
  lodgingRate_->setText(lodging);
  SaveRates();
  Refresh();
}

void TSummaryWindow::SaveRates() const {
  QSettings settings;
  settings.setValue(kRateKeys[0], mileRate_->text().trimmed());
  settings.setValue(kRateKeys[1], mealRate_->text().trimmed());
  settings.setValue(kRateKeys[2], lodgingRate_->text().trimmed());
}

daybook::Rates TSummaryWindow::ReadRates(QString& problem) const {
  daybook::Rates rates;
  const std::pair<QLineEdit*, std::optional<std::int64_t>*> fields[] = {
      {mileRate_, &rates.mile}, {mealRate_, &rates.meal}, {lodgingRate_, &rates.lodging}};
  for (const auto& [edit, rate] : fields) {
    const QString value = edit->text().trimmed();
    if (value.isEmpty()) continue;
    *rate = daybook::parseRate(value.toStdString());
    if (!*rate) problem += QStringLiteral("\"%1\" is no rate (such as 0.655); it is left out. ").arg(value);
  }
  return rates;
}

QString TSummaryWindow::Note() const { return note_->text(); }

void TSummaryWindow::Refresh() {
  QString problem;
  const daybook::Rates rates = ReadRates(problem);
  figures_.reset();
  log_.clear();
  if (from_->date() > to_->date()) {
    problem += QStringLiteral("The period ends before it starts.");
  } else {
    try {
      auto db = jet::Database::open(basePath_, jet::PageStore::Mode::ReadOnly);
      daybook::PeriodReader reader(*db);
      const daybook::Period period{daySerial(from_->date()), daySerial(to_->date())};
      figures_ = daybook::summarize(reader, period, rates);
      log_ = daybook::dayLog(reader, period);
    } catch (const std::exception& e) {
      problem += QString::fromStdString(e.what());
    }
  }
  note_->setText((fixedNote_ + QStringLiteral(" ") + problem).trimmed());
  for (QPushButton* b : {saveCsv_, savePdf_, print_}) b->setEnabled(figures_.has_value());
  Fill();
}

void TSummaryWindow::Fill() {
  using Rows = std::vector<QStringList>;
  std::map<QString, Rows> rows;
  if (figures_) {
    const daybook::Summary& s = *figures_;
    const auto n = [](std::int64_t v) { return QString::number(v); };
    rows["days"] = {{QStringLiteral("Days with a day record"), n(s.days), {}},
                    {QStringLiteral("Days with the meal deduction"), n(s.mealDays), {}},
                    {QStringLiteral("Days with the lodging deduction"), n(s.lodgingDays), {}},
                    {QStringLiteral("Expenses"), n(s.expenses), n(s.expenseTotal)},
                    {QStringLiteral("Trips (miles)"), n(s.trips), n(s.miles)}};
    for (const auto& g : s.locations) rows["locations"].push_back({text(g.name), n(g.count)});
    for (const auto& g : s.byMethod) rows["methods"].push_back({text(g.name), n(g.count), n(g.total)});
    for (const auto& g : s.byVehicle) rows["vehicles"].push_back({text(g.name), n(g.count), n(g.total)});
    for (const auto& f : s.flagged) rows["flagged"].push_back({text(f.table), text(f.reason), n(f.count)});
    if (s.deductions) {
      const auto rate = [](const std::optional<std::int64_t>& r) { return r ? text(daybook::rateText(*r)) : QString(); };
      const daybook::Deductions& d = *s.deductions;
      rows["deductions"] = {{QStringLiteral("Mileage"), rate(s.rates.mile), text(daybook::centsText(d.mileageCents))},
                            {QStringLiteral("Meal"), rate(s.rates.meal), text(daybook::centsText(d.mealCents))},
                            {QStringLiteral("Lodging"), rate(s.rates.lodging), text(daybook::centsText(d.lodgingCents))},
                            {QStringLiteral("Total"), {}, text(daybook::centsText(d.totalCents()))}};
    }
  }
  for (const auto& [name, table] : tables_) {
    const Rows& content = rows[name];
    table->setRowCount(static_cast<int>(content.size()));
    for (int r = 0; r < static_cast<int>(content.size()); ++r)
      for (int c = 0; c < static_cast<int>(content[r].size()); ++c) {
        auto* item = new QTableWidgetItem(content[r][c]);
        if (c > 0) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        table->setItem(r, c, item);
      }
  }
}

QString TSummaryWindow::Cell(const QString& name, int row, int column) const {
  for (const auto& [n, table] : tables_)
    if (n == name) {
      const QTableWidgetItem* item = table->item(row, column);
      return item ? item->text() : QString();
    }
  return {};
}

bool TSummaryWindow::SaveCsvTo(const QString& path) {
  if (!figures_) return false;
  // A path from UTF-16, so that every name opens on every system (a narrow
  // path would go through Windows' ANSI code page).
  std::ofstream out(std::filesystem::path(path.toStdU16String()), std::ios::binary);
  daybook::writeSummaryCsv(*figures_, out);
  out.close();
  if (!out) {
    note_->setText(QStringLiteral("Cannot write ") + path);
    return false;
  }
  return true;
}

bool TSummaryWindow::SavePdfTo(const QString& path) {
  if (!figures_) return false;
  if (!daybook::writeSummaryPdfFile(path, QFileInfo(text(basePath_)).fileName(), *figures_, log_)) {
    note_->setText(QStringLiteral("Cannot write ") + path);
    return false;
  }
  return true;
}
