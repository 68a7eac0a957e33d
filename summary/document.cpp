// Laying the period summary and its log out as a document: the title, the
// totals' tables, the months' table and chart, the log and the closing line
// made into pieces, placed down the pages by a PageFlow, then painted with
// each page's header and footer.
#include "summary/document.h"

#include <QDate>
#include <QLocale>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <memory>

#include "summary/document_chart.h"
#include "summary/document_flow.h"
#include "summary/document_numbers.h"
#include "summary/document_table.h"
#include "summary/document_text.h"
#include "jet/pager/os_file.h"

namespace daybook {
namespace {

// Lays out first and draws later: Builder measures text against the target device and hands Piece
// closures to a PageFlow, and paint() runs them once the number of pages is known, since each
// footer states it. The closures made here run after the add methods have returned, so they hold
// copies of what they draw, while the tables and the text batch are kept in the Builder. build()
// must therefore come before paint() on the same object. A page count of 0 is the failure signal:
// writeSummaryPdf turns it into false, and writeSummaryPdfFile turns that into a message.
QString q(const std::string& s) { return QString::fromStdString(s); }

// Figures in the locale's number format: whole numbers with its group
// separator (Builder::count), money from rates with two decimals, rates as
// few as they have.
QString decimal(std::int64_t whole, const QString& fraction, bool negative) {
  // The whole part comes without its sign, which would be lost below one: -50 cents arrives as 0,
  // "50" and true, and reads -0.50 in an English locale.
  const QLocale locale;
  QString text = locale.toString(static_cast<qlonglong>(whole));
  if (!fraction.isEmpty()) text += locale.decimalPoint() + fraction;
  return negative ? locale.negativeSign() + text : text;
}

QString money(std::int64_t cents) {
  const bool negative = cents < 0;
  // Negating as unsigned keeps the lowest int64 value from overflowing, and a hundredth of it fits
  // a signed number again. -1205 gives 1205, so 12 and "05"; the padding to two digits keeps that
  // zero.
  const std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(cents) : static_cast<std::uint64_t>(cents);
  return decimal(static_cast<std::int64_t>(magnitude / 100), QStringLiteral("%1").arg(magnitude % 100, 2, 10, QLatin1Char('0')),
                 negative);
}

QString rate(std::int64_t millionths) {
  // Padded to six digits before the trimming, so that zeros right after the point survive: 67500
  // becomes "067500", then "0675", shown as 0.0675. A whole rate such as 2000000 is trimmed to an
  // empty fraction and gets no decimal point. The rate must not be negative, as no sign is passed
  // on.
  QString fraction = QStringLiteral("%1").arg(millionths % 1'000'000, 6, 10, QLatin1Char('0'));
  while (fraction.endsWith(QLatin1Char('0'))) fraction.chop(1);
  return decimal(millionths / 1'000'000, fraction, false);
}

QString periodText(const Period& p) { return q(isoDay(p.first) + " to " + isoDay(p.last)); }

class Builder {
 public:
  // Keeps references to all four arguments, so they must outlive the Builder, painting included.
  Builder(QPagedPaintDevice& device, const ReportTitle& title, const Summary& summary, const std::vector<LogDay>& log)
      : device_(device), title_(title), s_(summary), log_(log) {
    body_.setFamily(QStringLiteral("Sans Serif"));
    body_.setStyleHint(QFont::SansSerif);
    body_.setPointSizeF(9);
    // No ligatures: "office" stays six letters for whoever copies it out of
    // the PDF or searches it.
    body_.setStyleStrategy(QFont::PreferNoShaping);
    // Measuring against the device puts line_, and all that is derived from it, in the same units
    // as the device's width and height. With a line of 40 and a height of 4000, header and footer
    // take 96 each and the body keeps 3808.
    const QFontMetricsF metrics(body_, &device_);
    line_ = metrics.lineSpacing();
    width_ = device_.width();
    top_ = 2.4 * line_;
    bodyHeight_ = device_.height() - top_ - 2.4 * line_;
    // Made here rather than in the initializer list because the body's height is known only after
    // the font has been measured.
    flow_ = std::make_unique<PageFlow>(bodyHeight_);
  }

