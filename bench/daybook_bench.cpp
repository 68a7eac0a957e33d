// Benchmarks of the day book through the real main window (offscreen):
//  - OpenBase: "Open Dovek Base" from the chosen file to the calendar
//    repainted with its data days and today's record current;
//  - ChangeDay: a pick on the calendar to the day's record, both grids'
//    rows and the repaint done.
//
// The base is a copy of $DOVEK_BENCH_BASE when set (any base with the six
// day-book tables, whoever wrote it), else a new one kept in the system's
// temporary folder: twenty years of day records, $DOVEK_BENCH_ROWS expense
// rows (default 100 000) spread over those days, a mileage row a week.
// "Today" is pinned to the last day of the base's records (or of the
// twenty years), so that the open ends on a day with rows.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QMessageBox>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/dovek.h"
#include "jet/db/database.h"
#include "daybook/schema.h"
#include "jet/db/new_base.h"
#include "jet/db/table_writer.h"
#include "jet/db/transaction.h"

namespace {

namespace fs = std::filesystem;

constexpr int kYears = 20;
constexpr double kFirstDay = 38353;  // 1 January 2005

int DayCount() { return kYears * 365 + kYears / 4; }

std::uint64_t ExpenseRows() {
  const char* rows = std::getenv("DOVEK_BENCH_ROWS");
  return rows ? std::strtoull(rows, nullptr, 10) : 100000;
}

void MakeBase(const std::string& path, std::uint64_t expenses) {
  jet::createDatabase(path, daybook::dayBookTables(), jet::localNow());
  auto db = jet::Database::open(path, jet::PageStore::Mode::ReadWrite);
  {
    jet::Transaction tx(*db);
    jet::TableWriter main(tx, "Main");
    jet::TableWriter milage(tx, "Milage");
    for (int day = 0; day < DayCount(); ++day) {
      main.insert({{"Date", jet::DateTime{kFirstDay + day}},
                   {"Meal", day % 2 == 0},
                   {"Lodging", day % 3 == 0},
                   {"Location", std::int32_t{1 + day % 4}}});
      if (day % 7 == 0)
        milage.insert({{"start_milage", std::int32_t{day * 40}},
                       {"end_milage", std::int32_t{day * 40 + 35}},
                       {"reason", std::string("client visit")},
                       {"vehicle", std::int32_t{1}},
                       {"date", jet::DateTime{kFirstDay + day}}});
    }
    jet::TableWriter payment(tx, "Payment");
    jet::TableWriter vehicle(tx, "Vehicle");
    jet::TableWriter location(tx, "Location");
    for (const char* name : {"Cash", "Visa", "Amex", "Company card"})
      payment.insert({{"pmt_method_name", std::string(name)}});
    vehicle.insert({{"vehicle_name", std::string("Rental")}});
    for (const char* name : {"Home office", "Boston", "Chicago", "Denver"})
      location.insert({{"Location_Name", std::string(name)}});
    tx.commit();
  }
  for (std::uint64_t done = 0; done < expenses;) {
    jet::Transaction tx(*db);
    jet::TableWriter writer(tx, "Expenses");
    for (std::uint64_t i = 0; i < 100000 && done < expenses; ++i, ++done)
      writer.insert({{"description", std::string("Lunch")},
                     {"payee", std::string("Café Central")},
                     {"pmt_method", std::int32_t{1 + static_cast<int>(done % 4)}},
                     {"amount", std::int32_t{static_cast<int>(done % 5000)}},
                     {"date", jet::DateTime{kFirstDay + static_cast<double>(done % DayCount())}}});
    tx.commit();
  }
}

// The base worked on: a copy, so that the given one is never changed.
const std::string& BasePath() {
  static const std::string path = [] {
    const fs::path folder = fs::temp_directory_path() / "dovek-bench-daybook";
    fs::create_directories(folder);
    std::string source;
    if (const char* given = std::getenv("DOVEK_BENCH_BASE")) {
      source = given;
    } else {
      source = (folder / ("days-" + std::to_string(ExpenseRows()) + ".mdb")).string();
      if (!fs::exists(source)) MakeBase(source, ExpenseRows());
    }
    const fs::path copy = folder / "work-copy.mdb";
    fs::remove(copy);
    fs::copy_file(source, copy);
    return copy.string();
  }();
  return path;
}

// The last day that has a record, so that today's record is there.
TDateTime LastRecordedDay(const std::string& path) {
  auto db = jet::Database::open(path);
  const jet::TableDef& main = db->table("Main");
  std::size_t dateColumn = 0;
  for (std::size_t i = 0; i < main.columns.size(); ++i)
    if (main.columns[i].name == "Date") dateColumn = i;
  double last = 0;
  auto cursor = db->scan(main);
  while (cursor.next())
    if (const auto* date = std::get_if<jet::DateTime>(&cursor.values()[dateColumn]))
      last = std::max(last, date->days);
  return last > 0 ? last : kFirstDay + DayCount() - 1;
}

// A window on the base's last day, its dialog answered with the base.
struct Window {
  Window() {
    const TDateTime today = LastRecordedDay(BasePath());
    SetDateSource([today] { return today; });
    Application->SetErrorBoxPresenter([](QMessageBox& box) {
      std::fprintf(stderr, "error box: %s\n", box.text().toStdString().c_str());
      std::abort();
    });
    form = new TForm1(Application);
    form->SetDialogRunner([](TOpenDialog& dialog) {
      dialog.SetFileName(QString::fromStdString(BasePath()));
      return true;
    });
    form->show();
  }
  ~Window() { delete form; }

  TForm1* form;
};

void OpenBase(benchmark::State& state) {
  Window window;
  for (auto _ : state) window.form->openbase->Click();
  state.counters["days"] = window.form->DBCal->DataDayCount();
}
BENCHMARK(OpenBase)->Unit(benchmark::kMillisecond);

void ChangeDay(benchmark::State& state) {
  Window window;
  window.form->openbase->Click();
  TDBACalendar& calendar = *window.form->DBCal;
  // Two days of the shown month, in turn: each pick locates its record.
  bool flip = false;
  for (auto _ : state) {
    calendar.SetDatePart(dpDay, flip ? 10 : 20);
    flip = !flip;
  }
  state.counters["expense_rows"] = window.form->DayBook->Expenses->RecordCount();
}
BENCHMARK(ChangeDay)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  TApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
