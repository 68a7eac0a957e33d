// The summary window: period, rates, the figures as tables, the months as a
// table and a chart, and saving or printing them.
#include "app/summary_window.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QSaveFile>
#include <QScrollBar>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <map>
#include <sstream>

#include "app/date_field.h"
#include "app/month_chart_view.h"
#include "daybook/damaged_file.h"
#include "jet/db/database.h"
#include "summary/document.h"
#include "summary/format.h"

namespace {

// Builds the summary dialog and drives it from one cycle: a change of period, rate or rate table
// ends in Refresh, which reads the base anew into figures_ and log_, sets the note and the
// buttons, and has Fill rewrite the tables and the chart. Saving and printing read nothing from
// the base; they use the figures_ and log_ of the last Refresh and do nothing while figures_ is
// empty. Rates pass from the fields or the stored table through ReadRates, and SaveSettings keeps
// what was entered. Tables are registered by name in tables_, and those names link AddTable, Fill
// and Cell.
daybook::DaySerial daySerial(QDate date) {
  return *daybook::parseIsoDay(date.toString(Qt::ISODate).toStdString());
}

QString text(const std::string& s) { return QString::fromStdString(s); }

// A table at least as wide as its figures and a short name need: the
// name column gives way (eliding) before a figure does.
void fitWidth(QTableWidget* table) {
  const QAbstractItemView* view = table;  // where the content's width hint is public
  // The name column counts for at most 160, each other column for the wider of its cells and its
  // header. With a frame of 1, a name hint of 300 and figures of 40 and 60, the minimum is 2 + 160
  // + 100 = 262.
  int width = 2 * table->frameWidth() + std::min(view->sizeHintForColumn(0), 160);
  for (int c = 1; c < table->columnCount(); ++c)
    width += std::max(view->sizeHintForColumn(c), table->horizontalHeader()->sectionSizeHint(c));
  table->setMinimumWidth(width);
}

// A table as tall as its rows, so that none of them needs scrolling to.
void fitHeight(QTableWidget* table) {
  // The height is fixed, not a minimum, so it must be worked out again whenever the rows change;
  // Fill does so after setting their heights.
  int height = table->horizontalHeader()->sizeHint().height() + 2 * table->frameWidth();
  for (int r = 0; r < table->rowCount(); ++r) height += table->rowHeight(r);
  if (table->horizontalScrollBar()->isVisible()) height += table->horizontalScrollBar()->sizeHint().height();
  table->setFixedHeight(height);
}

}  // namespace

