// Micro-benchmarks of the engine on a day-book base of expense rows:
//  - SeekByDate: one seek through the index "Expenses_date" to a date that
//    is there, and the row it leads to read;
//  - SeekOneDay: all rows of one day, found through the same index;
//  - InsertIndexed/N: rows inserted with both indexes of "Expenses" kept, in
//    committed transactions of N rows (the base grows as it runs); items
//    per second count rows.
// The base is $DOVEK_BENCH_BASE when set (e.g. the million-row base that
// compare_export.sh leaves), else a new one of $DOVEK_BENCH_ROWS rows
// (default 100000) made in a temporary folder, in the Access 2000 format
// or, with $DOVEK_BENCH_FORMAT set to 2010, the Access 2010 one (.accdb). The insert benchmark always
// works on a copy, so the given base is never changed. The seeks go to dates
// read from the base itself, so any day-book base will do, whoever wrote it.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/expense_rows.h"
#include "jet/db/database.h"
#include "jet/index/index_reader.h"
#include "jet/db/transaction.h"

namespace {

namespace fs = std::filesystem;

class BenchFolder {
 public:
  BenchFolder() {
    path_ = fs::temp_directory_path() / ("dovek-bench-" + std::to_string(std::random_device{}()));
    fs::create_directories(path_);
  }
  ~BenchFolder() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  fs::path file(const std::string& name) const { return path_ / name; }

 private:
  fs::path path_;
};

BenchFolder& folder() {
  static BenchFolder made;
  return made;
}

std::uint64_t rowsWanted() {
  const char* rows = std::getenv("DOVEK_BENCH_ROWS");
  return rows ? std::stoull(rows) : 100000;
}

// The base every benchmark reads: given, or made once.
const std::string& basePath() {
  static const std::string path = [] {
    if (const char* given = std::getenv("DOVEK_BENCH_BASE")) return std::string(given);
    const char* format = std::getenv("DOVEK_BENCH_FORMAT");
    const bool accdb = format && std::string(format) == "2010";
    const std::string made = folder().file(accdb ? "expenses.accdb" : "expenses.mdb").string();
    dovekbench::makeExpenseBase(made, rowsWanted(), 10000,
                                accdb ? jet::FileFormat::Ace14 : jet::FileFormat::Jet4);
    return made;
  }();
  return path;
}

// The date index of the base, opened read-only.
struct DateIndex {
  std::unique_ptr<jet::Database> db = jet::Database::open(basePath());
  const jet::TableDef& table = db->table("Expenses");
  const jet::RealIndexDef& real = table.realIndexes.at(table.findIndex("Expenses_date")->realIndex);
  jet::IndexReader reader{*db, table, real};

  jet::KeyBytes key(jet::DateTime date) const {
    const jet::Value value = date;
    return *reader.keys().encodeValues({&value, 1});
  }
};

// Dates of rows of the base, whoever wrote it: those of up to `count` rows
// spread evenly over the table, in an order shuffled once (a base typed in
// day by day keeps its rows in date order).
std::vector<jet::DateTime> datesInBase(const DateIndex& index, std::size_t count) {
  const std::size_t date = static_cast<std::size_t>(index.table.columnPosition(
      index.real.columns.at(0).columnNumber));
  const std::size_t stride = std::max<std::size_t>(1, index.table.rowCount / count);
  std::vector<jet::DateTime> dates;
  std::size_t seen = 0;
  jet::TableCursor rows = index.db->scan(index.table);
  jet::ColumnMask only(index.table.columns.size());
  only[date] = true;
  rows.only(std::move(only));
  while (rows.next() && dates.size() < count)
    if (seen++ % stride == 0)
      if (const auto* value = std::get_if<jet::DateTime>(&rows.values()[date])) dates.push_back(*value);
  std::shuffle(dates.begin(), dates.end(), std::mt19937(7));
  return dates;
}

void SeekByDate(benchmark::State& state) {
  DateIndex index;
  const std::vector<jet::DateTime> dates = datesInBase(index, 1000);
  if (dates.empty()) return state.SkipWithError("the base has no dated expense");
  std::size_t next = 0, found = 0;
  for (auto _ : state) {
    const jet::DateTime date = dates[next++ % dates.size()];
    const auto entry = index.reader.find(index.key(date));
    if (entry) {
      auto row = index.db->readRow(index.table, entry->row);
      benchmark::DoNotOptimize(row);
      ++found;
    }
  }
  if (found != static_cast<std::size_t>(state.iterations()))
    state.SkipWithError("a date of the base was not found through its index");
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(SeekByDate)->Unit(benchmark::kMicrosecond);

void SeekOneDay(benchmark::State& state) {
  DateIndex index;
  const std::vector<jet::DateTime> dates = datesInBase(index, 1000);
  if (dates.empty()) return state.SkipWithError("the base has no dated expense");
  std::size_t next = 0, rows = 0;
  for (auto _ : state) {
    const double day = std::floor(dates[next++ % dates.size()].days);
    const jet::KeyBytes end = index.key({day + 1});
    jet::IndexCursor cursor = index.reader.seek(index.key({day}));
    while (cursor.next() && cursor.entry().key < end) {
      auto row = index.db->readRow(index.table, cursor.entry().row);
      benchmark::DoNotOptimize(row);
      ++rows;
    }
  }
  state.counters["rows_per_day"] =
      benchmark::Counter(static_cast<double>(rows) / static_cast<double>(state.iterations()));
}
BENCHMARK(SeekOneDay)->Unit(benchmark::kMicrosecond);

void InsertIndexed(benchmark::State& state) {
  const fs::path copy = folder().file("insert-copy.mdb");
  fs::copy_file(basePath(), copy, fs::copy_options::overwrite_existing);
  // A given base may be read-only (the shared samples are); its copy is not.
  fs::permissions(copy, fs::perms::owner_read | fs::perms::owner_write);
  auto db = jet::Database::open(copy.string(), jet::PageStore::Mode::ReadWrite);
  dovekbench::ExpenseRows source(7);
  const std::int64_t rowsPerTransaction = state.range(0);
  jet::ColumnValues row;
  for (auto _ : state) {
    jet::Transaction tx(*db);
    jet::TableWriter expenses(tx, "Expenses");
    for (std::int64_t i = 0; i < rowsPerTransaction; ++i) {
      source.next(row);
      expenses.insert(row);
    }
    tx.commit();
  }
  state.SetItemsProcessed(state.iterations() * rowsPerTransaction);
  db.reset();
  fs::remove(copy);
}
BENCHMARK(InsertIndexed)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
