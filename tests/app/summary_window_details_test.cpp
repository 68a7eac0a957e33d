// The summary window's own behaviour on a real window offscreen: every total
// in view without scrolling, a long name elided with its whole text as the
// tooltip, the months as a table and a chart, saves that add the type's
// extension and say in a box why they failed, date fields that take typing
// at once, the rate table kept in the settings, and a damaged file told in
// the user's words.
#include <QApplication>
#include <QDateEdit>
#include <QFileInfo>
#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QMessageBox>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTableWidget>
#include <QTest>
#include <fstream>

#include "app/month_chart_view.h"
#include "app/summary_settings.h"
#include "app/summary_window.h"
#include "summary/document.h"
#include "summary/document_chart.h"
#include "tests/app/day_book_files.h"

namespace {

const QDate kFirst(2026, 10, 1), kLast(2026, 10, 31);

// The sample with a location whose name is far longer than the window, on
// a day of October 2026.
std::string withLongLocation(const daybooktest::Files& files, const std::string& name) {
  const std::string path = files.CopyOf("dovek-sample2000.mdb");
  auto db = jet::Database::open(path, jet::PageStore::Mode::ReadWrite);
  jet::Transaction tx(*db);
  jet::TableWriter locations(tx, "Location");
  locations.insert({{"Location_Name", name}});
  std::int32_t key = 0;
  for (jet::TableCursor c = db->scan(db->table("Location")); c.next();)
    key = std::max(key, std::get<std::int32_t>(c.values()[0]));
  jet::TableWriter main(tx, "Main");
  // 3 October 2026, a day the sample has no record of.
  main.insert({{"Date", jet::DateTime{double(46298)}}, {"Location", key}, {"Meal", true}});
  tx.commit();
  return path;
}

class SummaryWindowDetails : public ::testing::Test {
 protected:
  // Each test starts from, and leaves behind, the three rates alone: a
  // rate table left in the settings would change the other tests' figures.
  void SetUp() override {
    TSummarySettings settings;
    settings.mileRate = QStringLiteral("0.655");
    settings.Save();
  }
  void TearDown() override { SetUp(); }
  std::unique_ptr<TSummaryWindow> Show(const std::string& path) {
    auto w = std::make_unique<TSummaryWindow>(nullptr, path, kFirst, kLast, QString());
    w->resize(900, 700);
    w->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    QApplication::processEvents();
    return w;
  }
  daybooktest::Files files_;
};

TEST_F(SummaryWindowDetails, EveryTotalIsInViewAndALongNameIsElidedWithItsTooltip) {
  const QString longName = QStringLiteral("Kommune ") + QString(42, QLatin1Char('W'));  // 50, the most the column holds
  auto w = Show(withLongLocation(files_, longName.toStdString()));
  ASSERT_TRUE(w->Figures()) << w->Note().toStdString();
  for (const char* name : {"days", "locations", "methods", "vehicles", "deductions"}) {
    QTableWidget* table = w->Table(QString::fromLatin1(name));
    ASSERT_NE(table, nullptr) << name;
    ASSERT_GT(table->rowCount(), 0) << name;
    EXPECT_EQ(table->verticalScrollBar()->maximum(), 0) << name << " must be scrolled";
    const QRect last = table->visualItemRect(table->item(table->rowCount() - 1, 0));
    EXPECT_TRUE(table->viewport()->rect().contains(last)) << name << ": the last row is out of view";
    // The last column (a figure or the rule) ends inside the table.
    const int c = table->columnCount() - 1;
    EXPECT_LE(table->horizontalHeader()->sectionViewportPosition(c) + table->horizontalHeader()->sectionSize(c),
              table->viewport()->width())
        << name;
  }
  EXPECT_EQ(w->Cell("days", 4, 0), QStringLiteral("Trips (miles)"));
  QTableWidget* locations = w->Table(QStringLiteral("locations"));
  int row = -1;
  for (int r = 0; r < locations->rowCount(); ++r)
    if (locations->item(r, 0)->text() == longName) row = r;
  ASSERT_GE(row, 0);
  EXPECT_EQ(locations->item(row, 0)->toolTip(), longName);
  EXPECT_EQ(locations->item(row, 1)->text(), QStringLiteral("1"));
  EXPECT_LT(locations->horizontalHeader()->sectionSize(0), locations->fontMetrics().horizontalAdvance(longName));
}

TEST_F(SummaryWindowDetails, TheMonthsShowAsATableAndAChart) {
  auto w = Show(files_.CopyOf("dovek-sample2000.mdb"));
  ASSERT_TRUE(w->Figures());
  const auto& months = w->Figures()->months;
  ASSERT_EQ(months.size(), 1u);
  EXPECT_EQ(w->Cell("months", 0, 0), QStringLiteral("2026-10"));
  EXPECT_EQ(w->Cell("months", 0, 1), w->Cell("days", 0, 1));
  EXPECT_EQ(w->Cell("months", 0, 5), w->Cell("days", 3, 2));
  EXPECT_EQ(w->Cell("months", 0, 7), w->Cell("days", 4, 2));
  // Every column of the months in view, the miles last.
  QTableWidget* table = w->Table(QStringLiteral("months"));
  const int last = table->columnCount() - 1;
  EXPECT_LE(table->horizontalHeader()->sectionViewportPosition(last) + table->horizontalHeader()->sectionSize(last),
            table->viewport()->width());
  auto* chart = w->findChild<TMonthChartView*>(QStringLiteral("MonthChart"));
  ASSERT_NE(chart, nullptr);
  const QImage picture = chart->grab().toImage();
  // The bars are painted in their own colours.
  int coloured = 0;
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x)
      if (picture.pixelColor(x, y) == QColor(0x3a, 0x6e, 0xa5)) ++coloured;
  EXPECT_GT(coloured, 50);
}

