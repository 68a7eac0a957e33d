// Reading one period of a day book: tables and columns by name, an index
// range over the date where the base has one, and the three lists.
#include "summary/read.h"

#include <algorithm>

#include "jet/base/error.h"
#include "jet/index/index_reader.h"

namespace daybook {
namespace {

// Reads the rows of a period from the day book's tables and hands each to a callback as a plain
// struct. The PeriodReader constructor resolves names to row positions once, checks the column
// types and loads the three lists. forEachDay, forEachExpense and forEachTrip then share walk,
// which uses the date index that resolve found, or scans the table without one. Both ways end in
// the same day test, so the index only narrows what is read and does not decide what belongs to
// the period.
enum class Kind { Date, Whole, Text, YesNo };

// Must agree with the value readers below: wholeValue handles the three widths let in as Whole,
// and a further type accepted only here would read as empty.
bool hasKind(const jet::ColumnDef& column, Kind kind) {
  using T = jet::ColumnType;
  const auto type = static_cast<T>(column.typeCode);
  switch (kind) {
    case Kind::Date: return type == T::DateTime;
    case Kind::Whole: return type == T::Byte || type == T::Integer || type == T::Long;
    case Kind::Text: return type == T::Text || type == T::Memo;
    case Kind::YesNo: return type == T::Boolean;
  }
  return false;
}

const char* kindName(Kind kind) {
  switch (kind) {
    case Kind::Date: return "Date/Time";
    case Kind::Whole: return "a whole number";
    case Kind::Text: return "Text";
    case Kind::YesNo: return "Yes/No";
  }
  return "";
}

// Widens the three integer types to 32 bits without loss. A value of another type gives nullopt,
// not 0, so a row without a key stays distinct from one with key 0.
std::optional<std::int32_t> wholeValue(const jet::Value& v) {
  if (const auto* x = std::get_if<std::int32_t>(&v)) return *x;
  if (const auto* x = std::get_if<std::int16_t>(&v)) return *x;
  if (const auto* x = std::get_if<std::uint8_t>(&v)) return *x;
  return std::nullopt;
}

// Anything but a string gives empty text, so callers cannot tell a missing text from an empty one.
std::string textValue(const jet::Value& v) {
  const auto* text = std::get_if<std::string>(&v);
  return text ? *text : std::string{};
}

bool yesNoValue(const jet::Value& v) {
  const auto* b = std::get_if<bool>(&v);
  return b && *b;
}

}  // namespace

// A table of the day book, the places of its columns in a row, and the
// index that starts with its date (if any).
struct PeriodReader::Source {
  // Not owned: this and dateIndex point into the database's definitions, which is why the database
  // must outlive the reader.
  const jet::TableDef* table = nullptr;
  std::vector<int> positions;  // in the order the columns were asked for
  // Stays -1 for the list tables, which have no date column and are not passed to walk.
  int datePosition = -1;
  // Null makes walk scan the table.
  const jet::RealIndexDef* dateIndex = nullptr;
};

namespace {

using Source = PeriodReader::Source;

// Resolves table `name` and columns `columns` (each with its kind); the
// first column of kind Date is the one periods are taken on.
std::unique_ptr<Source> resolve(jet::Database& db, std::string_view name,
                                std::initializer_list<std::pair<std::string_view, Kind>> columns) {
  auto source = std::make_unique<Source>();
  const jet::TableDef& table = db.table(name);
  source->table = &table;
  for (const auto& [column, kind] : columns) {
    const jet::ColumnDef* def = table.findColumn(column);
    if (!def)
      throw jet::Error(jet::ErrorCode::NotFound,
                       "table \"" + table.name + "\" has no column \"" + std::string(column) + "\"",
                       db.path());
    if (!hasKind(*def, kind))
      throw jet::Error(jet::ErrorCode::Unsupported,
                       "column \"" + def->name + "\" of table \"" + table.name + "\" is " +
                           jet::columnTypeName(def->typeCode) + ", not " + kindName(kind),
                       db.path());
    // Rows are read by position, while an index names its columns by number, so the two are kept
    // apart here.
    const int position = table.columnPosition(def->number);
    source->positions.push_back(position);
    if (kind == Kind::Date && source->datePosition < 0) {
      source->datePosition = position;
      // The narrowest ascending index whose first column is the date.
      for (const auto& real : table.realIndexes) {
        // The walk seeks the low date and moves upward, which needs the date as the leading column
        // and in ascending order.
        if (real.columns.empty() || real.columns.front().columnNumber != def->number ||
            !real.columns.front().ascending)
          continue;
        // An index on the date alone is preferred to one on the date and more columns; between
        // equal widths the first found stays.
        if (!source->dateIndex || real.columns.size() < source->dateIndex->columns.size())
          source->dateIndex = &real;
      }
    }
  }
  return source;
}

// A row without a key is skipped, as no lookup could reach it. For a key seen twice, add keeps the
// name scanned first.
NameList readList(jet::Database& db, std::string_view table, std::string_view key,
                  std::string_view name, std::string noun) {
  const auto source = resolve(db, table, {{key, Kind::Whole}, {name, Kind::Text}});
  NameList list(std::move(noun));
  jet::TableCursor cursor = db.scan(*source->table);
  while (cursor.next()) {
    const jet::Row& row = cursor.values();
    if (const auto k = wholeValue(row[source->positions[0]]))
      list.add(*k, textValue(row[source->positions[1]]));
  }
  return list;
}

}  // namespace

// The subtraction is unsigned because signed overflow is undefined in C++. Start 100 and end 150
// give 50; start 100 without an end gives -100; end 2147483647 and start -1 wrap to -2147483648.
std::int32_t TripRow::miles() const {
  const auto e = static_cast<std::uint32_t>(end.value_or(0));
  const auto s = static_cast<std::uint32_t>(start.value_or(0));
  return static_cast<std::int32_t>(e - s);  // wraps as 32-bit arithmetic does
}

std::string NameList::nameOf(std::optional<std::int32_t> key) const {
  if (!key) return "(no " + noun_ + ")";
  const auto found = names_.find(*key);
  return found == names_.end() ? "(unknown " + noun_ + ")" : found->second;
}

// The first heading comes from nameOf, but the second is spelled out again here, so a change of
// its wording must be made in both places.
bool NameList::isHeading(const std::string& name) const {
  return name == nameOf(std::nullopt) || name == "(unknown " + noun_ + ")";
}

// The order of the columns in each list is the order of `positions`, and the forEach methods index
// it by number: p[0] is the date, p[1] the column after it. Reordering a list here means changing
// those indexes too. A missing or wrongly typed column throws here, before anything of a period is
// read.
PeriodReader::PeriodReader(jet::Database& db)
    : db_(db),
      main_(resolve(db, "Main", {{"Date", Kind::Date}, {"Location", Kind::Whole},
                                 {"Meal", Kind::YesNo}, {"Lodging", Kind::YesNo}})),
      expenses_(resolve(db, "Expenses", {{"date", Kind::Date}, {"description", Kind::Text},
                                         {"payee", Kind::Text}, {"pmt_method", Kind::Whole},
                                         {"amount", Kind::Whole}})),
      trips_(resolve(db, "Milage", {{"date", Kind::Date}, {"start_milage", Kind::Whole},
                                    {"end_milage", Kind::Whole}, {"reason", Kind::Text},
                                    {"vehicle", Kind::Whole}})),
      locations_(readList(db, "Location", "Location", "Location_Name", "location")),
      methods_(readList(db, "Payment", "pmt_method", "pmt_method_name", "method")),
      vehicles_(readList(db, "Vehicle", "vehicle", "vehicle_name", "vehicle")) {}

// Defined here because the unique_ptr members need the complete Source to delete it, and the
// header only declares it.
PeriodReader::~PeriodReader() = default;

// The lengths are compared first, since std::equal reads as many characters of the stored name as
// `table` has. A name that is none of the three period tables gives false.
bool PeriodReader::usesDateIndex(std::string_view table) const {
  for (const Source* s : {main_.get(), expenses_.get(), trips_.get()})
    if (s->table->name.size() == table.size() &&
        std::equal(table.begin(), table.end(), s->table->name.begin(),
                   [](char a, char b) { return std::tolower(a) == std::tolower(b); }))
      return s->dateIndex != nullptr;
  return false;
}

void PeriodReader::walk(Source& source, const Period& period, bool inDateOrder,
                        const std::function<void(const jet::Row&, StoredDay)>& visit) {
  // Every path below hands its rows out through this test, which drops rows without a date, with a
  // date storedDay cannot place, or outside the period.
  auto visitIfInPeriod = [&](const jet::Row& row) {
    const auto* date = std::get_if<jet::DateTime>(&row[source.datePosition]);
    if (!date) return;
    const auto day = storedDay(date->days);
    if (day && period.contains(day->day)) visit(row, *day);
  };
  if (!source.dateIndex) {
    jet::TableCursor cursor = db_.scan(*source.table);
    if (!inDateOrder) {
      while (cursor.next()) visitIfInPeriod(cursor.values());
      return;
    }
    // Rows are copied because the cursor moves on before they can be sorted. Testing the day first
    // keeps the memory to the size of the period, not of the table.
    std::vector<std::pair<double, jet::Row>> rows;  // the period's only
    while (cursor.next()) {
      const auto* date = std::get_if<jet::DateTime>(&cursor.values()[source.datePosition]);
      if (!date) continue;
      if (const auto day = storedDay(date->days); day && period.contains(day->day))
        rows.emplace_back(date->days, cursor.values());
    }
    // Sorts by the full stored number, time of day included; the stable sort leaves rows of equal
    // value in scan order.
    std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [date, row] : rows) visitIfInPeriod(row);
    return;
  }
  // A day d >= 0 holds the stored values [d, d + 1); a day before
  // 1899-12-30 holds (d - 1, d], its time being a positive fraction of a
  // negative count. The walk covers both and the day test picks.
  const double low = period.first >= 0 ? period.first : period.first - 1.0;
  // Days 10 to 20 give the range from 10.0 up to, but without, 21.0, so a time late on day 20 is
  // still in. A first day of -1 gives a low of -2.0; an entry at exactly -2.0 belongs to day -2,
  // and the day test drops it.
  const double high = period.last + 1.0;
  jet::IndexReader index(db_, *source.table, *source.dateIndex);
  const jet::Value bounds[] = {jet::DateTime{low}, jet::DateTime{high}};
  const auto lowKey = index.keys().encodeValues(std::span(&bounds[0], 1));
  const auto highKey = index.keys().encodeValues(std::span(&bounds[1], 1));
  if (!lowKey || !highKey)
    throw jet::Error(jet::ErrorCode::Internal, "no index key for a date", db_.path());
  // The index gives the rows of the period in date order, scattered over
  // the table's pages; they are read in page order, each page once, and
  // handed out in date order only when the caller needs it.
  std::vector<std::pair<jet::RowLocation, std::size_t>> places;
  jet::IndexCursor cursor = index.seek(*lowKey);
  while (cursor.next()) {
    const jet::IndexEntry& entry = cursor.entry();
    // The first key not below the high key ends the walk, which makes the upper bound exclusive.
    if (!std::lexicographical_compare(entry.key.begin(), entry.key.end(), highKey->begin(), highKey->end()))
      break;
    // The size before the insertion is the entry's rank in date order, kept so that the order can
    // be restored after the sort by place.
    places.emplace_back(entry.row, places.size());
  }
  std::sort(places.begin(), places.end());
  if (!inDateOrder) {
    for (const auto& place : places)
      if (const auto row = db_.readRow(*source.table, place.first)) visitIfInPeriod(*row);
    return;
  }
  // One slot per rank. If the index names rows on pages 7, 3 and 7 with ranks 0, 1 and 2, they are
  // read as 3, 7, 7 into slots 1, 0 and 2, then visited from slot 0 up. A row that readRow does
  // not return leaves its slot empty and is skipped.
  std::vector<std::optional<jet::Row>> rows(places.size());
  for (const auto& [location, order] : places) rows[order] = db_.readRow(*source.table, location);
  for (const auto& row : rows)
    if (row) visitIfInPeriod(*row);
}

