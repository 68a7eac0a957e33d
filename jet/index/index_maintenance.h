// The contract between the row writer and the upkeep of a table's indexes.
//
// Every insert, update and delete of a TableWriter goes through one
// IndexMaintainer, in this order:
//  1. requireSupported(table) before anything else: a maintainer that
//     cannot keep every index of the table exact (a key it cannot encode
//     as Access does, a kind of index it does not handle) throws
//     Error(Unsupported), and nothing is written;
//  2. checkInsert / checkUpdate / checkDelete with the rows as they will
//     be: a row that would break a unique or primary key (or a relationship
//     the maintainer enforces) throws Error(Constraint), and nothing is
//     written;
//  3. the writer writes the row;
//  4. rowInserted / rowUpdated / rowDeleted, which add and remove the index
//     entries (and split pages, update the index statistics in the TDEF)
//     through the same PageWriter, inside the same transaction.
// A maintainer may keep what its check of a row made (the row's index keys)
// for the write of that row that follows: the write then uses it only when
// it is given a row of the same table whose key values equal those checked,
// and makes its own otherwise, so a write never rests on another row's keys.
// Rows are given in TableDef::columns order with the values exactly as the
// reader returns them. A row's location is that of its first slot, which
// never changes while the row lives, even when an update moves its data to
// another page.
//
// IndexMaintenance is the maintainer that keeps every index of a table exact
// while its rows change.
//
// For each real index of the table, a row's entry is its key (as
// IndexKeyEncoder makes it) and its location, kept by an IndexTreeWriter.
// An inserted row's entry in an index whose keys need not be unique, and in
// a unique one when its key lies above every key there (an auto-number), is
// held back with the database's HeldIndexEntries and goes into the tree,
// with the transaction's other held entries in key order, before anything
// reads that index and before the commit (see held_index_entries.h); damage
// in such a tree is then met there, and abandons the transaction.
// The rules are Access's:
//  - an index that ignores nulls has no entry for a row whose key columns
//    are all null;
//  - a unique index (and the one behind a primary key) takes no second row
//    with the same key bytes: text keys fold case and accents, so "Oslo"
//    and "OSLO" are the same key, as in Access. Rows whose key columns are
//    all null do not collide; a partly null key collides like any other;
//  - a primary key, and an index marked required, takes no row with a null
//    key column;
//  - each key new to the index adds one to the index's count of distinct
//    keys in the table definition; Access never lowers that count.
// All of this is checked before the writer changes a page: a refusal is
// Error(Constraint) naming the index and leaves the file as it was.
//
// An index is never left stale: a table with an index whose key the engine
// cannot make exactly (an OLE or unknown column type, a text order other
// than "General") is refused by requireSupported(), and a row with a value
// the engine cannot encode exactly (a character of unknown code) or a key
// too long for an index page by the check of that row; both with
// Error(Unsupported), before anything is written. Damage in an index tree
// (a page that is not an index page of the table, a row whose entry is
// missing, damage done by another program) is refused with tableDamaged()
// naming the table and the index (see table_damage.h).
//
// New index pages come from the page writer (the database's page map) and
// are recorded in the index's own usage map; a page the index no longer uses
// is taken out of that map and given back to the page writer, which wipes it
// and marks it unused in the database's page map, so that the next page any
// writer needs takes its place instead of growing the file.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "jet/page/database_file.h"
#include "jet/index/index_tree_writer.h"
#include "jet/index/key_encoder.h"
#include "jet/index/transaction_index_pages.h"
#include "jet/page/page_writer.h"
#include "jet/table/row.h"
#include "jet/table/table_def.h"

namespace jet {

class IndexMaintainer {
 public:
  virtual ~IndexMaintainer() = default;

  virtual void requireSupported(const TableDef& table) = 0;

  virtual void checkInsert(const TableDef& table, const Row& row) = 0;
  virtual void checkUpdate(const TableDef& table, RowLocation at, const Row& before,
                           const Row& after) = 0;
  virtual void checkDelete(const TableDef& table, RowLocation at, const Row& row) = 0;

  virtual void rowInserted(PageWriter& pages, const TableDef& table, RowLocation at,
                           const Row& row) = 0;
  virtual void rowUpdated(PageWriter& pages, const TableDef& table, RowLocation at,
                          const Row& before, const Row& after) = 0;
  virtual void rowDeleted(PageWriter& pages, const TableDef& table, RowLocation at,
                          const Row& row) = 0;
};


class IndexMaintenance final : public IndexMaintainer {
 public:
  explicit IndexMaintenance(DatabaseFile& db);
  ~IndexMaintenance() override;

  void requireSupported(const TableDef& table) override;

  void checkInsert(const TableDef& table, const Row& row) override;
  void checkUpdate(const TableDef& table, RowLocation at, const Row& before,
                   const Row& after) override;
  void checkDelete(const TableDef& table, RowLocation at, const Row& row) override;

  void rowInserted(PageWriter& pages, const TableDef& table, RowLocation at,
                   const Row& row) override;
  void rowUpdated(PageWriter& pages, const TableDef& table, RowLocation at, const Row& before,
                  const Row& after) override;
  void rowDeleted(PageWriter& pages, const TableDef& table, RowLocation at,
                  const Row& row) override;

 private:
  struct Index;
  struct Entry;
  using Indexes = std::vector<std::unique_ptr<Index>>;

  struct Checked;

  Indexes& indexesOf(const TableDef& table);
  Entry entryFor(const Index& index, const TableDef& table, const Row& row) const;
  void makeEntry(const Index& index, const TableDef& table, const Row& row, Entry& entry) const;
  bool checkNew(Index& index, const TableDef& table, const Entry& entry,
                std::optional<RowLocation> except);
  void checkPresent(Index& index, const TableDef& table, const Entry& entry, RowLocation at);
  void add(PageWriter& pages, const TableDef& table, Index& index, const Entry& entry,
           RowLocation at, std::vector<NewKeys>& newKeys);
  void take(PageWriter& pages, const TableDef& table, Index& index, const Entry& entry,
            RowLocation at);

  DatabaseFile& db_;
  std::map<std::uint32_t, Indexes> tables_;  // by TDEF page
  // The entries checkInsert made, for rowInserted of the same row, and
  // room reused from row to row.
  std::unique_ptr<Checked> checked_;
  std::vector<NewKeys> newKeys_;
};

// The maintainer writers use unless they are given another: every index
// kept exact (an IndexMaintenance).
std::unique_ptr<IndexMaintainer> makeIndexMaintainer(DatabaseFile& db);

}  // namespace jet