// Builds the widgets from the stored settings, connects them, and reads the base once at the end.
// `last` is part of the period. The path is turned into the system's separators here, so messages
// and the file name in the title come from the same form.
TSummaryWindow::TSummaryWindow(QWidget* parent, std::string basePath, QDate first, QDate last,
                               const QString& note)
    : QDialog(parent),
      basePath_(QDir::toNativeSeparators(text(basePath)).toStdString()),
      fixedNote_(note), settings_(TSummarySettings::Load()) {
  setObjectName(QStringLiteral("SummaryWindow"));
  setWindowTitle(QStringLiteral("Summary of ") + QFileInfo(text(basePath_)).fileName());
  auto* layout = new QVBoxLayout(this);

  auto* period = new QHBoxLayout;
  from_ = new TDateField(first, this);
  to_ = new TDateField(last, this);
  period->addWidget(new QLabel(QStringLiteral("From"), this));
  period->addWidget(from_);
  period->addWidget(new QLabel(QStringLiteral("to"), this));
  period->addWidget(to_);
  period->addStretch();
  layout->addLayout(period);

  auto* rates = new QFormLayout;
  mileRate_ = new QLineEdit(settings_.mileRate, this);
  mealRate_ = new QLineEdit(settings_.mealRate, this);
  lodgingRate_ = new QLineEdit(settings_.lodgingRate, this);
  rates->addRow(QStringLiteral("Rate per mile"), mileRate_);
  rates->addRow(QStringLiteral("Rate per meal-deduction day"), mealRate_);
  rates->addRow(QStringLiteral("Rate per lodging-deduction day"), lodgingRate_);
  auto* tableRow = new QHBoxLayout;
  // Left without text here; Refresh writes either the table's name or that none is used.
  rateTable_ = new QLabel(this);
  auto* chooseTable = new QPushButton(QStringLiteral("Rate table…"), this);
  auto* clearTable = new QPushButton(QStringLiteral("No rate table"), this);
  tableRow->addWidget(rateTable_, 1);
  tableRow->addWidget(chooseTable);
  tableRow->addWidget(clearTable);
  rates->addRow(QStringLiteral("Rates by rules"), tableRow);
  traveller_ = new QLineEdit(settings_.traveller, this);
  signature_ = new QCheckBox(QStringLiteral("Close the report with a line to sign and date"), this);
  signature_->setChecked(settings_.signatureLine);
  rates->addRow(QStringLiteral("Traveller"), traveller_);
  rates->addRow(QString(), signature_);
  layout->addLayout(rates);

  note_ = new QLabel(this);
  note_->setWordWrap(true);
  note_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  layout->addWidget(note_);

  auto* totals = new QGridLayout;
  totals->addWidget(AddTable(QStringLiteral("days"), {QStringLiteral("Figure"), QStringLiteral("Count"),
                                                      QStringLiteral("Total")}),
                    0, 0);
  totals->addWidget(AddTable(QStringLiteral("locations"), {QStringLiteral("Location"), QStringLiteral("Days")}), 0, 1);
  totals->addWidget(AddTable(QStringLiteral("methods"), {QStringLiteral("Payment method"), QStringLiteral("Expenses"),
                                                         QStringLiteral("Amount")}),
                    0, 2);
  totals->addWidget(AddTable(QStringLiteral("vehicles"), {QStringLiteral("Vehicle"), QStringLiteral("Trips"),
                                                          QStringLiteral("Miles")}),
                    1, 0);
  totals->addWidget(AddTable(QStringLiteral("flagged"), {QStringLiteral("Table"), QStringLiteral("Flagged"),
                                                         QStringLiteral("Rows")}),
                    1, 1);
  totals->addWidget(AddTable(QStringLiteral("deductions"),
                             {QStringLiteral("Deduction"), QStringLiteral("Rate"), QStringLiteral("Amount"),
                              QStringLiteral("Miles or days"), QStringLiteral("Rule")}),
                    1, 2);
  // Each table at the top of its place, as tall as its rows.
  for (int i = 0; i < totals->count(); ++i) totals->itemAt(i)->setAlignment(Qt::AlignTop);
  layout->addLayout(totals);

  auto* months = new QHBoxLayout;
  months->addWidget(AddTable(QStringLiteral("months"),
                             {QStringLiteral("Month"), QStringLiteral("Days"), QStringLiteral("Meal"),
                              QStringLiteral("Lodging"), QStringLiteral("Expenses"), QStringLiteral("Amount"),
                              QStringLiteral("Trips"), QStringLiteral("Miles")}));
  chart_ = new TMonthChartView(this);
  months->addWidget(chart_, 1);
  // The months' row has the only stretch factor in the main layout, so extra height of the window
  // goes to the months' table and the chart.
  layout->addLayout(months, 1);

  auto* buttons = new QHBoxLayout;
  saveCsv_ = new QPushButton(QStringLiteral("Save as CSV…"), this);
  savePdf_ = new QPushButton(QStringLiteral("Save as PDF…"), this);
  print_ = new QPushButton(QStringLiteral("Print…"), this);
  auto* close = new QPushButton(QStringLiteral("Close"), this);
  for (QPushButton* b : {saveCsv_, savePdf_, print_}) buttons->addWidget(b);
  buttons->addStretch();
  buttons->addWidget(close);
  layout->addLayout(buttons);
  // Enter ends the typing of a date or a rate; it presses no button (a
  // dialog's default would open a save or close the window).
  for (QPushButton* b : findChildren<QPushButton*>()) {
    // The search finds only buttons that exist by now, the two for the rate table included. A
    // button created below this loop would keep the automatic default that a dialog gives its
    // buttons.
    b->setAutoDefault(false);
    b->setDefault(false);
  }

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
    // PrintTo returns 0 without figures too, which would be reported below as a printer that took
    // no page.
    if (!figures_) return;
    QPrinter printer;
    printer.setPageSize(daybook::localePageSize());
    QPrintDialog dialog(&printer, this);
    // Cancelling the dialog ends here silently; only an accepted print that yields zero pages
    // counts as a failure.
    if (dialog.exec() == QDialog::Accepted && PrintTo(printer) == 0)
      ShowFailure(QStringLiteral("Cannot print."), QStringLiteral("The printer took no page."));
  });
  connect(chooseTable, &QPushButton::clicked, this, [this] {
    const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("Rate table"), QString(),
                                                      QStringLiteral("Rates (*.csv)"));
    if (path.isEmpty()) return;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
      ShowFailure(QStringLiteral("Cannot read %1.").arg(QFileInfo(path).fileName()), file.errorString());
      return;
    }
    // Asks for one byte more than the limit: a file of exactly the limit passes, a larger one
    // shows itself by that extra byte, and a huge file is never read whole.
    const QByteArray bytes = file.read(qint64(daybook::kMostRatesFileBytes) + 1);
    if (bytes.size() > qsizetype(daybook::kMostRatesFileBytes)) {
      ShowFailure(QStringLiteral("%1 is no rate table.").arg(QFileInfo(path).fileName()),
                  QStringLiteral("It is larger than a rates file can be (1 MB)."));
      return;
    }
    // The result can be ignored because SetRateTable puts the reason for a refusal in the note
    // itself.
    SetRateTable(QString::fromUtf8(bytes), QFileInfo(path).fileName());
  });
  // An empty text skips the parsing in SetRateTable and brings the three rate fields back into
  // use.
  connect(clearTable, &QPushButton::clicked, this, [this] { SetRateTable({}, {}); });
  // Connected after the fields have their starting dates, so building the window does not read the
  // base for each of them.
  connect(from_, &QDateEdit::dateChanged, this, [this] { Refresh(); });
  connect(to_, &QDateEdit::dateChanged, this, [this] { Refresh(); });
  // editingFinished comes when Enter is pressed or the field loses focus, not with each key, so a
  // half-typed rate is neither stored nor complained about.
  for (QLineEdit* rate : {mileRate_, mealRate_, lodgingRate_, traveller_})
    connect(rate, &QLineEdit::editingFinished, this, [this] {
      SaveSettings();
      Refresh();
    });
  // No figure depends on the signature line, so the base is not read again; Title looks at the box
  // when a report is made. Connecting after setChecked keeps the restored setting from being saved
  // straight back.
  connect(signature_, &QCheckBox::toggled, this, [this] { SaveSettings(); });
  // Must stay last: Refresh and Fill use the fields, the buttons, the chart and the tables created
  // above.
  Refresh();
}

