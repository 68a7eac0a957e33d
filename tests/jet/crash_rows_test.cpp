// Crashes and failing disks while the row writer changes the day book's
// indexed tables.
//
// A child process runs a seeded sequence of transactions (inserts, updates
// and deletes in "Main", "Expenses", "Milage" and "Location", texts up to
// the columns' full length, enough rows that index pages split and merge)
// and reports each one it committed through a pipe; it is killed with
// SIGKILL at random instants, a few hundred times. After every kill the next
// open recovers the file, the consistency check passes, and every table
// holds exactly the rows of a model replayed to the last transaction
// reported, or to the one after it when the kill fell between the commit
// point and the report. At the end the real `dovekdb check` and mdbtools
// read the file.
//
// Then every write and every sync (and every open and read) of the commit of
// one large transaction fails in turn: each failure is a jet::Error and
// leaves the file byte for byte as before.
#include <gtest/gtest.h>

#include <array>
#include <charconv>
#include <cstdlib>
#include <iostream>
#include <iterator>
#include <map>
#include <optional>

#include "daybook/schema.h"
#include "crash_support.h"
#include "jet/db/check.h"
#include "jet/index/index_tree_audit.h"
#include "jet/util/json_export.h"
#include "jet/db/new_base.h"
#include "jet/db/table_writer.h"
#include "jet/db/transaction.h"
#include "writer_support.h"

namespace {

using namespace jet;
using namespace jet::testing;
using Mode = PageStore::Mode;

constexpr const char* kDayBookSample = "dovek-sample2000.mdb";
// The tables the transactions write. "Payment" and "Vehicle" have the same
// shape as "Location".
constexpr std::array<const char*, 4> kWrittenTables = {"Main", "Expenses", "Milage", "Location"};

// DOVEK_LONG_TESTS=1 runs ten times as many kills.
int lengthFactor() {
  const char* value = std::getenv("DOVEK_LONG_TESTS");
  return value && std::string(value) == "1" ? 10 : 1;
}

// A row as text that tells rows apart exactly (a Date/Time by its stored
// double, not rounded to the second as in JSON): rows are sorted by it, and
// equal texts mean equal rows.
std::string rowKey(const Row& row) {
  std::string key;
  for (const Value& value : row) {
    if (const auto* date = std::get_if<DateTime>(&value)) {
      char text[40];
      key.append(text, std::to_chars(text, text + sizeof text, date->days).ptr);
    } else {
      key += jsonValue(value);
    }
    key += '|';
  }
  return key;
}

using RowsByKey = std::multimap<std::string, Row>;
using PlacesByKey = std::multimap<std::string, RowLocation>;
using Places = std::map<std::string, PlacesByKey>;

// One table as it must be: its rows and the last auto-number given out.
struct ModelTable {
  std::vector<ColumnDef> columns;
  RowsByKey rows;
  std::uint32_t lastAutoNumber = 0;

  // The row an insert of `values` stores: the columns left out null (No for
  // Yes/No), an auto-number column the next number.
  Row inserted(const ColumnValues& values) {
    Row row;
    for (const ColumnDef& column : columns) {
      if (column.isAutoNumber())
        row.push_back(static_cast<std::int32_t>(++lastAutoNumber));
      else if (column.type() == ColumnType::Boolean)
        row.push_back(false);
      else
        row.push_back(Null{});
    }
    return changed(std::move(row), values);
  }

