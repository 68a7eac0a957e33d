// The read verbs of dovekdb: tables, schema, export.
#include <sstream>

#include "jet/db/complex_columns.h"
#include "jet/db/database.h"
#include "jet/db/relationships.h"
#include "jet/util/json_export.h"
#include "tools/verbs.h"

namespace dovekdb {
namespace {

// The verbs open the base read-only and write what they find to the stream they are given. The
// schema verb builds its listing from columnLine and indexLine, and reads the complex columns
// beforehand so that columnLine can be told what each one holds. The export verb checks its
// arguments first, then hands the table to one of two row writers.
std::unique_ptr<jet::Database> openReadOnly(const std::string& path) {
  return jet::Database::open(path, jet::PageStore::Mode::ReadOnly);
}

// `complexKind`: what a complex column holds, when MSysComplexColumns says.
std::string columnLine(const jet::ColumnDef& c, jet::JetVersion version, const std::string& complexKind) {
  std::ostringstream line;
  // Returns early, so a calculated column shows no size and no auto-number or hyperlink mark. A
  // result type of 0 falls back to the column's own type code.
  if (c.isCalculated()) {
    // Its declared size counts the bytes around the stored result.
    line << "  column " << c.name << ": "
         << jet::columnTypeName(c.resultType != 0 ? c.resultType : c.typeCode) << ", calculated";
    return line.str();
  }
  line << "  column " << c.name << ": " << jet::columnTypeName(c.typeCode);
  // At most one bracket follows the type: a Numeric of precision 10 and scale 2 gives " (10, 2)",
  // and a long value type gets none.
  if (c.type() == jet::ColumnType::Complex)
    line << " (" << (complexKind.empty() ? std::string("of unknown kind") : complexKind) << ")";
  else if (c.type() == jet::ColumnType::Numeric)
    line << " (" << int{c.precision} << ", " << int{c.scale} << ")";
  else if (!jet::isLongValueType(c.typeCode))
    line << " (" << c.displaySize(version) << ")";
  if (c.isAutoNumber()) line << ", auto-number";
  if (c.isHyperlink()) line << ", hyperlink";
  return line.str();
}

std::string indexLine(const jet::TableDef& t, const jet::IndexDef& x) {
  // The columns and the unique, nulls and required flags come from the real index, the name and
  // key roles from x. The subscript is not checked, so realIndex must be a valid position in
  // realIndexes.
  const jet::RealIndexDef& real = t.realIndexes[x.realIndex];
  std::ostringstream line;
  line << "  index " << x.name << ": ";
  for (std::size_t i = 0; i < real.columns.size(); ++i) {
    // Index columns are named by column number, not by position in t.columns, hence the lookup. A
    // number without a column prints as "?".
    const jet::ColumnDef* c = t.findColumnByNumber(real.columns[i].columnNumber);
    line << (i ? ", " : "") << (c ? c->name : "?") << (real.columns[i].ascending ? "" : " DESC");
  }
  if (x.isPrimary()) line << "; primary key";
  if (x.isForeign()) line << "; foreign key" << (x.relatedSide == jet::kRelatedSideOne ? " (referred to)" : "");
  if (real.isUnique()) line << "; unique";
  if (real.ignoresNulls()) line << "; ignore nulls";
  if (real.isRequired()) line << "; required";
  return line.str();
}

}  // namespace

void runTables(const Args& args, std::ostream& out) {
  auto db = openReadOnly(args[0]);
  for (const auto& name : db->tableNames()) out << name << '\n';
}

void runSchema(const Args& args, std::ostream& out) {
  auto db = openReadOnly(args[0]);
  const std::vector<jet::ComplexColumnInfo> complex = jet::readComplexColumns(*db);
  bool first = true;
  for (const auto& name : db->tableNames()) {
    const jet::TableDef& t = db->table(name);
    if (!first) out << '\n';
    first = false;
    out << "table " << t.name << '\n';
    for (const auto& c : t.columns) {
      std::string kind;
      // No match leaves kind empty, which columnLine prints as "of unknown kind".
      for (const jet::ComplexColumnInfo& info : complex)
        if (info.tablePage == t.tdefPage && jet::equalsIgnoreCaseAscii(info.column, c.name)) kind = info.kind;
      out << columnLine(c, db->format().version, kind) << '\n';
    }
    for (const auto& x : t.indexes) out << indexLine(t, x) << '\n';
  }
  const auto relationships = jet::readRelationships(*db);
  // If first is still true no table was printed, so no blank line is needed before the heading.
  if (!relationships.empty()) out << (first ? "" : "\n") << "relationships\n";
  for (const auto& r : relationships) out << "  relationship " << jet::describeRelationship(r) << '\n';
}

void runExport(const Args& args, std::ostream& out) {
  if (args.size() > 3 || (args.size() == 3 && args[2] != "--complex"))
    throw UsageError("usage: dovekdb export FILE TABLE [--complex]");
  auto db = openReadOnly(args[0]);
  // Held until the export ends. Being declared after db, it is destroyed before the database whose
  // store it was given.
  const jet::PageStore::ReadBurst scan(db->store());
  const jet::TableDef& table = db->table(args[1]);
  if (args.size() == 3) exportWithComplexItems(*db, table, out);
  else jet::exportJsonLines(*db, table, out);
}

}  // namespace dovekdb
