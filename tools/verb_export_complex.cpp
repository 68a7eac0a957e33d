// dovekdb export FILE TABLE --complex: the rows with each complex column's
// items in place of its key.
//
// A complex column's key names rows of its hidden flat table (see
// jet/db/complex_columns.h), whose column "_<name>" holds the key. What an
// item shows: an attachment its file name (FileName), a multi-value list its
// value (Value), a version history the text kept (the first column that is
// neither the key, nor the item's number "<table>_<name>", nor the time of
// the change "Modified_..."). Items are given in the flat table's order, a
// version history's by time.
#include <algorithm>
#include <map>

#include "jet/db/complex_columns.h"
#include "jet/db/database.h"
#include "jet/util/json_export.h"
#include "tools/verbs.h"

namespace dovekdb {
namespace {

using Items = std::map<std::int32_t, std::vector<std::pair<jet::Value, jet::Value>>>;  // key -> (order, item)

// The column of `flat` an item of `kind` shows, or -1.
int itemPosition(const jet::TableDef& flat, const std::string& column, const std::string& kind) {
  auto at = [&](std::string_view name) {
    const jet::ColumnDef* c = flat.findColumn(name);
    return c ? flat.columnPosition(c->number) : -1;
  };
  if (kind == "attachment") return at("FileName");
  if (kind.starts_with("multi-value")) return at("Value");
  for (std::size_t i = 0; i < flat.columns.size(); ++i) {
    const jet::ColumnDef& c = flat.columns[i];
    if (c.name != "_" + column && !c.isAutoNumber() && !c.name.starts_with("Modified_") &&
        !c.name.ends_with("_" + column))
      return static_cast<int>(i);
  }
  return -1;
}

Items itemsOf(jet::Database& db, const jet::ComplexColumnInfo& info) {
  Items items;
  const auto entry = std::find_if(db.catalog().begin(), db.catalog().end(),
                                  [&](const jet::CatalogEntry& e) { return e.tdefPage == info.flatTablePage; });
  if (entry == db.catalog().end()) return items;
  const jet::TableDef& flat = db.table(entry->name);
  const jet::ColumnDef* key = flat.findColumn("_" + info.column);
  const int itemAt = itemPosition(flat, info.column, info.kind);
  if (!key || itemAt < 0) return items;
  const int keyAt = flat.columnPosition(key->number);
  int orderAt = -1;
  for (std::size_t i = 0; i < flat.columns.size(); ++i)
    if (flat.columns[i].name.starts_with("Modified_")) orderAt = static_cast<int>(i);
  jet::TableCursor cursor = db.scan(flat);
  while (cursor.next()) {
    const jet::Row& row = cursor.values();
    const auto* k = std::get_if<std::int32_t>(&row[static_cast<std::size_t>(keyAt)]);
    if (!k) continue;
    items[*k].emplace_back(orderAt < 0 ? jet::Value{} : row[static_cast<std::size_t>(orderAt)],
                           row[static_cast<std::size_t>(itemAt)]);
  }
  for (auto& [k, list] : items)
    std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) {
      const auto* x = std::get_if<jet::DateTime>(&a.first);
      const auto* y = std::get_if<jet::DateTime>(&b.first);
      return x && y && x->days < y->days;
    });
  return items;
}

}  // namespace

void exportWithComplexItems(jet::Database& db, const jet::TableDef& table, std::ostream& out) {
  std::map<std::size_t, Items> byPosition;
  for (const jet::ComplexColumnInfo& info : jet::readComplexColumns(db)) {
    if (info.tablePage != table.tdefPage) continue;
    const jet::ColumnDef* c = table.findColumn(info.column);
    if (c && c->type() == jet::ColumnType::Complex)
      byPosition[static_cast<std::size_t>(table.columnPosition(c->number))] = itemsOf(db, info);
  }
  jet::TableCursor cursor = db.scan(table);
  while (cursor.next()) {
    const jet::Row& row = cursor.values();
    std::string line = "{";
    for (std::size_t i = 0; i < table.columns.size(); ++i) {
      if (i > 0) line += ',';
      line += jet::jsonString(table.columns[i].name) + ':';
      const auto found = byPosition.find(i);
      const auto* key = std::get_if<std::int32_t>(&row[i]);
      if (found == byPosition.end() || !key) {
        line += jet::jsonValue(row[i]);
        continue;
      }
      line += '[';
      const auto items = found->second.find(*key);
      if (items != found->second.end())
        for (std::size_t k = 0; k < items->second.size(); ++k)
          line += (k ? "," : "") + jet::jsonValue(items->second[k].second);
      line += ']';
    }
    out << line << "}\n";
  }
}

}  // namespace dovekdb
