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
// The length of each list is the divisor of a draw, so adding or removing an entry changes the
// rows a seed gives.
constexpr std::array<std::string_view, 10> kPayees = {
    "Café Central", "Shell",       "Hotel Bristol", "City Parking", "Rail Company",
    "Town Museum",  "Yellow Cabs", "Fjord Lines",   "Corner Shop",  "Gift Corner"};
// 1 Jan 2015 as Access counts days, and the span of days the rows cover.
constexpr double kFirstDay = 42005;
// Days run from 42005 to 45654, the last being kFirstDay + 3649.
constexpr std::uint64_t kDays = 3650;
constexpr std::uint64_t kMinutesPerDay = 24 * 60;

}  // namespace

ExpenseRows::ExpenseRows(std::uint64_t seed) : random_(seed) {}

// Takes two draws, day before minute: day 10 and minute 720 give 42015.5, noon of that day. A call
// from outside advances the same generator, so it shifts the rows that follow.
jet::DateTime ExpenseRows::randomDate() {
  const std::uint64_t day = random_() % kDays;
  const std::uint64_t minute = random_() % kMinutesPerDay;
  return jet::DateTime{kFirstDay + static_cast<double>(day) +
                       static_cast<double>(minute) / static_cast<double>(kMinutesPerDay)};
}

jet::ColumnValues ExpenseRows::next() {
  jet::ColumnValues row;
  next(row);
  return row;
}

// Each row takes six draws in a fixed order (description, payee, method, amount, day, minute);
// reordering them changes the rows of a seed.
void ExpenseRows::next(jet::ColumnValues& row) {
  // Only the size is checked, so a row of five columns passed in must already have these names in
  // this order.
  if (row.size() != 5)
    row = {{"description", std::string()}, {"payee", std::string()}, {"pmt_method", {}}, {"amount", {}}, {"date", {}}};
  const auto pick = [&](const auto& list) { return list[random_() % list.size()]; };
  // Texts assigned into the strings there, so a row costs no allocation.
  const auto setText = [](jet::Value& value, std::string_view text) {
    if (auto* held = std::get_if<std::string>(&value)) held->assign(text);
    else value = std::string(text);
  };
  setText(row[0].value, pick(kDescriptions));
  setText(row[1].value, pick(kPayees));
  // Gives 1 to 4, never 0.
  row[2].value = static_cast<std::int32_t>(1 + random_() % 4);
  row[3].value = static_cast<std::int32_t>(random_() % 50000);
  row[4].value = randomDate();
}

// perTransaction must be at least 1: a batch of 0 would leave `done` unchanged and the loop would
// not end.
FillResult makeExpenseBase(const std::string& path, std::uint64_t rows,
                           std::uint64_t perTransaction, jet::FileFormat format) {
  jet::createDatabase(path, daybook::dayBookTables(), jet::localNow(), format);
  auto db = jet::Database::open(path, jet::PageStore::Mode::ReadWrite);
  ExpenseRows source;
  jet::ColumnValues row;
  const auto start = std::chrono::steady_clock::now();
  const std::clock_t cpuStart = std::clock();
  std::uint64_t done = 0;
  while (done < rows) {
    // The last batch takes what is left: 25000 rows by 10000 go in as 10000, 10000 and 5000.
    const std::uint64_t batch = std::min(perTransaction, rows - done);
    jet::Transaction tx(*db);
    jet::TableWriter expenses(tx, "Expenses");
    for (std::uint64_t i = 0; i < batch; ++i) {
      source.next(row);
      expenses.insert(row);
    }
    tx.commit();
    // Counted after the commit, so `done` holds committed rows only.
    done += batch;
  }
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  return {done, elapsed.count(), static_cast<double>(std::clock() - cpuStart) / CLOCKS_PER_SEC};
}

}  // namespace dovekbench
