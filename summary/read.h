// Reading one period of a day book through the engine, for the summary and
// the log.
//
// The reader finds the six tables and the columns it needs by name (letter
// case ignored, as everywhere in the day book) and checks their types: a
// missing table or column, or one of another type, is a jet::Error
// (NotFound or Unsupported) naming it. For "Main", "Expenses" and "Milage"
// it visits the rows whose date falls on a day of the period by seeking the
// first day in an ascending index that starts with the date column and
// walking it to the last day, then reading the rows it points at page by
// page; only a table without such an index is scanned whole. Rows without a date belong to no period. The three lists are read
// whole once (they are small), keeping the first row of a key seen twice.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>

#include "summary/values.h"
#include "jet/db/database.h"

namespace daybook {

// The days from `first` to `last`, both included.
struct Period {
  DaySerial first = 0;
  DaySerial last = 0;
  bool contains(DaySerial day) const { return day >= first && day <= last; }
};

// One row of "Main".
struct DayRow {
  StoredDay date;
  std::optional<std::int32_t> location;
  bool meal = false;
  bool lodging = false;
};

// One row of "Expenses".
struct ExpenseRow {
  StoredDay date;
  std::string description;
  std::string payee;
  std::optional<std::int32_t> method;
  std::optional<std::int32_t> amount;
};

// One row of "Milage".
struct TripRow {
  StoredDay date;
  std::optional<std::int32_t> start;
  std::optional<std::int32_t> end;
  std::string reason;
  std::optional<std::int32_t> vehicle;
  // end - start, an empty reading counting 0, in 32-bit arithmetic as the
  // mileage grid computes it.
  std::int32_t miles() const;
};

// A list table's names by key. nameOf() gives the name of a key, or the
// list's heading for an empty key ("(no location)") or for a key no row has
// ("(unknown location)").
class NameList {
 public:
  explicit NameList(std::string noun) : noun_(std::move(noun)) {}
  void add(std::int32_t key, std::string name) { names_.try_emplace(key, std::move(name)); }
  std::string nameOf(std::optional<std::int32_t> key) const;
  // Whether `name` is one of this list's two headings rather than a name.
  bool isHeading(const std::string& name) const;

 private:
  std::string noun_;
  std::unordered_map<std::int32_t, std::string> names_;
};

class PeriodReader {
 public:
  // Resolves the tables and columns of `db` (which must outlive the reader).
  explicit PeriodReader(jet::Database& db);
  ~PeriodReader();

  // The rows of each table whose date's day lies in `period`: in date order
  // (rows of one date in the order of their places in the file) when
  // `inDateOrder`, otherwise in whatever order reads the file fastest.
  void forEachDay(const Period& period, bool inDateOrder, const std::function<void(const DayRow&)>& visit);
  void forEachExpense(const Period& period, bool inDateOrder,
                      const std::function<void(const ExpenseRow&)>& visit);
  void forEachTrip(const Period& period, bool inDateOrder, const std::function<void(const TripRow&)>& visit);

  // Whether each table is read through an index on its date (false: scanned).
  bool usesDateIndex(std::string_view table) const;

  const NameList& locations() const { return locations_; }
  const NameList& methods() const { return methods_; }
  const NameList& vehicles() const { return vehicles_; }

  PeriodReader(const PeriodReader&) = delete;
  PeriodReader& operator=(const PeriodReader&) = delete;

  struct Source;  // a table's columns and date index (defined in the source)

 private:
  void walk(Source& source, const Period& period, bool inDateOrder,
            const std::function<void(const jet::Row&, StoredDay)>& visit);

  jet::Database& db_;
  std::unique_ptr<Source> main_, expenses_, trips_;
  NameList locations_{"location"};
  NameList methods_{"method"};
  NameList vehicles_{"vehicle"};
};

}  // namespace daybook