  Row changed(Row row, const ColumnValues& values) const {
    for (const ColumnValue& value : values) {
      const auto at = std::find_if(columns.begin(), columns.end(),
                                   [&](const ColumnDef& c) { return c.name == value.column; });
      row.at(static_cast<std::size_t>(at - columns.begin())) = value.value;
    }
    return row;
  }
};

using DayBookModel = std::map<std::string, ModelTable>;

// The written tables as the engine reads them now.
struct Contents {
  DayBookModel tables;
  Places places;
  std::map<std::string, std::uint32_t> rowCounts;  // as the definitions say
};

Contents readContents(Database& db) {
  Contents contents;
  for (const char* name : kWrittenTables) {
    const TableDef& def = db.table(name);
    ModelTable& table = contents.tables[name];
    table.columns = def.columns;
    table.lastAutoNumber = def.nextAutoNumber;
    contents.rowCounts[name] = def.rowCount;
    TableCursor cursor = db.scan(def);
    while (cursor.next()) {
      std::string key = rowKey(cursor.values());
      contents.places[name].emplace(key, cursor.location());
      table.rows.emplace(std::move(key), cursor.values());
    }
  }
  return contents;
}

std::vector<std::string> keysOf(const RowsByKey& rows) {
  std::vector<std::string> keys;
  for (const auto& row : rows) keys.push_back(row.first);
  return keys;
}

std::vector<std::string> keysOnlyIn(const RowsByKey& these, const RowsByKey& others) {
  const auto mine = keysOf(these), theirs = keysOf(others);
  std::vector<std::string> only;
  std::set_difference(mine.begin(), mine.end(), theirs.begin(), theirs.end(), std::back_inserter(only));
  return only;
}

// How the file's rows differ from the model's, in words; empty when they
// are the same, the definitions' row counts and auto-numbers included.
std::string differences(const Contents& found, const DayBookModel& model) {
  std::string out;
  for (const auto& [name, expected] : model) {
    const ModelTable& actual = found.tables.at(name);
    if (actual.rows != expected.rows) {
      out += name + ": " + std::to_string(actual.rows.size()) + " rows, " +
             std::to_string(expected.rows.size()) + " expected\n";
      const auto onlyFound = keysOnlyIn(actual.rows, expected.rows);
      const auto onlyExpected = keysOnlyIn(expected.rows, actual.rows);
      for (std::size_t i = 0; i < onlyFound.size() && i < 3; ++i) out += "  only in the file: " + onlyFound[i] + "\n";
      for (std::size_t i = 0; i < onlyExpected.size() && i < 3; ++i) out += "  only expected: " + onlyExpected[i] + "\n";
    }
    if (found.rowCounts.at(name) != expected.rows.size())
      out += name + ": its definition counts " + std::to_string(found.rowCounts.at(name)) + " rows\n";
    if (actual.lastAutoNumber != expected.lastAutoNumber)
      out += name + ": last auto-number " + std::to_string(actual.lastAutoNumber) + ", " +
             std::to_string(expected.lastAutoNumber) + " expected\n";
  }
  return out;
}

// One planned change of a row.
struct Change {
  enum class Kind { Insert, Update, Remove };
  Kind kind;
  std::string table;
  std::string key;      // of the row updated or removed
  ColumnValues values;  // inserted or set
  Row after;            // the row the insert or update stores
};

using Perform = std::function<void(const Change&)>;

enum class Shape {
  Seeded,  // a few changes, or many inserts, or many deletes, as the seed says
  Large,   // hundreds of inserts into Main, Expenses and Milage, then a mix
};

// Plans transaction `number` of the run `seed` on `model`: every change is
// made to the model and handed to `perform` in turn. The same seed, number
// and model give the same changes, so that the child which writes them and
// the parent which checks the file agree on what each transaction did.
class TransactionPlanner {
 public:
  TransactionPlanner(DayBookModel& model, std::uint64_t seed, std::uint64_t number, Perform perform)
      : model_(model), random_(seed * 0x9E3779B97F4A7C15ull + number), perform_(std::move(perform)) {}

  void plan(Shape shape) {
    if (shape == Shape::Large) {
      insertMany("Main", 350);
      insertMany("Expenses", 350);
      insertMany("Milage", 120);
      mix(150);
      return;
    }
    const int kind = below(100);
    const std::string table = pickTable();
    if (kind < 8 && !crowded(table)) {
      insertMany(table, 60 + below(200));
    } else if (kind < 12) {
      const int rows = static_cast<int>(model_.at(table).rows.size());
      for (int i = rows / 4 + below(rows / 4 + 1); i > 0; --i) remove(table);
    } else {
      mix(1 + below(25));
    }
  }