// Makes an empty table and registers it in tables_, where Fill and Table look it up. Fill uses
// `name` as the key of the table's rows, so a name changed here must be changed there too, or the
// table stays empty. The caller places the table in a layout.
QTableWidget* TSummaryWindow::AddTable(const QString& name, const QStringList& header) {
  auto* table = new QTableWidget(0, static_cast<int>(header.size()), this);
  table->setObjectName(name);
  table->setHorizontalHeaderLabels(header);
  table->verticalHeader()->hide();
  table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table->setTextElideMode(Qt::ElideRight);
  table->setWordWrap(false);
  // The name column takes what the figures leave and elides a long name;
  // the figures are as wide as they need.
  table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
  table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
  table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The months' table alone may scroll vertically, since Fill does not fix its height to its rows.
  if (name != QStringLiteral("months")) table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  tables_.emplace_back(name, table);
  return table;
}

void TSummaryWindow::SetPeriod(QDate first, QDate last) {
  // Without the blockers each setDate would read the base, the first one with a half-changed
  // period: going from January to March would briefly give 1 March to 31 January, which ends
  // before it starts. One Refresh follows once both dates are set.
  const QSignalBlocker blockFrom(from_), blockTo(to_);
  from_->setDate(first);
  to_->setDate(last);
  Refresh();
}

