// What the days of a period add up to, and the day-by-day log of it.
//
// The figures (summarize()) and the log (dayLog()) are read from an open
// base through PeriodReader; neither needs Qt. A period includes its first
// and its last day. Counting rules, as a person reading the day book would
// expect them:
// - a day counts once, with its day record; a date carrying a time of day
//   (which the day book never shows) still counts toward its calendar day
//   and is flagged; when a day has several records (a pure date and timed
//   ones), the earliest is the day's record: the pure one when there is one;
// - names come from the lists; an empty key and a key that no list row has
//   are counted under the headings "(no location)" / "(unknown location)"
//   (and so for methods and vehicles). Groups are ordered by name, the two
//   headings last;
// - an empty amount counts 0 and is flagged; a trip's miles are end - start
//   with an empty reading counting 0, as the mileage grid shows them; a
//   trip with an empty reading or with fewer than 0 miles is flagged.
// Rates give money in cents (see values.h): miles times the mile
// rate, meal days times the meal rate, lodging days times the lodging rate,
// each rounded to the cent, and their sum.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "summary/read.h"

namespace daybook {

struct Rates {
  std::optional<std::int64_t> mile;     // millionths per mile
  std::optional<std::int64_t> meal;     // millionths per meal-deduction day
  std::optional<std::int64_t> lodging;  // millionths per lodging-deduction day
  bool any() const { return mile || meal || lodging; }
};

// A name with how many rows (days, expenses or trips) it has and their sum
// (amount or miles; 0 for locations).
struct Group {
  std::string name;
  std::int64_t count = 0;
  std::int64_t total = 0;
};

struct Flag {
  std::string table;
  std::string reason;
  std::int64_t count = 0;
};

struct Deductions {
  std::int64_t mileageCents = 0;
  std::int64_t mealCents = 0;
  std::int64_t lodgingCents = 0;
  std::int64_t totalCents() const { return mileageCents + mealCents + lodgingCents; }
};

struct Summary {
  Period period;
  Rates rates;
  std::int64_t days = 0;
  std::int64_t mealDays = 0;
  std::int64_t lodgingDays = 0;
  std::vector<Group> locations;  // count: days
  std::int64_t expenses = 0;
  std::int64_t expenseTotal = 0;
  std::vector<Group> byMethod;
  std::int64_t trips = 0;
  std::int64_t miles = 0;
  std::vector<Group> byVehicle;
  std::vector<Flag> flagged;  // only reasons that occurred, in a fixed order
  std::optional<Deductions> deductions;  // when any rate is given
};

// The reasons a row is flagged.
inline constexpr const char* kTimedDate = "date with a time of day";
inline constexpr const char* kEmptyAmount = "empty amount";
inline constexpr const char* kEmptyReading = "empty reading";
inline constexpr const char* kNegativeTrip = "negative trip";

Summary summarize(PeriodReader& reader, const Period& period, const Rates& rates = {});

struct LogExpense {
  std::string description;
  std::string payee;
  std::string method;  // a name or a heading
  std::optional<std::int32_t> amount;
  bool timed = false;
};

struct LogTrip {
  std::optional<std::int32_t> start;
  std::optional<std::int32_t> end;
  std::int32_t miles = 0;
  std::string reason;
  std::string vehicle;  // a name or a heading
  bool timed = false;
};

// One day of the log: its record (when it has one) and its rows, in the
// order the base gives them.
struct LogDay {
  DaySerial day = 0;
  bool hasRecord = false;
  std::string location;  // empty without a record
  bool meal = false;
  bool lodging = false;
  std::vector<LogExpense> expenses;
  std::vector<LogTrip> trips;
};

// Every day of the period that has a record, an expense or a trip, in date
// order.
std::vector<LogDay> dayLog(PeriodReader& reader, const Period& period);

}  // namespace daybook