TEST_F(SummaryWindowDetails, SavesAddTheExtensionAndAFailedSaveSaysWhyInABox) {
  auto w = Show(files_.CopyOf("dovek-sample2000.mdb"));
  ASSERT_TRUE(w->SaveCsvTo(QString::fromStdString(files_.Path("figures"))));
  EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(files_.Path("figures.csv"))));
  ASSERT_TRUE(w->SavePdfTo(QString::fromStdString(files_.Path("report"))));
  EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(files_.Path("report.pdf"))));
  ASSERT_TRUE(w->SavePdfTo(QString::fromStdString(files_.Path("REPORT2.PDF"))));
  EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(files_.Path("REPORT2.PDF"))));
  EXPECT_EQ(TSummaryWindow::WithExtension(QStringLiteral("trip.2026"), QStringLiteral(".csv")),
            QStringLiteral("trip.2026.csv"));

  // A folder that does not exist: a box says so, and no file is left.
  EXPECT_EQ(w->SaveFailureBox(), nullptr);
  for (const bool pdf : {false, true}) {
    const QString path = QString::fromStdString(files_.Path("missing/figures"));
    EXPECT_FALSE(pdf ? w->SavePdfTo(path) : w->SaveCsvTo(path));
    QMessageBox* box = w->SaveFailureBox();
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isVisible());
    EXPECT_TRUE(box->text().contains(pdf ? QStringLiteral("figures.pdf") : QStringLiteral("figures.csv")))
        << box->text().toStdString();
    EXPECT_FALSE(box->informativeText().trimmed().isEmpty());
    EXPECT_TRUE(box->informativeText().contains(QStringLiteral("No such file or directory"), Qt::CaseInsensitive))
        << box->informativeText().toStdString();
    box->close();
  }
}

// pdftotext's reading of a PDF file, each run of spaces made one.
QString pdfText(const QString& path) {
  QProcess p;
  p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
  EXPECT_TRUE(p.waitForFinished(30000));
  QString text = QString::fromUtf8(p.readAllStandardOutput());
  text.replace(QRegularExpression(QStringLiteral(" +")), QStringLiteral(" "));
  return text;
}

TEST_F(SummaryWindowDetails, PrintPrintsTheDocumentTheSaveWrites) {
  auto w = Show(files_.CopyOf("dovek-sample2000.mdb"));
  const QString saved = QString::fromStdString(files_.Path("saved.pdf"));
  const QString printed = QString::fromStdString(files_.Path("printed.pdf"));
  ASSERT_TRUE(w->SavePdfTo(saved));
  QPrinter printer;
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(printed);
  printer.setPageSize(daybook::localePageSize());
  printer.setPageMargins(QMarginsF(18, 18, 18, 18), QPageLayout::Millimeter);
  const int pages = w->PrintTo(printer);
  ASSERT_GT(pages, 1);
  const QString text = pdfText(saved);
  EXPECT_TRUE(text.contains(QStringLiteral("Travel log")));
  EXPECT_EQ(pdfText(printed).toStdString(), text.toStdString());
  EXPECT_EQ(text.count(QLatin1Char('\f')), pages);
}