// Setting text from code does not emit editingFinished, so saving and refreshing are called here.
// While a rate table is in use the new rates are stored but do not affect the figures.
void TSummaryWindow::SetRates(const QString& mile, const QString& meal, const QString& lodging) {
  mileRate_->setText(mile);
  mealRate_->setText(meal);
  lodgingRate_->setText(lodging);
  SaveSettings();
  Refresh();
}

bool TSummaryWindow::SetRateTable(const QString& csv, const QString& name) {
  if (!csv.isEmpty()) {
    try {
      // Parsed only to see whether it throws; the rules are dropped, and ReadRates parses the
      // stored text again on each Refresh. A refused text leaves the settings, the earlier table
      // and the shown figures as they were.
      daybook::RateRules::fromCsv(csv.toStdString());
    } catch (const daybook::RatesFileError& e) {
      note_->setText(name + QStringLiteral(" is no rate table: ") + text(e.what()));
      return false;
    }
  }
  settings_.rateTable = csv;
  settings_.rateTableName = name;
  SaveSettings();
  Refresh();
  return true;
}

// Takes over what the widgets show. The rate table has no field of its own: SetRateTable puts it
// into settings_ before calling this, and it is stored along with the rest.
void TSummaryWindow::SaveSettings() {
  settings_.mileRate = mileRate_->text();
  settings_.mealRate = mealRate_->text();
  settings_.lodgingRate = lodgingRate_->text();
  settings_.traveller = traveller_->text();
  settings_.signatureLine = signature_->isChecked();
  settings_.Save();
}

// Gives the rules for the next summary: those of the rate table if there is one, otherwise flat
// ones from the three fields. Whatever has to be left out is appended to `problem`, each sentence
// ending in a blank so that several can follow one another.
daybook::RateRules TSummaryWindow::ReadRates(QString& problem) const {
  if (!settings_.rateTable.isEmpty()) {
    try {
      return daybook::RateRules::fromCsv(settings_.rateTable.toStdString());
    } catch (const daybook::RatesFileError& e) {
      problem += QStringLiteral("The rate table is left out: ") + text(e.what()) + QStringLiteral(". ");
      // A stored table that cannot be parsed does not fall back to the three rates; their fields
      // are disabled while a table is set, so using them would be misleading.
      return {};
    }
  }
  daybook::Rates rates;
  const std::pair<QLineEdit*, std::optional<std::int64_t>*> fields[] = {
      {mileRate_, &rates.mile}, {mealRate_, &rates.meal}, {lodgingRate_, &rates.lodging}};
  for (const auto& [edit, rate] : fields) {
    const QString value = edit->text().trimmed();
    // A blank field is no mistake: its rate stays unset and nothing is added to the note.
    if (value.isEmpty()) continue;
    *rate = daybook::parseRate(value.toStdString());
    // A rate that cannot be parsed stays unset as well, and the others still count.
    if (!*rate)
      problem += QStringLiteral("\"%1\" is no rate (%2); it is left out. ").arg(value, QString(daybook::kRateRule));
  }
  return daybook::RateRules::flat(rates);
}

QString TSummaryWindow::Note() const { return note_->text(); }

