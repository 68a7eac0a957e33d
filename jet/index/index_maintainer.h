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
// Rows are given in TableDef::columns order with the values exactly as the
// reader returns them. A row's location is that of its first slot, which
// never changes while the row lives, even when an update moves its data to
// another page.
#pragma once

#include <memory>

#include "jet/db/database.h"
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

// The maintainer writers use unless they are given another: every index
// kept exact (see index_maintenance.h).
std::unique_ptr<IndexMaintainer> makeIndexMaintainer(Database& db);

}  // namespace jet
