// The period's figures and its day-by-day log, from the rows PeriodReader
// visits.
#include "summary/summary.h"

#include <map>

namespace daybook {
namespace {

// The day records of the period, one per day: the earliest of the day (met
// first, in date order), so a pure date before any timed one.
std::map<DaySerial, DayRow> dayRecords(PeriodReader& reader, const Period& period,
                                       std::int64_t& timedCount) {
  std::map<DaySerial, DayRow> days;
  reader.forEachDay(period, true, [&](const DayRow& row) {
    // Counted before the day is reduced to one record, so timed records that lose to an earlier
    // one count too: a day with one pure and two timed records adds 2.
    if (row.date.timed) ++timedCount;
    // try_emplace leaves an existing entry alone, so the first row met for a day stays; assigning
    // instead would keep the last.
    days.try_emplace(row.date.day, row);
  });
  return days;
}

// Groups by name, ordered by name with the list's headings last.
class Grouping {
 public:
  explicit Grouping(const NameList& list) : list_(list) {}
  void add(const std::string& name, std::int64_t total) {
    Group& g = groups_[name];
    g.name = name;
    ++g.count;
    g.total += total;
  }
  std::vector<Group> result() const {
    std::vector<Group> names, headings;
    // The map already yields names in order, so splitting it in two and appending the headings
    // keeps both parts sorted.
    for (const auto& [name, group] : groups_) (list_.isHeading(name) ? headings : names).push_back(group);
    names.insert(names.end(), headings.begin(), headings.end());
    return names;
  }

 private:
  const NameList& list_;
  std::map<std::string, Group> groups_;
};

// Miles or days counted per rule that held for them, and those no rule held
// for, per kind.
class DeductionCount {
 public:
  // units_ gets one slot per rule here, and the rules are held by reference, so they must neither
  // change nor go away while counting.
  explicit DeductionCount(const RateRules& rules) : rules_(rules), units_(rules.rules().size()) {}
  void add(RateKind kind, std::string_view location, DaySerial day, std::int64_t units) {
    // Units are summed per rule and priced only in result(), so rounding to the cent happens once
    // per rule and not once per day or trip.
    const int rule = rules_.find(kind, location, day);
    (rule < 0 ? unrated_[static_cast<int>(kind)] : units_[static_cast<std::size_t>(rule)]) += units;
  }
  Deductions result(DaySerial lastDay) const {
    Deductions d;
    for (const RateKind kind : kRateKinds) {
      // Marks where this kind's lines begin, both to notice that it got none and to sum only its
      // own cents.
      const std::size_t first = d.lines.size();
      for (std::size_t i = 0; i < units_.size(); ++i)
        if (rules_.rules()[i].kind == kind && units_[i] != 0) d.lines.push_back(line(kind, int(i), units_[i]));
      const std::int64_t unrated = unrated_[static_cast<int>(kind)];
      // Three meal days that found no rule give a line with rule -1, 3 units and 0 cents. No meal
      // days at all give a line of 0 units under the rule found for the last day.
      if (unrated != 0 || d.lines.size() == first)
        d.lines.push_back(line(kind, unrated != 0 ? -1 : rules_.find(kind, {}, lastDay), unrated));
      std::int64_t sum = 0;
      for (std::size_t i = first; i < d.lines.size(); ++i) sum = checkedSum(sum, d.lines[i].cents, kind);
      (kind == RateKind::Mile ? d.mileageCents : kind == RateKind::Meal ? d.mealCents : d.lodgingCents) = sum;
      d.totalCents = checkedSum(d.totalCents, sum, kind);
    }
    return d;
  }

 private:
  DeductionLine line(RateKind kind, int rule, std::int64_t units) const {
    DeductionLine l{kind, rule, units, 0};
    // Units without a rule keep 0 cents, and -1 never reaches the index below.
    if (rule < 0) return l;
    const std::int64_t rate = rules_.rules()[static_cast<std::size_t>(rule)].rate;
    const auto cents = costInCents(units, rate);
    if (!cents)
      throw AmountTooLarge(std::string("the ") + deductionName(kind) + " deduction of " + std::to_string(units) +
                           (kind == RateKind::Mile ? " miles" : " days") + " at " + rateText(rate) +
                           " is too large to reckon (more than 92233720368547758.07)");
    l.cents = *cents;
    return l;
  }
  static std::int64_t checkedSum(std::int64_t a, std::int64_t b, RateKind kind) {
    const auto sum = addCents(a, b);
    if (!sum)
      throw AmountTooLarge(std::string("the deductions (") + deductionName(kind) +
                           ") add up to more than can be reckoned (92233720368547758.07)");
    return *sum;
  }