 private:
  // Past this many rows a table mostly loses rows, which keeps the checks
  // after every kill quick; it is still three times what one index page holds.
  static constexpr std::size_t kRowsKept = 900;

  int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }
  bool chance(int percent) { return below(100) < percent; }

  std::string pickTable() {
    const int roll = below(100);
    return roll < 35 ? "Main" : roll < 70 ? "Expenses" : roll < 90 ? "Milage" : "Location";
  }

  void mix(int changes) {
    for (int i = 0; i < changes; ++i) {
      const std::string table = pickTable();
      const int roll = below(100);
      if (roll < (crowded(table) ? 30 : 55)) insert(table);
      else if (roll < 85) update(table);
      else remove(table);
    }
  }

  bool crowded(const std::string& table) const { return model_.at(table).rows.size() > kRowsKept; }

  void insertMany(const std::string& table, int rows) {
    for (int i = 0; i < rows; ++i) insert(table);
  }

  // Up to the column's 50 characters, latin and not.
  std::string text() {
    static const std::array<const char*, 16> pieces = {"a", "b", "k", "Q", "z", " ", "7", "-", "é", "ü",
                                                      "ß", "€", "—", "Ω", "中", "x"};
    std::string out;
    for (int length = chance(25) ? 50 : 1 + below(50); length > 0; --length)
      out += pieces[static_cast<std::size_t>(below(static_cast<int>(pieces.size())))];
    return out;
  }

  // A day Main has no row for (its primary key).
  double freeDay() {
    const ModelTable& main = model_.at("Main");
    while (true) {
      const double day = 40000 + below(20000);
      const bool used = std::any_of(main.rows.begin(), main.rows.end(), [&](const auto& row) {
        return std::get<DateTime>(row.second[0]).days == day;
      });
      if (!used) return day;
    }
  }

  Value valueFor(const std::string& table, const ColumnDef& column) {
    switch (column.type()) {
      case ColumnType::DateTime:
        if (table == "Main") return DateTime{freeDay()};
        if (chance(5)) return Null{};
        // Eighths of a day are exact doubles, so every reader shows the same time.
        return DateTime{40000 + below(20000) + below(8) / 8.0};
      case ColumnType::Boolean:
        return chance(50);
      case ColumnType::Long:
        if (chance(8)) return Null{};
        return static_cast<std::int32_t>(below(200000) - 1000);
      case ColumnType::Text:
        if (chance(10)) return Null{};
        return text();
      default:
        throw std::logic_error("no values planned for column " + column.name);
    }
  }

  // Every column for an insert; for an update a few, at least one.
  ColumnValues valuesFor(const std::string& table, bool everyColumn) {
    ColumnValues values;
    while (values.empty()) {
      for (const ColumnDef& column : model_.at(table).columns)
        if (!column.isAutoNumber() && (everyColumn || chance(40)))
          values.push_back({column.name, valueFor(table, column)});
    }
    return values;
  }

  void insert(const std::string& table) {
    ModelTable& model = model_.at(table);
    Change change{Change::Kind::Insert, table, {}, valuesFor(table, true), {}};
    change.after = model.inserted(change.values);
    model.rows.emplace(rowKey(change.after), change.after);
    perform_(change);
  }

  RowsByKey::iterator anyRow(ModelTable& model) {
    return std::next(model.rows.begin(), below(static_cast<int>(model.rows.size())));
  }

  void update(const std::string& table) {
    ModelTable& model = model_.at(table);
    if (model.rows.empty()) return insert(table);
    const auto row = anyRow(model);
    Change change{Change::Kind::Update, table, row->first, valuesFor(table, false), {}};
    change.after = model.changed(row->second, change.values);
    model.rows.erase(row);
    model.rows.emplace(rowKey(change.after), change.after);
    perform_(change);
  }

  void remove(const std::string& table) {
    ModelTable& model = model_.at(table);
    if (model.rows.empty()) return;
    const auto row = anyRow(model);
    const Change change{Change::Kind::Remove, table, row->first, {}, {}};
    model.rows.erase(row);
    perform_(change);
  }

  DayBookModel& model_;
  std::mt19937_64 random_;
  Perform perform_;
};

