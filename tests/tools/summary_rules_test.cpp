// Deductions by rules (rates changing on a day, per location with a default),
// the rates file's errors, amounts too large to reckon, CSV that a
// spreadsheet does not run, the verb's own help and a damaged file told in
// the user's words. The amounts expected are worked out by hand below.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <limits>

#include "daybook/schema.h"
#include "jet/db/database.h"
#include "jet/db/new_base.h"
#include "jet/db/table_writer.h"
#include "jet/db/transaction.h"
#include "summary/csv.h"
#include "summary/rates.h"
#include "tests/support/run_tool.h"
#include "tests/support/temp_folder.h"

namespace {

using dovek::testing::runTool;
using dovek::testing::TempFolder;

// The parsed day is dereferenced unchecked, so the text must be a real ISO day. The day number
// becomes the whole part of the double, which leaves the stored date without a time.
jet::DateTime on(const char* day) { return jet::DateTime{double(*daybook::parseIsoDay(day))}; }

// Two locations (Oslo 1, Bergen 2); days in June and July 2026 around a
// change of rates on 1 July, one without a location and one whose key no
// row has; trips of 100 miles in June and 50 + 30 in July.
std::string makeBase(const TempFolder& folder, const std::string& location = "Bergen",
                     const std::string& description = "fuel") {
  // All three handles made here are locals, so the base is closed again when the path is returned,
  // before a test runs the command on it or opens it for writing itself.
  const std::string path = folder.file("rules.mdb");
  jet::createDatabase(path, daybook::dayBookTables(), jet::DateTime{45000});
  auto db = jet::Database::open(path, jet::PageStore::Mode::ReadWrite);
  jet::Transaction tx(*db);
  jet::TableWriter locations(tx, "Location");
  // Neither insert gives a key, so the order of these two rows decides what 1 and 2 mean in the
  // Location column of Main below.
  locations.insert({{"Location_Name", std::string("Oslo")}});
  locations.insert({{"Location_Name", location}});
  jet::TableWriter payment(tx, "Payment");
  payment.insert({{"pmt_method_name", std::string("Cash")}});
  jet::TableWriter main(tx, "Main");
  // The flags are spread so that the sums stay small: meals on 28 June, 30 June, 1 July and 2
  // July, lodging on 28 June, 1 July and 3 July. A changed flag here changes the amounts the tests
  // expect.
  main.insert({{"Date", on("2026-06-28")}, {"Location", 1}, {"Meal", true}, {"Lodging", true}});
  main.insert({{"Date", on("2026-06-30")}, {"Location", 2}, {"Meal", true}, {"Lodging", false}});
  main.insert({{"Date", on("2026-07-01")}, {"Location", 1}, {"Meal", true}, {"Lodging", true}});
  main.insert({{"Date", on("2026-07-02")}, {"Meal", true}, {"Lodging", false}});
  // Meal is false on the day with the unknown key 99, so that this day counts in lodging alone,
  // where it must come out as a day without a rate.
  main.insert({{"Date", on("2026-07-03")}, {"Location", 99}, {"Meal", false}, {"Lodging", true}});
  jet::TableWriter trips(tx, "Milage");
  // The miles of a trip are its end less its start, here 1100 - 1000 = 100. One trip lies before 1
  // July and two on or after it, so both mile rates come into use.
  trips.insert({{"date", on("2026-06-29")}, {"start_milage", 1000}, {"end_milage", 1100}, {"reason", std::string("a")}});
  trips.insert({{"date", on("2026-07-01")}, {"start_milage", 1100}, {"end_milage", 1150}, {"reason", std::string("b")}});
  trips.insert({{"date", on("2026-07-02")}, {"start_milage", 1150}, {"end_milage", 1180}, {"reason", std::string("c")}});
  jet::TableWriter expenses(tx, "Expenses");
  // The payee begins with @ and the amount is negative: in CSV the first needs a guard and the
  // second must stay a plain number, though both begin with a character a spreadsheet may take for
  // a formula.
  expenses.insert({{"date", on("2026-07-01")}, {"description", description}, {"payee", std::string("@Shell")},
                   {"pmt_method", 1}, {"amount", -15}});
  tx.commit();
  return path;
}

std::string writeFile(const TempFolder& folder, const std::string& name, const std::string& text) {
  // The stream is a temporary, closed at the end of this statement, so the text is on disk before
  // the path is handed to the command. Binary mode keeps line ends as they are given.
  std::ofstream(folder.file(name), std::ios::binary) << text;
  return folder.file(name);
}

// The rows mix the forms the reader has to take: CRLF line ends, an empty line, a quoted field,
// one location in two spellings and a lodging rule with no first day. Lodging has no default row,
// so that a day elsewhere finds no rate.
const char* const kRates =
    "kind,location,from,rate\r\n"
    "mile,,2026-01-01,0.655\r\n"
    "mile,,2026-07-01,0.67\r\n"
    "meal,,2026-01-01,10\r\n"
    "meal,oslo,2026-01-01,20\r\n"
    "\r\n"
    "meal,Oslo,2026-07-01,25\r\n"
    "lodging,\"Oslo\",,100\r\n";

TEST(SummaryRules, RatesChangingOnADayAndPerLocationGiveTheAmountsWorkedOutByHand) {
  const TempFolder folder;
  const std::string base = makeBase(folder);
  const std::string rates = writeFile(folder, "rates.csv", kRates);
  // The period runs across 1 July, so one run has to choose between the older and the newer rate
  // day by day rather than once for the whole period.
  const auto run = runTool({DOVEKDB_EXE, "summary", base, "--from", "2026-06-01", "--to", "2026-07-31", "--rates",
                            rates, "--format", "json"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  // Mileage: 100 June miles at 0.655 = 65.50, 80 July miles at 0.67 = 53.60.
  // Meal: Oslo 28 June at Oslo's 20, 1 July at Oslo's 25; Bergen (no rule
  // of its own) and the day without a location at the default 10: 65.00.
  // Lodging: two Oslo days at 100; the day of an unknown location has no
  // default to fall back on, so no rate: 200.00.
  EXPECT_NE(run.out.find("\"deductions\": {\"mileage\": 119.10, \"meal\": 65.00, \"lodging\": 200.00, "
                         "\"total\": 384.10}"),
            std::string::npos)
      << run.out;
  // Days are grouped by the rule they matched: 30 June in Bergen and 2 July without a location
  // share the default meal rule, 2 x 10 = 20.00. A location is shown as its rule spells it, hence
  // both oslo and Oslo. A null rate marks the days no rule covers; a null from alone means only a
  // rule without a first day.
  for (const char* line : {
           R"({"kind": "mile", "rate": 0.655, "from": "2026-01-01", "location": "", "units": 100, "amount": 65.50})",
           R"({"kind": "mile", "rate": 0.67, "from": "2026-07-01", "location": "", "units": 80, "amount": 53.60})",
           R"({"kind": "meal", "rate": 10, "from": "2026-01-01", "location": "", "units": 2, "amount": 20.00})",
           R"({"kind": "meal", "rate": 20, "from": "2026-01-01", "location": "oslo", "units": 1, "amount": 20.00})",
           R"({"kind": "meal", "rate": 25, "from": "2026-07-01", "location": "Oslo", "units": 1, "amount": 25.00})",
           R"({"kind": "lodging", "rate": 100, "from": null, "location": "Oslo", "units": 2, "amount": 200.00})",
           R"({"kind": "lodging", "rate": null, "from": null, "location": null, "units": 1, "amount": 0.00})"})
    EXPECT_NE(run.out.find(line), std::string::npos) << line << "\n" << run.out;

  // The text and the CSV say which rate each amount used.
  const auto text = runTool({DOVEKDB_EXE, "summary", base, "--from", "2026-06-01", "--to", "2026-07-31",
                             "--rates", rates});
  // The spaces between the columns are part of the text looked for, so a change to the column
  // widths of the text report has to be followed here.
  EXPECT_NE(text.out.find("mileage     0.67     80   53.60  from 2026-07-01"), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("meal          10      2   20.00  from 2026-01-01, elsewhere"), std::string::npos)
      << text.out;
  EXPECT_NE(text.out.find("lodging               1    0.00  no rate"), std::string::npos) << text.out;
  const auto csv = runTool({DOVEKDB_EXE, "summary", base, "--from", "2026-06-01", "--to", "2026-07-31", "--rates",
                            rates, "--format", "csv"});
  // The label holds commas and is therefore quoted as one field. The total in the last row is
  // 119.10 + 65.00 + 200.00 = 384.10.
  EXPECT_NE(csv.out.find("deduction_line,\"meal at 25, from 2026-07-01, Oslo\",1,25.00\r\n"), std::string::npos)
      << csv.out;
  EXPECT_NE(csv.out.find("deduction,total,,384.10\r\n"), std::string::npos) << csv.out;
}

TEST(SummaryRules, ARatesFileIsReadStrictlyAndItsErrorsNameTheLine) {
  // A byte order mark before the header must be passed over, or the first field would no longer
  // read as kind. The header and the empty line are no rules, which leaves six.
  const daybook::RateRules rules = daybook::RateRules::fromCsv(std::string("\xEF\xBB\xBF") + kRates);
  ASSERT_EQ(rules.rules().size(), 6u);
  const auto day = [](const char* d) { return *daybook::parseIsoDay(d); };
  // Before the first mile rule there is none; Bergen takes the default.
  EXPECT_EQ(rules.find(daybook::RateKind::Mile, {}, day("2025-12-31")), -1);
  // Rates are held in millionths, so 0.655 is 655000 and 25 is 25000000. The result of find is an
  // index into rules(), or -1 for no rule, so it may be used as an index only on days that have
  // one.
  EXPECT_EQ(rules.rules()[rules.find(daybook::RateKind::Mile, {}, day("2026-06-30"))].rate, 655000);
  EXPECT_EQ(rules.rules()[rules.find(daybook::RateKind::Mile, {}, day("2027-01-01"))].rate, 670000);
  // A location matches whatever its case, and its own rule wins over the default that holds on the
  // same day: 25 for OSLO, 10 for Bergen.
  EXPECT_EQ(rules.rules()[rules.find(daybook::RateKind::Meal, "OSLO", day("2026-07-01"))].rate, 25000000);
  EXPECT_EQ(rules.rules()[rules.find(daybook::RateKind::Meal, "Bergen", day("2026-07-01"))].rate, 10000000);

  struct Case {
    std::string text;
    std::string said;
  } cases[] = {
      {"", "empty"},
      {"kind,place,from,rate\n", "line 1"},
      {"kind,location,from,rate\ncar,,,1\n", "line 2: the kind is mile, meal or lodging, not \"car\""},
      {"kind,location,from,rate\nmile,Oslo,,1\n", "line 2: a mile rate is for every location"},
      {"kind,location,from,rate\nmeal,,2026-02-30,1\n", "line 2: from is a day"},
      {"kind,location,from,rate\n\nmeal,,,99999999999\n", "line 3: the rate is a rate from 0 to 1000000000"},
      {"kind,location,from,rate\nmeal,,,-1\n", "line 2"},
      {"kind,location,from,rate\nmeal,oslo,,1\nmeal,Oslo,,2\n", "line 3: a second meal rate"},
      {"kind,location,from,rate\nmeal,,1\n", "line 2: a row has four fields"},
      {"kind,location,from,rate\nmeal,\"Oslo,,1\n", "line 2: a quote is not closed"},
  };
  for (const Case& c : cases) {
    try {
      // When nothing is thrown the failure is recorded and the loop goes on to the next case. An
      // exception of another type is not caught here and fails the test.
      daybook::RateRules::fromCsv(c.text);
      ADD_FAILURE() << "accepted: " << c.text;
    } catch (const daybook::RatesFileError& e) {
      EXPECT_NE(std::string(e.what()).find(c.said), std::string::npos) << e.what();
    }
  }
}

TEST(SummaryRules, AnAmountTooLargeIsRefusedNeverWrapped) {
  constexpr auto kMost = std::numeric_limits<std::int64_t>::max();
  // A rate of 1'000'000 is 1, so each unit costs 100 cents. The result fits 64 bits, but units
  // times rate, about 9.2e20, does not, so the product in between must not be reckoned in 64 bits.
  EXPECT_EQ(daybook::costInCents(kMost / 10000, 1'000'000), kMost / 10000 * 100);
  // 2^40 units at a rate of 1000000000 come to about 1.1e23 cents, far beyond the 9.2e18 that 64
  // bits hold. Both signs must give no value.
  EXPECT_EQ(daybook::costInCents(std::int64_t{1} << 40, std::int64_t{1'000'000'000} * 1'000'000), std::nullopt);
  EXPECT_EQ(daybook::costInCents(-(std::int64_t{1} << 40), std::int64_t{1'000'000'000} * 1'000'000), std::nullopt);
  EXPECT_EQ(daybook::addCents(kMost, 1), std::nullopt);
  EXPECT_EQ(daybook::addCents(kMost - 1, 1), kMost);

  // 180 miles at the largest rate are 180 000 000 000 in money: they fit.
  // Ten trips of two thousand million miles do not.
  const TempFolder folder;
  const std::string base = makeBase(folder);
  const auto fits = runTool({DOVEKDB_EXE, "summary", base, "--from", "2026-06-01", "--to", "2026-07-31",
                             "--mile-rate", "1000000000", "--format", "json"});
  ASSERT_EQ(fits.exitCode, 0) << fits.err;
  EXPECT_NE(fits.out.find("\"mileage\": 180000000000.00"), std::string::npos) << fits.out;
  {
    // The block closes the writer before the command below is run on the same base.
    auto db = jet::Database::open(base, jet::PageStore::Mode::ReadWrite);
    jet::Transaction tx(*db);
    jet::TableWriter trips(tx, "Milage");
    // An end of 2'000'000'000 is still below the 32-bit limit of 2147483647, so each row can be
    // stored. Together the trips come to 2e10 miles, at this rate 2e21 cents, which is too large
    // for 64 bits.
    for (int i = 0; i < 10; ++i)
      trips.insert({{"date", on("2026-06-10")}, {"start_milage", 0}, {"end_milage", 2'000'000'000}});
    tx.commit();
  }
  const auto refused = runTool({DOVEKDB_EXE, "summary", base, "--from", "2026-06-01", "--to", "2026-07-31",
                                "--mile-rate", "1000000000"});
  EXPECT_EQ(refused.exitCode, 2);
  EXPECT_EQ(refused.out, "");
  EXPECT_NE(refused.err.find("mileage deduction"), std::string::npos) << refused.err;
  EXPECT_NE(refused.err.find("too large"), std::string::npos) << refused.err;

  // A rates file is small: a file of another kind is refused, not read whole.
  const std::string big = writeFile(folder, "big.csv", std::string(daybook::kMostRatesFileBytes + 1, 'x'));
  // The file is one byte over the limit and has no valid header either, so the message expected
  // shows that the size is what gets reported.
  const auto tooBig = runTool({DOVEKDB_EXE, "summary", base, "--from", "2026-06-01", "--to", "2026-07-31",
                               "--rates", big});
  EXPECT_EQ(tooBig.exitCode, 2);
  EXPECT_NE(tooBig.err.find("larger than a rates file can be"), std::string::npos) << tooBig.err;
  // The file given is still too large, yet the message expected is about the two options that
  // exclude each other.
  const auto both = runTool({DOVEKDB_EXE, "summary", base, "--from", "2026-06-01", "--to", "2026-07-31",
                             "--rates", big, "--meal-rate", "1"});
  EXPECT_EQ(both.exitCode, 2);
  EXPECT_NE(both.err.find("--rates gives every rate"), std::string::npos) << both.err;

  const auto rate = runTool({DOVEKDB_EXE, "summary", base, "--from", "2026-06-01", "--to", "2026-07-31",
                             "--mile-rate", "99999999999"});
  EXPECT_EQ(rate.exitCode, 2);
  EXPECT_NE(rate.err.find("--mile-rate wants a rate from 0 to 1000000000 with at most six decimals"),
            std::string::npos)
      << rate.err;
}

TEST(SummaryRules, CsvCellsASpreadsheetWouldRunArriveAsText) {
  // The guard is an apostrophe in front, put there only when the first character could start a
  // formula: a=b stays as it is. Quoting comes after the guard, so \r=1 gets both, while a tab
  // needs no quotes.
  struct Case {
    const char* text;
    const char* written;
  } cases[] = {{"=HYPERLINK(\"http://x\",\"y\")", "\"'=HYPERLINK(\"\"http://x\"\",\"\"y\"\")\""},
               {"=cmd|' /C calc'!A0", "'=cmd|' /C calc'!A0"},
               {"+1", "'+1"},
               {"-2+3", "'-2+3"},
               {"@SUM(A1)", "'@SUM(A1)"},
               {"\t=1", "'\t=1"},
               {"\r=1", "\"'\r=1\""},
               {"Oslo", "Oslo"},
               {"a=b", "a=b"},
               {"", ""}};
  for (const Case& c : cases) EXPECT_EQ(daybook::csvText(c.text), c.written) << c.text;

  const TempFolder folder;
  // The first text takes Bergen's place and so becomes location 2, the one used on 30 June; the
  // second is the description of the only expense.
  const std::string base = makeBase(folder, "=cmd|' /C calc'!A0", "=HYPERLINK(\"http://x\")");
  const auto totals = runTool({DOVEKDB_EXE, "summary", base, "--from", "2026-06-01", "--to", "2026-07-31",
                               "--format", "csv"});
  ASSERT_EQ(totals.exitCode, 0) << totals.err;
  EXPECT_NE(totals.out.find("\r\nlocation,'=cmd|' /C calc'!A0,1,\r\n"), std::string::npos) << totals.out;
  const auto log = runTool({DOVEKDB_EXE, "summary", base, "--from", "2026-06-01", "--to", "2026-07-31", "--log",
                            "--format", "csv"});
  ASSERT_EQ(log.exitCode, 0) << log.err;
  // The description and the payee are guarded; the negative amount stays a
  // number.
  EXPECT_NE(log.out.find("expense,\"'=HYPERLINK(\"\"http://x\"\")\",'@Shell,Cash,-15,"), std::string::npos)
      << log.out;
  EXPECT_NE(log.out.find("\r\n2026-06-30,'=cmd|' /C calc'!A0,yes,no,day,"), std::string::npos) << log.out;
}

TEST(SummaryRules, TheVerbHasItsOwnHelp) {
  // The file any.mdb is never made and the last case lacks --to, so help has to be given before
  // the file is opened or the options are found incomplete.
  for (const std::vector<std::string>& words :
       {std::vector<std::string>{DOVEKDB_EXE, "summary", "--help"},
        std::vector<std::string>{DOVEKDB_EXE, "summary", "any.mdb", "--help"},
        std::vector<std::string>{DOVEKDB_EXE, "summary", "any.mdb", "--from", "2026-01-01", "-h"}}) {
    const auto run = runTool(words);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // Searching backwards from position 0 can match only there, so this checks that the output
    // begins with the usage line.
    EXPECT_EQ(run.out.rfind("Usage: dovekdb summary FILE", 0), 0u) << run.out;
    EXPECT_NE(run.out.find("--rates FILE"), std::string::npos);
    EXPECT_NE(run.out.find("--pdf OUT.pdf"), std::string::npos);
  }
  // The manual page says what --help says of --pdf: instead, not as well.
  const std::string manual = dovek::testing::fileText(DOVEK_SOURCE_DIR "/packaging/dovekdb.1.in");
  EXPECT_EQ(manual.find("as well"), std::string::npos);
  // The page is troff source, in which a literal hyphen is written with a backslash before it.
  EXPECT_NE(manual.find("\\-\\-rates"), std::string::npos);
}

TEST(SummaryRules, ADamagedFileIsToldInTheUsersWords) {
  const TempFolder folder;
  const std::string path = folder.file("damaged.mdb");
  std::filesystem::copy_file(dovek::testing::samplePath("dovek-sample2000.mdb"), path);
  {
    std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
    // Pages are counted from 0 and are 4096 bytes long, so this overwrites page 2, bytes 8192 to
    // 12287, which is the page the message must name.
    f.seekp(4096 * 2);
    const std::string garbage(4096, '\xEE');
    f.write(garbage.data(), garbage.size());
  }
  // Read after the damage is done and the stream is closed, so the comparison at the end shows
  // that the command left the damaged file alone.
  const std::string before = dovek::testing::fileText(path);
  const auto run = runTool({DOVEKDB_EXE, "summary", path, "--from", "2026-01-01", "--to", "2026-12-31"});
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_EQ(run.err.rfind("dovekdb: " + path + " is damaged; nothing was changed. `dovekdb check " + path +
                              "` says more; restore a copy, or open it in Access and run Compact and Repair. (",
                          0),
            0u)
      << run.err;
  EXPECT_NE(run.err.find("page 2"), std::string::npos) << run.err;  // the detail comes after
  EXPECT_EQ(dovek::testing::fileText(path), before);
}

}  // namespace
