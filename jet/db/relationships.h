// The relationships a database declares, as the writer enforces them and
// the command line tool shows them.
//
// Access keeps a relationship in two places:
//  - MSysRelationships, one row per column pair: the relationship's name,
//    the referring ("many") table and column, the referred-to ("one") table
//    and column, the column's place in the key and the relationship's flags
//    (grbit: 0x2 integrity not enforced, 0x100 cascade updates, 0x1000
//    cascade deletes, 0x2000 cascade to null);
//  - for a relationship that enforces integrity, a foreign-key logical index
//    in each of the two table definitions, naming the index at the other end
//    and carrying the cascade flags (see IndexDef).
// readRelationships() joins the two. The indexes decide whether a
// relationship is enforced and how it cascades, as they do for Access's
// engine: a catalog row that names the same tables and columns only gives
// them its name. A catalog row without indexes is enforced as its flags say,
// so that a base another program wrote with catalog rows alone still keeps
// its promises; a pair of indexes without a catalog row gets the name Access
// would give it (the one table's name, then the many table's).
//
// A relationship whose tables or columns this file does not hold (a linked
// table, a deleted column) is listed with `problem` saying so and is never
// enforced.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "jet/db/database.h"

namespace jet {

// MSysRelationships.grbit bits.
inline constexpr std::int32_t kRelationOneToOne = 0x00000001;
inline constexpr std::int32_t kRelationNotEnforced = 0x00000002;
inline constexpr std::int32_t kRelationCascadeUpdates = 0x00000100;
inline constexpr std::int32_t kRelationCascadeDeletes = 0x00001000;
inline constexpr std::int32_t kRelationCascadeNull = 0x00002000;

struct Relationship {
  std::string name;
  std::string table;                  // the many side: its rows refer
  std::vector<std::string> columns;   // in key order
  std::string referencedTable;        // the one side: its rows are referred to
  std::vector<std::string> referencedColumns;  // paired with `columns`
  bool enforced = false;
  bool cascadeUpdates = false;
  bool cascadeDeletes = false;
  bool cascadeNull = false;
  bool oneToOne = false;
  bool inCatalog = false;  // has rows in MSysRelationships
  // The foreign-key indexes (IndexDef::number) at each end, when present.
  std::optional<std::uint32_t> index;
  std::optional<std::uint32_t> referencedIndex;
  std::string problem;  // why it cannot be enforced; empty when it can

  bool isEnforceable() const { return enforced && problem.empty(); }
};

// Every relationship of the database, in catalog order, then those known
// only from their indexes. Reads MSysRelationships when the file has it.
// Throws what reading the tables throws.
std::vector<Relationship> readRelationships(Database& db);

// One line for a person: "PaymentExpenses: Expenses (pmt_method) -> Payment
// (pmt_method); enforced, cascade deletes".
std::string describeRelationship(const Relationship& r);

}  // namespace jet