void replay(DayBookModel& model, std::uint64_t seed, std::uint64_t number) {
  TransactionPlanner(model, seed, number, [](const Change&) {}).plan(Shape::Seeded);
}

// Carries planned changes out on a database, one transaction at a time, and
// refuses to go on when the writer stores other rows than were planned.
class ChangeWriter {
 public:
  ChangeWriter(Database& db, Places places) : db_(db), places_(std::move(places)) {}

  void begin() {
    writers_.clear();
    tx_.emplace(db_);
  }

  void perform(const Change& change) {
    auto& writer = writers_[change.table];
    if (!writer) writer = std::make_unique<TableWriter>(*tx_, change.table);
    PlacesByKey& places = places_[change.table];
    switch (change.kind) {
      case Change::Kind::Insert: {
        const InsertedRow added = writer->insert(change.values);
        expectPlanned(change, added.values);
        places.emplace(rowKey(change.after), added.location);
        break;
      }
      case Change::Kind::Update: {
        const RowLocation at = takePlace(places, change);
        expectPlanned(change, writer->update(at, change.values));
        places.emplace(rowKey(change.after), at);
        break;
      }
      case Change::Kind::Remove:
        writer->remove(takePlace(places, change));
        break;
    }
  }

  void commit() {
    tx_->commit();
    writers_.clear();
    tx_.reset();
  }

 private:
  static RowLocation takePlace(PlacesByKey& places, const Change& change) {
    const auto place = places.find(change.key);
    if (place == places.end()) throw std::logic_error(change.table + ": no row " + change.key);
    const RowLocation at = place->second;
    places.erase(place);
    return at;
  }

  static void expectPlanned(const Change& change, const Row& stored) {
    if (stored != change.after)
      throw std::logic_error(change.table + ": stored " + rowKey(stored) + ", planned " + rowKey(change.after));
  }

  Database& db_;
  Places places_;
  std::optional<Transaction> tx_;  // before the writers, which must end first
  std::map<std::string, std::unique_ptr<TableWriter>> writers_;
};

// The check's problems and those of the written tables' index trees, one a
// line; `deepest` grows to the depth of the deepest tree.
std::string soundnessProblems(Database& db, std::size_t& deepest) {
  std::string out;
  for (const std::string& problem : checkDatabase(db).problems) out += problem + "\n";
  for (const char* name : kWrittenTables) {
    const TableDef& table = db.table(name);
    for (const RealIndexDef& index : table.realIndexes) {
      const IndexTreeReport report = auditIndexTree(
          db.format(), [&](std::uint32_t page) { return db.pages().get(page); }, table.tdefPage,
          index.rootPage);
      for (const std::string& problem : report.problems) out += std::string(name) + " index tree: " + problem + "\n";
      deepest = std::max(deepest, report.depth);
    }
  }
  return out;
}

// The real `dovekdb check` on `path`: exit code 0 and its "OK" line.
void expectDovekdbCheckPasses(const TempFolder& folder, const std::string& path) {
#ifdef DOVEKDB_EXE
  const std::string output = folder.path() + "/check.txt";
  const int status = std::system(("'" DOVEKDB_EXE "' check '" + path + "' >'" + output + "' 2>&1").c_str());
  const auto bytes = fileBytes(output);
  const std::string report(bytes.begin(), bytes.end());
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << report;
  EXPECT_EQ(report.rfind("OK: ", 0), 0u) << report;
#else
  (void)folder;
  (void)path;
  std::cout << "dovekdb is not built here: the check ran in this process only\n";
#endif
}

// mdbtools reads exactly the model's rows.
void expectMdbToolsReads(const std::string& path, const DayBookModel& model) {
  for (const auto& [name, table] : model) {
    std::vector<JsonRow> expected;
    for (const auto& [key, row] : table.rows) {
      JsonRow json;
      for (std::size_t i = 0; i < row.size(); ++i) {
        const std::string& column = table.columns[i].name;
        if (const auto* flag = std::get_if<bool>(&row[i])) json[column] = *flag ? "1" : "0";
        if (const auto* number = std::get_if<std::int32_t>(&row[i])) json[column] = std::to_string(*number);
        if (const auto* date = std::get_if<DateTime>(&row[i])) json[column] = dateTimeToIso(*date);
        if (const auto* text = std::get_if<std::string>(&row[i])) json[column] = asMdbToolsShowsIt(*text);
      }
      expected.push_back(std::move(json));
    }
    expectSameRows(mdbJsonRows(path, name), expected, path + " " + name);
  }
}