  // The order of the calls is the order in the document, as each one appends to the same flow.
  void build() {
    addTitle();
    addTotals();
    addMonths();
    addChart();
    addLog();
    if (title_.signatureLine) addSignature();
  }

  // A PageFlow starts with one page, so success returns at least 1 and cannot be mistaken for the
  // 0 of a device that refuses to begin or to open a new page.
  int paint() {
    QPainter painter;
    if (!painter.begin(&device_)) return 0;
    const auto pages = flow_->pages();
    const QString name = q(title_.baseName), period = periodText(s_.period);
    QFont small = body_;
    small.setPointSizeF(8);
    // The running header is the same on every page: set once.
    const TextFace smallFace(small, &device_);
    const double ascent = smallFace.ascent();
    GlyphLine header(smallFace);
    header.add(0, width_, ascent, false, name);
    header.add(0, width_, ascent, true, period);
    text_.start(&painter);
    for (std::size_t p = 0; p < pages.size(); ++p) {
      // begin() has already opened the first page, so a new one is asked for only from the second
      // on.
      if (p && !device_.newPage()) return 0;
      text_.add(header, QPointF(0, 0));
      painter.setPen(QPen(Qt::gray, line_ * 0.05));
      painter.drawLine(QPointF(0, 1.3 * line_), QPointF(width_, 1.3 * line_));
      painter.setPen(Qt::black);
      const QString footer = QStringLiteral("Page %1 of %2").arg(p + 1).arg(pages.size());
      GlyphLine foot(smallFace);
      // Centred by its own width. The text's line starts one body line above the bottom edge, and
      // the ascent takes it down to the baseline.
      foot.add(QPointF((width_ - smallFace.width(footer)) / 2, device_.height() - line_ + ascent), footer);
      text_.add(foot, QPointF(0, 0));
      painter.setFont(body_);
      for (const PageFlow::Placed& placed : pages[p]) {
        if (!placed.piece->batchedText) text_.flush();
        // The flow counts y from the top of the body; top_ moves the piece below the running
        // header.
        placed.piece->paint(painter, QPointF(0, top_ + placed.y));
      }
      // What is still batched belongs to this page and must be drawn before newPage(), or it would
      // land on the next one.
      text_.flush();
    }
    // The batch is a member and outlives the local painter, so it lets go of it before the painter
    // ends.
    text_.start(nullptr);
    painter.end();
    return static_cast<int>(pages.size());
  }

 private:
  QString count(std::int64_t v) const { return numbers_.text(v); }
  // A missing figure leaves its cell blank, which keeps it apart from a recorded 0.
  QString optionalCount(const std::optional<std::int32_t>& v) const { return v ? count(*v) : QString(); }

  QFont sized(double points, bool bold) const {
    // Starting from body_ carries over the family and the style strategy, so titles copy out of
    // the PDF as plain letters too.
    QFont f = body_;
    f.setPointSizeF(points);
    f.setBold(bold);
    return f;
  }

  // A paragraph wrapped to the page's width.
  Piece text(const QString& content, const QFont& font, double spaceBelow = 0) const {
    const QFontMetricsF metrics(font, &device_);
    // The huge height lets the paragraph wrap to as many lines as it needs. Painting uses the same
    // font, width and wrap flag, so that the lines break where they were measured. spaceBelow
    // counts in the piece's height but not in the drawn rectangle.
    const QRectF bounds = metrics.boundingRect(QRectF(0, 0, width_, 1e9), Qt::TextWordWrap, content);
    const double height = bounds.height() + spaceBelow;
    const double width = width_;
    return {height, [content, font, width, bounds](QPainter& p, QPointF at) {
              p.save();
              p.setFont(font);
              p.drawText(QRectF(at.x(), at.y(), width, bounds.height()), Qt::TextWordWrap, content);
              p.restore();
            }};
  }

