// Inserting, updating and deleting the rows of one table, inside a
// transaction, leaving what Access itself writes.
//
//   jet::Transaction tx(*db);
//   jet::TableWriter places(tx, "Location");
//   auto added = places.insert({{"Location_Name", std::string("Oslo")}});
//   places.update(added.location, {{"Location_Name", std::string("Bergen")}});
//   places.remove(added.location);
//   tx.commit();
//
// Values are given by column name (as Access compares names: ASCII letters
// without regard to case) in the form jet::Value has for the column's type;
// see ValueEncoder for what each column accepts.
//  - insert: columns left out are null (No for Yes/No); an auto-number
//    column left out or null gets the next number (the table's counter
//    moves on), a Replication ID one a new random GUID. The row goes where
//    there is room (see TablePages); the table's row count grows by one.
//  - update: only the named columns change; the others keep their stored
//    bytes exactly, long values included, so columns this program does not
//    know survive. The row stays in its slot when the page has room for it;
//    otherwise its data moves to another page, as Access moves it, and the
//    slot keeps a pointer there, so the row's location never changes. An
//    auto-number column cannot be changed.
//  - remove: the slot is marked deleted and its bytes freed, its long
//    values deleted, the row count made one smaller.
// Every change goes through the table's IndexMaintainer (see
// index_maintenance.h) and keeps the relationships that enforce integrity
// (see referential_integrity.h): a row must refer to a row that exists, and
// a delete or key change on the referred-to side cascades to the referring
// rows of every table it reaches (through writers of those tables on the
// same transaction) or is refused. Values, constraints and sizes, those of
// every cascaded row too, are checked before the first page is changed: such
// a refusal (Invalid, NotFound, Constraint, Unsupported) leaves the
// transaction as it was. A failure after that abandons the transaction; the
// one refusal that can come so late is a unique key broken between two rows
// the same cascade changes, and it too rolls everything back.
//
// Damage in the table (its definition, usage maps, index trees or pages, as
// far as the write reads them) refuses the write with Error(Corrupt) worded
// by tableDamaged() (see table_damage.h and write_checks.h), naming the
// table and the damaged part; the file stays as it was.
//
// Every jet::Error leaving a TableWriter names the file.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "jet/db/referential_integrity.h"
#include "jet/index/index_maintenance.h"
#include "jet/table/row.h"
#include "jet/table/row_encoder.h"
#include "jet/table/table_pages.h"
#include "jet/table/text_encoder.h"
#include "jet/db/transaction.h"
#include "jet/table/value_encoder.h"

namespace jet {

struct ColumnValue {
  std::string column;
  Value value;
};
using ColumnValues = std::vector<ColumnValue>;

struct InsertedRow {
  RowLocation location;
  Row values;  // as stored, auto-numbers included, in TableDef::columns order
};

class TableWriter {
 public:
  // Throws Error(NotFound) for an unknown table, Error(Unsupported) for a
  // system table or one the index maintainer cannot keep, and what
  // Transaction::requireOpen() throws.
  TableWriter(Transaction& tx, std::string_view table);
  TableWriter(Transaction& tx, std::string_view table, std::unique_ptr<IndexMaintainer> indexes);
  ~TableWriter();

  const TableDef& table() const { return table_; }

  InsertedRow insert(const ColumnValues& values);
  // Returns the row as now stored. Throws Error(NotFound) when `at` holds no
  // row of the table.
  Row update(RowLocation at, const ColumnValues& changes);
  void remove(RowLocation at);

 private:
  struct Located;
  struct Prepared;
  struct StagedUpdate;
  struct StagedRemoval;
  using Positioned = std::vector<std::pair<std::size_t, Value>>;
  struct Following;  // marks the writers a cascade makes: they follow no relationship themselves
  TableWriter(Transaction& tx, std::string_view table, Following);

  void requireWritable();
  Positioned byColumn(const ColumnValues& values) const;
  // The values of a new row in TableDef::columns order: those given,
  // checked as byColumn() checks them, in their place; the others as a new
  // row leaves them out. For each value given, givenAt_ gets its position
  // and givenTexts_ the stored bytes the check of a Text value made (see
  // ValueEncoder::normalize).
  Row newRow(const ColumnValues& values);
  std::size_t positionOf(std::size_t k, const std::string& name) const;
  // Throws Error(Invalid) when the column at `position` is given again.
  void requireOnce(bool givenBefore, std::size_t position) const;
  StagedUpdate stageUpdate(RowLocation at, const Positioned& named);
  Row commitUpdate(StagedUpdate& staged);
  StagedRemoval stageRemoval(RowLocation at);
  void commitRemoval(const StagedRemoval& staged);
  ReferentialIntegrity* integrity();
  // The rows a cascade deletes or updates: checked (stage) before anything
  // is written, then written.
  void stageCascade(const std::vector<CascadedChange>& changes);
  void writeCascade(const std::vector<CascadedChange>& changes);
  TableWriter& writerFor(const TableDef& table);
  Located locate(RowLocation at);
  Prepared prepare(Row values, StoredColumns stored, const std::vector<bool>& fresh) const;
  // The row's bytes, in room the writer reuses: valid until the next call.
  const std::vector<std::uint8_t>& finish(Prepared& prepared);
  void placeUpdate(const Located& where, const std::vector<std::uint8_t>& row);
  void releaseLongValues(const StoredColumns& stored, const std::vector<bool>& which);
  template <class Fn>
  auto guarded(Fn&& fn) -> decltype(fn());
  template <class Fn>
  auto writing(Fn&& fn) -> decltype(fn());

  Transaction& tx_;
  Database& db_;
  TableDef& table_;
  std::unique_ptr<IndexMaintainer> indexes_;
  TextEncoder text_;
  ValueEncoder values_;
  RowEncoder rows_;
  bool followsRelationships_ = true;
  std::unique_ptr<ReferentialIntegrity> integrity_;
  std::map<std::uint32_t, std::unique_ptr<TableWriter>> cascadeWriters_;  // by TDEF page
  // The column each position of the last values given named: name, position.
  mutable std::vector<std::pair<std::string, std::size_t>> lastNames_;
  // What a new row holds in the columns it is not given (see newRow).
  Row emptyRow_;
  // Room an insert reuses from row to row: the positions of the values
  // given and the stored bytes of their texts, the stored columns, the
  // columns still to encode, the row's bytes.
  std::vector<std::size_t> givenAt_;
  std::vector<std::optional<Binary>> givenTexts_;
  StoredColumns storedRoom_;
  std::vector<bool> toEncode_;
  std::vector<std::uint8_t> rowBytes_;
  // The page the last row inserted went to (see table_pages.h).
  TablePages::LastPage lastPage_;
};

}  // namespace jet