void PeriodReader::forEachDay(const Period& period, bool inDateOrder,
                              const std::function<void(const DayRow&)>& visit) {
  const auto& p = main_->positions;
  // p[0], the date, is not read again in these callbacks: walk has already turned it into `day`.
  walk(*main_, period, inDateOrder, [&](const jet::Row& row, StoredDay day) {
    visit(DayRow{day, wholeValue(row[p[1]]), yesNoValue(row[p[2]]), yesNoValue(row[p[3]])});
  });
}

void PeriodReader::forEachExpense(const Period& period, bool inDateOrder,
                                  const std::function<void(const ExpenseRow&)>& visit) {
  const auto& p = expenses_->positions;
  walk(*expenses_, period, inDateOrder, [&](const jet::Row& row, StoredDay day) {
    visit(ExpenseRow{day, textValue(row[p[1]]), textValue(row[p[2]]), wholeValue(row[p[3]]),
                     wholeValue(row[p[4]])});
  });
}

// The two readings are passed on as stored, empty ones included; the distance is worked out only
// when TripRow::miles() is called.
void PeriodReader::forEachTrip(const Period& period, bool inDateOrder,
                               const std::function<void(const TripRow&)>& visit) {
  const auto& p = trips_->positions;
  walk(*trips_, period, inDateOrder, [&](const jet::Row& row, StoredDay day) {
    visit(TripRow{day, wholeValue(row[p[1]]), wholeValue(row[p[2]]), textValue(row[p[3]]),
                  wholeValue(row[p[4]])});
  });
}

}  // namespace daybook
