// Keeping the promises of a database's relationships while its rows change.
//
// The row writer asks before it writes anything:
//  - insert, and update on the many side: a key whose columns all hold a
//    value must be the key of a row of the referenced table (compared as
//    index keys are, so "oslo" finds "Oslo"); a key with a null column refers
//    to nothing and is taken as it is;
//  - delete on the one side: rows that refer to the row are deleted with it
//    (cascade deletes), get nulls in their key (cascade to null), or refuse
//    the delete;
//  - a changed key on the one side: the referring rows take the new key
//    (cascade updates) or refuse the change. A change that leaves the index
//    key as it was ("Oslo" to "OSLO") refuses nothing; cascading updates
//    still hand the new spelling on.
// Cascades go on through the rows they reach, across as many relationships
// as the base has, each row changed once however it is reached, so that a
// cycle of relationships ends.
//
// The whole cascade is planned and checked before the first page changes:
// every refusal (Error(Constraint), naming the relationship, the column and
// the value) comes while the file and the transaction are as they were.
// The plan is checked against the rows as they will be at the end, so that
// rows the same change deletes or re-keys neither refuse nor satisfy a
// reference. Only relationships that enforce integrity are kept (see
// relationships.h); the others are never looked at.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "jet/db/database.h"
#include "jet/db/relationships.h"

namespace jet {

// One row the cascade of a change deletes or updates.
struct CascadedChange {
  const TableDef* table = nullptr;
  RowLocation at;
  Row before;
  std::optional<Row> after;  // std::nullopt: the row is deleted
};

class ReferentialIntegrity {
 public:
  // Reads the database's relationships (see readRelationships()).
  explicit ReferentialIntegrity(Database& db);
  ~ReferentialIntegrity();

  // Whether any enforced relationship has `table` at one of its ends.
  bool involves(const TableDef& table) const;

  // Each throws Error(Constraint) for a change the relationships refuse,
  // and returns the other rows the change deletes or updates, in the order
  // they are to be written (after the change itself). Rows are in
  // TableDef::columns order as the reader gives them.
  void checkInsert(const TableDef& table, const Row& row);
  std::vector<CascadedChange> planUpdate(const TableDef& table, RowLocation at, const Row& before,
                                         const Row& after);
  std::vector<CascadedChange> planDelete(const TableDef& table, RowLocation at, const Row& row);

 private:
  struct End;
  struct Link;
  class Plan;

  std::vector<CascadedChange> settle(Plan& plan);
  // `values` in the form the columns of `end` hold, or std::nullopt when
  // they cannot hold them (then no row has that key).
  std::optional<std::vector<Value>> converted(const End& end, const std::vector<Value>& values) const;
  // The rows of `end`'s table whose key is `values` now, by an index over the
  // key when the table has one, else by a scan.
  std::vector<RowLocation> rowsNowWith(const End& end, const std::vector<Value>& values);
  // Whether a row of `end`'s table has the key `values` now (the index's
  // entries each confirmed by the row's own key).
  bool anyRowNowWith(End& end, const std::vector<Value>& values);
  // Throws the refusal of a key of `link`'s many side that no row has.
  [[noreturn]] void refuseMissingReference(const Link& link, const std::vector<Value>& key) const;

  Database& db_;
  std::vector<Link> links_;
};

}  // namespace jet
