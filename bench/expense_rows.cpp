// Benchmark rows and bases (see expense_rows.h).
#include "bench/expense_rows.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <ctime>
#include <string_view>

#include "daybook/schema.h"
#include "jet/db/database.h"
#include "jet/db/new_base.h"
#include "jet/db/transaction.h"

namespace dovekbench {
namespace {

constexpr std::array<std::string_view, 12> kDescriptions = {
    "Lunch",        "Dinner",        "Breakfast", "Fuel",       "Hotel",        "Parking",
    "Train ticket", "Museum entry",  "Taxi",      "Ferry",      "Groceries",    "Souvenirs"};
constexpr std::array<std::string_view, 10> kPayees = {
    "Café Central", "Shell",       "Hotel Bristol", "City Parking", "Rail Company",
    "Town Museum",  "Yellow Cabs", "Fjord Lines",   "Corner Shop",  "Gift Corner"};
// 1 Jan 2015 as Access counts days, and the span of days the rows cover.
constexpr double kFirstDay = 42005;
constexpr std::uint64_t kDays = 3650;
constexpr std::uint64_t kMinutesPerDay = 24 * 60;

}  // namespace

ExpenseRows::ExpenseRows(std::uint64_t seed) : random_(seed) {}

jet::DateTime ExpenseRows::randomDate() {
  const std::uint64_t day = random_() % kDays;
  const std::uint64_t minute = random_() % kMinutesPerDay;
  return jet::DateTime{kFirstDay + static_cast<double>(day) +
                       static_cast<double>(minute) / static_cast<double>(kMinutesPerDay)};
}

jet::ColumnValues ExpenseRows::next() {
  const auto pick = [&](const auto& list) { return std::string(list[random_() % list.size()]); };
  jet::ColumnValues row;
  row.reserve(5);
  row.push_back({"description", pick(kDescriptions)});
  row.push_back({"payee", pick(kPayees)});
  row.push_back({"pmt_method", static_cast<std::int32_t>(1 + random_() % 4)});
  row.push_back({"amount", static_cast<std::int32_t>(random_() % 50000)});
  row.push_back({"date", randomDate()});
  return row;
}

FillResult makeExpenseBase(const std::string& path, std::uint64_t rows,
                           std::uint64_t perTransaction) {
  jet::createDatabase(path, daybook::dayBookTables(), jet::localNow());
  auto db = jet::Database::open(path, jet::PageStore::Mode::ReadWrite);
  ExpenseRows source;
  const auto start = std::chrono::steady_clock::now();
  const std::clock_t cpuStart = std::clock();
  std::uint64_t done = 0;
  while (done < rows) {
    const std::uint64_t batch = std::min(perTransaction, rows - done);
    jet::Transaction tx(*db);
    jet::TableWriter expenses(tx, "Expenses");
    for (std::uint64_t i = 0; i < batch; ++i) expenses.insert(source.next());
    tx.commit();
    done += batch;
  }
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  return {done, elapsed.count(), static_cast<double>(std::clock() - cpuStart) / CLOCKS_PER_SEC};
}

}  // namespace dovekbench
