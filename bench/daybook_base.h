// A whole day-book base for the data-layer benchmarks: twenty years of day
// records in "Main", expense rows spread over those days (whole-day dates,
// as the day book stamps them), one mileage row for every ten expenses,
// and short lists of locations, payment methods and vehicles.
#pragma once

#include <cstdint>
#include <string>

#include "jet/base/value.h"

namespace dovekbench {

// The days the base covers: from 1 January 2007, twenty years.
inline constexpr double kFirstBaseDay = 39083;
inline constexpr std::uint32_t kBaseDays = 7305;

// Creates the base at `path` (which must not exist) with `expenseRows`
// expense rows, in transactions of 100 000 rows.
void makeDayBookBase(const std::string& path, std::uint64_t expenseRows);

}  // namespace dovekbench