  Piece sectionTitle(const QString& title) const { return text(title, sized(11, true), line_ * 0.3); }

  DocumentTable& table(std::vector<TableColumn> columns, const std::vector<QStringList>& rows, double width,
                       bool fitText = true) {
    // Each table is allocated on its own, so the returned reference stays valid when tables_
    // grows.
    tables_.push_back(
        std::make_unique<DocumentTable>(body_, &device_, text_, width, std::move(columns), rows, fitText));
    return *tables_.back();
  }

  // A titled table kept on one page where it fits; the last `totals` rows
  // are totals. A longer one repeats its column titles on each page.
  void addTable(const QString& title, std::vector<TableColumn> columns, const std::vector<QStringList>& rows,
                int totals = 0, double widthShare = 0.75) {
    DocumentTable& t = table(std::move(columns), rows, width_ * widthShare);
    std::vector<Piece> pieces = {sectionTitle(title), t.header()};
    // With 5 rows and 1 total, only i = 4 satisfies i + 1 >= 5 and gets the total style; with 0
    // totals no row does.
    for (std::size_t i = 0; i < rows.size(); ++i)
      pieces.push_back(t.row(rows[i], i + totals >= rows.size() ? DocumentTable::Style::Total
                                                                 : DocumentTable::Style::Plain));
    // Title and column titles are the group's first two pieces, which PageFlow keeps together when
    // it has to split, so the title is not left alone at the foot of a page. The second header()
    // opens the pages that follow.
    flow_->addGroup(std::move(pieces), t.header());
    flow_->gap(line_ * 1.2);
  }

  void addTitle() {
    flow_->add(text(QStringLiteral("Travel log"), sized(20, true), line_ * 0.4));
    QStringList lines = {q(title_.baseName), QStringLiteral("Period: ") + periodText(s_.period)};
    if (!title_.traveller.empty()) lines << QStringLiteral("Traveller: ") + q(title_.traveller);
    // The local date at the time of layout, so the same summary differs in this line from one day
    // to the next.
    lines << QStringLiteral("Made on ") + QDate::currentDate().toString(Qt::ISODate);
    for (const QString& l : lines) flow_->add(text(l, sized(10, false)));
    flow_->gap(line_ * 1.5);
  }

