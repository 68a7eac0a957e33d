// Day-book expense rows for the benchmarks, and a new base filled with them.
//
// The rows are made from a seeded generator, so every run of a benchmark
// writes the same file content: a description and a payee from short word
// lists, a payment method, an amount in cents, and a date with a time of
// day spread over about ten years, in no particular order (so that the
// date index takes its entries all over the tree, as it does when a day
// book is typed in out of order).
#pragma once

#include <cstdint>
#include <random>
#include <string>

#include "jet/db/table_writer.h"

namespace dovekbench {

class ExpenseRows {
 public:
  explicit ExpenseRows(std::uint64_t seed = 20260101);

  // The next row, by column name, without its auto-numbered key.
  jet::ColumnValues next();
  // The same into `row`, reusing its room: what a program inserting many
  // rows does, so that the benchmarks time the writer rather than the
  // making of rows. Gives the same rows as next().
  void next(jet::ColumnValues& row);

  // The date (whole days and minutes) the generator would give a row: used
  // by the seek benchmark to ask for dates that are there.
  jet::DateTime randomDate();

 private:
  std::mt19937_64 random_;
};

struct FillResult {
  std::uint64_t rows = 0;
  // Inserting and committing, without creating the file: the time that
  // passed, and the processor time the process used meanwhile (which a
  // busy machine does not inflate).
  double seconds = 0;
  double cpuSeconds = 0;
};

// Creates a new day-book base at `path` (which must not exist) in `format`
// and inserts `rows` expense rows, `perTransaction` to a transaction, every
// index kept.
FillResult makeExpenseBase(const std::string& path, std::uint64_t rows,
                           std::uint64_t perTransaction,
                           jet::FileFormat format = jet::FileFormat::Jet4);

}  // namespace dovekbench
