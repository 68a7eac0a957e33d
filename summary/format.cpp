// Writing the period summary and the log as text, CSV and JSON.
#include "summary/format.h"

#include <algorithm>

#include "jet/util/json_export.h"
#include "summary/csv.h"

namespace daybook {
namespace {

// Characters (not bytes) of UTF-8 text, for aligning columns.
std::size_t width(std::string_view utf8) {
  // UTF-8 continuation bytes have the top bits 10 and are skipped, so the two bytes of "é" count
  // as one. It counts code points: a combining mark adds one, and a double-width character also
  // counts as one.
  return static_cast<std::size_t>(
      std::count_if(utf8.begin(), utf8.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

// A table of text cells printed with aligned columns: the first column to
// the left, the others to the right (they hold numbers), unless `leftColumns`
// says more columns are text, or `trailingText` that the last ones are.
class TextTable {
 public:
  // columns_ is taken from the header before the body moves it away; trailingText is counted back
  // from that number, not from the length of a row.
  explicit TextTable(std::vector<std::string> header, std::size_t leftColumns = 1, std::size_t trailingText = 0)
      : left_(leftColumns), trailing_(trailingText), columns_(header.size()) {
    // The header is simply the first row, so it is measured and aligned like the data under it.
    rows_.push_back(std::move(header));
  }
  void add(std::vector<std::string> row) { rows_.push_back(std::move(row)); }
  // Goes over the rows twice, first for the widest cell of each column, then to write them, so
  // nothing can be printed until all rows have been added.
  void print(std::ostream& out, std::string_view indent = "") const {
    std::vector<std::size_t> widths;
    for (const auto& row : rows_)
      for (std::size_t i = 0; i < row.size(); ++i) {
        // i rises by one at a time, so adding a single entry is enough, and a row longer than the
        // header gets its columns too.
        if (widths.size() <= i) widths.push_back(0);
        widths[i] = std::max(widths[i], width(row[i]));
      }
    for (const auto& row : rows_) {
      std::string line(indent);
      for (std::size_t i = 0; i < row.size(); ++i) {
        // The width is the maximum over all rows, so this unsigned subtraction cannot go below
        // zero.
        const std::string pad(widths[i] - width(row[i]), ' ');
        if (i) line += "  ";
        // With five columns, one on the left and one trailing, column 0 passes the first test and
        // column 4 the second (4 + 1 >= 5); columns 1 to 3 are set to the right.
        const bool left = i < left_ || i + trailing_ >= columns_;
        line += left ? row[i] + (i + 1 < row.size() ? pad : "") : pad + row[i];
      }
      // Blank cells at the end leave spaces behind. On a line with nothing but spaces the search
      // returns npos, and npos + 1 wraps to 0, so the whole line is cleared.
      line.erase(line.find_last_not_of(' ') + 1);
      out << line << '\n';
    }
  }

 private:
  std::size_t left_, trailing_, columns_;
  std::vector<std::vector<std::string>> rows_;
};

std::string number(std::int64_t n) { return std::to_string(n); }

// A missing number becomes an empty cell, which keeps it apart from a real 0.
std::string optionalNumber(const std::optional<std::int32_t>& n) {
  return n ? std::to_string(*n) : std::string{};
}

// JSON needs a value after the key, so a missing number is written as null rather than as nothing.
std::string jsonOptional(const std::optional<std::int32_t>& n) {
  return n ? std::to_string(*n) : std::string("null");
}

// The "All" row shows the `count` and `total` passed in, not a sum over the groups. Without
// `withTotal` both are ignored and rows have two cells, so the header must have two names as well.
void printGroups(std::ostream& out, const std::vector<Group>& groups, std::vector<std::string> header,
                 bool withTotal, std::int64_t count, std::int64_t total) {
  TextTable table(std::move(header));
  for (const Group& g : groups)
    table.add(withTotal ? std::vector{g.name, number(g.count), number(g.total)}
                        : std::vector{g.name, number(g.count)});
  if (withTotal) table.add({"All", number(count), number(total)});
  table.print(out);
}

// A deduction line's rate as text, empty without one.
std::string lineRate(const Summary& s, const DeductionLine& line) {
  // A negative rule index means the line has no rule; it is tested before the cast, which would
  // turn -1 into a huge index.
  return line.rule < 0 ? std::string() : rateText(s.rules.rules()[static_cast<std::size_t>(line.rule)].rate);
}

// The group names are escaped, but `countName` and `totalName` go out as they are, so they must be
// plain key names. A null `totalName` leaves that key out.
void jsonGroups(std::ostream& out, const std::vector<Group>& groups, const char* countName,
                const char* totalName) {
  out << '[';
  for (std::size_t i = 0; i < groups.size(); ++i) {
    out << (i ? ", " : "") << "{\"name\": " << jet::jsonString(groups[i].name) << ", \"" << countName
        << "\": " << groups[i].count;
    if (totalName) out << ", \"" << totalName << "\": " << groups[i].total;
    out << '}';
  }
  out << ']';
}

const char* yesNo(bool b) { return b ? "yes" : "no"; }

}  // namespace

// Writes the sections in a fixed order, each after a blank line. Days, locations, payment methods
// and vehicles are printed even when they have no rows; flags, months and deductions disappear
// with their heading when there is nothing to show.
void writeSummaryText(const Summary& s, std::ostream& out) {
  out << "Period " << isoDay(s.period.first) << " to " << isoDay(s.period.last) << "\n\n";
  TextTable days({"Days", ""});
  days.add({"with a day record", number(s.days)});
  days.add({"with the meal deduction", number(s.mealDays)});
  days.add({"with the lodging deduction", number(s.lodgingDays)});
  days.print(out);
  out << '\n';
  // Locations have no total row, so the two zeros are not used.
  printGroups(out, s.locations, {"Location", "Days"}, false, 0, 0);
  out << '\n';
  printGroups(out, s.byMethod, {"Payment method", "Expenses", "Amount"}, true, s.expenses, s.expenseTotal);
  out << '\n';
  printGroups(out, s.byVehicle, {"Vehicle", "Trips", "Miles"}, true, s.trips, s.miles);
  if (!s.flagged.empty()) {
    out << '\n';
    // Two columns on the left: the table's name and the reason are both text, and just the row
    // count is a number.
    TextTable flags({"Flagged", "Reason", "Rows"}, 2);
    for (const Flag& f : s.flagged) flags.add({f.table, f.reason, number(f.count)});
    flags.print(out);
  }
  if (!s.months.empty()) {
    out << '\n';
    TextTable months({"Month", "Days", "Meal", "Lodging", "Expenses", "Amount", "Trips", "Miles"});
    for (const MonthFigures& m : s.months)
      months.add({isoMonth(m.month), number(m.days), number(m.mealDays), number(m.lodgingDays), number(m.expenses),
                  number(m.expenseTotal), number(m.trips), number(m.miles)});
    months.print(out);
  }
  if (s.deductions) {
    out << '\n';
    // The first column and the last one, the rule's text, go to the left; rate, units and amount
    // between them go to the right.
    TextTable money({"Deduction", "Rate", "Units", "Amount", "Rule"}, 1, 1);
    for (const DeductionLine& line : s.deductions->lines)
      money.add({deductionName(line.kind), lineRate(s, line), number(line.units), centsText(line.cents),
                 ruleText(s.rules, line.rule)});
    // The total comes from totalCents, not from adding up the lines printed above. The blanks keep
    // it under Amount, the fourth column.
    money.add({"total", "", "", centsText(s.deductions->totalCents), ""});
    money.print(out);
  }
}

// All rows have the same four columns, and the first says what the row is about. Overall figures
// leave the name empty, while the group rows after them carry it, so adding up the whole count
// column would count expenses and trips twice.
void writeSummaryCsv(const Summary& s, std::ostream& out) {
  CsvWriter csv(out);
  // Wraps counts and totals as number cells, unlike names and dates, which are passed as text.
  const auto n = [](std::int64_t v) { return CsvCell::number(v); };
  const std::string first = isoDay(s.period.first), last = isoDay(s.period.last);
  csv.row({"section", "name", "count", "total"});
  csv.row({"from", first, "", ""});
  csv.row({"to", last, "", ""});
  csv.row({"days", "", n(s.days), ""});
  csv.row({"meal_days", "", n(s.mealDays), ""});
  csv.row({"lodging_days", "", n(s.lodgingDays), ""});
  for (const Group& g : s.locations) csv.row({"location", g.name, n(g.count), ""});
  csv.row({"expenses", "", n(s.expenses), n(s.expenseTotal)});
  for (const Group& g : s.byMethod) csv.row({"method", g.name, n(g.count), n(g.total)});
  csv.row({"mileage", "", n(s.trips), n(s.miles)});
  for (const Group& g : s.byVehicle) csv.row({"vehicle", g.name, n(g.count), n(g.total)});
  for (const Flag& f : s.flagged) csv.row({"flagged", f.table + ": " + f.reason, n(f.count), ""});
  if (s.deductions) {
    const Deductions& d = *s.deductions;
    for (const DeductionLine& line : d.lines) {
      const std::string rate = lineRate(s, line);
      // The name column joins the deduction's name, its rate and its rule, such as "NAME at RATE,
      // RULE". Without a rate the " at " goes too, giving "NAME, RULE".
      csv.row({"deduction_line",
               std::string(deductionName(line.kind)) + (rate.empty() ? "" : " at " + rate) + ", " +
                   ruleText(s.rules, line.rule),
               n(line.units), CsvCell::number(centsText(line.cents))});
    }
    // One row for each kind in kRateKinds, whether or not a line above has that kind, so a reader
    // finds the same kinds every time deductions are present.
    for (const RateKind kind : kRateKinds)
      csv.row({"deduction", deductionName(kind), "", CsvCell::number(centsText(d.centsOf(kind)))});
    csv.row({"deduction", "total", "", CsvCell::number(centsText(d.totalCents))});
  }
}

// Writes the object piece by piece, so each part must leave the commas and brackets right for the
// next. Text from the data goes through jsonString; dates, months and amounts are written
// directly, amounts without quotes so that they read as numbers.
void writeSummaryJson(const Summary& s, std::ostream& out) {
  out << "{\"from\": \"" << isoDay(s.period.first) << "\", \"to\": \"" << isoDay(s.period.last)
      << "\", \"days\": " << s.days << ", \"meal_days\": " << s.mealDays
      << ", \"lodging_days\": " << s.lodgingDays << ", \"locations\": ";
  jsonGroups(out, s.locations, "days", nullptr);
  out << ", \"expenses\": {\"count\": " << s.expenses << ", \"total\": " << s.expenseTotal
      << ", \"by_method\": ";
  jsonGroups(out, s.byMethod, "count", "total");
  out << "}, \"mileage\": {\"trips\": " << s.trips << ", \"miles\": " << s.miles << ", \"by_vehicle\": ";
  jsonGroups(out, s.byVehicle, "trips", "miles");
  out << "}, \"flagged\": [";
  for (std::size_t i = 0; i < s.flagged.size(); ++i)
    out << (i ? ", " : "") << "{\"table\": " << jet::jsonString(s.flagged[i].table)
        << ", \"reason\": " << jet::jsonString(s.flagged[i].reason) << ", \"count\": " << s.flagged[i].count
        << '}';
  // Unlike the text form, which drops the section, no months gives an empty array here.
  out << "], \"months\": [";
  for (std::size_t i = 0; i < s.months.size(); ++i) {
    const MonthFigures& m = s.months[i];
    out << (i ? ", " : "") << "{\"month\": \"" << isoMonth(m.month) << "\", \"days\": " << m.days
        << ", \"meal_days\": " << m.mealDays << ", \"lodging_days\": " << m.lodgingDays
        << ", \"expenses\": " << m.expenses << ", \"expense_total\": " << m.expenseTotal
        << ", \"trips\": " << m.trips << ", \"miles\": " << m.miles << '}';
  }
  out << ']';
  // Both deduction keys are left out when there are no deductions, so a reader must test for them.
  if (s.deductions) {
    const Deductions& d = *s.deductions;
    out << ", \"deductions\": {";
    // Each kind can end with a comma because "total" always follows and closes the object.
    for (const RateKind kind : kRateKinds) out << '"' << deductionName(kind) << "\": " << centsText(d.centsOf(kind)) << ", ";
    out << "\"total\": " << centsText(d.totalCents) << "}, \"deduction_lines\": [";
    for (std::size_t i = 0; i < d.lines.size(); ++i) {
      const DeductionLine& line = d.lines[i];
      // The kind is written with rateKindName, while the keys of "deductions" above come from
      // deductionName; a change to one does not reach the other.
      out << (i ? ", " : "") << "{\"kind\": \"" << rateKindName(line.kind) << "\", \"rate\": ";
      // A line without a rule still has all three keys, as null, so that every line has the same
      // shape.
      if (line.rule < 0) {
        out << "null, \"from\": null, \"location\": null";
      } else {
        // A rule may itself have no start date; then "from" alone is null.
        const RateRule& rule = s.rules.rules()[static_cast<std::size_t>(line.rule)];
        out << rateText(rule.rate) << ", \"from\": "
            << (rule.from ? '"' + isoDay(*rule.from) + '"' : std::string("null"))
            << ", \"location\": " << jet::jsonString(rule.location);
      }
      out << ", \"units\": " << line.units << ", \"amount\": " << centsText(line.cents) << '}';
    }
    out << ']';
  }
  out << "}\n";
}

// Each day is a heading line followed by its expenses and its trips, each as an indented table and
// only when there are some. The columns are aligned within one table, so widths differ from day to
// day.
void writeLogText(const Period& period, const std::vector<LogDay>& log, std::ostream& out) {
  out << "Log " << isoDay(period.first) << " to " << isoDay(period.last) << '\n';
  for (const LogDay& d : log) {
    out << '\n' << isoDay(d.day);
    if (d.hasRecord)
      out << "  " << d.location << "  meal " << yesNo(d.meal) << ", lodging " << yesNo(d.lodging);
    else
      out << "  (no day record)";
    out << '\n';
    if (!d.expenses.empty()) {
      // Three columns on the left leave only the amount on the right.
      TextTable table({"Description", "Payee", "Method", "Amount"}, 3);
      for (const LogExpense& e : d.expenses)
        table.add({e.description, e.payee, e.method, optionalNumber(e.amount)});
      table.print(out, "  ");
    }
    if (!d.trips.empty()) {
      TextTable table({"Start", "End", "Miles", "Reason", "Vehicle"}, 0);
      for (const LogTrip& t : d.trips)
        table.add({optionalNumber(t.start), optionalNumber(t.end), number(t.miles), t.reason, t.vehicle});
      table.print(out, "  ");
    }
  }
}

// Writes one row for each expense and each trip, repeating the day's own columns: a day with two
// expenses and one trip takes three rows. Days must therefore be counted by distinct date. Each
// row has the header's 14 cells, so a new column has to be added to the header and to all three
// kinds of row.
void writeLogCsv(const std::vector<LogDay>& log, std::ostream& out) {
  CsvWriter csv(out);
  csv.row({"date", "location", "meal", "lodging", "kind", "description", "payee", "method", "amount",
           "start", "end", "miles", "reason", "vehicle"});
  for (const LogDay& d : log) {
    const std::string date = isoDay(d.day);
    // Blank means the day has no record, which differs from a "no" in the record. The views point
    // at string literals, so they stay valid.
    const std::string_view meal = d.hasRecord ? yesNo(d.meal) : "";
    const std::string_view lodging = d.hasRecord ? yesNo(d.lodging) : "";
    // A day with neither expenses nor trips would otherwise be missing from the file; it gets a
    // row of kind "day".
    if (d.expenses.empty() && d.trips.empty())
      csv.row({date, d.location, meal, lodging, "day", "", "", "", "", "", "", "", "", ""});
    for (const LogExpense& e : d.expenses)
      csv.row({date, d.location, meal, lodging, "expense", e.description, e.payee, e.method,
               CsvCell::number(optionalNumber(e.amount)), "", "", "", "", ""});
    for (const LogTrip& t : d.trips)
      csv.row({date, d.location, meal, lodging, "trip", "", "", "", "", CsvCell::number(optionalNumber(t.start)),
               CsvCell::number(optionalNumber(t.end)), CsvCell::number(t.miles), t.reason, t.vehicle});
  }
}

// Writes each day as one object on a line of its own. The location, meal and lodging keys appear
// only when the day has a record, while "expenses" and "trips" are always there, empty if need be.
void writeLogJson(const Period& period, const std::vector<LogDay>& log, std::ostream& out) {
  out << "{\"from\": \"" << isoDay(period.first) << "\", \"to\": \"" << isoDay(period.last)
      << "\", \"days\": [";
  for (std::size_t i = 0; i < log.size(); ++i) {
    const LogDay& d = log[i];
    // The separator comes before the item: the first day gets just the line break and indent,
    // later ones a comma first, so none is left after the last.
    out << (i ? ",\n  " : "\n  ") << "{\"date\": \"" << isoDay(d.day) << '"';
    if (d.hasRecord)
      out << ", \"location\": " << jet::jsonString(d.location) << ", \"meal\": " << (d.meal ? "true" : "false")
          << ", \"lodging\": " << (d.lodging ? "true" : "false");
    out << ", \"expenses\": [";
    for (std::size_t j = 0; j < d.expenses.size(); ++j) {
      const LogExpense& e = d.expenses[j];
      out << (j ? ", " : "") << "{\"description\": " << jet::jsonString(e.description)
          << ", \"payee\": " << jet::jsonString(e.payee) << ", \"method\": " << jet::jsonString(e.method)
          << ", \"amount\": " << jsonOptional(e.amount) << '}';
    }
    out << "], \"trips\": [";
    for (std::size_t j = 0; j < d.trips.size(); ++j) {
      const LogTrip& t = d.trips[j];
      out << (j ? ", " : "") << "{\"start\": " << jsonOptional(t.start) << ", \"end\": " << jsonOptional(t.end)
          << ", \"miles\": " << t.miles << ", \"reason\": " << jet::jsonString(t.reason)
          << ", \"vehicle\": " << jet::jsonString(t.vehicle) << '}';
    }
    out << "]}";
  }
  // An empty log closes its array at once, as []; otherwise the bracket goes on a line after the
  // last day.
  out << (log.empty() ? "]}\n" : "\n]}\n");
}

}  // namespace daybook
