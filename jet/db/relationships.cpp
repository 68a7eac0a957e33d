// Reading a database's relationships (see relationships.h).
#include "jet/db/relationships.h"

#include <algorithm>
#include <map>
#include <sstream>

#include "jet/base/error_context.h"
#include "jet/table/text_decoder.h"

namespace jet {
namespace {

// Gathers relationships from two sources, the rows of the catalog table and the foreign-key
// indexes of the tables, and merges them into one list. readRelationships() drives it:
// fromCatalog() groups the rows by name, fromIndexes() walks the table definitions, and sameEnds()
// pairs up the two accounts of one relationship. Where both exist the index's account wins and
// takes over the catalog's name. resolve() comes last and checks tables and columns against the
// file. What is wrong with a single relationship goes into its `problem` text instead of stopping
// the reading, and the first problem resolve() meets is kept.
const char* const kCatalogTable = "MSysRelationships";

// One row of MSysRelationships.
struct CatalogPair {
  std::string name;
  std::int32_t flags = 0;
  std::int32_t place = 0;  // icolumn
  std::string table, column, referencedTable, referencedColumn;
};

// A position of -1 stands for a column the table lacks. That, a null and a value of another type
// all come back as an empty string.
std::string text(const Row& row, int position) {
  if (position < 0) return {};
  const auto* s = std::get_if<std::string>(&row[static_cast<std::size_t>(position)]);
  return s ? *s : std::string();
}

// Accepts the three integer widths and widens them. An absent column or a null counts as 0, which
// for the flags means enforced and without cascades.
std::int32_t number(const Row& row, int position) {
  if (position < 0) return 0;
  const Value& v = row[static_cast<std::size_t>(position)];
  if (const auto* n = std::get_if<std::int32_t>(&v)) return *n;
  if (const auto* n = std::get_if<std::int16_t>(&v)) return *n;
  if (const auto* n = std::get_if<std::uint8_t>(&v)) return *n;
  return 0;
}

// The pointer leads into the database's own catalog list, so it is good only while that list stays
// unchanged.
const CatalogEntry* catalogEntry(Database& db, std::string_view name) {
  for (const CatalogEntry& e : db.catalog())
    if (equalsIgnoreCaseAscii(e.name, name)) return &e;
  return nullptr;
}

const CatalogEntry* catalogEntry(Database& db, std::uint32_t tdefPage) {
  for (const CatalogEntry& e : db.catalog())
    if (e.tdefPage == tdefPage) return &e;
  return nullptr;
}

std::vector<CatalogPair> catalogPairs(Database& db) {
  std::vector<CatalogPair> pairs;
  // Looked up first so that a file without this table simply yields no pairs.
  if (!catalogEntry(db, kCatalogTable)) return pairs;
  const TableDef& t = db.table(kCatalogTable);
  auto at = [&](const char* name) {
    const ColumnDef* c = t.findColumn(name);
    return c ? t.columnPosition(c->number) : -1;
  };
  const int name = at("szRelationship"), flags = at("grbit"), place = at("icolumn"),
            table = at("szObject"), column = at("szColumn"), referencedTable = at("szReferencedObject"),
            referencedColumn = at("szReferencedColumn");
  TableCursor rows = db.scan(t);
  while (rows.next()) {
    const Row& r = rows.values();
    pairs.push_back({text(r, name), number(r, flags), number(r, place), text(r, table), text(r, column),
                     text(r, referencedTable), text(r, referencedColumn)});
  }
  return pairs;
}

// The catalog's relationships, grouped by name in the order first seen,
// their columns in key order.
std::vector<Relationship> fromCatalog(const std::vector<CatalogPair>& pairs) {
  std::vector<Relationship> out;
  std::map<std::string, std::vector<const CatalogPair*>> byName;
  for (const CatalogPair& p : pairs) {
    auto& group = byName[p.name];
    // The first row seen under a name settles the tables and flags; later rows add only their
    // columns. Names are grouped by exact spelling, case included.
    if (group.empty()) {
      Relationship r;
      r.name = p.name;
      r.table = p.table;
      r.referencedTable = p.referencedTable;
      // This bit is the inverse of the others: set, it switches enforcement off.
      r.enforced = (p.flags & kRelationNotEnforced) == 0;
      r.cascadeUpdates = (p.flags & kRelationCascadeUpdates) != 0;
      r.cascadeDeletes = (p.flags & kRelationCascadeDeletes) != 0;
      r.cascadeNull = (p.flags & kRelationCascadeNull) != 0;
      r.oneToOne = (p.flags & kRelationOneToOne) != 0;
      r.inCatalog = true;
      out.push_back(std::move(r));
    }
    group.push_back(&p);
  }
  for (Relationship& r : out) {
    auto& group = byName[r.name];
    // Rows may be stored in any order, so places 1, 0 become 0, 1 here. Being stable, the sort
    // leaves rows with equal places as they were read. The group holds pointers into `pairs`,
    // which must outlive it.
    std::stable_sort(group.begin(), group.end(),
                     [](const CatalogPair* a, const CatalogPair* b) { return a->place < b->place; });
    for (const CatalogPair* p : group) {
      r.columns.push_back(p->column);
      r.referencedColumns.push_back(p->referencedColumn);
      if (!equalsIgnoreCaseAscii(p->table, r.table) || !equalsIgnoreCaseAscii(p->referencedTable, r.referencedTable))
        r.problem = "its rows in " + std::string(kCatalogTable) + " name different tables";
    }
  }
  return out;
}

// Names follow the index's column order, so two indexes can be matched position by position. A
// column number the table does not know becomes "?", which keeps the positions aligned.
std::vector<std::string> columnNames(const TableDef& t, const IndexDef& x) {
  std::vector<std::string> names;
  for (const IndexColumnDef& c : t.realIndexes[x.realIndex].columns) {
    const ColumnDef* column = t.findColumnByNumber(c.columnNumber);
    names.push_back(column ? column->name : "?");
  }
  return names;
}

// A table whose definition cannot be read declares nothing here (nor can
// any writer change its rows); reading it reports the damage.
const TableDef* readable(Database& db, const std::string& name) {
  try {
    return &db.table(name);
  } catch (const Error& e) {
    // A failed read says nothing about the definition itself, so it is passed on rather than taken
    // for a damaged table.
    if (e.code() == ErrorCode::Io) throw;
    return nullptr;
  }
}

const IndexDef* indexNumbered(const TableDef& t, std::uint32_t number) {
  for (const IndexDef& x : t.indexes)
    if (x.number == number) return &x;
  return nullptr;
}

// The relationships the foreign-key indexes declare, read from the many
// side's index and the one side's index it names.
std::vector<Relationship> fromIndexes(Database& db) {
  std::vector<Relationship> out;
  for (const CatalogEntry& entry : db.catalog()) {
    const TableDef* definition = readable(db, entry.name);
    if (!definition) continue;
    const TableDef& many = *definition;
    for (const IndexDef& x : many.indexes) {
      // Taking only the many side's index keeps a relationship from being listed a second time
      // from the one side.
      if (!x.isRelationshipEnd() || x.relatedSide != kRelatedSideMany) continue;
      Relationship r;
      r.table = many.name;
      r.columns = columnNames(many, x);
      r.index = x.number;
      r.enforced = true;
      // `relatedTable` is the page of the other table's definition, not a catalog position.
      const CatalogEntry* other = catalogEntry(db, x.relatedTable);
      const TableDef* one = other ? readable(db, other->name) : nullptr;
      const IndexDef* theirs = one ? indexNumbered(*one, x.relatedIndex) : nullptr;
      if (!theirs) {
        r.referencedTable = other ? other->name : "table at page " + std::to_string(x.relatedTable);
        // An index carries no relationship name, so one is made from the two tables: Customers and
        // Orders give "CustomersOrders". A matching catalog entry replaces it later.
        r.name = r.referencedTable + r.table;
        r.problem = "its foreign-key index " + x.name + " names an index this file does not have";
        out.push_back(std::move(r));
        continue;
      }
      r.referencedTable = one->name;
      r.referencedColumns = columnNames(*one, *theirs);
      r.referencedIndex = theirs->number;
      r.name = r.referencedTable + r.table;
      // Access writes the flags on both ends; either one asks for the cascade.
      r.cascadeUpdates = x.cascadeUpdates || theirs->cascadeUpdates;
      r.cascadeDeletes = x.cascadeDeletes || theirs->cascadeDeletes;
      r.cascadeNull = x.cascadeNull || theirs->cascadeNull;
      if (r.columns.size() != r.referencedColumns.size())
        r.problem = "its two indexes have different numbers of columns";
      out.push_back(std::move(r));
    }
  }
  return out;
}

// The column pairs of a relationship, in upper case and sorted: the catalog
// may list them in another order than the indexes.
std::vector<std::pair<std::string, std::string>> columnPairs(const Relationship& r) {
  // Folds ASCII letters only, in line with equalsIgnoreCaseAscii() used for the table names.
  auto upper = [](std::string s) {
    for (char& c : s) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    return s;
  };
  std::vector<std::pair<std::string, std::string>> pairs;
  // Columns are paired before sorting so each keeps its partner: (b, y), (a, x) and (a, x), (b, y)
  // both end as (A, X), (B, Y), while (a, y), (b, x) stays different.
  for (std::size_t i = 0; i < r.columns.size() && i < r.referencedColumns.size(); ++i)
    pairs.emplace_back(upper(r.columns[i]), upper(r.referencedColumns[i]));
  std::sort(pairs.begin(), pairs.end());
  return pairs;
}

bool sameEnds(const Relationship& a, const Relationship& b) {
  return equalsIgnoreCaseAscii(a.table, b.table) && equalsIgnoreCaseAscii(a.referencedTable, b.referencedTable) &&
         a.columns.size() == b.columns.size() && columnPairs(a) == columnPairs(b);
}

// Names the tables and columns of a relationship as this file has them, or
// says which one it lacks.
void resolve(Database& db, Relationship& r) {
  if (!r.problem.empty()) return;
  if (r.columns.empty()) {
    r.problem = "it names no columns";
    return;
  }
  // Works on references into `r`: besides checking, it replaces the table and column names with
  // the spelling of the definition.
  auto side = [&](std::string& tableName, std::vector<std::string>& columns) {
    const CatalogEntry* entry = catalogEntry(db, tableName);
    if (!entry) {
      r.problem = "table " + tableName + " is not a table of this file";
      return;
    }
    const TableDef* definition = readable(db, entry->name);
    if (!definition) {
      r.problem = "the definition of table " + entry->name + " cannot be read";
      return;
    }
    const TableDef& t = *definition;
    tableName = t.name;
    for (std::string& name : columns) {
      const ColumnDef* c = t.findColumn(name);
      if (!c) {
        r.problem = "table " + t.name + " has no column " + name;
        return;
      }
      name = c->name;
    }
  };
  side(r.table, r.columns);
  // Skipped after a failure on the first side, whose message would otherwise be overwritten.
  if (r.problem.empty()) side(r.referencedTable, r.referencedColumns);
}

}  // namespace

std::vector<Relationship> readRelationships(Database& db) {
  return inFile(db.path(), [&] {
    std::vector<Relationship> declared = fromCatalog(catalogPairs(db));
    for (Relationship& indexed : fromIndexes(db)) {
      auto named = std::find_if(declared.begin(), declared.end(), [&](const Relationship& r) {
        // An entry that already has an index is passed over, so two indexes over the same columns
        // claim two catalog entries rather than the same one twice.
        return !r.index && sameEnds(r, indexed);
      });
      if (named == declared.end()) {
        declared.push_back(std::move(indexed));
        continue;
      }
      // Only these three fields are carried over from the catalog. Enforcement and cascades come
      // from the indexes, so a match is enforced even where the catalog flag says otherwise.
      indexed.name = named->name;
      indexed.inCatalog = true;
      indexed.oneToOne = named->oneToOne;
      *named = std::move(indexed);
    }
    for (Relationship& r : declared) resolve(db, r);
    return declared;
  });
}

// Gives one line, such as "CustomersOrders: Orders (CustomerId) -> Customers (Id); enforced,
// cascade deletes". Options appear only when set, and a problem closes the line.
std::string describeRelationship(const Relationship& r) {
  auto list = [](const std::vector<std::string>& names) {
    std::string s;
    for (const auto& n : names) s += (s.empty() ? "" : ", ") + n;
    return s;
  };
  std::ostringstream line;
  line << r.name << ": " << r.table << " (" << list(r.columns) << ") -> " << r.referencedTable << " ("
       << list(r.referencedColumns) << "); " << (r.enforced ? "enforced" : "not enforced");
  if (r.oneToOne) line << ", one to one";
  if (r.cascadeUpdates) line << ", cascade updates";
  if (r.cascadeDeletes) line << ", cascade deletes";
  if (r.cascadeNull) line << ", cascade to null";
  if (!r.index) line << ", no foreign-key index";
  if (!r.problem.empty()) line << " (never enforced: " << r.problem << ")";
  return line.str();
}

}  // namespace jet