// Brings the whole window in line with the fields and settings_. The note, the buttons and the
// tables are updated on every path, whether the reading succeeded or not.
void TSummaryWindow::Refresh() {
  // A rate table stands for the three rates.
  const bool byTable = !settings_.rateTable.isEmpty();
  for (QLineEdit* edit : {mileRate_, mealRate_, lodgingRate_}) edit->setEnabled(!byTable);
  rateTable_->setText(byTable ? settings_.rateTableName : QStringLiteral("none: the three rates hold for every day"));
  QString problem;
  const daybook::RateRules rules = ReadRates(problem);
  // Emptied before the reading, so that a failure or a reversed period leaves no figures of an
  // earlier period to be shown, saved or printed.
  figures_.reset();
  log_.clear();
  // Equal dates pass: they make a period of one day.
  if (from_->date() > to_->date()) {
    problem += QStringLiteral("The period ends before it starts.");
  } else {
    try {
      // Opened anew each time, so the figures follow what is on disk now; the reader works on this
      // database and is gone before the tables are filled.
      auto db = jet::Database::open(basePath_, jet::PageStore::Mode::ReadOnly);
      daybook::PeriodReader reader(*db);
      const daybook::Period period{daySerial(from_->date()), daySerial(to_->date())};
      figures_ = daybook::summarize(reader, period, rules);
      log_ = daybook::dayLog(reader, period);
    } catch (const jet::Error& e) {
      // Errors of the database engine are put into words by userMessage, which also gets the path;
      // other exceptions show their own text.
      problem += text(daybook::userMessage(e, basePath_));
    } catch (const std::exception& e) {
      problem += text(e.what());
    }
  }
  // The note given at the start is repeated before the current problem, as setText replaces the
  // whole label. Trimming removes the joining blank when either part is empty.
  note_->setText((fixedNote_ + QStringLiteral(" ") + problem).trimmed());
  for (QPushButton* b : {saveCsv_, savePdf_, print_}) b->setEnabled(figures_.has_value());
  Fill();
}

// First collects the cells of each table as text under the table's name, then writes them all in
// one loop. Without figures the collection stays empty, and the same loop clears the tables.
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
    // Deductions are optional in the summary; without them this table gets no rows, not even the
    // total.
    if (s.deductions) {
      // A negative rule index means that no rule applies to the line. It must be tested before it
      // is used as an index, and the rate cell is left blank.
      for (const daybook::DeductionLine& l : s.deductions->lines)
        rows["deductions"].push_back(
            {text(daybook::deductionName(l.kind)),
             l.rule < 0 ? QString() : text(daybook::rateText(s.rules.rules()[std::size_t(l.rule)].rate)),
             text(daybook::centsText(l.cents)), n(l.units), text(daybook::ruleText(s.rules, l.rule))});
      // Only three cells for five columns; the loop below fills up the rest with blanks.
      rows["deductions"].push_back({QStringLiteral("Total"), {}, text(daybook::centsText(s.deductions->totalCents))});
    }
    for (const auto& m : s.months)
      rows["months"].push_back({text(daybook::isoMonth(m.month)), n(m.days), n(m.mealDays), n(m.lodgingDays),
                                n(m.expenses), n(m.expenseTotal), n(m.trips), n(m.miles)});
  }
  chart_->SetMonths(figures_ ? figures_->months : std::vector<daybook::MonthFigures>{});
  for (const auto& [name, table] : tables_) {
    // Looking up a name that has no rows adds an empty list, so that table is set to zero rows and
    // loses its old ones.
    const Rows& content = rows[name];
    table->setRowCount(static_cast<int>(content.size()));
    for (int r = 0; r < static_cast<int>(content.size()); ++r)
      for (int c = 0; c < table->columnCount(); ++c) {
        // A row may be shorter than its table: the deductions' total has cells 0 to 2, so columns
        // 3 and 4 become empty.
        const QString cell = c < content[r].size() ? content[r][c] : QString();
        auto* item = new QTableWidgetItem(cell);
        // Text cells may be elided: their whole text is the tooltip.
        if (!cell.isEmpty()) item->setToolTip(cell);
        // Columns after the first are figures and align right, except the rule of a deduction and
        // the reason of a flagged row, which are text.
        const bool figure = c > 0 && !(name == QStringLiteral("deductions") && c == 4) &&
                            !(name == QStringLiteral("flagged") && c == 1);
        if (figure) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // The table takes ownership of the item and deletes the one it replaces, so refilling
        // leaks nothing.
        table->setItem(r, c, item);
      }
    // Row heights have to be settled before fitHeight adds them up.
    table->resizeRowsToContents();
    fitWidth(table);
    if (name != QStringLiteral("months")) fitHeight(table);
  }
}

