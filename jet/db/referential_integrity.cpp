// Planning and checking the cascades of relationships (see
// referential_integrity.h).
#include "jet/db/referential_integrity.h"

#include <algorithm>
#include <deque>
#include <tuple>

#include "jet/index/index_reader.h"
#include "jet/table/text_decoder.h"
#include "jet/index/key_encoder.h"
#include "jet/table/text_encoder.h"
#include "jet/table/value_encoder.h"

namespace jet {
namespace {

using Values = std::vector<Value>;

// A cascade that reaches more rows than this is a loop the planner failed to
// close, not a day book.
constexpr std::size_t kMaxCascadeSteps = 1000000;

std::string valueText(const Value& v) {
  struct Visitor {
    std::string operator()(const Null&) const { return "null"; }
    std::string operator()(bool b) const { return b ? "Yes" : "No"; }
    std::string operator()(std::uint8_t n) const { return std::to_string(n); }
    std::string operator()(std::int16_t n) const { return std::to_string(n); }
    std::string operator()(std::int32_t n) const { return std::to_string(n); }
    std::string operator()(std::int64_t n) const { return std::to_string(n); }
    std::string operator()(Currency c) const { return currencyToString(c); }
    std::string operator()(float f) const { return floatToString(f); }
    std::string operator()(double d) const { return doubleToString(d); }
    std::string operator()(DateTime d) const { return dateTimeToIso(d); }
    std::string operator()(const std::string& s) const { return "\"" + s + "\""; }
    std::string operator()(const Binary& b) const { return "0x" + hex(b); }
    std::string operator()(const Guid& g) const { return guidToString(g); }
    std::string operator()(const Decimal& d) const { return decimalToString(d); }
    static std::string hex(const Binary& b) {
      static const char digits[] = "0123456789ABCDEF";
      std::string out;
      for (std::uint8_t byte : b) out += {digits[byte >> 4], digits[byte & 0x0F]};
      return out;
    }
  };
  return std::visit(Visitor{}, v);
}

// "pmt_method 3", "a 1 and b \"x\"".
std::string keyText(const std::vector<std::string>& names, const Values& values) {
  std::string out;
  for (std::size_t i = 0; i < names.size() && i < values.size(); ++i)
    out += (i ? " and " : "") + names[i] + " " + valueText(values[i]);
  return out;
}

bool anyNull(const Values& values) {
  for (const Value& v : values)
    if (isNull(v)) return true;
  return false;
}

RealIndexDef ascendingIndexOver(const TableDef& table, const std::vector<std::size_t>& positions) {
  RealIndexDef def;
  for (std::size_t p : positions) def.columns.push_back({table.columns[p].number, true});
  return def;
}

}  // namespace

// One end of a relationship: a table and its key columns, in key order.
struct ReferentialIntegrity::End {
  const TableDef* table = nullptr;
  std::vector<std::size_t> positions;
  std::vector<std::string> names;
  std::optional<std::uint32_t> index;  // a real index over exactly these columns, in this order
  std::unique_ptr<IndexKeyEncoder> keys;

  End(Database& db, const TableDef& t, const std::vector<std::string>& columns) : table(&t), names(columns) {
    for (const std::string& name : columns)
      positions.push_back(static_cast<std::size_t>(t.columnPosition(t.findColumn(name)->number)));
    for (const RealIndexDef& real : t.realIndexes) {
      if (real.columns.size() != positions.size()) continue;
      bool same = true;
      for (std::size_t i = 0; i < positions.size(); ++i)
        same = same && real.columns[i].columnNumber == t.columns[positions[i]].number;
      if (same) index = real.number;
    }
    keys = std::make_unique<IndexKeyEncoder>(t, ascendingIndexOver(t, positions), db.format().version,
                                             db.header().codePage);
  }

  bool isOf(const TableDef& t) const { return table->tdefPage == t.tdefPage; }

  Values valuesOf(const Row& row) const {
    Values out;
    for (std::size_t p : positions) out.push_back(p < row.size() ? row[p] : Value(Null{}));
    return out;
  }

  Row rowWith(const Values& values) const {
    Row row(table->columns.size(), Value(Null{}));
    for (std::size_t i = 0; i < positions.size(); ++i) row[positions[i]] = values[i];
    return row;
  }

