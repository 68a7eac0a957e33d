// The period summary's own rules: days and rates as text, money in cents,
// the stored date's day, and one figure from an index walk and from a scan
// of a base that has no index on its dates. Every figure against mdbtools is
// checked by summary_vs_mdbtools.py.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "daybook/schema.h"
#include "summary/summary.h"
#include "jet/db/database.h"
#include "jet/db/new_base.h"
#include "jet/db/table_writer.h"
#include "jet/db/transaction.h"
#include "tests/support/run_tool.h"
#include "tests/support/temp_folder.h"

namespace {

using daybook::parseIsoDay;

TEST(SummaryValues, IsoDays) {
  struct Case {
    const char* text;
    std::optional<daybook::DaySerial> day;
  } cases[] = {
      {"1899-12-30", 0},       {"1899-12-29", -1},      {"2000-01-01", 36526}, {"2024-02-29", 45351},
      {"0001-01-01", -693593}, {"9999-12-31", 2958465}, {"2023-02-29", {}},    {"1900-02-29", {}},
      {"2000-13-01", {}},      {"2000-1-01", {}},       {"2000-01-0x", {}},    {"0000-01-01", {}},
      {"", {}},                {"2000-01-01T00:00", {}}};
  for (const Case& c : cases) {
    EXPECT_EQ(parseIsoDay(c.text), c.day) << c.text;
    if (c.day) {
      EXPECT_EQ(daybook::isoDay(*c.day), c.text);
    }
  }
}

TEST(SummaryValues, StoredDayIsTheWholePartAndATimeIsFlagged) {
  struct Case {
    double stored;
    daybook::DaySerial day;
    bool timed;
  } cases[] = {{36526.0, 36526, false}, {36526.5, 36526, true}, {36526.99999, 36526, true},
               {-1.0, -1, false},       {-1.25, -1, true},      {0.25, 0, true}};
  for (const Case& c : cases) {
    const auto got = daybook::storedDay(c.stored);
    ASSERT_TRUE(got) << c.stored;
    EXPECT_EQ(got->day, c.day) << c.stored;
    EXPECT_EQ(got->timed, c.timed) << c.stored;
  }
  EXPECT_FALSE(daybook::storedDay(std::numeric_limits<double>::quiet_NaN()));
  EXPECT_FALSE(daybook::storedDay(1e12));
}

TEST(SummaryValues, RatesAndCents) {
  EXPECT_EQ(daybook::parseRate("0.655"), 655000);
  EXPECT_EQ(daybook::parseRate("12"), 12000000);
  EXPECT_EQ(daybook::parseRate(".5"), 500000);
  EXPECT_EQ(daybook::parseRate("0.000001"), 1);
  for (const char* bad : {"", ".", "1.", "-1", "+1", "0.1234567", "1e3", "0,5", "abc", "99999999999"})
    EXPECT_FALSE(daybook::parseRate(bad)) << bad;
  EXPECT_EQ(daybook::rateText(655000), "0.655");
  EXPECT_EQ(daybook::rateText(12000000), "12");

  // 1509 miles at 0.655 are 988.395: half a cent goes up; so does a
  // negative half, away from zero. 0.1 * 3 in cents has no drift.
  EXPECT_EQ(daybook::costInCents(1509, 655000), 98840);
  EXPECT_EQ(daybook::costInCents(-100, 655000), -6550);
  EXPECT_EQ(daybook::costInCents(-1, 5000), -1);
  EXPECT_EQ(daybook::costInCents(3, 100000), 30);
  EXPECT_EQ(daybook::costInCents(0, 655000), 0);
  EXPECT_EQ(daybook::centsText(-5), "-0.05");
  EXPECT_EQ(daybook::centsText(98840), "988.40");
}

// A day-book base with or without the indexes on the dates, holding the
// same rows, so that a period read by an index walk and by a scan can be
// compared.
std::string makeBase(const dovek::testing::TempFolder& folder, const std::string& name, bool dateIndexes) {
  auto tables = daybook::dayBookTables();
  if (!dateIndexes)
    for (auto& t : tables)
      if (t.name == "Main" || t.name == "Expenses" || t.name == "Milage") t.indexes.clear();
  const std::string path = folder.file(name);
  jet::createDatabase(path, tables, jet::DateTime{45000});
  auto db = jet::Database::open(path, jet::PageStore::Mode::ReadWrite);
  jet::Transaction tx(*db);
  jet::TableWriter payment(tx, "Payment");
  payment.insert({{"pmt_method_name", std::string("Cash")}});
  jet::TableWriter main(tx, "Main");
  jet::TableWriter expenses(tx, "Expenses");
  // Days 45000..45099, pure dates, and on each of them expenses at day,
  // day + a time, and one just before the day (the evening before).
  for (int day = 45000; day < 45100; ++day) {
    main.insert({{"Date", jet::DateTime{double(day)}}, {"Meal", day % 2 == 0}});
    for (double at : {double(day), day + 0.5, day - 0.0001})
      expenses.insert({{"date", jet::DateTime{at}}, {"amount", std::int32_t(day - 44990)}, {"pmt_method", 1}});
  }
  tx.commit();
  return path;
}

TEST(SummaryRead, IndexWalkAndScanGiveTheSameFigures) {
  const dovek::testing::TempFolder folder;
  const std::string indexed = makeBase(folder, "indexed.mdb", true);
  const std::string plain = makeBase(folder, "plain.mdb", false);
  const daybook::Period period{45010, 45019};
  daybook::Summary figures[2];
  for (int i = 0; i < 2; ++i) {
    auto db = jet::Database::open(i == 0 ? indexed : plain);
    daybook::PeriodReader reader(*db);
    EXPECT_EQ(reader.usesDateIndex("expenses"), i == 0);
    EXPECT_EQ(reader.usesDateIndex("Main"), i == 0);
    figures[i] = daybook::summarize(reader, period);
  }
  for (const auto& s : figures) {
    EXPECT_EQ(s.days, 10);
    EXPECT_EQ(s.mealDays, 5);
    // Each day of the period holds two rows of (day - 44990) and the row
    // stamped just before the next day; the one stamped just before the
    // first day (45009.9999) belongs to the day before and stays out.
    EXPECT_EQ(s.expenses, 30);
    std::int64_t total = 0;
    for (int day = 45010; day < 45020; ++day) total += 2 * (day - 44990) + (day + 1 - 44990);
    EXPECT_EQ(s.expenseTotal, total);
    ASSERT_EQ(s.flagged.size(), 1u);
    EXPECT_EQ(s.flagged[0].table, "Expenses");
    EXPECT_EQ(s.flagged[0].count, 20);
  }
}

TEST(SummaryRead, AMissingColumnIsNamed) {
  const dovek::testing::TempFolder folder;
  auto tables = daybook::dayBookTables();
  for (auto& t : tables)
    if (t.name == "Milage") {
      std::erase_if(t.columns, [](const auto& c) { return c.name == "reason"; });
    }
  const std::string path = folder.file("noreason.mdb");
  jet::createDatabase(path, tables, jet::DateTime{45000});
  auto db = jet::Database::open(path);
  try {
    daybook::PeriodReader reader(*db);
    FAIL() << "a base without Milage.reason was read";
  } catch (const jet::Error& e) {
    EXPECT_NE(std::string(e.what()).find("reason"), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("Milage"), std::string::npos) << e.what();
  }
}

// What the command refuses, each with one line on standard error and exit
// code 2, writing nothing on standard output.
TEST(SummaryCommand, RefusesWithExitCodeTwo) {
  const dovek::testing::TempFolder folder;
  const std::string sample = dovek::testing::samplePath("dovek-sample2000.mdb");
  struct Case {
    std::vector<std::string> args;
    std::string said;
  } cases[] = {
      {{dovek::testing::samplePath("protected/with-password2000.mdb"), "--from", "2026-10-01", "--to",
        "2026-10-31"},
       "password"},
      {{dovek::testing::samplePath("access2000/empty2000.mdb"), "--from", "2026-10-01", "--to", "2026-10-31"},
       "Main"},
      {{folder.file("missing.mdb"), "--from", "2026-10-01", "--to", "2026-10-31"}, "missing.mdb"},
      {{sample, "--from", "2026-02-30", "--to", "2026-10-31"}, "2026-02-30"},
      {{sample, "--from", "2026-10-31", "--to", "2026-10-01"}, "before"},
      {{sample, "--from", "2026-10-01"}, "--to"},
      {{sample, "--from", "2026-10-01", "--to", "2026-10-31", "--format", "xml"}, "xml"},
      {{sample, "--from", "2026-10-01", "--to", "2026-10-31", "--mile-rate", "-0.5"}, "-0.5"},
      {{sample, "--from", "2026-10-01", "--to", "2026-10-31", "--meal-rate"}, "--meal-rate"},
      {{sample, "--from", "2026-10-01", "--to", "2026-10-31", "--pdf", folder.file("no/such/folder.pdf")},
       "folder.pdf"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> words = {DOVEKDB_EXE, "summary"};
    words.insert(words.end(), c.args.begin(), c.args.end());
    const auto run = dovek::testing::runTool(words);
    EXPECT_EQ(run.exitCode, 2) << c.said;
    EXPECT_EQ(run.out, "") << c.said;
    EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  }
}

TEST(SummaryCommand, TextIsTheDefaultAndNamesThePeriod) {
  const auto run = dovek::testing::runTool({DOVEKDB_EXE, "summary", dovek::testing::samplePath("dovek-sample2000.mdb"),
                                            "--from", "2026-10-01", "--to", "2026-10-31", "--meal-rate", "12.5"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out.rfind("Period 2026-10-01 to 2026-10-31\n", 0), 0u) << run.out;
  EXPECT_NE(run.out.find("Payment method"), std::string::npos);
  EXPECT_NE(run.out.find("meal       12.5"), std::string::npos) << run.out;
}

}  // namespace
