// What every write into a table relies on, checked before the first change.
//
// A write reads little of its table: the definition, the usage maps that say
// which pages are the table's and which have room, and the index trees from
// their roots down to one leaf. requireWritable() reads exactly those parts
// (never the table's rows, so its cost does not grow with the table) and
// refuses a damaged one with tableDamaged() (see table_damage.h) naming the
// table and the part, before anything is written; damage deeper down the
// write's path is refused the same way as the writer meets it.
#pragma once

#include "jet/db/database.h"

namespace jet {

// Throws tableDamaged() when the usage maps of `table` (its pages, its pages
// with room, those of each long-value column and of each index) are
// unreadable or name pages outside the file, when its map of pages with room
// names a page that is not the table's, or when an index's root is not an
// index page of the table with its entries in order.
void requireWritable(Database& db, const TableDef& table);

// Throws Error(Unsupported) naming the column when `table` holds a column
// whose values or keys the writer cannot make exactly as Access does: a
// complex (attachment, multi-value, version history) or calculated column,
// whose rows other tables or an expression keep in step. Nothing is read
// but the definition. (An index
// whose keys the writer cannot make is refused by the index maintainer.)
void requireStorableColumns(const TableDef& table);

}  // namespace jet
