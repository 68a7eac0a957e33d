// Deduction rates by rules: read from a rates file and looked up by kind,
// location and day.
#include "summary/rates.h"

#include <algorithm>
#include <limits>
#include <tuple>

#include "summary/csv.h"

namespace daybook {
namespace {

// Turns rates, given as flat values or as the text of a rates file, into one ordered list of
// rules, and finds the rule that holds for a kind, location and day. fromCsv checks the rows one
// by one and then sorts; flat adds at most one rule per kind, already in order. The lookup depends
// on that order, because it scans the list and keeps the last match that has begun. Its result is
// an index into rules(), or -1, and ruleText turns that index into words.
std::string trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return std::string(text);
}

// Location names compare with their letter case ignored (ASCII, as the
// day book compares names), around spaces trimmed off.
std::string folded(std::string_view text) {
  std::string out = trimmed(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// The most rules a rates file may hold: far more than any real one, and a
// bound on what a wrong file can make the lookups cost.
constexpr std::size_t kMostRules = 10000;

// A rule without a day takes the smallest DaySerial, so it sorts ahead of the dated rules of its
// kind and location. Both the duplicate check and the sort use this key, so they agree on which
// locations are the same.
auto orderKey(const RateRule& r) {
  return std::make_tuple(r.kind, folded(r.location), r.from.value_or(std::numeric_limits<DaySerial>::min()));
}

}  // namespace

const char* rateKindName(RateKind kind) {
  switch (kind) {
    case RateKind::Mile: return "mile";
    case RateKind::Meal: return "meal";
    case RateKind::Lodging: return "lodging";
  }
  return "";
}

const char* deductionName(RateKind kind) { return kind == RateKind::Mile ? "mileage" : rateKindName(kind); }

RateRules RateRules::flat(const Rates& rates) {
  RateRules rules;
  const std::pair<RateKind, std::optional<std::int64_t>> given[] = {
      {RateKind::Mile, rates.mile}, {RateKind::Meal, rates.meal}, {RateKind::Lodging, rates.lodging}};
  // This is the order of the RateKind enumerators, so the list needs no sort. An unset rate adds
  // no rule, and find then gives -1 for that kind.
  for (const auto& [kind, rate] : given)
    if (rate) rules.rules_.push_back(RateRule{kind, {}, std::nullopt, *rate});
  return rules;
}

RateRules RateRules::fromCsv(std::string_view text) {
  std::vector<CsvRow> rows;
  try {
    rows = readCsv(text);
  } catch (const CsvSyntaxError& e) {
    // Rethrown so that a caller has one error type to catch for a bad rates file.
    throw RatesFileError(e.what());
  }
  // Blank lines go first, so that rows[0] is the header even when some stand above it. Each row
  // carries its own line number, so messages still point at the right line.
  std::erase_if(rows, [](const CsvRow& r) { return r.fields.size() == 1 && trimmed(r.fields[0]).empty(); });
  const auto fail = [](const CsvRow& row, const std::string& why) -> RatesFileError {
    return RatesFileError("line " + std::to_string(row.line) + ": " + why);
  };
  if (rows.empty()) throw RatesFileError("the rates file is empty; it starts with the row kind,location,from,rate");
  const std::vector<std::string> header = {"kind", "location", "from", "rate"};
  std::vector<std::string> got;
  for (const std::string& f : rows[0].fields) got.push_back(folded(f));
  if (got != header) throw fail(rows[0], "the first row is kind,location,from,rate");
  // Checked before the loop below, which compares each new rule with all earlier ones: 10000 rules
  // make about 50 million comparisons.
  if (rows.size() - 1 > kMostRules)
    throw RatesFileError("the rates file has more than " + std::to_string(kMostRules) + " rates");

  RateRules rules;
  for (std::size_t i = 1; i < rows.size(); ++i) {
    const CsvRow& row = rows[i];
    if (row.fields.size() != 4)
      throw fail(row, "a row has four fields (kind,location,from,rate), not " + std::to_string(row.fields.size()));
    RateRule rule;
    const std::string kind = folded(row.fields[0]);
    if (kind == "mile") rule.kind = RateKind::Mile;
    else if (kind == "meal") rule.kind = RateKind::Meal;
    else if (kind == "lodging") rule.kind = RateKind::Lodging;
    else throw fail(row, "the kind is mile, meal or lodging, not \"" + trimmed(row.fields[0]) + "\"");
    rule.location = trimmed(row.fields[1]);
    // find ignores the location for miles, so a mile rule with one could never be chosen.
    if (rule.kind == RateKind::Mile && !rule.location.empty())
      throw fail(row, "a mile rate is for every location: leave its location empty");
    if (const std::string from = trimmed(row.fields[2]); !from.empty()) {
      rule.from = parseIsoDay(from);
      if (!rule.from) throw fail(row, "from is a day as YYYY-MM-DD (or empty), not \"" + from + "\"");
    }
    const std::string rate = trimmed(row.fields[3]);
    const auto millionths = parseRate(rate);
    if (!millionths) throw fail(row, std::string("the rate is ") + kRateRule + ", not \"" + rate + "\"");
    rule.rate = *millionths;
    // Of two rules with equal keys, the lookup would silently take the later one.
    // "meal,Oslo,2026-07-01" and "meal, oslo ,2026-07-01" count as equal here.
    for (const RateRule& other : rules.rules_)
      if (orderKey(other) == orderKey(rule))
        throw fail(row, std::string("a second ") + rateKindName(rule.kind) + " rate for the same location and day");
    rules.rules_.push_back(std::move(rule));
  }
  // The file may list its rules in any order; findExactly needs them by day within a kind and
  // location.
  std::stable_sort(rules.rules_.begin(), rules.rules_.end(),
                   [](const RateRule& a, const RateRule& b) { return orderKey(a) < orderKey(b); });
  return rules;
}

bool RateRules::hasLocationRules(RateKind kind) const {
  return std::any_of(rules_.begin(), rules_.end(),
                     [&](const RateRule& r) { return r.kind == kind && !r.location.empty(); });
}

// Expects `location` already folded, since only the rule's side is folded here. An empty one
// matches the default rules alone, not every location. With one rule from no day and one from
// 2026-07-01, June 30 gives the first and July 1 the second.
int RateRules::findExactly(RateKind kind, std::string_view location, DaySerial day) const {
  int found = -1;
  for (std::size_t i = 0; i < rules_.size(); ++i) {
    const RateRule& r = rules_[i];
    if (r.kind != kind || (r.from && *r.from > day)) continue;
    if (location.empty() ? !r.location.empty() : folded(r.location) != location) continue;
    // Rules of one kind and location are ordered by day: the last that has
    // begun holds.
    found = static_cast<int>(i);
  }
  return found;
}

// Falls back to the default also when the location has rules but none has begun: with an Oslo meal
// rate from 2026-07-01 and an undated default, Oslo on June 30 takes the default.
int RateRules::find(RateKind kind, std::string_view location, DaySerial day) const {
  if (kind != RateKind::Mile && !location.empty() && hasLocationRules(kind)) {
    const std::string name = folded(location);
    if (!name.empty())
      if (const int own = findExactly(kind, name, day); own >= 0) return own;
  }
  return findExactly(kind, {}, day);
}

std::string ruleText(const RateRules& rules, int index) {
  if (index < 0) return "no rate";
  const RateRule& r = rules.rules()[static_cast<std::size_t>(index)];
  std::string text = r.from ? "from " + isoDay(*r.from) : std::string();
  std::string where = r.location;
  // An undated default meal rule reads "elsewhere" when another meal rule names a location, and
  // "every day" when none does.
  if (where.empty() && rules.hasLocationRules(r.kind)) where = "elsewhere";
  if (!where.empty()) text += (text.empty() ? "" : ", ") + where;
  return text.empty() ? "every day" : text;
}

}  // namespace daybook
