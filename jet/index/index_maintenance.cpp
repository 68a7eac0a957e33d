// Index upkeep for the row writer (see index_maintenance.h).
#include "jet/index/index_maintenance.h"

#include <bit>

#include "jet/base/table_damage.h"
#include "jet/index/held_index_entries.h"
#include "jet/index/index_reader.h"
#include "jet/index/transaction_index_pages.h"

namespace jet {
namespace {

// Room a key is given to start with: a date, a number or a short text.
constexpr std::size_t kKeyRoom = 32;

// Whether the engine makes keys of this column exactly as Access does.
bool isIndexable(const KeyColumn& column) {
  switch (static_cast<ColumnType>(column.typeCode)) {
    case ColumnType::Boolean:
    case ColumnType::Byte:
    case ColumnType::Integer:
    case ColumnType::Long:
    case ColumnType::BigInt:
    case ColumnType::Currency:
    case ColumnType::Single:
    case ColumnType::Double:
    case ColumnType::DateTime:
    case ColumnType::Guid:
    case ColumnType::Binary:
    case ColumnType::Numeric:
    case ColumnType::ExtDateTime:
      return true;
    case ColumnType::Text:
    case ColumnType::Memo:
      return column.collation != TextCollation::Unsupported;
    default:
      return false;
  }
}

bool isNullInKey(const KeyColumn& column, const Row& row) {
  // Yes/No is never null in a key.
  const auto position = static_cast<std::size_t>(column.position);
  return column.typeCode != static_cast<std::uint8_t>(ColumnType::Boolean) &&
         (position >= row.size() || isNull(row[position]));
}

std::string columnName(const TableDef& table, const KeyColumn& column) {
  return "\"" + table.columns[static_cast<std::size_t>(column.position)].name + "\"";
}

std::string rowName(RowLocation at) {
  return "the row at page " + std::to_string(at.page) + ", slot " + std::to_string(at.row);
}

// Whether two values make the same key part: equal, and floating point
// numbers equal bit for bit (0.0 and -0.0 compare equal but are not the
// same key; NaN is never equal, which only costs a key made again).
bool sameKeyValue(const Value& a, const Value& b) {
  if (a.index() != b.index()) return false;
  auto bits = [](auto number) {
    if constexpr (sizeof number == 8) return std::bit_cast<std::uint64_t>(number);
    else return std::bit_cast<std::uint32_t>(number);
  };
  if (const auto* x = std::get_if<double>(&a)) return bits(*x) == bits(std::get<double>(b));
  if (const auto* x = std::get_if<float>(&a)) return bits(*x) == bits(std::get<float>(b));
  if (const auto* x = std::get_if<DateTime>(&a)) return bits(x->days) == bits(std::get<DateTime>(b).days);
  return a == b;
}

}  // namespace

struct IndexMaintenance::Index {
  std::uint32_t number;  // in TableDef::realIndexes
  std::string label;     // "index \"Name\" of table \"T\""
  std::string name;      // "index Name", as a refusal of damage names it
  IndexKeyEncoder keys;
  IndexTreeWriter tree;
  RowLocation usageMap;
  bool unique;       // unique, or behind a primary key
  bool noNulls;      // behind a primary key, or required
  bool ignoreNulls;  // no entry for an all-null key
  // Where the entries of inserted rows wait when the index is not unique.
  HeldIndexEntries::Index heldAs;
};

struct IndexMaintenance::Entry {
  bool listed = false;  // the row has an entry in the index
  KeyBytes key;
  bool allNull = false;
  const KeyColumn* firstNull = nullptr;
  // A unique index's key found above every key of the index by the check
  // of an insert: its entry may wait with the held ones.
  bool aboveAll = false;
};

// The entries checkInsert made for a row, one per index of its table, and
// the values of the row's key columns they were made from (each index's in
// turn), by which rowInserted knows its row for the same one. Their room
// is reused from row to row.
struct IndexMaintenance::Checked {
  bool valid = false;
  std::uint32_t tdefPage = 0;
  std::size_t rowSize = 0;
  std::vector<Entry> entries;
  std::vector<Value> keyValues;

