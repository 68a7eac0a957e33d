// Reads every part of an Access file that the engine can read: the catalog,
// every table (system tables too) with all rows, all values and all long
// values, each value's text form, and every index in key order with the row
// and the key of each entry; then the whole consistency check of the file
// (what `dovekdb check` runs), which walks every index tree. Shared by the
// fuzz target and the hostile-input tests, so that both drive the same code
// paths.
//
// Contract: returns what it read, or throws jet::Error. Anything else
// leaving it (another exception, a crash, a sanitizer report, a hang) is a
// fault in the engine. A damaged table or index does not stop the reading of
// the others (the database must stay usable after an error); the first
// error is thrown once all were tried.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "jet/db/check.h"
#include "jet/db/database.h"
#include "jet/index/index_reader.h"
#include "jet/util/json_export.h"

namespace jet::fuzz {

struct ReadTotals {
  std::uint64_t tables = 0;
  std::uint64_t rows = 0;
  std::uint64_t textBytes = 0;  // length of all rows' JSON forms
  std::uint64_t indexEntries = 0;
  std::uint64_t checkProblems = 0;  // damage the consistency check found
};

inline void readRows(Database& db, const TableDef& table, ReadTotals& totals) {
  TableCursor cursor = db.scan(table);
  while (cursor.next()) {
    ++totals.rows;
    totals.textBytes += jsonRow(table, cursor.values()).size();
    // The same row again by its location, as an index lookup reads it.
    db.readRow(table, cursor.location());
  }
}

inline void readIndex(Database& db, const TableDef& table, const RealIndexDef& index,
                      ReadTotals& totals) {
  // Seeks are slower than the scan; a sample of them covers the search path.
  constexpr std::uint64_t kSeekEvery = 16;
  const IndexReader reader(db, table, index);
  IndexCursor cursor = reader.begin();
  for (std::uint64_t n = 0; cursor.next(); ++n) {
    ++totals.indexEntries;
    const IndexEntry& entry = cursor.entry();
    if (auto row = db.readRow(table, entry.row)) reader.keys().encode(*row);
    if (n % kSeekEvery == 0) reader.find(entry.key);
  }
  reader.seek(KeyBytes{});
}

inline ReadTotals readEverything(const std::string& path) {
  ReadTotals totals;
  std::optional<Error> first;
  auto attempt = [&](auto&& read) {
    try {
      read();
    } catch (const Error& e) {
      if (!first) first = e;
    }
  };
  auto db = Database::open(path);
  for (const CatalogEntry& entry : db->catalog()) {
    attempt([&] {
      const TableDef& table = db->table(entry.name);
      ++totals.tables;
      attempt([&] { readRows(*db, table, totals); });
      for (const RealIndexDef& index : table.realIndexes)
        attempt([&] { readIndex(*db, table, index, totals); });
    });
  }
  attempt([&] { totals.checkProblems = checkDatabase(*db).problems.size(); });
  if (first) throw *first;
  return totals;
}

}  // namespace jet::fuzz
