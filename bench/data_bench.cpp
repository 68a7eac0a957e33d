// Benchmarks of the data-access layer on a whole day-book base, through the
// tables and fields as the main window declares them:
//  - OpenTables: connect and open the six tables in the window's order;
//  - DaySwitch: the day table located on another day that has a record,
//    both details following it and every one of their rows read (one value
//    per row, which reads the row's record: the columns of its table's
//    fields);
//  - PostOneRecord: one day record changed and posted (one committed
//    transaction), on a copy of the base;
//  - PostOneRecordCommit: the same change written by the engine alone, the
//    time of its commit only, so that the layer's part of a post shows.
// The base is $DOVEK_BENCH_BASE when set (any base with the six tables);
// otherwise bases of 10 000, 100 000 and 1 000 000 expense rows over twenty
// years of days are made once and kept beside this program, in
// daybook-bases/, for later runs.
#include <benchmark/benchmark.h>

#include <QApplication>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/daybook_base.h"
#include "jet/db/database.h"
#include "jet/db/table_writer.h"
#include "jet/db/transaction.h"
#include "tests/data/day_book.h"

namespace {

namespace fs = std::filesystem;

struct Base {
  std::string name;
  std::string path;
};

std::vector<Base> Bases() {
  if (const char* given = std::getenv("DOVEK_BENCH_BASE")) return {{"given", given}};
  const fs::path folder = fs::read_symlink("/proc/self/exe").parent_path() / "daybook-bases";
  fs::create_directories(folder);
  std::vector<Base> bases;
  for (std::uint64_t rows : {10000ull, 100000ull, 1000000ull}) {
    const fs::path file = folder / ("daybook-" + std::to_string(rows) + ".mdb");
    if (!fs::exists(file)) dovekbench::makeDayBookBase(file.string(), rows);
    bases.push_back({std::to_string(rows / 1000) + "k", file.string()});
  }
  return bases;
}

// A copy of `path` to write on, removed at the end.
class Copy {
 public:
  explicit Copy(const std::string& path)
      : path_(fs::temp_directory_path() /
              ("dovek-data-bench-" + std::to_string(std::random_device{}()) + ".mdb")) {
    fs::copy_file(path, path_);
    fs::permissions(path_, fs::perms::owner_read | fs::perms::owner_write);
  }
  ~Copy() {
    std::error_code ignored;
    fs::remove(path_, ignored);
  }
  std::string path() const { return path_.string(); }

 private:
  fs::path path_;
};

void OpenTables(benchmark::State& state, const std::string& path) {
  for (auto _ : state) {
    datatest::DayBook book(path);
    book.Open();
    benchmark::DoNotOptimize(book.Milage->RecordCount());
    state.PauseTiming();
    book.Database1->Close();
    state.ResumeTiming();
  }
}

void DaySwitch(benchmark::State& state, const std::string& path) {
  datatest::DayBook book(path);
  book.Open();
  std::vector<TDateTime> days;
  for (int i = 1; i <= book.Main->RecordCount(); ++i)
    days.push_back(book.Main->ValueAt(i, book.MainDate).AsDateTime());
  std::shuffle(days.begin(), days.end(), std::mt19937(7));
  if (days.empty()) {
    state.SkipWithError("the base has no day records (\"Main\" is empty)");
    for (auto _ : state) {
    }
    return;
  }
  std::size_t next = 0;
  std::int64_t rows = 0;
  for (auto _ : state) {
    const TDateTime day = days[next++ % days.size()];
    if (!book.Main->Locate("date", TVariant::FromDateTime(day), loCaseInsensitive))
      state.SkipWithError("a day of the base was not found");
    for (auto [table, field] : {std::pair<TTable*, TField*>{book.Expenses, book.Expensesdescription},
                                {book.Milage, book.Milagetotal_milage}})
      for (int i = 1; i <= table->RecordCount(); ++i, ++rows)
        benchmark::DoNotOptimize(table->ValueAt(i, field));
  }
  state.counters["detail_rows_per_switch"] =
      benchmark::Counter(static_cast<double>(rows) / static_cast<double>(state.iterations()));
}

void PostOneRecord(benchmark::State& state, const std::string& path) {
  Copy copy(path);
  datatest::DayBook book(copy.path());
  book.Open();
  book.Main->First();
  for (auto _ : state) {
    book.Main->Edit();
    book.MainMeal->SetAsBoolean(!book.MainMeal->AsBoolean());
    book.Main->Post();
  }
}

void PostOneRecordCommit(benchmark::State& state, const std::string& path) {
  Copy copy(path);
  auto db = jet::Database::open(copy.path(), jet::PageStore::Mode::ReadWrite);
  const jet::TableDef& main = db->table("Main");
  jet::TableCursor cursor = db->scan(main);
  cursor.next();
  const jet::RowLocation first = cursor.location();
  bool meal = false;
  for (auto _ : state) {
    jet::Transaction tx(*db);
    jet::TableWriter writer(tx, "Main");
    writer.update(first, {{"Meal", meal = !meal}});
    const auto start = std::chrono::steady_clock::now();
    tx.commit();
    state.SetIterationTime(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
}

}  // namespace

int main(int argc, char** argv) {
  // The day book binds a calendar control, which needs an application.
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  for (const Base& base : Bases()) {
    benchmark::RegisterBenchmark(("OpenTables/" + base.name).c_str(), OpenTables, base.path)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("DaySwitch/" + base.name).c_str(), DaySwitch, base.path)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(("PostOneRecord/" + base.name).c_str(), PostOneRecord, base.path)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("PostOneRecordCommit/" + base.name).c_str(),
                                 PostOneRecordCommit, base.path)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