  void addTotals() {
    addTable(QStringLiteral("Days"), {{QStringLiteral("Days"), false, 1}, {QStringLiteral("Count"), true}},
             {{QStringLiteral("with a day record"), count(s_.days)},
              {QStringLiteral("with the meal deduction"), count(s_.mealDays)},
              {QStringLiteral("with the lodging deduction"), count(s_.lodgingDays)}},
             0, 0.5);
    // Adds one row per group and then an "All" row with the summary's own totals, not a sum made
    // here. That last row is why the callers pass 1 for the totals; without groups it is the
    // table's only row.
    const auto groups = [&](const std::vector<Group>& list, std::int64_t n, std::int64_t total) {
      std::vector<QStringList> rows;
      for (const Group& g : list) rows.push_back({q(g.name), count(g.count), count(g.total)});
      rows.push_back({QStringLiteral("All"), count(n), count(total)});
      return rows;
    };
    addTable(QStringLiteral("Expenses by payment method"),
             {{QStringLiteral("Payment method"), false, 1}, {QStringLiteral("Expenses"), true}, {QStringLiteral("Amount"), true}},
             groups(s_.byMethod, s_.expenses, s_.expenseTotal), 1);
    addTable(QStringLiteral("Mileage by vehicle"),
             {{QStringLiteral("Vehicle"), false, 1}, {QStringLiteral("Trips"), true}, {QStringLiteral("Miles"), true}},
             groups(s_.byVehicle, s_.trips, s_.miles), 1);
    // The tables of locations and of flagged rows are left out when empty and have no closing row,
    // so their totals argument is 0.
    std::vector<QStringList> locations;
    for (const Group& g : s_.locations) locations.push_back({q(g.name), count(g.count)});
    if (!locations.empty())
      addTable(QStringLiteral("Days by location"), {{QStringLiteral("Location"), false, 1}, {QStringLiteral("Days"), true}},
               locations, 0, 0.5);
    if (!s_.flagged.empty()) {
      std::vector<QStringList> flags;
      for (const Flag& f : s_.flagged) flags.push_back({q(f.table), q(f.reason), count(f.count)});
      addTable(QStringLiteral("Flagged rows"),
               {{QStringLiteral("Table"), false, 1}, {QStringLiteral("Reason"), false, 2}, {QStringLiteral("Rows"), true}},
               flags);
    }
    if (s_.deductions) {
      std::vector<QStringList> lines;
      // A negative rule index means that no rule applies: the rate cell stays blank, and the test
      // also keeps the index out of rules(). Amounts here are in cents and go through money(),
      // while expense amounts are whole numbers and go through count().
      for (const DeductionLine& l : s_.deductions->lines)
        lines.push_back({q(deductionName(l.kind)), q(ruleText(s_.rules, l.rule)),
                         l.rule < 0 ? QString() : rate(s_.rules.rules()[std::size_t(l.rule)].rate), count(l.units),
                         money(l.cents)});
      lines.push_back({QStringLiteral("total"), {}, {}, {}, money(s_.deductions->totalCents)});
      addTable(QStringLiteral("Deductions"),
               {{QStringLiteral("Deduction"), false, 1}, {QStringLiteral("Rule"), false, 2}, {QStringLiteral("Rate"), true},
                {QStringLiteral("Miles or days"), true}, {QStringLiteral("Amount"), true}},
               lines, 1, 1.0);
    }
  }

  void addMonths() {
    if (s_.months.empty()) return;
    std::vector<QStringList> rows;
    // The eight cells follow the order of the columns below, and the "All" row has to keep the
    // same order.
    for (const MonthFigures& m : s_.months)
      rows.push_back({q(isoMonth(m.month)), count(m.days), count(m.mealDays), count(m.lodgingDays), count(m.expenses),
                      count(m.expenseTotal), count(m.trips), count(m.miles)});
    rows.push_back({QStringLiteral("All"), count(s_.days), count(s_.mealDays), count(s_.lodgingDays), count(s_.expenses),
                    count(s_.expenseTotal), count(s_.trips), count(s_.miles)});
    addTable(QStringLiteral("By month"),
             {{QStringLiteral("Month"), false, 1},
              {QStringLiteral("Days"), true},
              {QStringLiteral("Meal days"), true},
              {QStringLiteral("Lodging days"), true},
              {QStringLiteral("Expenses"), true},
              {QStringLiteral("Amount"), true},
              {QStringLiteral("Trips"), true},
              {QStringLiteral("Miles"), true}},
             rows, 1, 1.0);
  }

  void addChart() {
    if (s_.months.empty()) return;
    // 62 mm in device units: at 1200 dots per inch, 1200 * 62 / 25.4 is about 2929.
    const double height = device_.logicalDpiY() * 62 / 25.4;
    const QFont font = body_;
    const std::vector<MonthFigures> months = s_.months;
    const double width = width_;
    flow_->addGroup({sectionTitle(QStringLiteral("Miles and expenses by month")),
                     {height, [font, months, width, height](QPainter& p, QPointF at) {
                        // Two charts side by side with a gap: on a width of 1000 the first covers
                        // 0 to 470 and the second 520 to 1000.
                        const double half = width / 2;
                        paintMonthChart(p, QRectF(at.x(), at.y(), half * 0.94, height), font, months, milesSeries());
                        paintMonthChart(p, QRectF(at.x() + half * 1.04, at.y(), half * 0.96, height), font, months,
                                        expensesSeries());
                      }}});
  }