  const RateRules& rules_;
  std::vector<std::int64_t> units_;
  // Indexed by the numeric value of RateKind, so those values must stay within 0 to 2.
  std::int64_t unrated_[3] = {0, 0, 0};
};

// The months the summary lists: every month of the period, or only those
// with figures when the period is longer than kMostMonths.
constexpr MonthNumber kMostMonths = 120;

std::vector<MonthFigures> monthList(const Period& period, std::map<MonthNumber, MonthFigures>& months) {
  const MonthNumber first = monthOf(period.first), last = monthOf(period.last);
  // The difference is one less than the number of months: January 2020 to December 2029 gives 119
  // and lists all 120, while one month more leaves only the months already in the map. operator[]
  // adds the empty ones without touching existing figures.
  if (last - first < kMostMonths)
    for (MonthNumber m = first; m <= last; ++m) months[m].month = m;
  std::vector<MonthFigures> list;
  list.reserve(months.size());
  for (auto& [m, figures] : months) {
    // Entries that summarize() made through operator[] still have month 0, so the key is copied
    // in.
    figures.month = m;
    list.push_back(figures);
  }
  return list;
}

}  // namespace

Summary summarize(PeriodReader& reader, const Period& period, const RateRules& rules) {
  Summary s;
  s.period = period;
  s.rules = rules;
  std::int64_t timedDays = 0, timedExpenses = 0, timedTrips = 0;
  std::int64_t emptyAmounts = 0, emptyReadings = 0, negativeTrips = 0;
  std::map<MonthNumber, MonthFigures> months;
  // Bound to the summary's own copy of the rules, the list that the rule indexes in the lines
  // refer to, so s.rules must be set first.
  DeductionCount deductions(s.rules);

  const NameList& locationNames = reader.locations();
  Grouping locations(locationNames);
  // dayRecords() runs to its end before the first pass, so each day comes once here and timedDays
  // is already complete.
  for (const auto& [day, row] : dayRecords(reader, period, timedDays)) {
    ++s.days;
    s.mealDays += row.meal;
    s.lodgingDays += row.lodging;
    const std::string name = locationNames.nameOf(row.location);
    locations.add(name, 0);
    MonthFigures& month = months[monthOf(day)];
    ++month.days;
    month.mealDays += row.meal;
    month.lodgingDays += row.lodging;
    // A heading is no location a rule can name: such a day takes the default.
    const std::string_view where = locationNames.isHeading(name) ? std::string_view{} : std::string_view{name};
    if (row.meal) deductions.add(RateKind::Meal, where, day, 1);
    if (row.lodging) deductions.add(RateKind::Lodging, where, day, 1);
  }
  s.locations = locations.result();

  Grouping methods(reader.methods());
  reader.forEachExpense(period, false, [&](const ExpenseRow& row) {
    ++s.expenses;
    // An empty amount adds 0, but its row still counts as an expense, here and under its method
    // and month.
    s.expenseTotal += row.amount.value_or(0);
    timedExpenses += row.date.timed;
    emptyAmounts += !row.amount;
    methods.add(reader.methods().nameOf(row.method), row.amount.value_or(0));
    MonthFigures& month = months[monthOf(row.date.day)];
    ++month.expenses;
    month.expenseTotal += row.amount.value_or(0);
  });
  s.byMethod = methods.result();

  Grouping vehicles(reader.vehicles());
  reader.forEachTrip(period, false, [&](const TripRow& row) {
    const std::int32_t miles = row.miles();
    ++s.trips;
    s.miles += miles;
    timedTrips += row.date.timed;
    // A trip lacking both readings counts once. One lacking only the end reading can also count as
    // negative: 0 minus a start of 100 is -100 miles.
    emptyReadings += !row.start || !row.end;
    negativeTrips += miles < 0;
    vehicles.add(reader.vehicles().nameOf(row.vehicle), miles);
    MonthFigures& month = months[monthOf(row.date.day)];
    ++month.trips;
    month.miles += miles;
    // Mileage is looked up without a location, and negative miles lower the units of the rule that
    // holds that day.
    deductions.add(RateKind::Mile, {}, row.date.day, miles);
  });
  s.byVehicle = vehicles.result();
  s.months = monthList(period, months);

  const Flag flags[] = {{"Main", kTimedDate, timedDays},          {"Expenses", kTimedDate, timedExpenses},
                        {"Expenses", kEmptyAmount, emptyAmounts}, {"Milage", kTimedDate, timedTrips},
                        {"Milage", kEmptyReading, emptyReadings}, {"Milage", kNegativeTrip, negativeTrips}};
  for (const Flag& f : flags)
    if (f.count) s.flagged.push_back(f);

  // Without rules the field stays empty, which differs from deductions of 0. result() can throw
  // AmountTooLarge, and then no summary is returned.
  if (!s.rules.empty()) s.deductions = deductions.result(period.last);
  return s;
}

std::vector<LogDay> dayLog(PeriodReader& reader, const Period& period) {
  std::map<DaySerial, LogDay> days;
  // Creates the day on first use, so a day with only an expense or a trip still gets an entry,
  // with hasRecord false.
  auto dayOf = [&](DaySerial day) -> LogDay& {
    LogDay& d = days[day];
    d.day = day;
    return d;
  };
  std::int64_t timedDays = 0;
  for (const auto& [day, row] : dayRecords(reader, period, timedDays)) {
    LogDay& d = dayOf(day);
    d.hasRecord = true;
    d.location = reader.locations().nameOf(row.location);
    d.meal = row.meal;
    d.lodging = row.lodging;
  }
  reader.forEachExpense(period, true, [&](const ExpenseRow& row) {
    dayOf(row.date.day).expenses.push_back(LogExpense{row.description, row.payee,
                                                      reader.methods().nameOf(row.method),
                                                      row.amount, row.date.timed});
  });
  reader.forEachTrip(period, true, [&](const TripRow& row) {
    dayOf(row.date.day).trips.push_back(LogTrip{row.start, row.end, row.miles(), row.reason,
                                                reader.vehicles().nameOf(row.vehicle), row.date.timed});
  });
  std::vector<LogDay> log;
  log.reserve(days.size());
  // The map is discarded afterwards, so its entries are moved out; its key order puts the log in
  // date order.
  for (auto& [day, entry] : days) log.push_back(std::move(entry));
  return log;
}

}  // namespace daybook