  void keep(const Indexes& indexes, const TableDef& table, const Row& row) {
    tdefPage = table.tdefPage;
    rowSize = row.size();
    std::size_t k = 0;
    for (const auto& index : indexes) {
      for (const KeyColumn& column : index->keys.columns()) {
        const auto position = static_cast<std::size_t>(column.position);
        if (k == keyValues.size()) keyValues.emplace_back();
        keyValues[k++] = position < row.size() ? row[position] : Value(Null{});
      }
    }
    keyValues.resize(k);
    valid = true;
  }

  bool madeFor(const Indexes& indexes, const TableDef& table, const Row& row) const {
    if (!valid || tdefPage != table.tdefPage || rowSize != row.size() || entries.size() != indexes.size())
      return false;
    std::size_t k = 0;
    for (const auto& index : indexes) {
      for (const KeyColumn& column : index->keys.columns()) {
        const auto position = static_cast<std::size_t>(column.position);
        if (k == keyValues.size() || position >= row.size() || !sameKeyValue(keyValues[k++], row[position]))
          return false;
      }
    }
    return k == keyValues.size();
  }
};

IndexMaintenance::IndexMaintenance(DatabaseFile& db) : db_(db), checked_(std::make_unique<Checked>()) {}
IndexMaintenance::~IndexMaintenance() = default;

IndexMaintenance::Indexes& IndexMaintenance::indexesOf(const TableDef& table) {
  Indexes& indexes = tables_[table.tdefPage];
  if (indexes.size() == table.realIndexes.size()) return indexes;
  Indexes built;
  for (const RealIndexDef& def : table.realIndexes) {
    bool primary = false;
    for (const IndexDef& logical : table.indexes)
      primary = primary || (logical.realIndex == def.number && logical.isPrimary());
    auto index = std::make_unique<Index>(Index{
        def.number, describeIndex(table, def), indexName(table, def),
        IndexKeyEncoder(table, def, db_.format().version, db_.header().codePage, db_.header().isAce()),
        IndexTreeWriter(db_.format(), table.tdefPage, def.rootPage), def.usedPagesMap,
        primary || def.isUnique(), primary || def.isRequired(), def.ignoresNulls(), {}});
    index->heldAs = {table.tdefPage, def.number, def.rootPage, def.usedPagesMap, table.name, index->label, index->name};
    for (const KeyColumn& column : index->keys.columns()) {
      const ColumnDef& columnDef = table.columns[static_cast<std::size_t>(column.position)];
      if (isTextType(column.typeCode) && !isIndexable(column))
        throw Error(ErrorCode::Unsupported,
                    index->label + ": column " + columnName(table, column) + " sorts its text in the " +
                        describeSortOrder(columnDef.sortOrder, columnDef.sortOrderVersion) +
                        ", and this program makes text index keys only in the General sort "
                        "orders, so it changes no row of the table");
      if (!isIndexable(column))
        throw Error(ErrorCode::Unsupported,
                    index->label + ": this program cannot make the keys of column " +
                        columnName(table, column) + " (" + columnTypeName(column.typeCode) +
                        ") exactly as Access does, so it changes no row of the table");
    }
    built.push_back(std::move(index));
  }
  indexes = std::move(built);
  return indexes;
}

void IndexMaintenance::requireSupported(const TableDef& table) { indexesOf(table); }

IndexMaintenance::Entry IndexMaintenance::entryFor(const Index& index, const TableDef& table,
                                                   const Row& row) const {
  Entry entry;
  entry.key.reserve(kKeyRoom);  // one allocation for most keys, not one per part
  makeEntry(index, table, row, entry);
  return entry;
}

// Into `entry`, keeping the room its key has.
void IndexMaintenance::makeEntry(const Index& index, const TableDef& table, const Row& row,
                                 Entry& entry) const {
  entry.key.clear();
  entry.firstNull = nullptr;
  entry.aboveAll = false;
  entry.allNull = index.keys.allKeyColumnsNull(row);
  entry.listed = !(index.ignoreNulls && entry.allNull);
  static const Value missing = Null{};
  for (const KeyColumn& column : index.keys.columns()) {
    const auto position = static_cast<std::size_t>(column.position);
    if (isNullInKey(column, row) && entry.firstNull == nullptr) entry.firstNull = &column;
    if (!appendKeyPart(column, position < row.size() ? row[position] : missing, entry.key))
      throw Error(ErrorCode::Unsupported,
                  index.label + ": the value of column " + columnName(table, column) +
                      " cannot be put in the index exactly as Access would (it holds a "
                      "character or value this program has no index code for); nothing was "
                      "written");
  }
  if (entry.listed && entry.key.size() + kIndexRowPointerSize + kIndexChildPointerSize >
                          index.tree.maxEntrySize())
    throw Error(ErrorCode::Unsupported,
                index.label + ": the key of this row is " + std::to_string(entry.key.size()) +
                    " bytes long, more than this program places on an index page; nothing was "
                    "written");
}

// Returns whether the key of a new row (no `except`) lies above every key
// of the index, held or in its tree: then no search is needed, and the
// entry may be held (see held_index_entries.h).
bool IndexMaintenance::checkNew(Index& index, const TableDef& table, const Entry& entry,
                                std::optional<RowLocation> except) {
  if (!entry.listed) return false;
  if (index.noNulls && entry.firstNull != nullptr)
    throw Error(ErrorCode::Constraint,
                index.label + " takes no row without a value in column " +
                    columnName(table, *entry.firstNull) + "; nothing was written");
  if (!index.unique || entry.allNull) return false;
  HeldIndexEntries& held = db_.heldIndexEntries();
  TransactionIndexPages pages(db_, nullptr, index.usageMap, index.label);
  if (!except) {
    switch (held.keysBelow(index.heldAs.rootPage, entry.key)) {
      case HeldIndexEntries::HeldKeys::AllBelow:
        return true;
      case HeldIndexEntries::HeldKeys::None:
        if (refusingDamage(table.name, index.name, [&] { return index.tree.isAboveEveryKey(pages, entry.key); }))
          return true;
        break;
      case HeldIndexEntries::HeldKeys::NotAllBelow:
        break;
    }
  }
  held.settle(index.heldAs.rootPage);
  if (refusingDamage(table.name, index.name, [&] { return index.tree.hasKey(pages, entry.key, except); }))
    throw Error(ErrorCode::Constraint, index.label +
                                           " already has a row with this key, and its keys are "
                                           "unique; nothing was written");
  return false;
}

void IndexMaintenance::checkPresent(Index& index, const TableDef& table, const Entry& entry,
                                    RowLocation at) {
  if (!entry.listed) return;
  db_.heldIndexEntries().settle(index.heldAs.rootPage);
  TransactionIndexPages pages(db_, nullptr, index.usageMap, index.label);
  refusingDamage(table.name, index.name, [&] {
    if (!index.tree.contains(pages, entry.key, at))
      throwCorrupt(index.label + " has no entry for " + rowName(at));
  });
}

void IndexMaintenance::checkInsert(const TableDef& table, const Row& row) {
  Indexes& indexes = indexesOf(table);
  Checked& checked = *checked_;
  checked.valid = false;
  checked.entries.resize(indexes.size());
  for (std::size_t i = 0; i < indexes.size(); ++i) {
    makeEntry(*indexes[i], table, row, checked.entries[i]);
    checked.entries[i].aboveAll = checkNew(*indexes[i], table, checked.entries[i], {});
  }
  checked.keep(indexes, table, row);
}

void IndexMaintenance::checkUpdate(const TableDef& table, RowLocation at, const Row& before,
                                   const Row& after) {
  for (auto& index : indexesOf(table)) {
    const Entry old = entryFor(*index, table, before);
    const Entry now = entryFor(*index, table, after);
    if (old.listed == now.listed && (!old.listed || old.key == now.key)) continue;
    checkPresent(*index, table, old, at);
    checkNew(*index, table, now, at);
  }
}

void IndexMaintenance::checkDelete(const TableDef& table, RowLocation at, const Row& row) {
  for (auto& index : indexesOf(table)) checkPresent(*index, table, entryFor(*index, table, row), at);
}

void IndexMaintenance::add(PageWriter& pages, const TableDef& table, Index& index, const Entry& entry,
                           RowLocation at, std::vector<NewKeys>& newKeys) {
  db_.heldIndexEntries().settle(index.heldAs.rootPage);
  TransactionIndexPages io(db_, &pages, index.usageMap, index.label);
  refusingDamage(table.name, index.name, [&] {
    const IndexTreeWriter::Insertion added = index.tree.insert(io, entry.key, at);
    if (!added.added) throwCorrupt(index.label + " already has an entry for " + rowName(at));
    if (added.newKey) newKeys.push_back({index.number, 1});
  });
}

void IndexMaintenance::take(PageWriter& pages, const TableDef& table, Index& index, const Entry& entry,
                            RowLocation at) {
  db_.heldIndexEntries().settle(index.heldAs.rootPage);
  TransactionIndexPages io(db_, &pages, index.usageMap, index.label);
  refusingDamage(table.name, index.name, [&] {
    if (!index.tree.remove(io, entry.key, at)) throwCorrupt(index.label + " has no entry for " + rowName(at));
  });
}

void IndexMaintenance::rowInserted(PageWriter& pages, const TableDef& table, RowLocation at,
                                   const Row& row) {
  Indexes& indexes = indexesOf(table);
  Checked& checked = *checked_;
  if (!checked.madeFor(indexes, table, row)) {
    checked.valid = false;
    checked.entries.resize(indexes.size());
    for (std::size_t i = 0; i < indexes.size(); ++i) makeEntry(*indexes[i], table, row, checked.entries[i]);
  }
  checked.valid = false;  // one row's write, once
  std::vector<NewKeys>& newKeys = newKeys_;
  newKeys.clear();
  for (std::size_t i = 0; i < indexes.size(); ++i) {
    const Entry& entry = checked.entries[i];
    if (!entry.listed) continue;
    // A unique index was searched for this key just now: its entry waits
    // only when it goes past every key there, as the others' entries wait,
    // to go into their trees in key order.
    HeldIndexEntries& held = db_.heldIndexEntries();
    const bool holdable = !indexes[i]->unique ||
                          (entry.aboveAll && held.keysBelow(indexes[i]->heldAs.rootPage, entry.key) !=
                                                 HeldIndexEntries::HeldKeys::NotAllBelow);
    if (holdable) held.hold(indexes[i]->heldAs, entry.key, at);
    else add(pages, table, *indexes[i], entry, at, newKeys);
  }
  countNewKeys(pages, table.tdefPage, newKeys);
}

void IndexMaintenance::rowUpdated(PageWriter& pages, const TableDef& table, RowLocation at,
                                  const Row& before, const Row& after) {
  std::vector<NewKeys> newKeys;
  for (auto& index : indexesOf(table)) {
    const Entry old = entryFor(*index, table, before);
    const Entry now = entryFor(*index, table, after);
    if (old.listed == now.listed && (!old.listed || old.key == now.key)) continue;
    if (old.listed) take(pages, table, *index, old, at);
    if (now.listed) add(pages, table, *index, now, at, newKeys);
  }
  countNewKeys(pages, table.tdefPage, newKeys);
}

void IndexMaintenance::rowDeleted(PageWriter& pages, const TableDef& table, RowLocation at,
                                  const Row& row) {
  for (auto& index : indexesOf(table)) {
    const Entry entry = entryFor(*index, table, row);
    if (entry.listed) take(pages, table, *index, entry, at);
  }
}

std::unique_ptr<IndexMaintainer> makeIndexMaintainer(DatabaseFile& db) {
  return std::make_unique<IndexMaintenance>(db);
}

}  // namespace jet