  void addLog() {
    flow_->newPage();
    flow_->add(text(QStringLiteral("Log ") + periodText(s_.period), sized(13, true), line_ * 0.5));
    if (log_.empty()) {
      flow_->add(text(QStringLiteral("No day of the period has a record, an expense or a trip."), body_));
      return;
    }
    // The number columns are sized to the widest figure of the log.
    std::vector<std::vector<QStringList>> days;
    // The cells of all days are made before the table, because its number columns need the widest
    // figures first. days[i] belongs to log_[i], and a day without expenses or trips keeps an
    // empty entry so that the two stay in step.
    days.reserve(log_.size());
    std::vector<QStringList> numbers;
    QString widestOdometer, widestMiles, widestAmount;
    // Compares the number of characters, not the drawn width; of two equally long texts the first
    // is kept.
    const auto widest = [](QString& kept, const QString& text) {
      if (text.size() > kept.size()) kept = text;
    };
    for (const LogDay& d : log_) {
      auto& rows = days.emplace_back();
      rows.reserve(d.expenses.size() + d.trips.size());
      for (const LogExpense& e : d.expenses) {
        rows.push_back({q(e.description), q(e.payee), q(e.method), {}, {}, optionalCount(e.amount)});
        widest(widestAmount, rows.back()[5]);
      }
      for (const LogTrip& t : d.trips) {
        // Trips share the expenses' columns, with the reason under the description and the vehicle
        // under the payee. The dash stays when a reading is missing: a start of 100 without an end
        // reads "100–". The indexes 3, 4 and 5 used for the widest figures follow this cell order.
        rows.push_back({q(t.reason), q(t.vehicle), {}, optionalCount(t.start) + QStringLiteral("–") + optionalCount(t.end),
                        count(t.miles), {}});
        widest(widestOdometer, rows.back()[3]);
        widest(widestMiles, rows.back()[4]);
      }
    }
    // The one row passed here serves for sizing only: it holds the widest figures and blanks for
    // the text columns. The real rows are made by t.row() below.
    DocumentTable& t = table({{QStringLiteral("Description / reason"), false, 3},
                              {QStringLiteral("Payee / vehicle"), false, 2},
                              {QStringLiteral("Method"), false, 1.2},
                              {QStringLiteral("Odometer"), true},
                              {QStringLiteral("Miles"), true},
                              {QStringLiteral("Amount"), true}},
                             {{{}, {}, {}, widestOdometer, widestMiles, widestAmount}}, width_, false);
    // Set after the log's title, since it is placed at once and would otherwise stand above it.
    flow_->setRunningHeader(t.header());
    for (std::size_t i = 0; i < log_.size(); ++i) {
      const LogDay& d = log_[i];
      const QString date = q(isoDay(d.day));
      QString detail;
      if (d.hasRecord) {
        detail = q(d.location);
        if (d.meal) detail += QStringLiteral(" · meal deduction");
        if (d.lodging) detail += QStringLiteral(" · lodging deduction");
      } else {
        detail = QStringLiteral("(no day record)");
      }
      std::vector<Piece> pieces;
      pieces.reserve(days[i].size() + 1);
      pieces.push_back(t.heading(date, detail));
      for (const QStringList& row : days[i]) pieces.push_back(t.row(row));
      flow_->addGroup(std::move(pieces), t.heading(date + QStringLiteral(" (continued)"), detail));
    }
    // Cleared so that a signature falling on a new page does not open it with the log's column
    // titles.
    flow_->setRunningHeader(std::nullopt);
  }

