// Consistency check of a whole database: what `dovekdb check` reports.
//
// For every table (system tables included) the check reads all live rows and
// verifies that
//   - the row count in a user table's definition equals the rows found;
//   - every data page in use (not in the database's free-page map) holding
//     rows of the table, and every page a moved row of it lives on, is owned
//     by the table's usage map;
//   - every index holds exactly one entry per row (none for a row whose key
//     columns are all null when the index ignores nulls), each pointing at
//     that row, in strictly increasing key order, with each inner entry
//     between the entries below it and those of the next child; its pages
//     name the table, and its leaves are chained in order;
//   - wherever the engine can encode a row's key exactly, the entry's key is
//     that encoding.
// Damage found in one table or index is a problem; the check goes on with
// the next one. Only a file that cannot be opened at all is an error.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "jet/db/database.h"

namespace jet {

struct CheckResult {
  std::vector<std::string> problems;  // one line each, naming the table / index
  std::size_t tables = 0;
  std::size_t rows = 0;
  std::size_t indexes = 0;
  std::size_t entries = 0;
  std::size_t keysCompared = 0;     // entries whose key was compared with the row's
  std::size_t keysNotEncodable = 0; // entries of rows the engine cannot encode exactly
  bool ok() const { return problems.empty(); }
};

// At most this many problems are listed for one table or index; the rest
// are counted in one more line.
inline constexpr std::size_t kMaxProblemsPerPart = 20;

// Checks `db`. Throws jet::Error only for errors outside any one table (the
// catalog, the disk).
CheckResult checkDatabase(Database& db);

}  // namespace jet
