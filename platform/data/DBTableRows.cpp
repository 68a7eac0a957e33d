// Listing, ordering and finding a table's rows through its indexes, and the
// conversion of values between the file's forms and a record's.
#include "platform/data/DBTableRows.h"

#include <algorithm>
#include <cmath>
#include <span>

#include <QString>

#include "jet/index/index_reader.h"
#include "platform/data/DB.h"

// The object keeps references to the database and to the table's definition, so both must outlive
// it. No row is listed until LoadAll, LoadMatching or Append fills places_; a load throws away the
// previous list first.
TTableRows::TTableRows(jet::Database& db, const std::string& tableName)
    : db_(db), table_(db.table(tableName)) {}

// The given columns have to be the first ones of the index, in the same order: for columns {2, 5}
// an index on 2, 5, 7 serves, one on 5, 2 does not. The first index that fits is taken. With
// `everyRow`, indexes that leave out nulls are passed over, because a walk of one could miss rows.
const jet::RealIndexDef* TTableRows::IndexOn(const std::vector<int>& columns, bool everyRow) const {
  if (columns.empty()) return nullptr;
  for (const jet::RealIndexDef& index : table_.realIndexes) {
    if (index.columns.size() < columns.size() || (everyRow && index.ignoresNulls())) continue;
    bool leads = true;
    // Index definitions name columns by number while callers give positions in a row, so the
    // number is translated before the two are compared.
    for (std::size_t i = 0; i < columns.size() && leads; ++i)
      leads = table_.columnPosition(index.columns[i].columnNumber) == columns[i];
    if (leads) return &index;
  }
  return nullptr;
}

// Reads the rows in the order the table cursor gives them and hands each visitor the row's values,
// so a visitor reached through here gets a row pointer that is not null. The pointer is good only
// until the cursor moves on.
void TTableRows::ScanAll(const Visitor& visit) const {
  jet::TableCursor cursor = db_.scan(table_);
  while (cursor.next())
    if (visit(cursor.location(), &cursor.values())) return;
}

std::vector<int> TTableRows::OrderColumns() const {
  std::vector<int> order = order_;
  // Without an order asked for, the primary key's columns stand in. With no primary key either the
  // result is empty, which IndexOn answers with nullptr, and LoadAll then reads the table in scan
  // order.
  if (order.empty())
    if (const jet::IndexDef* primary = table_.primaryKey())
      for (const auto& column : table_.realIndexes.at(primary->realIndex).columns)
        order.push_back(table_.columnPosition(column.columnNumber));
  return order;
}

void TTableRows::LoadAll() {
  places_.clear();
  Changed();
  const std::vector<int> order = OrderColumns();
  // A full listing must not lose rows, hence the demand for an index that ignores no nulls. Its
  // entries already come in the wanted order, so nothing is sorted and no row is read.
  if (const jet::RealIndexDef* index = IndexOn(order, true)) {
    jet::IndexReader reader(db_, table_, *index);
    jet::IndexCursor cursor = reader.begin();
    while (cursor.next()) places_.push_back(cursor.entry().row);
    usedIndex_ = true;
    return;
  }
  ScanAll([&](jet::RowLocation place, const jet::Row*) {
    places_.push_back(place);
    return false;
  });
  usedIndex_ = false;
  SortByOrder();
}

void TTableRows::LoadMatching(int firstColumn, const jet::Value& firstValue, const RowTest& equal,
                              bool onlyFirstColumn) {
  places_.clear();
  Changed();
  // With a single link column the matching index key is enough, so rows are not read and the
  // visitor gets nullptr, which it accepts. With more columns, or without an index, the row is
  // there and `equal` decides. The visitor returns false throughout so that the walk goes on to
  // the last match.
  usedIndex_ = ForEachCandidate(firstColumn, firstValue, !onlyFirstColumn,
                                [&](jet::RowLocation place, const jet::Row* row) {
                                  if (!row || equal(*row)) places_.push_back(place);
                                  return false;
                                });
  if (!usedIndex_) SortByOrder();
}

