// The refusal of a write into a damaged table.
//
// Before and while a write changes a table, the writer reads what the write
// relies on (the table's definition, its usage maps, the roots of its
// indexes, and every page on the write's path as it reads it). Damage met
// there stops the write before it is committed, with one error a person can
// act on, naming the table and the damaged part:
//   table Expenses is damaged (index Expenses_date): not changed; `dovekdb check` says more
// code() is ErrorCode::Corrupt. The file is left as it was; reading the
// table, and writing the other tables, stay allowed.
#pragma once

#include <string>
#include <string_view>

#include "jet/base/error.h"

namespace jet {

inline constexpr std::string_view kNotChangedCheckSaysMore = ": not changed; `dovekdb check` says more";

inline Error tableDamaged(std::string_view table, std::string_view part) {
  return Error(ErrorCode::Corrupt, "table " + std::string(table) + " is damaged (" + std::string(part) + ")" +
                                       std::string(kNotChangedCheckSaysMore));
}

// Whether `e` says the file is damaged where it was read.
inline bool isDamage(const Error& e) {
  return e.code() == ErrorCode::Corrupt || e.code() == ErrorCode::Truncated;
}

inline bool isTableDamagedRefusal(const Error& e) {
  return e.code() == ErrorCode::Corrupt && e.detail().ends_with(kNotChangedCheckSaysMore);
}

// Runs `fn`; damage it meets leaves as tableDamaged(table, part), a refusal
// already worded so unchanged.
template <class Fn>
auto refusingDamage(std::string_view table, std::string_view part, Fn&& fn) -> decltype(fn()) {
  try {
    return fn();
  } catch (const Error& e) {
    if (!isDamage(e) || isTableDamagedRefusal(e)) throw;
    throw Error(tableDamaged(table, part).inFile(e.file()));
  }
}

}  // namespace jet
