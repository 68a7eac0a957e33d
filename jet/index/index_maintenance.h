// Keeping every index of a table exact while its rows change: the
// IndexMaintainer the row writer calls (see index_maintainer.h).
//
// For each real index of the table, a row's entry is its key (as
// IndexKeyEncoder makes it) and its location, kept by an IndexTreeWriter.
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
// Error(Unsupported), before anything is written. A row whose entry is
// missing from an index (damage done by another program) is refused with
// Error(Corrupt) before anything is written.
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

#include "jet/index/index_maintainer.h"
#include "jet/index/index_writer.h"
#include "jet/index/key_encoder.h"

namespace jet {

class IndexMaintenance final : public IndexMaintainer {
 public:
  explicit IndexMaintenance(Database& db);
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

  Indexes& indexesOf(const TableDef& table);
  Entry entryFor(const Index& index, const TableDef& table, const Row& row) const;
  void checkNew(Index& index, const TableDef& table, const Entry& entry,
                std::optional<RowLocation> except);
  void checkPresent(Index& index, const Entry& entry, RowLocation at);
  void add(PageWriter& pages, Index& index, const Entry& entry, RowLocation at,
           std::vector<std::uint32_t>& newKeys);
  void take(PageWriter& pages, Index& index, const Entry& entry, RowLocation at);
  void countNewKeys(PageWriter& pages, const TableDef& table,
                    const std::vector<std::uint32_t>& newKeys);

  Database& db_;
  std::map<std::uint32_t, Indexes> tables_;  // by TDEF page
};

// The maintainer that keeps every index of a table (for TableWriter).
std::unique_ptr<IndexMaintainer> makeIndexMaintenance(Database& db);

}  // namespace jet