  // Whether two keys of this end are the same as index keys are (text
  // without regard to case); values that make no key are compared as they are.
  bool sameKey(const Values& a, const Values& b) const {
    const auto ka = keys->encode(rowWith(a));
    const auto kb = keys->encode(rowWith(b));
    return ka && kb ? *ka == *kb : a == b;
  }

  // The reader of `index`, made once: it keeps no page of its own, so it
  // sees every change the transaction makes.
  const IndexReader& reader(Database& db) const {
    if (!indexReader) indexReader = std::make_unique<IndexReader>(db, *table, table->realIndexes[*index]);
    return *indexReader;
  }

  // Just this end's key columns, for reading a row to compare its key.
  const ColumnMask& keyColumns() {
    if (keyMask.empty()) {
      keyMask.assign(table->columns.size(), false);
      for (std::size_t p : positions) keyMask[p] = true;
    }
    return keyMask;
  }

  mutable std::unique_ptr<IndexReader> indexReader;
  ColumnMask keyMask;
};

struct ReferentialIntegrity::Link {
  Relationship relationship;
  End many;  // the referring rows
  End one;   // the rows referred to
};

// The rows a change reaches, as they will be at its end.
class ReferentialIntegrity::Plan {
 public:
  struct Entry {
    const TableDef* table;
    RowLocation at;
    Row before;
    std::optional<Row> after;  // std::nullopt once deleted
    bool inserted = false;
    std::size_t number = 0;  // place in `entries`
  };

  Plan(ReferentialIntegrity& owner) : owner_(owner) {}

  std::deque<Entry> entries;  // a deque: entries stay where they are as more come
  std::deque<std::size_t> toDelete;  // entries whose deletion is not yet followed
  std::deque<std::size_t> toUpdate;  // entries whose new key is not yet followed

  std::size_t add(Entry entry) {
    const std::size_t i = entries.size();
    byRow_[keyOf(*entry.table, entry.at)] = i;
    entry.number = i;
    entries.push_back(std::move(entry));
    return i;
  }

  Entry* find(const TableDef& table, RowLocation at) {
    auto it = byRow_.find(keyOf(table, at));
    return it == byRow_.end() ? nullptr : &entries[it->second];
  }

  // Gives `row` the key `values` at `end`; a row that changes is followed.
  void change(Entry& row, const End& end, const Values& values) {
    step();
    if (end.valuesOf(*row.after) == values) return;
    for (std::size_t k = 0; k < end.positions.size(); ++k) (*row.after)[end.positions[k]] = values[k];
    toUpdate.push_back(row.number);
  }

  void step() {
    if (++steps_ > kMaxCascadeSteps)
      throw Error(ErrorCode::Unsupported, "the change would cascade through more than " +
                                              std::to_string(kMaxCascadeSteps) + " rows; nothing was written");
  }

  // The rows of `end`'s table whose key is `values` at the end of the
  // change: those that have it now and keep it, and those the change gives it.
  std::vector<Entry*> rowsWith(const End& end, const Values& values) {
    std::vector<Entry*> out;
    for (RowLocation at : owner_.rowsNowWith(end, values)) {
      Entry* e = find(*end.table, at);
      if (!e) {
        std::optional<Row> row = owner_.db_.readRow(*end.table, at);
        if (!row) continue;
        e = &entries[add({end.table, at, *row, *row})];
      }
      if (e->after && end.sameKey(end.valuesOf(*e->after), values)) out.push_back(e);
    }
    for (Entry& e : entries)
      if (end.isOf(*e.table) && e.after && std::find(out.begin(), out.end(), &e) == out.end() &&
          end.sameKey(end.valuesOf(*e.after), values))
        out.push_back(&e);
    return out;
  }

 private:
  static std::tuple<std::uint32_t, std::uint32_t, std::uint8_t> keyOf(const TableDef& t, RowLocation at) {
    return {t.tdefPage, at.page, at.row};
  }

