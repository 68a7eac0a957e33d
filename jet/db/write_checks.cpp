// The checks before a table is written (see write_checks.h).
#include "jet/db/write_checks.h"

#include <algorithm>

#include "jet/base/table_damage.h"
#include "jet/index/index_page.h"
#include "jet/index/index_reader.h"
#include "jet/page/usage_map.h"

namespace jet {
namespace {

// Reads the parts of a table that a write depends on and stops with an error naming the table and
// the part at fault. requireWritable takes the two page maps first, then the long-value maps, then
// passes each index to requireIndexRoot. Both go through readMap, often only for the check,
// dropping the map it returns. requireStorableColumns stands apart and looks at column definitions
// alone.
UsageMap readMap(Database& db, const TableDef& table, RowLocation where, std::string_view part) {
  return refusingDamage(table.name, part, [&] { return UsageMap::read(db.pages(), db.format(), where); });
}

void requireIndexRoot(Database& db, const TableDef& table, const RealIndexDef& index) {
  const std::string part = indexName(table, index);
  readMap(db, table, index.usedPagesMap, part);
  refusingDamage(table.name, part, [&] {
    // Tested before the page is fetched: in a file of 100 pages, roots 1 to 99 pass.
    if (index.rootPage == 0 || index.rootPage >= db.pages().pageCount())
      throwCorrupt("its root page " + std::to_string(index.rootPage) + " lies outside the file");
    const IndexPage root = parseIndexPage(db.format(), index.rootPage, db.pages().get(index.rootPage)->bytes());
    // A page can parse well and still be another table's root, so its owner is compared too.
    if (root.tdefPage != table.tdefPage)
      throwCorrupt("its root page " + std::to_string(index.rootPage) + " belongs to another table");
    // Neighbours must rise strictly by key, then row, so a repeated key passes but a repeated
    // entry does not. A root with no entry or one has no pair to compare.
    for (std::size_t i = 1; i < root.entries.size(); ++i) {
      const IndexEntry& a = root.entries[i - 1];
      const IndexEntry& b = root.entries[i];
      if (compareEntries(a.key, a.row, b.key, b.row) >= 0)
        throwCorrupt("its root page " + std::to_string(index.rootPage) + " holds its entries out of order");
    }
  });
}

std::string refusal(const TableDef& table, const ColumnDef& c, std::string_view why) {
  return "table " + table.name + ": column " + c.name + " " + std::string(why) +
         ", which this program does not write, so it changes no row of the table";
}

}  // namespace

void requireStorableColumns(const TableDef& table) {
  for (const ColumnDef& c : table.columns) {
    if (c.isCalculated())
      throw Error(ErrorCode::Unsupported, refusal(table, c, "is calculated from an expression"));
    switch (c.type()) {
      case ColumnType::Complex:
        throw Error(ErrorCode::Unsupported,
                    refusal(table, c, "holds attachments or several values (a complex column)"));
      default:
        break;  // other types the rows keep as stored (see table_writer.h)
    }
  }
}

void requireWritable(Database& db, const TableDef& table) {
  const UsageMap owned = readMap(db, table, table.ownedPagesMap, "usage map");
  const UsageMap withRoom = readMap(db, table, table.freePagesMap, "free-space map");
  // A row goes on a page of the second map; one the first does not list
  // would hold rows the table does not own.
  const auto& ownedPages = owned.pages();
  // std::includes needs both lists ascending. With pages 5, 6, 9 owned, room on 6, 9 passes and
  // room on 6, 7 is refused; an empty second map passes.
  if (!std::includes(ownedPages.begin(), ownedPages.end(), withRoom.pages().begin(), withRoom.pages().end()))
    throw tableDamaged(table.name, "free-space map");
  for (const ColumnUsageMaps& maps : table.columnMaps) {
    const ColumnDef* column = table.findColumnByNumber(maps.columnNumber);
    // The definition may have no column of this number; the part is then named by number, as in
    // "#7".
    const std::string part = "long values of column " + (column ? column->name : "#" + std::to_string(maps.columnNumber));
    readMap(db, table, maps.usedPagesMap, part);
    readMap(db, table, maps.freePagesMap, part);
  }
  for (const RealIndexDef& index : table.realIndexes) requireIndexRoot(db, table, index);
}

}  // namespace jet
