// The day-book base of the data-layer benchmarks (see daybook_base.h).
#include "bench/daybook_base.h"

#include <algorithm>
#include <random>

#include "bench/expense_rows.h"
#include "jet/db/database.h"
#include "daybook/schema.h"
#include "jet/db/new_base.h"
#include "jet/db/transaction.h"

namespace dovekbench {
namespace {

// Upper bound of a batch, not a fixed size: 250 000 rows go in as 100 000, 100 000 and 50 000.
constexpr std::uint64_t kRowsPerTransaction = 100000;

void addList(jet::Transaction& tx, const char* table, const char* column,
             std::initializer_list<const char*> names) {
  jet::TableWriter writer(tx, table);
  for (const char* name : names) writer.insert({{column, std::string(name)}});
}

}  // namespace

void makeDayBookBase(const std::string& path, std::uint64_t expenseRows) {
  jet::createDatabase(path, daybook::dayBookTables(), jet::localNow());
  auto db = jet::Database::open(path, jet::PageStore::Mode::ReadWrite);
  // The fixed seed makes the days and mileage figures drawn here the same on each run with the
  // same row count.
  std::mt19937_64 random(20270101);
  const auto randomDay = [&] {
    // The remainder is 0 to 7304, so the day drawn is one that the loop over "Main" below gives a
    // record.
    return jet::DateTime{kFirstBaseDay + static_cast<double>(random() % kBaseDays)};
  };
  {
    jet::Transaction tx(*db);
    addList(tx, "Location", "Location_Name", {"Oslo", "Bergen", "Trondheim", "Tromsø", "Bodø"});
    addList(tx, "Payment", "pmt_method_name", {"Cash", "Card", "Invoice", "Cheque"});
    addList(tx, "Vehicle", "vehicle_name", {"Van", "Car", "Motorbike"});
    jet::TableWriter main(tx, "Main");
    // Day 7, for example, gets date 39090, no meal, no lodging and location 3; locations run from
    // 1 to 5, matching the number of names listed above.
    for (std::uint32_t day = 0; day < kBaseDays; ++day)
      main.insert({{"Date", jet::DateTime{kFirstBaseDay + day}},
                   {"Meal", day % 3 == 0},
                   {"Lodging", day % 5 == 0},
                   {"Location", static_cast<std::int32_t>(1 + day % 5)}});
    tx.commit();
  }
  ExpenseRows expenses;
  // With zero rows asked for, the loop is skipped and the base keeps only its lists and day
  // records.
  for (std::uint64_t done = 0; done < expenseRows;) {
    const std::uint64_t batch = std::min(kRowsPerTransaction, expenseRows - done);
    jet::Transaction tx(*db);
    jet::TableWriter writer(tx, "Expenses");
    jet::TableWriter milage(tx, "Milage");
    for (std::uint64_t i = 0; i < batch; ++i) {
      jet::ColumnValues row = expenses.next();
      // Overwrites the row's last value, so this depends on next() putting the date last.
      row.back().value = randomDay();  // the whole day, not a time of it
      writer.insert(row);
      // Counts across batches, not within one: 25 expenses give mileage rows at 0, 10 and 20.
      if ((done + i) % 10 == 0) {
        // Kept in a variable because the end is this start plus 0 to 499, and so never falls below
        // it.
        const auto start = static_cast<std::int32_t>(random() % 200000);
        milage.insert({{"start_milage", start},
                       {"end_milage", static_cast<std::int32_t>(start + random() % 500)},
                       {"reason", std::string("Customer visit")},
                       {"vehicle", static_cast<std::int32_t>(1 + random() % 3)},
                       {"date", randomDay()}});
      }
    }
    tx.commit();
    done += batch;
  }
}

}  // namespace dovekbench