  ReferentialIntegrity& owner_;
  std::map<std::tuple<std::uint32_t, std::uint32_t, std::uint8_t>, std::size_t> byRow_;
  std::size_t steps_ = 0;
};

ReferentialIntegrity::ReferentialIntegrity(Database& db) : db_(db) {
  for (Relationship& r : readRelationships(db)) {
    if (!r.isEnforceable()) continue;
    const TableDef& many = db.table(r.table);
    const TableDef& one = db.table(r.referencedTable);
    End manyEnd(db, many, r.columns);
    End oneEnd(db, one, r.referencedColumns);
    links_.push_back({std::move(r), std::move(manyEnd), std::move(oneEnd)});
  }
}

ReferentialIntegrity::~ReferentialIntegrity() = default;

bool ReferentialIntegrity::involves(const TableDef& table) const {
  for (const Link& link : links_)
    if (link.many.isOf(table) || link.one.isOf(table)) return true;
  return false;
}

std::optional<Values> ReferentialIntegrity::converted(const End& end, const Values& values) const {
  TextEncoder text(db_.format().version, db_.header().codePage);
  ValueEncoder encoder(db_.format(), text);
  Values out;
  try {
    for (std::size_t i = 0; i < values.size(); ++i)
      out.push_back(encoder.normalize(end.table->columns[end.positions[i]], values[i]));
  } catch (const Error& e) {
    if (e.code() != ErrorCode::Invalid) throw;
    return std::nullopt;  // a value the column cannot hold is the key of none of its rows
  }
  return out;
}

std::vector<RowLocation> ReferentialIntegrity::rowsNowWith(const End& end, const Values& values) {
  std::vector<RowLocation> out;
  if (end.index) {
    const IndexReader& reader = end.reader(db_);
    if (const auto key = reader.keys().encode(end.rowWith(values))) {
      IndexCursor cursor = reader.seek(*key);
      while (cursor.next() && cursor.entry().key == *key) out.push_back(cursor.entry().row);
      return out;
    }
  }
  TableCursor rows = db_.scan(*end.table);
  while (rows.next())
    if (end.sameKey(end.valuesOf(rows.values()), values)) out.push_back(rows.location());
  return out;
}

// A new row deletes and re-keys nothing, so of the whole plan only its own
// references are left to check (the last step of settle(), for one row):
// each must be the key of a row there now, or of the new row itself.
void ReferentialIntegrity::checkInsert(const TableDef& table, const Row& row) {
  for (Link& link : links_) {
    if (!link.many.isOf(table)) continue;
    const Values key = link.many.valuesOf(row);
    if (anyNull(key)) continue;
    const auto theirs = converted(link.one, key);
    if (theirs) {
      if (link.one.isOf(table) && link.one.sameKey(link.one.valuesOf(row), *theirs)) continue;
      if (anyRowNowWith(link.one, *theirs)) continue;
    }
    refuseMissingReference(link, key);
  }
}

bool ReferentialIntegrity::anyRowNowWith(End& end, const Values& values) {
  const auto wanted = end.keys->encodeValues(values);
  // A row whose key, as the file holds it, is `values`.
  const auto holdsKey = [&](const Row& row) {
    const auto found = end.keys->encode(row);
    return wanted && found ? *found == *wanted : end.valuesOf(row) == values;
  };
  if (end.index) {
    const IndexReader& reader = end.reader(db_);
    if (const auto key = reader.keys().encodeValues(values)) {
      IndexCursor cursor = reader.seek(*key);
      while (cursor.next() && cursor.entry().key == *key) {
        const std::optional<Row> row = db_.readRow(*end.table, cursor.entry().row, &end.keyColumns());
        if (row && holdsKey(*row)) return true;
      }
      return false;
    }
  }
  TableCursor rows = db_.scan(*end.table);
  while (rows.next())
    if (holdsKey(rows.values())) return true;
  return false;
}

void ReferentialIntegrity::refuseMissingReference(const Link& link, const Values& key) const {
  std::string where = "relationship " + link.relationship.name;
  for (std::size_t k = 0; k < link.many.names.size(); ++k)
    if (!equalsIgnoreCaseAscii(link.many.names[k], link.one.names[k])) {
      where = "column " + link.many.names[k] + " of " + link.many.table->name + ", " + where;
      break;
    }
  throw Error(ErrorCode::Constraint, "no row of " + link.one.table->name + " has " +
                                         keyText(link.one.names, key) + " (" + where + "); nothing was written");
}

std::vector<CascadedChange> ReferentialIntegrity::planUpdate(const TableDef& table, RowLocation at,
                                                             const Row& before, const Row& after) {
  if (!involves(table)) return {};
  Plan plan(*this);
  plan.toUpdate.push_back(plan.add({&table, at, before, after}));
  return settle(plan);
}

std::vector<CascadedChange> ReferentialIntegrity::planDelete(const TableDef& table, RowLocation at,
                                                             const Row& row) {
  if (!involves(table)) return {};
  Plan plan(*this);
  plan.toDelete.push_back(plan.add({&table, at, row, std::nullopt}));
  return settle(plan);
}

std::vector<CascadedChange> ReferentialIntegrity::settle(Plan& plan) {
  // 1. Deletes reach the rows that cascade with them, and those theirs.
  std::vector<std::size_t> deleted;
  while (!plan.toDelete.empty()) {
    const std::size_t i = plan.toDelete.front();
    plan.toDelete.pop_front();
    deleted.push_back(i);
    for (const Link& link : links_) {
      if (!link.one.isOf(*plan.entries[i].table) || !link.relationship.cascadeDeletes) continue;
      const Values key = link.one.valuesOf(plan.entries[i].before);
      const auto theirs = anyNull(key) ? std::nullopt : converted(link.many, key);
      if (!theirs) continue;
      for (Plan::Entry* referring : plan.rowsWith(link.many, *theirs)) {
        plan.step();
        referring->after.reset();
        plan.toDelete.push_back(referring->number);
      }
    }
  }
  // 2. Rows that still refer to a deleted row get nulls, or refuse the delete.
  for (std::size_t i : deleted) {
    for (const Link& link : links_) {
      if (!link.one.isOf(*plan.entries[i].table) || link.relationship.cascadeDeletes) continue;
      const Values key = link.one.valuesOf(plan.entries[i].before);
      const auto theirs = anyNull(key) ? std::nullopt : converted(link.many, key);
      if (!theirs) continue;
      const auto referring = plan.rowsWith(link.many, *theirs);
      if (referring.empty()) continue;
      if (!link.relationship.cascadeNull)
        throw Error(ErrorCode::Constraint, "rows of " + link.many.table->name + " refer to the row of " +
                                               link.one.table->name + " with " + keyText(link.one.names, key) +
                                               " (relationship " + link.relationship.name +
                                               "), so it cannot be deleted; nothing was written");
      for (Plan::Entry* r : referring) plan.change(*r, link.many, Values(link.many.positions.size(), Null{}));
    }
  }
  // 3. A changed key on the one side goes to the rows that refer to it, or
  // is refused while they do.
  while (!plan.toUpdate.empty()) {
    const std::size_t i = plan.toUpdate.front();
    plan.toUpdate.pop_front();
    for (const Link& link : links_) {
      const Plan::Entry& e = plan.entries[i];
      if (!e.after || !link.one.isOf(*e.table)) continue;
      const Values old = link.one.valuesOf(e.before);
      const Values now = link.one.valuesOf(*e.after);
      if (anyNull(old) || old == now) continue;
      const auto theirs = converted(link.many, old);
      if (!theirs) continue;
      const auto referring = plan.rowsWith(link.many, *theirs);
      if (referring.empty()) continue;
      if (!link.relationship.cascadeUpdates) {
        if (link.one.sameKey(old, now)) continue;
        std::string columns;
        for (const auto& n : link.one.names) columns += (columns.empty() ? "" : ", ") + n;
        throw Error(ErrorCode::Constraint, "rows of " + link.many.table->name + " refer to the row of " +
                                               link.one.table->name + " with " + keyText(link.one.names, old) +
                                               " (relationship " + link.relationship.name + "), so its " +
                                               columns + " cannot be changed; nothing was written");
      }
      // A new key the referring column cannot hold goes as it is, for the
      // writer to refuse with the column's own message.
      const Values given = converted(link.many, now).value_or(now);
      for (Plan::Entry* r : referring) plan.change(*r, link.many, given);
    }
  }
  // 4. Every key the change gives the many side must be found on the one side.
  for (const Plan::Entry& e : plan.entries) {
    if (!e.after) continue;
    for (const Link& link : links_) {
      if (!link.many.isOf(*e.table)) continue;
      const Values key = link.many.valuesOf(*e.after);
      if (anyNull(key)) continue;
      if (!e.inserted && link.many.sameKey(link.many.valuesOf(e.before), key)) continue;
      const auto theirs = converted(link.one, key);
      if (theirs && !plan.rowsWith(link.one, *theirs).empty()) continue;
      refuseMissingReference(link, key);
    }
  }
  std::vector<CascadedChange> changes;
  for (std::size_t i = 1; i < plan.entries.size(); ++i) {
    const Plan::Entry& e = plan.entries[i];
    if (e.after && *e.after == e.before) continue;  // read, but left as it was
    changes.push_back({e.table, e.at, e.before, e.after});
  }
  return changes;
}

}  // namespace jet