// An unknown table name, a place outside the table and an empty cell all give an empty string; a
// caller cannot tell them apart.
QString TSummaryWindow::Cell(const QString& name, int row, int column) const {
  const QTableWidget* table = Table(name);
  const QTableWidgetItem* item = table ? table->item(row, column) : nullptr;
  return item ? item->text() : QString();
}

QTableWidget* TSummaryWindow::Table(const QString& name) const {
  for (const auto& [n, table] : tables_)
    if (n == name) return table;
  return nullptr;
}

QDateEdit* TSummaryWindow::From() const { return from_; }

// "may" becomes "may.csv" and "May.CSV" stays as it is, but "may.txt" becomes "may.txt.csv":
// another extension is kept, not replaced.
QString TSummaryWindow::WithExtension(const QString& path, const QString& extension) {
  return path.endsWith(extension, Qt::CaseInsensitive) ? path : path + extension;
}

// Reports in both the note and a box. The note's text lasts until the next Refresh rewrites it.
void TSummaryWindow::ShowFailure(const QString& what, const QString& why) {
  note_->setText(what + QStringLiteral(" ") + why);
  // The box is made at the first failure, then reused with new texts. It also serves printing and
  // the reading of a rate table, despite its object name.
  if (!failure_) {
    failure_ = new QMessageBox(QMessageBox::Warning, windowTitle(), QString(), QMessageBox::Ok, this);
    failure_->setObjectName(QStringLiteral("SaveFailure"));
  }
  failure_->setText(what);
  failure_->setInformativeText(why);
  // open() returns at once instead of waiting for the answer, so SaveCsvTo and SavePdfTo can
  // return false while the box is still showing.
  failure_->open();
}

void TSummaryWindow::ShowSaveFailure(const QString& path, const QString& why) {
  ShowFailure(QStringLiteral("Cannot write %1.").arg(QFileInfo(path).fileName()),
              why + QStringLiteral("\n\nNothing else was changed; choose another name or folder."));
}

int TSummaryWindow::PrintTo(QPrinter& printer) const {
  return figures_ ? daybook::paintSummaryDocument(printer, Title(), *figures_, log_) : 0;
}

bool TSummaryWindow::SaveCsvTo(const QString& chosen) {
  if (!figures_) return false;
  const QString path = WithExtension(chosen, QStringLiteral(".csv"));
  std::ostringstream csv;
  daybook::writeSummaryCsv(*figures_, csv);
  const std::string bytes = csv.str();
  // Through a file saved whole or not at all: a failed save leaves what was
  // there as it was.
  QSaveFile file(path);
  // The checks run in this order and stop at the first failure. Until commit succeeds the bytes
  // are not under the chosen name, and a short write returns before it, so the unfinished file is
  // dropped.
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes.data(), qint64(bytes.size())) != qint64(bytes.size()) ||
      !file.commit()) {
    ShowSaveFailure(path, file.errorString());
    return false;
  }
  return true;
}

bool TSummaryWindow::SavePdfTo(const QString& chosen) {
  if (!figures_) return false;
  const QString path = WithExtension(chosen, QStringLiteral(".pdf"));
  // An empty string means success here; any other text is the reason shown to the user.
  if (const QString failure = daybook::writeSummaryPdfFile(path, Title(), *figures_, log_); !failure.isEmpty()) {
    ShowSaveFailure(path, failure);
    return false;
  }
  return true;
}

// Reads the traveller and the signature box from the widgets, not from settings_, so a report
// carries what the window shows at that moment.
daybook::ReportTitle TSummaryWindow::Title() const {
  daybook::ReportTitle title;
  title.baseName = QFileInfo(text(basePath_)).fileName().toStdString();
  title.traveller = traveller_->text().trimmed().toStdString();
  title.signatureLine = signature_->isChecked();
  return title;
}
