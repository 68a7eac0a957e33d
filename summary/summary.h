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
// - a month counts the days, rows and sums of its days; the months are
//   every month of the period, or for a period of more than 120 months
//   only those with a day record, an expense or a trip.
// Rates give money in cents (see values.h and rates.h): each rule's miles
// or days times its rate, rounded to the cent, per kind the sum of its
// rules, and the sum of the kinds. An amount that does not fit in 64-bit
// cents is refused (AmountTooLarge), never wrapped.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "summary/rates.h"
#include "summary/read.h"

namespace daybook {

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

// One amount of a deduction: the miles or days that one rule (or none)
// held for, and their money.
struct DeductionLine {
  RateKind kind = RateKind::Mile;
  int rule = -1;  // index into the summary's rules; -1: no rule held
  std::int64_t units = 0;
  std::int64_t cents = 0;
};

struct Deductions {
  // By kind; per kind the rules' lines in the rules' order, then the line
  // without a rate. A kind no rule held for in the period has one line of
  // its units (the rule holding on the last day, or none) and 0.00.
  std::vector<DeductionLine> lines;
  std::int64_t mileageCents = 0;
  std::int64_t mealCents = 0;
  std::int64_t lodgingCents = 0;
  std::int64_t totalCents = 0;
  std::int64_t centsOf(RateKind kind) const {
    return kind == RateKind::Mile ? mileageCents : kind == RateKind::Meal ? mealCents : lodgingCents;
  }
};

// One month of the period.
struct MonthFigures {
  MonthNumber month = 0;
  std::int64_t days = 0;
  std::int64_t mealDays = 0;
  std::int64_t lodgingDays = 0;
  std::int64_t expenses = 0;
  std::int64_t expenseTotal = 0;
  std::int64_t trips = 0;
  std::int64_t miles = 0;
};

struct Summary {
  Period period;
  RateRules rules;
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
  std::vector<MonthFigures> months;
  std::vector<Flag> flagged;  // only reasons that occurred, in a fixed order
  std::optional<Deductions> deductions;  // when any rule is given
};

// The reasons a row is flagged.
inline constexpr const char* kTimedDate = "date with a time of day";
inline constexpr const char* kEmptyAmount = "empty amount";
inline constexpr const char* kEmptyReading = "empty reading";
inline constexpr const char* kNegativeTrip = "negative trip";

Summary summarize(PeriodReader& reader, const Period& period, const RateRules& rules = {});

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
