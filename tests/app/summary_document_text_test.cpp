// The log's text read back from the PDF in the order a reader takes it:
// day by day, a day's date and location before its rows, each row's cells
// left to right, also where a cell is in a script the document's font does
// not cover (set by the painter with a fallback font between the rows set
// as glyph runs) and where a long cell wraps.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <string>

#include "summary/document.h"
#include "tests/support/run_tool.h"
#include "tests/support/temp_folder.h"

namespace {

daybook::LogExpense expense(std::string description, std::string payee, std::int32_t amount) {
  return {std::move(description), std::move(payee), "Card", amount, false};
}

TEST(DocumentText, TheLogReadsInOrderWithTextInAnotherScriptAndWrappedCells) {
  daybook::Summary summary;
  summary.period = {*daybook::parseIsoDay("2026-03-01"), *daybook::parseIsoDay("2026-03-02")};
  daybook::LogDay first{*daybook::parseIsoDay("2026-03-01"), true, "Bergen", true, false, {}, {}};
  first.expenses = {expense("Taxi", "Cab Company", 1200), expense("東京駅の弁当", "Ekiben", 800),
                    expense("Dinner", "Harbour Inn", 3100)};
  daybook::LogDay second{*daybook::parseIsoDay("2026-03-02"), true, "Oslo", false, false, {}, {}};
  second.expenses = {expense("Conference-registration-and-workshop-materials-fee", "Oslo Congress Centre", 45000),
                     expense("Lunch", "Café Central", 950)};
  second.trips = {{100, 250, 150, "Customer visit", "Car", false}};

  const dovek::testing::TempFolder folder;
  const std::string path = folder.file("log.pdf");
  QFile file(QString::fromStdString(path));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  ASSERT_TRUE(daybook::writeSummaryPdf(file, {"order.mdb", {}, false}, summary, {first, second}));
  file.close();

  // pdftotext -raw gives the text in the order the pages draw it.
  std::string text;
  for (char c : dovek::testing::toolOutput({"pdftotext", "-raw", path, "-"}))
    if (c != ' ' && c != '\n') text += c;
  const char* inOrder[] = {"2026-03-01Bergen·mealdeduction",
                           "TaxiCabCompanyCard1,200",
                           "東京駅の弁当EkibenCard800",
                           "DinnerHarbourInnCard3,100",
                           "2026-03-02Oslo",
                           "Conference-registration-and-",
                           "LunchCaféCentralCard950",
                           "CustomervisitCar100–250150"};
  std::size_t at = 0;
  for (const char* wanted : inOrder) {
    const std::size_t found = text.find(wanted, at);
    ASSERT_NE(found, std::string::npos) << wanted << " after place " << at << " in\n" << text;
    at = found + std::string(wanted).size();
  }
}

}  // namespace
