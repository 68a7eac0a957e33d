// The rates deductions are reckoned by: a mileage rate that changes on given
// days, and meal and lodging rates per location with a default for the rest.
//
// A rule holds from its day (or from the first day on, without one) until
// the next rule of the same kind and location. A trip takes the mile rule
// that holds on its day; a meal or lodging day takes the rule of its own
// location that holds on it where there is one, else the default (the rule
// without a location) that holds on it. A day or a trip no rule holds for
// has no rate, and is counted as such.
//
// The rates file (`dovekdb summary --rates FILE`, and the summary window's
// rate table) is CSV with the header row `kind,location,from,rate`, then one
// row per rule: kind `mile`, `meal` or `lodging`; location a name from the
// location list (letter case ignored), empty for the default, and always
// empty for `mile`; from a day as YYYY-MM-DD, empty for "from the first day
// on"; rate as values.h reads one. Blank lines are skipped. Anything else is
// a RatesFileError naming the line.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "summary/values.h"

namespace daybook {

enum class RateKind { Mile, Meal, Lodging };
inline constexpr RateKind kRateKinds[] = {RateKind::Mile, RateKind::Meal, RateKind::Lodging};
// "mile", "meal", "lodging": the kind as the rates file names it.
const char* rateKindName(RateKind kind);
// "mileage", "meal", "lodging": the deduction of that kind.
const char* deductionName(RateKind kind);

// One rate per kind, each for every day and location (the command's
// --mile-rate, --meal-rate and --lodging-rate).
struct Rates {
  std::optional<std::int64_t> mile;     // millionths per mile
  std::optional<std::int64_t> meal;     // millionths per meal-deduction day
  std::optional<std::int64_t> lodging;  // millionths per lodging-deduction day
  bool any() const { return mile || meal || lodging; }
};

struct RateRule {
  RateKind kind = RateKind::Mile;
  std::string location;           // empty: the default
  std::optional<DaySerial> from;  // nullopt: from the first day on
  std::int64_t rate = 0;          // millionths
};

struct RatesFileError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The largest rates file read: far more than the most rules a file may hold
// (one short row each), and a bound on what a wrong file name can make a
// reader take into memory.
inline constexpr std::size_t kMostRatesFileBytes = 1 << 20;

class RateRules {
 public:
  RateRules() = default;
  static RateRules flat(const Rates& rates);
  // The rules of a rates file's text; throws RatesFileError.
  static RateRules fromCsv(std::string_view text);

  bool empty() const { return rules_.empty(); }
  bool hasLocationRules(RateKind kind) const;
  // Ordered by kind, then location, then day.
  const std::vector<RateRule>& rules() const { return rules_; }
  // The index in rules() of the rule that holds for `kind` at `location` on
  // `day`, or -1 when none does.
  int find(RateKind kind, std::string_view location, DaySerial day) const;

 private:
  int findExactly(RateKind kind, std::string_view location, DaySerial day) const;
  std::vector<RateRule> rules_;
};

// How a rule reads in a report: "every day", "from 2026-07-01",
// "from 2026-07-01, Oslo", "elsewhere" ...; "no rate" for none.
std::string ruleText(const RateRules& rules, int index);

}  // namespace daybook