// --- Kills ------------------------------------------------------------------------

struct KillCase {
  const char* name;
  bool newBase;  // a new empty day-book base instead of a copy of the sample
  int kills;
  std::uint64_t seed;
};

void PrintTo(const KillCase& c, std::ostream* out) { *out << c.name; }

class RowWriterKill : public ::testing::TestWithParam<KillCase> {};

TEST_P(RowWriterKill, EveryKillLeavesTheRowsOfTheLastCommittedTransaction) {
  const KillCase& param = GetParam();
  TempFolder folder;
  std::string path;
  if (param.newBase) {
    path = folder.path() + "/new.mdb";
    createDatabase(path, daybook::dayBookTables(), DateTime{46000.5});
  } else {
    path = folder.copySample(kDayBookSample);
  }
  DayBookModel model;
  Places places;
  {
    auto db = Database::open(path);
    Contents start = readContents(*db);
    model = std::move(start.tables);
    places = std::move(start.places);
  }
  std::uint64_t committed = 0;
  RandomKiller killer(static_cast<std::uint32_t>(param.seed), std::chrono::milliseconds(20));
  int hotJournals = 0, afterCommitPoint = 0;
  std::size_t deepestIndex = 0;
  const int kills = param.kills * lengthFactor();

  for (int kill = 0; kill < kills; ++kill) {
    ReportPipe reports;
    const pid_t child = runInChild([&] {
      reports.keepSendingEnd();
      auto db = Database::open(path, Mode::ReadWrite);
      ChangeWriter writer(*db, places);
      for (std::uint64_t number = committed + 1;; ++number) {
        writer.begin();
        TransactionPlanner(model, param.seed, number, [&](const Change& c) { writer.perform(c); })
            .plan(Shape::Seeded);
        writer.commit();
        reports.send(number);
      }
    });
    reports.keepReceivingEnd();
    const RandomKiller::Outcome outcome = killer.kill(child, reports);
    ASSERT_EQ(outcome.status, 128 + SIGKILL) << "the child ended on its own before kill " << kill;
    const std::uint64_t last = outcome.last.value_or(committed);

    if (inspectJournal(path) == JournalState::Hot) ++hotJournals;
    // The next open, in turn a reader's and a writer's, recovers the file.
    auto db = Database::open(path, kill % 2 ? Mode::ReadWrite : Mode::ReadOnly);
    ASSERT_NE(inspectJournal(path), JournalState::Hot);
    ASSERT_EQ(soundnessProblems(*db, deepestIndex), "")
        << "after kill " << kill << " (seed " << param.seed << ", transaction " << last << " reported)";

    Contents found = readContents(*db);
    for (std::uint64_t number = committed + 1; number <= last; ++number) replay(model, param.seed, number);
    committed = last;
    if (!differences(found, model).empty()) {
      replay(model, param.seed, ++committed);
      ++afterCommitPoint;
      ASSERT_EQ(differences(found, model), "")
          << "after kill " << kill << " (seed " << param.seed << "): the rows are neither those of transaction "
          << committed - 1 << " nor of transaction " << committed;
    }
    places = std::move(found.places);
  }
  // Kills must have fallen inside commits, and the trees must have grown
  // past one page, or the interesting cases were never reached.
  EXPECT_GT(hotJournals, 0);
  EXPECT_GE(deepestIndex, 2u);
  expectDovekdbCheckPasses(folder, path);
  expectMdbToolsReads(path, model);

  std::size_t rows = 0;
  for (const auto& [name, table] : model) rows += table.rows.size();
  std::cout << kills << " kills, " << committed << " transactions, " << hotJournals << " hot journals, "
            << afterCommitPoint << " kills between a commit point and its report; " << rows
            << " rows, index trees " << deepestIndex << " deep\n";
}

