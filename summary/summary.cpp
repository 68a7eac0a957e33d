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
    if (row.date.timed) ++timedCount;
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
    for (const auto& [name, group] : groups_) (list_.isHeading(name) ? headings : names).push_back(group);
    names.insert(names.end(), headings.begin(), headings.end());
    return names;
  }

 private:
  const NameList& list_;
  std::map<std::string, Group> groups_;
};

}  // namespace

Summary summarize(PeriodReader& reader, const Period& period, const Rates& rates) {
  Summary s;
  s.period = period;
  s.rates = rates;
  std::int64_t timedDays = 0, timedExpenses = 0, timedTrips = 0;
  std::int64_t emptyAmounts = 0, emptyReadings = 0, negativeTrips = 0;

  Grouping locations(reader.locations());
  for (const auto& [day, row] : dayRecords(reader, period, timedDays)) {
    ++s.days;
    s.mealDays += row.meal;
    s.lodgingDays += row.lodging;
    locations.add(reader.locations().nameOf(row.location), 0);
  }
  s.locations = locations.result();

  Grouping methods(reader.methods());
  reader.forEachExpense(period, false, [&](const ExpenseRow& row) {
    ++s.expenses;
    s.expenseTotal += row.amount.value_or(0);
    timedExpenses += row.date.timed;
    emptyAmounts += !row.amount;
    methods.add(reader.methods().nameOf(row.method), row.amount.value_or(0));
  });
  s.byMethod = methods.result();

  Grouping vehicles(reader.vehicles());
  reader.forEachTrip(period, false, [&](const TripRow& row) {
    const std::int32_t miles = row.miles();
    ++s.trips;
    s.miles += miles;
    timedTrips += row.date.timed;
    emptyReadings += !row.start || !row.end;
    negativeTrips += miles < 0;
    vehicles.add(reader.vehicles().nameOf(row.vehicle), miles);
  });
  s.byVehicle = vehicles.result();

  const Flag flags[] = {{"Main", kTimedDate, timedDays},          {"Expenses", kTimedDate, timedExpenses},
                        {"Expenses", kEmptyAmount, emptyAmounts}, {"Milage", kTimedDate, timedTrips},
                        {"Milage", kEmptyReading, emptyReadings}, {"Milage", kNegativeTrip, negativeTrips}};
  for (const Flag& f : flags)
    if (f.count) s.flagged.push_back(f);

  if (rates.any()) {
    Deductions d;
    d.mileageCents = costInCents(s.miles, rates.mile.value_or(0));
    d.mealCents = costInCents(s.mealDays, rates.meal.value_or(0));
    d.lodgingCents = costInCents(s.lodgingDays, rates.lodging.value_or(0));
    s.deductions = d;
  }
  return s;
}

std::vector<LogDay> dayLog(PeriodReader& reader, const Period& period) {
  std::map<DaySerial, LogDay> days;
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
  for (auto& [day, entry] : days) log.push_back(std::move(entry));
  return log;
}

}  // namespace daybook
