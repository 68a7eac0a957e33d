// Reading MSysComplexColumns (see complex_columns.h).
#include "jet/db/complex_columns.h"

#include <algorithm>

namespace jet {
namespace {

constexpr std::string_view kTemplatePrefix = "MSysComplexType";
// The underscore is part of this suffix, while the version history one follows the prefix
// directly.
constexpr std::string_view kAttachment = "_Attachment";
constexpr std::string_view kVersionHistory = "VH_";

// Gives -1 for null and for any type but the two integers, a value nameOfPage() takes as no id.
std::int64_t integerOf(const Value& v) {
  if (auto p = std::get_if<std::int32_t>(&v)) return *p;
  if (auto p = std::get_if<std::int16_t>(&v)) return *p;
  return -1;
}

}  // namespace

std::string complexKindOf(const std::string& templateName) {
  const std::string_view name(templateName);
  if (!name.starts_with(kTemplatePrefix)) return "complex (" + templateName + ")";
  const std::string_view rest = name.substr(kTemplatePrefix.size());
  // Must come before the general "_" test, which would turn "_Attachment" into "multi-value of
  // Attachment".
  if (rest == kAttachment) return "attachment";
  if (rest.starts_with(kVersionHistory)) return "version history";
  // "_Long" gives "multi-value of Long"; a lone "_" names no type and falls through to "complex
  // (...)".
  if (rest.starts_with("_") && rest.size() > 1) return "multi-value of " + std::string(rest.substr(1));
  return "complex (" + templateName + ")";
}

std::vector<ComplexColumnInfo> readComplexColumns(Database& db) {
  std::vector<ComplexColumnInfo> found;
  const auto& catalog = db.catalog();
  const auto entry = std::find_if(catalog.begin(), catalog.end(), [](const CatalogEntry& e) {
    return equalsIgnoreCaseAscii(e.name, "MSysComplexColumns");
  });
  if (entry == catalog.end()) return found;
  const TableDef& table = db.table(entry->name);
  // Turns a column name into its index in a Row, or -1 if the table lacks it.
  auto position = [&](std::string_view name) {
    const ColumnDef* c = table.findColumn(name);
    return c ? table.columnPosition(c->number) : -1;
  };
  const int nameAt = position("ColumnName"), tableAt = position("ConceptualTableID"),
            flatAt = position("FlatTableID"), templateAt = position("ComplexTypeObjectID");
  // All four columns are needed for an answer, so a table without one of them yields an empty
  // list, not an error.
  if (nameAt < 0 || tableAt < 0 || flatAt < 0 || templateAt < 0) return found;
  // The low 24 bits of an id are the TDEF page: 0x0200002A names page 0x2A. An id that matches no
  // table becomes text such as "#-1", which ends up as the kind "complex (#-1)".
  auto nameOfPage = [&](std::int64_t id) -> std::string {
    for (const CatalogEntry& e : catalog)
      if (id >= 0 && e.tdefPage == (static_cast<std::uint32_t>(id) & 0x00FFFFFFu)) return e.name;
    return "#" + std::to_string(id);
  };
  TableCursor cursor = db.scan(table);
  while (cursor.next()) {
    const Row& row = cursor.values();
    const auto* column = std::get_if<std::string>(&row[static_cast<std::size_t>(nameAt)]);
    // A row whose name is null or not text is left out.
    if (!column) continue;
    ComplexColumnInfo info;
    info.column = *column;
    info.tablePage = static_cast<std::uint32_t>(integerOf(row[static_cast<std::size_t>(tableAt)])) & 0x00FFFFFFu;
    info.flatTablePage = static_cast<std::uint32_t>(integerOf(row[static_cast<std::size_t>(flatAt)])) & 0x00FFFFFFu;
    // Goes from template id to table name to kind.
    info.kind = complexKindOf(nameOfPage(integerOf(row[static_cast<std::size_t>(templateAt)])));
    found.push_back(std::move(info));
  }
  return found;
}

}  // namespace jet