  void addSignature() {
    const double width = width_;
    const double line = line_;
    const QFont font = body_;
    const QString who = q(title_.traveller);
    flow_->gap(line_ * 2);
    // One piece, so it is never split between pages. Of its 7 lines the sentence stands on the
    // first, the rules are drawn at the fifth, with the space between left for signing, and the
    // captions stand on the sixth; the last takes their descenders. The rules cover 0 to 55% and
    // 65 to 100% of the width.
    flow_->add({line * 7, [width, line, font, who](QPainter& p, QPointF at) {
                  p.save();
                  p.setFont(font);
                  p.drawText(QPointF(at.x(), at.y() + line), QStringLiteral("I confirm that this travel log is true and complete."));
                  const double y = at.y() + line * 5;
                  p.setPen(QPen(Qt::black, line * 0.05));
                  p.drawLine(QPointF(at.x(), y), QPointF(at.x() + width * 0.55, y));
                  p.drawLine(QPointF(at.x() + width * 0.65, y), QPointF(at.x() + width, y));
                  p.drawText(QPointF(at.x(), y + line), who.isEmpty() ? QStringLiteral("Signature") : QStringLiteral("Signature: ") + who);
                  p.drawText(QPointF(at.x() + width * 0.65, y + line), QStringLiteral("Date"));
                  p.restore();
                }});
  }

  QPagedPaintDevice& device_;
  const ReportTitle& title_;
  const Summary& s_;
  const std::vector<LogDay>& log_;
  const WholeNumbers numbers_;
  TextBatch text_;  // before the tables, whose pieces draw through it
  QFont body_;
  // All in device units; bodyHeight_ is what remains of a page between the bands for header and
  // footer.
  double line_ = 0, width_ = 0, top_ = 0, bodyHeight_ = 0;
  std::unique_ptr<PageFlow> flow_;
  std::vector<std::unique_ptr<DocumentTable>> tables_;
};

}  // namespace

QPageSize localePageSize() {
  const QLocale::MeasurementSystem system = QLocale().measurementSystem();
  return QPageSize(system == QLocale::MetricSystem ? QPageSize::A4 : QPageSize::Letter);
}

int paintSummaryDocument(QPagedPaintDevice& device, const ReportTitle& title, const Summary& summary,
                         const std::vector<LogDay>& log) {
  // Qt's PDF writer takes and frees buffers of megabytes for each page it
  // deflates; kept by the heap, they cost the system no mapping and
  // clearing of memory a page.
  jet::os::keepFreedMemory(true);
  // Declared before the Builder and so destroyed after it: the setting is undone once the Builder
  // has freed its memory, and also when an exception leaves the function.
  struct GiveBack {
    ~GiveBack() { jet::os::keepFreedMemory(false); }
  } giveBack;
  Builder builder(device, title, summary, log);
  builder.build();
  return builder.paint();
}

bool writeSummaryPdf(QIODevice& out, const ReportTitle& title, const Summary& summary, const std::vector<LogDay>& log) {
  QPdfWriter writer(&out);
  // Size and margins have to be set before painting starts, because the Builder reads the writer's
  // width and height in its constructor and lays everything out to them.
  writer.setPageSize(localePageSize());
  writer.setPageMargins(QMarginsF(18, 18, 18, 18), QPageLayout::Millimeter);
  writer.setTitle(QStringLiteral("Travel log ") + periodText(summary.period));
  writer.setCreator(QStringLiteral("Dovek"));
  return paintSummaryDocument(writer, title, summary, log) > 0;
}

QString writeSummaryPdfFile(const QString& path, const ReportTitle& title, const Summary& summary,
                            const std::vector<LogDay>& log) {
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return file.errorString();
  if (!writeSummaryPdf(file, title, summary, log)) {
    // Marks the save as abandoned, so the partly written data never replaces the file at `path`.
    file.cancelWriting();
    return QStringLiteral("the document could not be painted");
  }
  // A write error during painting, such as a full disk, shows up here, as the page count says
  // nothing about it.
  if (!file.commit()) return file.errorString();
  return {};
}

}  // namespace daybook