// Pixels of about `colour` on the first two pages of a PDF, as pdftoppm
// draws them.
int colouredPixels(const QString& pdf, const QString& prefix, QColor colour) {
  QProcess p;
  p.start(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("40"), QStringLiteral("-png"),
                                       QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"),
                                       QStringLiteral("2"), pdf, prefix});
  EXPECT_TRUE(p.waitForFinished(30000));
  int found = 0;
  for (const QString& page : {QStringLiteral("-1.png"), QStringLiteral("-2.png")}) {
    const QImage image(prefix + page);
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) {
        const QColor c = image.pixelColor(x, y);
        if (std::abs(c.red() - colour.red()) < 10 && std::abs(c.green() - colour.green()) < 10 &&
            std::abs(c.blue() - colour.blue()) < 10)
          ++found;
      }
  }
  return found;
}

TEST_F(SummaryWindowDetails, TheSavedReportHoldsTheBarsOfItsChart) {
  auto w = Show(files_.CopyOf("dovek-sample2000.mdb"));
  const QString saved = QString::fromStdString(files_.Path("chart.pdf"));
  ASSERT_TRUE(w->SavePdfTo(saved));
  const QString prefix = QString::fromStdString(files_.Path("chart"));
  EXPECT_GT(colouredPixels(saved, prefix, daybook::milesSeries().color), 100);
  EXPECT_GT(colouredPixels(saved, prefix, daybook::expensesSeries().color), 100);
}

TEST_F(SummaryWindowDetails, ADateFieldTakesTypingAtOnce) {
  auto w = Show(files_.CopyOf("dovek-sample2000.mdb"));
  QDateEdit* from = w->From();
  // A single click on the year, then the digits of another year.
  w->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
  QTest::mouseClick(from->findChild<QLineEdit*>(), Qt::LeftButton, {}, QPoint(8, from->height() / 2));
  QTest::qWait(30);  // the event loop runs between a click and the first key, as it does for a person
  QTest::keyClicks(from, QStringLiteral("2025"));
  QTest::keyClick(from, Qt::Key_Return);
  QApplication::processEvents();
  EXPECT_EQ(from->date(), QDate(2025, 10, 1));
  EXPECT_EQ(w->Figures()->period.first, *daybook::parseIsoDay("2025-10-01"));
}

TEST_F(SummaryWindowDetails, TheRateTableIsKeptInTheSettings) {
  const std::string path = files_.CopyOf("dovek-sample2000.mdb");
  const QString rates = QStringLiteral("kind,location,from,rate\nmile,,2026-10-15,1\nmeal,,,10\n");
  {
    auto w = Show(path);
    EXPECT_FALSE(w->SetRateTable(QStringLiteral("kind,location,from,rate\ncar,,,1\n"), QStringLiteral("bad.csv")));
    EXPECT_TRUE(w->Note().contains(QStringLiteral("line 2"))) << w->Note().toStdString();
    ASSERT_TRUE(w->SetRateTable(rates, QStringLiteral("rates.csv")));
    EXPECT_EQ(TSummarySettings::Load().rateTable, rates);
  }
  auto w = Show(path);
  ASSERT_TRUE(w->Figures() && w->Figures()->deductions);
  // Miles before 15 October have no rate, those after it 1 each.
  EXPECT_EQ(w->Cell("deductions", 0, 4), QStringLiteral("from 2026-10-15"));
  EXPECT_EQ(w->Cell("deductions", 1, 4), QStringLiteral("no rate"));
  const auto& d = *w->Figures()->deductions;
  EXPECT_EQ(d.lines[0].cents, d.lines[0].units * 100);
  EXPECT_EQ(d.lines[0].units + d.lines[1].units, w->Figures()->miles);
  ASSERT_TRUE(w->SetRateTable({}, {}));
  EXPECT_TRUE(TSummarySettings::Load().rateTable.isEmpty());
}

TEST_F(SummaryWindowDetails, ADamagedFileIsToldInTheUsersWords) {
  const std::string path = files_.CopyOf("dovek-sample2000.mdb");
  {
    std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(4096 * 2);
    const std::string garbage(4096, '\xEE');
    f.write(garbage.data(), garbage.size());
  }
  auto w = Show(path);
  EXPECT_FALSE(w->Figures());
  const QString note = w->Note();
  EXPECT_TRUE(note.contains(QStringLiteral("is damaged; nothing was changed"))) << note.toStdString();
  EXPECT_TRUE(note.contains(QStringLiteral("Compact and Repair"))) << note.toStdString();
  EXPECT_TRUE(note.contains(QStringLiteral("dovekdb check"))) << note.toStdString();
}

}  // namespace