bool TTableRows::ForEachCandidate(int column, const jet::Value& value, bool readRows,
                                  const Visitor& visit) const {
  // Prefer the index that also gives the order asked for.
  std::vector<int> wanted = order_;
  if (wanted.empty() || wanted.front() != column) wanted = {column};
  const jet::RealIndexDef* index = IndexOn(wanted, false);
  if (!index) index = IndexOn({column}, false);
  // A null value is not sought by key, since the index chosen here may leave nulls out; it goes to
  // the full scan instead, as does a value for which no key can be encoded.
  if (index && !jet::isNull(value)) {
    jet::IndexReader reader(db_, table_, *index);
    const std::optional<jet::KeyBytes> key = reader.keys().encodeValues(std::span(&value, 1));
    if (key) {
      jet::IndexCursor cursor = reader.seek(*key);
      while (cursor.next()) {
        const jet::KeyBytes& found = cursor.entry().key;
        // The key holds only the first column, so in an index of several columns it is the
        // beginning of each matching entry. Entries with the same beginning lie together, and the
        // first one that differs ends the walk.
        if (found.size() < key->size() || !std::equal(key->begin(), key->end(), found.begin()))
          break;
        if (!readRows) {
          if (visit(cursor.entry().row, nullptr)) break;
          continue;
        }
        const std::optional<jet::Row> row = db_.readRow(table_, cursor.entry().row);
        // An index entry whose row can no longer be read is skipped, not handed on as nullptr, so
        // a visitor that asked for rows can rely on getting them.
        if (row && visit(cursor.entry().row, &*row)) break;
      }
      return true;
    }
  }
  ScanAll(visit);
  return false;
}

int TTableRows::Find(jet::RowLocation place) const {
  // A list searched again and again without a change (the day table, at
  // each day picked) gets its places sorted once; a list that changes
  // between searches (a post appends, then looks its row up) is searched
  // in a line, as sorting would cost more.
  if (byPlace_.empty() && ++searchesSinceChange_ >= 2) {
    // The first search after a change goes through places_ in a line, the second builds this list
    // and later ones reuse it. Each pair carries the position in places_, because sorting by place
    // loses it.
    byPlace_.reserve(places_.size());
    for (std::size_t i = 0; i < places_.size(); ++i)
      byPlace_.emplace_back(places_[i], static_cast<int>(i));
    std::sort(byPlace_.begin(), byPlace_.end());
  }
  if (byPlace_.empty()) {
    const auto it = std::find(places_.begin(), places_.end(), place);
    return it == places_.end() ? -1 : static_cast<int>(it - places_.begin());
  }
  // The first position of `place`, as the search in a line gives it.
  const auto it = std::lower_bound(byPlace_.begin(), byPlace_.end(), std::pair(place, 0));
  return it != byPlace_.end() && it->first == place ? it->second : -1;
}

// Must follow every change to places_: a sorted copy left over would give positions of the old
// list, and the read-ahead window would count rows as asked for that are now others.
void TTableRows::Changed() {
  readAhead_ = {};
  byPlace_.clear();
  searchesSinceChange_ = 0;
}

jet::Row* TTableRows::Read(int index, const jet::ColumnMask* only) const {
  ReadAhead(static_cast<std::size_t>(index));
  return db_.readRowInto(table_, At(index), only, lastRead_) ? &lastRead_ : nullptr;
}

void TTableRows::ReadAhead(std::size_t index) const {
  // Records are mostly read one after another (a grid, a day's details),
  // each on a page far from the last one's: their memory is asked for a
  // batch at a time, the next batch while half of the last is still unread.
  constexpr std::size_t kBatch = 16;
  // A jump outside the window starts a new one. In a list of 100, reading row 0 asks for rows 0 to
  // 15; rows 1 to 7 ask for nothing; row 8 leaves 8 ahead and asks for 16 to 31.
  if (index < readAhead_.from || index >= readAhead_.to) readAhead_ = {index, index};
  if (readAhead_.to - index > kBatch / 2 || readAhead_.to >= places_.size()) return;
  const std::size_t end = std::min(places_.size(), readAhead_.to + kBatch);
  db_.prefetchRows(std::span(places_).subspan(readAhead_.to, end - readAhead_.to));
  readAhead_.to = end;
}

namespace {

// Orders values of one column as an index would: nulls first, then by
// value, text without regard to case.
int Compare(const jet::Value& a, const jet::Value& b) {
  // Gives 0 for two nulls, -1 when only `a` is null and 1 when only `b` is.
  if (jet::isNull(a) || jet::isNull(b)) return int(!jet::isNull(a)) - int(!jet::isNull(b));
  const TVariant x = FromJetValue(a), y = FromJetValue(b);
  if (x.Type() == TVarType::varString || y.Type() == TVarType::varString)
    return QString::fromStdString(x.AsString())
        .compare(QString::fromStdString(y.AsString()), Qt::CaseInsensitive);
  const double dx = x.AsFloat(), dy = y.AsFloat();
  return dx < dy ? -1 : dx > dy ? 1 : 0;
}

}  // namespace

