// The data grid on a large table: a grid bound to "Expenses" of a day-book
// base of a million rows (offscreen, painted as on the screen):
//  - TableOpen: the table opened with no control bound (what GridOpen
//    costs without the grid);
//  - GridOpen: the table opened and the grid painted with its first rows;
//  - GridPageDown: one Page Down and the repaint of the page it shows;
//  - GridLastRow: Ctrl+End to the last record and its repaint, then
//    Ctrl+Home back (one iteration moves both ways).
// The base is $DOVEK_BENCH_BASE when set, else one of $DOVEK_BENCH_ROWS rows
// (default 1 000 000) made once in a temporary folder (about ten seconds).
// The grid only reads the rows it shows, so the figures of a page and of the
// last row do not grow with the table.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTest>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include "bench/expense_rows.h"
#include "platform/widgets/DBGrids.h"
#include "platform/data/DBTables.h"
#include "platform/widgets/Forms.h"

namespace {

namespace fs = std::filesystem;

// A temporary folder, removed with everything in it when the program ends.
struct BenchFolder {
  BenchFolder() { fs::create_directories(path); }
  ~BenchFolder() {
    std::error_code ignored;
    fs::remove_all(path, ignored);
  }
  fs::path path =
      fs::temp_directory_path() / ("dovek-grid-bench-" + std::to_string(std::random_device{}()));
};

const std::string& basePath() {
  static const std::string path = [] {
    if (const char* given = std::getenv("DOVEK_BENCH_BASE")) return std::string(given);
    static BenchFolder folder;
    const std::string made = (folder.path / "expenses.mdb").string();
    const char* rows = std::getenv("DOVEK_BENCH_ROWS");
    dovekbench::makeExpenseBase(made, rows ? std::stoull(rows) : 1000000, 100000);
    return made;
  }();
  return path;
}

// A window with one grid on "Expenses", connected to the base.
struct GridWindow {
  GridWindow() {
    database->SetDatabaseName("benchbase");
    database->SetLoginPrompt(false);
    database->Params().push_back("DATABASE NAME=" + basePath());
    database->Open();
    expenses->SetDatabaseName("benchbase");
    expenses->SetTableName("Expenses");
    source->SetDataSet(expenses);
    grid->SetParent(&form);
    grid->SetBounds(3, 231, 570, 95);
    grid->SetColumns({{"description", "Description", 190},
                      {"payee", "Payee", 172},
                      {"amount", "Amount", -1},
                      {"date", "Date", 120}});
    grid->SetDataSource(source);
    form.SetClientSize(579, 432);
    form.show();
  }
  // Paints the whole grid now, as the screen would after the change.
  void Paint() { benchmark::DoNotOptimize(grid->grab()); }

  TForm form{nullptr};
  TDatabase* database = new TDatabase(&form);
  TTable* expenses = new TTable(&form);
  TDataSource* source = new TDataSource(&form);
  TDBGrid* grid = new TDBGrid(&form);
};

void TableOpen(benchmark::State& state) {
  GridWindow window;
  window.source->SetDataSet(nullptr);
  for (auto _ : state) {
    window.expenses->Open();
    state.PauseTiming();
    window.expenses->Close();
    state.ResumeTiming();
  }
}
BENCHMARK(TableOpen)->Unit(benchmark::kMillisecond);

void GridOpen(benchmark::State& state) {
  GridWindow window;
  for (auto _ : state) {
    window.expenses->Open();
    window.Paint();
    state.PauseTiming();
    window.expenses->Close();
    state.ResumeTiming();
  }
  state.counters["rows"] = static_cast<double>([&] {
    window.expenses->Open();
    return window.grid->RowCount();
  }());
}
BENCHMARK(GridOpen)->Unit(benchmark::kMillisecond);

void GridPageDown(benchmark::State& state) {
  GridWindow window;
  window.expenses->Open();
  window.grid->InputWidget()->setFocus();
  double pages = 0;
  for (auto _ : state) {
    const int before = window.grid->Row();
    QTest::keyClick(window.grid->InputWidget(), Qt::Key_PageDown);
    window.Paint();
    pages += window.grid->Row() > before ? 1 : 0;
    if (window.grid->Row() >= window.grid->RowCount() - 1) {
      state.PauseTiming();
      QTest::keyClick(window.grid->InputWidget(), Qt::Key_Home, Qt::ControlModifier);
      state.ResumeTiming();
    }
  }
  state.counters["pages"] = pages;
}
BENCHMARK(GridPageDown)->Unit(benchmark::kMicrosecond);

void GridLastRow(benchmark::State& state) {
  GridWindow window;
  window.expenses->Open();
  window.grid->InputWidget()->setFocus();
  for (auto _ : state) {
    QTest::keyClick(window.grid->InputWidget(), Qt::Key_End, Qt::ControlModifier);
    window.Paint();
    QTest::keyClick(window.grid->InputWidget(), Qt::Key_Home, Qt::ControlModifier);
    window.Paint();
  }
  state.counters["last"] = window.grid->RowCount();
}
BENCHMARK(GridLastRow)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  InstallClassicLook();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
