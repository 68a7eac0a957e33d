// Row insert, update and delete (see table_writer.h).
#include "jet/db/table_writer.h"

#include <algorithm>
#include <limits>
#include <random>
#include <span>

#include "jet/base/error_context.h"
#include "jet/base/table_damage.h"
#include "jet/db/write_checks.h"
#include "jet/table/long_value.h"
#include "jet/table/long_value_writer.h"
#include "jet/base/write_limits.h"

namespace jet {
namespace {

// Draws 64 bits at a time from a generator that each thread seeds once, and spreads every draw
// over eight bytes, lowest byte first. The size of the array must be a multiple of eight, or the
// inner loop would run past its end.
Guid randomGuid() {
  static thread_local std::mt19937_64 random(std::random_device{}());
  Guid g;
  for (std::size_t i = 0; i < g.bytes.size(); i += 8) {
    const std::uint64_t bits = random();
    for (std::size_t k = 0; k < 8; ++k) g.bytes[i + k] = static_cast<std::uint8_t>(bits >> (8 * k));
  }
  // A version 4 (random) GUID; its third group is stored little-endian.
  g.bytes[7] = static_cast<std::uint8_t>((g.bytes[7] & 0x0F) | 0x40);
  // The top two bits become binary 10, the variant that goes with the version set above: 0xFF
  // turns into 0xBF and 0x00 into 0x80. The other six bits stay random.
  g.bytes[8] = static_cast<std::uint8_t>((g.bytes[8] & 0x3F) | 0x80);
  return g;
}

// Tells prepare() which columns add to the row's variable-length bytes. A Boolean is excluded by
// its type, even if its definition does not call it fixed-length.
bool isVariable(const ColumnDef& c) { return !c.isFixedLength() && c.type() != ColumnType::Boolean; }

std::string rowName(RowLocation at) {
  return "row " + std::to_string(at.row) + " of page " + std::to_string(at.page);
}

// The definition the database hands out, kept in step with the counts the
// writer changes (see refreshCounts); the database owns it as a mutable
// object and hands it out read-only to everyone else.
TableDef& definitionOf(Database& db, std::string_view table) {
  // The lambdas spell out their reference return type. With a deduced type they would return a
  // copy, and the counts the writer refreshes would no longer reach the definition the database
  // owns.
  return inFile(db.path(), [&]() -> TableDef& {
    return refusingDamage(table, "definition", [&]() -> TableDef& { return const_cast<TableDef&>(db.table(table)); });
  });
}

}  // namespace

// Where a row is: its slot, and where its data is (elsewhere when moved).
struct TableWriter::Located {
  // The slot callers know the row by. It equals `data` unless the row has moved, and it stays the
  // same through every update.
  RowLocation header;
  RowLocation data;
  bool moved = false;
  // A copy of the row's own bytes, taken from `data` and not from the pointer in a moved slot, so
  // it outlives the page editors that locate() used.
  Binary bytes;
};

// A row ready to be written: its values, its stored columns, and the long
// values that still have to be put on long-value pages.
struct TableWriter::Prepared {
  // Both this and `stored` run parallel to the table's columns, so one index serves for a column's
  // definition, value and stored bytes.
  Row values;
  StoredColumns stored;
  std::vector<std::size_t> outOfRow;  // stored[i].bytes holds the content for now
};

TableWriter::TableWriter(Transaction& tx, std::string_view table)
    : TableWriter(tx, table, makeIndexMaintainer(tx.database())) {}

// Writers a cascade makes follow no relationship themselves: the cascade's
// plan already holds every row it reaches.
struct TableWriter::Following {};

TableWriter::TableWriter(Transaction& tx, std::string_view table, Following) : TableWriter(tx, table) {
  // Cleared after the delegated constructor has done all its checks. From here on integrity()
  // returns null, so this writer neither checks relationships nor plans a cascade of its own.
  followsRelationships_ = false;
}

TableWriter::TableWriter(Transaction& tx, std::string_view table, std::unique_ptr<IndexMaintainer> indexes)
    : tx_(tx),
      db_(tx.database()),
      table_(definitionOf(db_, table)),
      indexes_(std::move(indexes)),
      text_(db_.format().version, db_.header().codePage),
      values_(db_.format(), text_),
      rows_(table_, db_.format()) {
  // An unsuitable table is refused at construction, before any row is given. The transaction and
  // index checks run again before each change, because the transaction can end while the writer
  // lives on.
  inFile(db_.path(), [&] {
    if (table_.isSystem())
      throw Error(ErrorCode::Unsupported, "table " + table_.name + " is a system table, which this program never writes");
    requireStorableColumns(table_);
    requireWritable();
    jet::requireWritable(db_, table_);
  });
  emptyRow_.reserve(table_.columns.size());
  for (const ColumnDef& c : table_.columns) emptyRow_.push_back(ValueEncoder::emptyValue(c));
}

TableWriter::~TableWriter() = default;

void TableWriter::requireWritable() {
  tx_.requireOpen();
  indexes_->requireSupported(table_);
}

// Names the file in every error, and words damage met on the way (that the
// checks before the write could not see) as the refusal of a write into a
// damaged table.
template <class Fn>
auto TableWriter::guarded(Fn&& fn) -> decltype(fn()) {
  return inFile(db_.path(), [&] {
    try {
      return fn();
    } catch (const Error& e) {
      // A refusal already worded for a damaged table passes unchanged, as does an error that is
      // not damage; rewording the first would nest one refusal inside another.
      if (!isDamage(e) || isTableDamagedRefusal(e)) throw;
      throw Error(tableDamaged(table_.name, e.detail()));
    }
  });
}

// Wraps the part of a change that touches pages. A failure in here rolls back the whole
// transaction, earlier successful changes included, so checks that may refuse a value belong
// before it.
template <class Fn>
auto TableWriter::writing(Fn&& fn) -> decltype(fn()) {
  try {
    return fn();
  } catch (const Error& e) {
    tx_.abandon(e);
    throw;
  } catch (const std::exception& e) {
    // The transaction keeps an Error as the cause that later calls report, so other exceptions are
    // recorded as Io with their text. The caller still receives the original exception.
    tx_.abandon(Error(ErrorCode::Io, e.what()));
    throw;
  }
}

TableWriter::Positioned TableWriter::byColumn(const ColumnValues& values) const {
  Positioned out;
  out.reserve(values.size());
  for (std::size_t k = 0; k < values.size(); ++k) {
    const std::size_t position = positionOf(k, values[k].column);
    // Compared by position and not by name, so two spellings that find the same column count as a
    // duplicate.
    requireOnce(std::any_of(out.begin(), out.end(), [&](const auto& o) { return o.first == position; }), position);
    out.emplace_back(position, values_.normalize(table_.columns[position], values[k].value));
  }
  return out;
}

// Each value is checked straight into its place in the row.
Row TableWriter::newRow(const ColumnValues& values) {
  Row row = emptyRow_;
  // Positions are cleared, while the texts are merely resized so that their buffers can be reused.
  // Afterwards the k-th entry of both belongs to the k-th value given.
  givenAt_.clear();
  givenTexts_.resize(values.size());
  // Spans, whose sizes need not be read from the vectors again after each
  // check, which is a call.
  const std::span<const ColumnValue> given(values);
  const std::span<std::optional<Binary>> texts(givenTexts_);
  const std::span<Value> slots(row);
  for (std::size_t k = 0; k < given.size(); ++k) {
    const std::size_t position = positionOf(k, given[k].column);
    requireOnce(std::find(givenAt_.begin(), givenAt_.end(), position) != givenAt_.end(), position);
    givenAt_.push_back(position);
    slots[position] = values_.normalize(table_.columns[position], given[k].value, texts[k]);
  }
  return row;
}

void TableWriter::requireOnce(bool givenBefore, std::size_t position) const {
  if (givenBefore) throw Error(ErrorCode::Invalid, "column " + table_.columns[position].name + " is given twice");
}

// Rows are mostly given with the same names in the same order: the k-th
// name is looked up again only when it differs from the last k-th name.
std::size_t TableWriter::positionOf(std::size_t k, const std::string& name) const {
  // The comparison is exact, so a name spelled with other letter case misses here, goes through
  // the full lookup and then replaces the remembered entry.
  if (k < lastNames_.size() && lastNames_[k].first == name) return lastNames_[k].second;
  const ColumnDef* c = table_.findColumn(name);
  if (!c) throw Error(ErrorCode::NotFound, "table " + table_.name + " has no column \"" + name + "\"");
  const auto position = static_cast<std::size_t>(table_.columnPosition(c->number));
  if (k >= lastNames_.size()) lastNames_.resize(k + 1);
  lastNames_[k] = {name, position};
  return position;
}

// Works out the stored form of a row without changing a page. `fresh` marks the columns to encode
// from `values`; the others keep the bytes already in `stored`. An update thus preserves columns
// it was not given, and an insert keeps the texts its check has encoded.
TableWriter::Prepared TableWriter::prepare(Row values, StoredColumns stored, const std::vector<bool>& fresh) const {
  const WriteLimits& limits = WriteLimits::of(db_.format());
  Prepared p{std::move(values), std::move(stored), {}};
  std::vector<std::size_t> pending;
  std::size_t variableBytes = 0;
  // Spans, whose sizes need not be read from the vectors again after each
  // call that encodes a value.
  const std::span<const ColumnDef> columns(table_.columns);
  // The spans take their length from the column list, so the caller must supply a value, a stored
  // column and a `fresh` entry for each column.
  const std::span<const Value> row(p.values.data(), columns.size());
  const std::span<StoredColumn> out(p.stored.data(), columns.size());
  for (std::size_t i = 0; i < columns.size(); ++i) {
    const ColumnDef& c = columns[i];
    if (fresh[i]) {
      if (isLongValueType(c.typeCode)) {
        auto content = values_.longValueContent(c, row[i]);
        out[i] = content ? StoredColumn{true, std::move(*content)} : StoredColumn{};
        // Moving the bytes out leaves the optional engaged, so this still separates a value from
        // null. The `continue` skips the sum below, as the size in the row is decided only after
        // all other columns are counted.
        if (content) {
          pending.push_back(i);
          continue;
        }
      } else {
        values_.encode(c, row[i], out[i]);
      }
    }
    if (isVariable(c) && out[i].present) variableBytes += out[i].bytes.size();
  }
  // Each long value takes its 12-byte header in the row; small ones take
  // their data too while the row stays within Access's limit.
  variableBytes += kLongValueHeaderSize * pending.size();
  // Goes in column order, with all pending headers already counted. Two values of 100 and 300
  // bytes start with 24 bytes of headers; if the first goes inline the sum is 124, and the second
  // is tested at 424. One that does not fit leaves the sum alone, so a shorter one after it may
  // still go inline.
  for (std::size_t i : pending) {
    const std::size_t length = p.stored[i].bytes.size();
    if (length <= limits.maxInlineLongValue && rows_.sizeWith(variableBytes + length) <= limits.maxRowSize) {
      p.stored[i].bytes = inlineLongValue(p.stored[i].bytes);
      variableBytes += length;
    } else {
      p.outOfRow.push_back(i);
    }
  }
  const std::size_t size = rows_.sizeWith(variableBytes);
  if (size > limits.maxRowSize)
    throw Error(ErrorCode::Invalid, "the row would take " + std::to_string(size) + " bytes, more than the " +
                                        std::to_string(limits.maxRowSize) + " a row of table " + table_.name +
                                        " can have");
  return p;
}

// May write long-value pages, so it runs inside writing(), and once for each Prepared: a second
// call would take the bytes store() returned for content and store them again.
const std::vector<std::uint8_t>& TableWriter::finish(Prepared& p) {
  if (!p.outOfRow.empty()) {
    PageWriter pages(db_);
    LongValueWriter longValues(pages, table_);
    for (std::size_t i : p.outOfRow) p.stored[i].bytes = longValues.store(table_.columns[i], p.stored[i].bytes);
  }
  rows_.encode(p.stored, rowBytes_);
  return rowBytes_;
}

InsertedRow TableWriter::insert(const ColumnValues& given) {
  return guarded([&] {
    requireWritable();
    Row row = newRow(given);

    PageWriter pages(db_);
    TablePages tablePages(pages, table_, rows_.minimumSize(), &lastPage_);
    const std::int32_t last = tablePages.lastAutoNumber();
    std::int32_t newLast = last;
    for (std::size_t i = 0; i < table_.columns.size(); ++i) {
      const ColumnDef& c = table_.columns[i];
      if (!c.isAutoNumber()) continue;
      if (c.type() == ColumnType::Guid) {
        if (isNull(row[i])) row[i] = randomGuid();
      } else if (c.type() == ColumnType::Long) {
        if (isNull(row[i])) {
          // Tested before adding one, which would overflow. A number given by the caller skips
          // this test, even the largest, but after that one the next null is refused.
          if (last == std::numeric_limits<std::int32_t>::max())
            throw Error(ErrorCode::Invalid, "the auto-numbers of table " + table_.name + " are used up");
          row[i] = last + 1;
        }
        // With the counter at 7, a null gets 8 and moves it to 8, a given 20 moves it to 20, and a
        // given 3 leaves it at 7, in which case changeCounts() receives no new number.
        newLast = std::max(newLast, std::get<std::int32_t>(row[i]));
      }
    }
    // In the room of the last row's stored columns, every one of which the
    // new row replaces: the texts as their check encoded them, the rest
    // encoded now.
    StoredColumns stored = std::move(storedRoom_);
    // Also covers the first insert and one that follows a failure, when the room holds no columns
    // because it was moved out and not given back.
    stored.resize(table_.columns.size());
    toEncode_.assign(table_.columns.size(), true);
    for (std::size_t k = 0; k < givenAt_.size(); ++k) {
      if (!givenTexts_[k]) continue;
      // Swapped, so that the room of the last row's bytes takes the next
      // row's text.
      StoredColumn& column = stored[givenAt_[k]];
      column.present = true;
      column.bytes.swap(*givenTexts_[k]);
      toEncode_[givenAt_[k]] = false;
    }
    Prepared prepared = prepare(std::move(row), std::move(stored), toEncode_);
    // The last checks before pages change. They need the complete row, with auto-numbers and GUIDs
    // filled in, since those can be keys too.
    indexes_->checkInsert(table_, prepared.values);
    if (ReferentialIntegrity* rules = integrity()) rules->checkInsert(table_, prepared.values);

    return writing([&] {
      // finish() runs first, so long values are on their pages before the row that refers to them
      // is added. The index entries follow, as they need the location this returns.
      const RowLocation at = tablePages.add(finish(prepared), 0);
      tablePages.changeCounts(+1, newLast != last ? std::optional(newLast) : std::nullopt);
      indexes_->rowInserted(pages, table_, at, prepared.values);
      refreshCounts(pages, table_);
      storedRoom_ = std::move(prepared.stored);
      return InsertedRow{at, std::move(prepared.values)};
    });
  });
}

TableWriter::Located TableWriter::locate(RowLocation at) {
  PageWriter pages(db_);
  TablePages tablePages(pages, table_, rows_.minimumSize());
  const DataPageEditor page = tablePages.edit(at.page);
  // Data moved off its home page is also marked deleted, so giving the location of such a copy is
  // refused here; a moved row is reached through its original slot.
  if (at.row >= page.slotCount() || page.slot(at.row).deleted())
    throw Error(ErrorCode::NotFound, rowName(at) + " holds no row of table " + table_.name);
  Located where{at, at, false, {}};
  const Bytes header = page.row(at.row);
  if (!page.slot(at.row).moved()) {
    where.bytes.assign(header.begin(), header.end());
    return where;
  }
  where.moved = true;
  where.data = RowLocation::fromPointer(u32(header, 0, "moved row pointer"));
  auto notItsData = [&] {
    throwCorrupt("the moved " + rowName(at) + " of table " + table_.name + " points to " +
                 rowName(where.data) + ", which is not its data");
  };
  // Checked before the page is opened as row data, so that a wrong pointer cannot lead an update
  // or delete into a page of another table.
  if (!tablePages.owns(where.data.page)) notItsData();
  const DataPageEditor target = tablePages.edit(where.data.page);
  // One hop is the limit: a target that is itself a pointer counts as damage. The deleted flag is
  // not tested, because moved data normally carries it.
  if (where.data.row >= target.slotCount() || target.slot(where.data.row).moved()) notItsData();
  const Bytes data = target.row(where.data.row);
  where.bytes.assign(data.begin(), data.end());
  return where;
}

// An update checked and ready to be written.
struct TableWriter::StagedUpdate {
  RowLocation at;
  Located where;
  // The columns as they were before the update. Their long-value headers are needed after the new
  // row is written, to release the values it replaced.
  StoredColumns stored;
  Row before;
  std::vector<bool> fresh;
  Prepared prepared;
};

// A delete checked and ready to be written.
struct TableWriter::StagedRemoval {
  RowLocation at;
  Located where;
  StoredColumns stored;
  Row before;
};

TableWriter::StagedUpdate TableWriter::stageUpdate(RowLocation at, const Positioned& named) {
  Located where = locate(at);
  StoredColumns stored = rows_.split(where.bytes);
  Row before = RowReader(db_.pages(), db_.format(), db_.text()).decode(table_, where.bytes);
  Row after = before;
  std::vector<bool> fresh(table_.columns.size(), false);
  for (const auto& [position, value] : named) {
    const ColumnDef& c = table_.columns[position];
    if (c.isAutoNumber()) {
      // Naming an auto-number with its present value is accepted and skipped, so a caller may hand
      // back a row as it was read.
      if (value != before[position])
        throw Error(ErrorCode::Invalid, "auto-number column " + c.name + " cannot be changed");
      continue;
    }
    after[position] = value;
    fresh[position] = true;
  }
  // `stored` is copied here and not moved, because the old columns are still needed in the result
  // for releaseLongValues().
  Prepared prepared = prepare(std::move(after), stored, fresh);
  indexes_->checkUpdate(table_, at, before, prepared.values);
  return StagedUpdate{at, std::move(where), std::move(stored), std::move(before), std::move(fresh),
                      std::move(prepared)};
}

Row TableWriter::commitUpdate(StagedUpdate& staged) {
  const auto& bytes = finish(staged.prepared);
  placeUpdate(staged.where, bytes);
  std::vector<bool> replaced(staged.fresh.size(), false);
  for (std::size_t i = 0; i < staged.fresh.size(); ++i)
    replaced[i] = staged.fresh[i] && isLongValueType(table_.columns[i].typeCode);
  // Only long values given anew are released. The new row carries over the stored bytes of the
  // others and still refers to their pages, so releasing those would lose live data.
  releaseLongValues(staged.stored, replaced);
  PageWriter pages(db_);
  indexes_->rowUpdated(pages, table_, staged.at, staged.before, staged.prepared.values);
  refreshCounts(pages, table_);
  return staged.prepared.values;
}

Row TableWriter::update(RowLocation at, const ColumnValues& changes) {
  return guarded([&] {
    requireWritable();
    StagedUpdate staged = stageUpdate(at, byColumn(changes));
    std::vector<CascadedChange> cascade;
    if (ReferentialIntegrity* rules = integrity())
      cascade = rules->planUpdate(table_, at, staged.before, staged.prepared.values);
    // Run for its checks alone, with the results dropped: a refusal in any cascaded row comes
    // before this row is written.
    stageCascade(cascade);

    return writing([&] {
      Row stored = commitUpdate(staged);
      writeCascade(cascade);
      return stored;
    });
  });
}

// Tries three places in turn: the page that holds moved data, the row's home slot, then another
// page. The home slot survives in each case, as index entries and callers refer to it.
void TableWriter::placeUpdate(const Located& where, const std::vector<std::uint8_t>& row) {
  PageWriter pages(db_);
  TablePages tablePages(pages, table_, rows_.minimumSize());
  auto pointTo = [&](RowLocation target) {
    Binary pointer(4, 0);
    put32(pointer, 0, rowPointer(target));
    DataPageEditor home = tablePages.edit(where.header.page);
    home.replace(where.header.row, pointer, kRowOverflowFlag);
    tablePages.save(home);
  };
  auto dropCopy = [&] {
    DataPageEditor copy = tablePages.edit(where.data.page);
    copy.remove(where.data.row);
    tablePages.save(copy);
  };

  if (where.moved) {
    DataPageEditor copy = tablePages.edit(where.data.page);
    if (copy.canReplace(where.data.row, row.size())) {
      // The copy keeps its deleted mark, without which a scan would meet the row twice, and the
      // pointer in the home slot stays valid as it is.
      copy.replace(where.data.row, row, kRowDeletedFlag);
      tablePages.save(copy);
      return;
    }
  }
  DataPageEditor home = tablePages.edit(where.header.page);
  if (home.canReplace(where.header.row, row.size())) {
    home.replace(where.header.row, row, 0);
    tablePages.save(home);
    // The home slot now holds the row itself, with flags 0 in place of the pointer mark, so the
    // old copy has no more use. dropCopy() opens its page afresh and so sees what was just saved.
    if (where.moved) dropCopy();
    return;
  }
  // No room on the row's own page: the data moves to a page with room, marked
  // deleted so that scans pass it by, and the slot points there.
  const RowLocation target =
      tablePages.add(row, kRowDeletedFlag, where.moved ? where.data.page : where.header.page);
  pointTo(target);
  if (where.moved) dropCopy();
}

void TableWriter::releaseLongValues(const StoredColumns& stored, const std::vector<bool>& which) {
  PageWriter pages(db_);
  LongValueWriter longValues(pages, table_);
  for (std::size_t i = 0; i < table_.columns.size(); ++i)
    if (which[i] && stored[i].present && isLongValueType(table_.columns[i].typeCode))
      longValues.release(table_.columns[i], stored[i].bytes);
}

TableWriter::StagedRemoval TableWriter::stageRemoval(RowLocation at) {
  Located where = locate(at);
  StoredColumns stored = rows_.split(where.bytes);
  Row before = RowReader(db_.pages(), db_.format(), db_.text()).decode(table_, where.bytes);
  indexes_->checkDelete(table_, at, before);
  return StagedRemoval{at, std::move(where), std::move(stored), std::move(before)};
}

void TableWriter::commitRemoval(const StagedRemoval& staged) {
  const Located& where = staged.where;
  PageWriter pages(db_);
  TablePages tablePages(pages, table_, rows_.minimumSize());
  DataPageEditor home = tablePages.edit(where.header.page);
  home.remove(where.header.row);
  // When slot and data share a page, one editor removes both before the single save; the block
  // below handles data on a different page.
  if (where.moved && where.data.page == where.header.page) home.remove(where.data.row);
  tablePages.save(home);
  if (where.moved && where.data.page != where.header.page) {
    DataPageEditor copy = tablePages.edit(where.data.page);
    copy.remove(where.data.row);
    tablePages.save(copy);
  }
  // Every column is marked, and releaseLongValues() itself passes over nulls and columns of other
  // types.
  releaseLongValues(staged.stored, std::vector<bool>(staged.stored.size(), true));
  tablePages.changeCounts(-1);
  indexes_->rowDeleted(pages, table_, staged.at, staged.before);
  refreshCounts(pages, table_);
}

void TableWriter::remove(RowLocation at) {
  guarded([&] {
    requireWritable();
    const StagedRemoval staged = stageRemoval(at);
    std::vector<CascadedChange> cascade;
    if (ReferentialIntegrity* rules = integrity()) cascade = rules->planDelete(table_, at, staged.before);
    stageCascade(cascade);

    writing([&] {
      commitRemoval(staged);
      writeCascade(cascade);
    });
  });
}

// --- Relationships ------------------------------------------------------------

ReferentialIntegrity* TableWriter::integrity() {
  if (!followsRelationships_) return nullptr;
  if (!integrity_) integrity_ = std::make_unique<ReferentialIntegrity>(db_);
  return integrity_.get();
}

TableWriter& TableWriter::writerFor(const TableDef& table) {
  std::unique_ptr<TableWriter>& writer = cascadeWriters_[table.tdefPage];
  // A constructor that throws leaves an empty entry in the map, which the next call fills. `new`
  // is written out because make_unique cannot reach the private constructor.
  if (!writer) writer.reset(new TableWriter(tx_, table.name, Following{}));
  return *writer;
}

namespace {

// The columns a cascade changes, in the form they store.
std::vector<std::pair<std::size_t, Value>> changedColumns(const ValueEncoder& values, const TableDef& table,
                                                          const CascadedChange& change) {
  std::vector<std::pair<std::size_t, Value>> out;
  for (std::size_t i = 0; i < change.before.size(); ++i)
    if ((*change.after)[i] != change.before[i])
      out.emplace_back(i, values.normalize(table.columns[i], (*change.after)[i]));
  return out;
}

}  // namespace

void TableWriter::stageCascade(const std::vector<CascadedChange>& changes) {
  for (const CascadedChange& change : changes) {
    TableWriter& writer = writerFor(*change.table);
    if (change.after)
      writer.stageUpdate(change.at, changedColumns(values_, writer.table_, change));
    else
      writer.stageRemoval(change.at);
  }
}

void TableWriter::writeCascade(const std::vector<CascadedChange>& changes) {
  for (const CascadedChange& change : changes) {
    TableWriter& writer = writerFor(*change.table);
    if (change.after) {
      // Staged again, not kept from stageCascade(), so that the row's place, bytes and index
      // checks reflect the pages as this change and earlier cascaded ones have left them.
      StagedUpdate staged = writer.stageUpdate(change.at, changedColumns(values_, writer.table_, change));
      writer.commitUpdate(staged);
    } else {
      writer.commitRemoval(writer.stageRemoval(change.at));
    }
  }
}

}  // namespace jet