INSTANTIATE_TEST_SUITE_P(DayBook, RowWriterKill,
                         ::testing::Values(KillCase{"Sample", false, 200, 7001},
                                           KillCase{"NewBase", true, 100, 7002}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Failing writes and syncs -----------------------------------------------------

struct FaultCase {
  const char* name;
  os::Op op;
  int atLeast;  // operations of the kind the large transaction's commit does at the least
};

void PrintTo(const FaultCase& c, std::ostream* out) { *out << c.name; }

class RowWriterFault : public ::testing::TestWithParam<FaultCase> {};

// The large transaction is made again and again on the same database, and
// its commit fails at the 1st, 2nd, ... operation of the kind (a full disk
// and an I/O error in turn), until a commit gets through. Writes and syncs
// are what a failing disk refuses; opening the journal and reading the
// pages it saves can fail as well.
TEST_P(RowWriterFault, EachFailureIsAnErrorAndLeavesTheFileAsItWas) {
  const FaultCase& fault = GetParam();
  constexpr std::uint64_t kSeed = 7003;
  TempFolder folder;
  const std::string path = folder.copySample(kDayBookSample);
  const auto before = fileBytes(path);
  auto db = Database::open(path, Mode::ReadWrite);
  std::size_t depthBefore = 0;
  ASSERT_EQ(soundnessProblems(*db, depthBefore), "");
  const DayBookModel start = readContents(*db).tables;

  int failures = 0;
  for (std::uint64_t nth = 1;; ++nth) {
    ASSERT_LT(nth, 5000u) << "the failure is never passed";
    SCOPED_TRACE("failing operation " + std::to_string(nth));
    DayBookModel planned = start;
    ChangeWriter writer(*db, readContents(*db).places);
    writer.begin();
    TransactionPlanner(planned, kSeed, 1, [&](const Change& c) { writer.perform(c); }).plan(Shape::Large);

    os::armFault(fault.op, nth, failingActions()[nth % failingActions().size()]);
    std::optional<Error> failure;
    try {
      writer.commit();
    } catch (const Error& e) {
      failure = e;
    }
    const bool fired = os::faultFired();
    os::disarmFault();
    if (!fired) {
      ASSERT_FALSE(failure) << failure->what();
      db.reset();
      db = Database::open(path);
      std::size_t depthAfter = 0;
      EXPECT_EQ(soundnessProblems(*db, depthAfter), "");
      EXPECT_GT(depthAfter, depthBefore) << "no index page split";
      EXPECT_EQ(differences(readContents(*db), planned), "");
      break;
    }
    ++failures;
    ASSERT_TRUE(failure) << "a failed operation was reported as success";
    EXPECT_EQ(failure->code(), ErrorCode::Io) << failure->what();
    EXPECT_NE(std::string(failure->what()).find(path + ": the changes could not be saved"), std::string::npos)
        << failure->what();
    ASSERT_EQ(fileBytes(path), before);
    EXPECT_EQ(inspectJournal(path), JournalState::None);
    // Another open (the writer's stays open) finds the file sound and as it was.
    auto reader = Database::open(path);
    std::size_t depth = 0;
    ASSERT_EQ(soundnessProblems(*reader, depth), "");
    ASSERT_EQ(differences(readContents(*reader), start), "");
    // And so does the writer, whose next transaction builds on it.
    ASSERT_EQ(differences(readContents(*db), start), "");
  }
  EXPECT_GE(failures, fault.atLeast);
  std::cout << failures << " failing operations\n";
}

INSTANTIATE_TEST_SUITE_P(Operations, RowWriterFault,
                         // journal, file pages, the journal's finished mark; journal,
                         // folder, file; the journal and its folder; the pages to journal
                         ::testing::Values(FaultCase{"Write", os::Op::Write, 3},
                                           FaultCase{"Sync", os::Op::Sync, 3},
                                           FaultCase{"Open", os::Op::Open, 2},
                                           FaultCase{"Read", os::Op::Read, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