void TTableRows::SortByOrder() {
  // Tests order_ and not OrderColumns(), so without an order asked for the rows stay as they were
  // collected.
  if (order_.empty()) return;
  struct Keyed {
    jet::RowLocation place;
    jet::Row keys;
  };
  std::vector<Keyed> keyed;
  keyed.reserve(places_.size());
  for (jet::RowLocation place : places_) {
    Keyed k{place, {}};
    // Key values are read once per row, before sorting, so that comparisons do not go back to the
    // file. A row that can no longer be read gets the same number of keys as the others, since the
    // comparison walks both lists by one count.
    if (const std::optional<jet::Row> row = db_.readRow(table_, place))
      for (int column : order_) k.keys.push_back(row->at(static_cast<std::size_t>(column)));
    else
      k.keys.resize(order_.size());
    keyed.push_back(std::move(k));
  }
  // The first column that differs decides. Rows equal in all of them keep the order in which they
  // were collected, because the sort is stable.
  std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
    for (std::size_t i = 0; i < a.keys.size(); ++i)
      if (const int c = Compare(a.keys[i], b.keys[i])) return c < 0;
    return false;
  });
  for (std::size_t i = 0; i < keyed.size(); ++i) places_[i] = keyed[i].place;
  Changed();
}

// ---- values ---------------------------------------------------------------------------

namespace {

// `Value` is jet::Value, as a const or an rvalue reference: a text is copied
// from the one, moved out of the other.
template <class Value>
TVariant Converted(Value&& value) {
  // Dispatch is by exact type. 64-bit integers become floating numbers, as the record's integer
  // has 32 bits; currency is held in ten-thousandths, so 12345 units become 1.2345; dates go
  // through FromDateTime to keep their kind.
  return std::visit(
      [](auto&& v) -> TVariant {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, jet::Null>) return TVariant();
        else if constexpr (std::is_same_v<T, bool>) return TVariant(v);
        else if constexpr (std::is_same_v<T, std::uint8_t> || std::is_same_v<T, std::int16_t> ||
                           std::is_same_v<T, std::int32_t>)
          return TVariant(static_cast<int>(v));
        else if constexpr (std::is_same_v<T, std::int64_t>) return TVariant(static_cast<double>(v));
        else if constexpr (std::is_same_v<T, jet::Currency>)
          return TVariant(static_cast<double>(v.units) / 10000.0);
        else if constexpr (std::is_same_v<T, float> || std::is_same_v<T, double>)
          return TVariant(static_cast<double>(v));
        else if constexpr (std::is_same_v<T, jet::DateTime>) return TVariant::FromDateTime(v.days);
        else if constexpr (std::is_same_v<T, std::string>) return TVariant(std::forward<decltype(v)>(v));
        else if constexpr (std::is_same_v<T, jet::Guid>) return TVariant(jet::guidToString(v));
        else if constexpr (std::is_same_v<T, jet::Decimal>) return TVariant(jet::decimalToString(v));
        else return TVariant("(binary data)");
      },
      std::forward<Value>(value));
}

}  // namespace

TVariant FromJetValue(const jet::Value& value) { return Converted(value); }
TVariant FromJetValue(jet::Value&& value) { return Converted(std::move(value)); }

jet::Value ToJetValue(const jet::ColumnDef& column, const TVariant& value) {
  // Comes before the switch, so a null is accepted for a column of whatever type, even one whose
  // values are refused below.
  if (value.IsNull()) return jet::Null{};
  switch (column.type()) {
    case jet::ColumnType::Boolean: return value.AsBoolean();
    case jet::ColumnType::Byte: return static_cast<std::uint8_t>(value.AsInteger());
    case jet::ColumnType::Integer: return static_cast<std::int16_t>(value.AsInteger());
    case jet::ColumnType::Long: return static_cast<std::int32_t>(value.AsInteger());
    case jet::ColumnType::Currency:
      // Rounded, not cut, because the product of a decimal fraction may land just below the whole
      // number: 1.2345 has to give 12345 units.
      return jet::Currency{static_cast<std::int64_t>(std::llround(value.AsFloat() * 10000.0))};
    case jet::ColumnType::Single: return static_cast<float>(value.AsFloat());
    case jet::ColumnType::Double: return value.AsFloat();
    case jet::ColumnType::DateTime: return jet::DateTime{value.AsDateTime()};
    case jet::ColumnType::Text:
    case jet::ColumnType::Memo: return value.AsString();
    default:
      throw EDatabaseError("Column " + column.name + " is of type " +
                           jet::columnTypeName(column.typeCode) +
                           ", which this program does not write");
  }
}
