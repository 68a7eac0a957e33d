// Opening a database and reading its catalog (see database.h).
#include "jet/db/database.h"

#include <algorithm>

#include "jet/base/error_context.h"
#include "jet/db/object_properties.h"
#include "jet/index/held_index_entries.h"

namespace jet {
namespace {

// Catalog rows of any other type are passed over by readCatalog(), apart from its look at the name
// and parent that mark the "Tables" container.
constexpr std::int32_t kObjectTypeTable = 1;
// The parent of the catalog's top-level containers ("Tables", ...).
constexpr std::int32_t kRootContainerId = 0x0F000000;

Header readHeader(PageStore& store) {
  const std::uint64_t size = store.fileSize();
  // A file shorter than a header gives a shorter buffer, so the read never runs past the end and
  // decodeHeader() judges what there is.
  std::vector<std::uint8_t> first(static_cast<std::size_t>(std::min<std::uint64_t>(size, kHeaderBytes)));
  store.readAt(0, first);
  return decodeHeader(first);
}

// Integer columns of the catalog may be Integer or Long Integer.
std::int64_t asInteger(const Value& v) {
  if (auto p = std::get_if<std::int32_t>(&v)) return *p;
  if (auto p = std::get_if<std::int16_t>(&v)) return *p;
  if (auto p = std::get_if<std::uint8_t>(&v)) return *p;
  return 0;
}

}  // namespace

std::unique_ptr<Database> Database::open(const std::string& path, PageStore::Mode mode,
                                         std::size_t cachePages) {
  auto store = PageStore::open(path, mode);
  return inFile(path, [&] {
    // The header comes first because the page size is known only from its format; until
    // setPageSize() below, nothing may be read by page.
    const Header header = readHeader(*store);
    if (header.hasPassword)
      throw Error(ErrorCode::Password,
                  "the database is protected by a database password, which this program "
                  "cannot open");
    // Access 2007 and later encrypt the whole file under its password (an
    // encoding key stands for that): as protected as a Jet 4 password.
    if (header.encodingKey != 0 && header.isAce())
      throw Error(ErrorCode::Password,
                  "the database is encrypted with a password, which this program cannot open");
    // ACE files with an encoding key have already been refused above, so only the older formats
    // get this message.
    if (header.encodingKey != 0)
      throw Error(ErrorCode::Unsupported,
                  "the database is encoded (encrypted), which this program cannot read");
    const Format& format = header.format();
    store->setPageSize(format.pageSize);
    if (store->fileSize() % format.pageSize != 0)
      throw Error(ErrorCode::Truncated, "the file ends inside page " +
                                            std::to_string(store->pageCount()) + " (truncated)");
    // Pages count from 0, so the catalog's page exists only when the page count is greater than
    // its number.
    if (store->pageCount() <= kCatalogTdefPage)
      throw Error(ErrorCode::Truncated, "the file ends before its catalog (truncated)");
    // The constructor is private, which rules out make_unique. From here on the store belongs to
    // the database, and the local pointer is empty.
    std::unique_ptr<Database> db(new Database(std::move(store), header, cachePages));
    db->readCatalog();
    return db;
  });
}

Database::Database(std::unique_ptr<PageStore> store, const Header& header, std::size_t cachePages)
    : DatabaseFile(std::move(store), header, cachePages),
      text_(header.version, header.codePage),
      held_(std::make_unique<HeldIndexEntries>(*this)) {}

// Defined here, where held_index_entries.h is included, because destroying held_ needs the
// complete type.
Database::~Database() = default;

// Scans MSysObjects into local lists and replaces catalog_ and the kept catalog definition only at
// the end, so an error during the scan leaves the earlier ones in use.
void Database::readCatalog() {
  auto catalogDef = std::make_unique<TableDef>(
      readTableDef(pages(), format(), text_, kCatalogTdefPage, "MSysObjects"));
  // Gives a column's place in a decoded row, which is not its column number. A catalog lacking one
  // of these columns is refused as corrupt.
  auto position = [&](std::string_view column) {
    const ColumnDef* c = catalogDef->findColumn(column);
    if (!c) throw Error(ErrorCode::Corrupt, "the catalog has no " + std::string(column) + " column");
    return static_cast<std::size_t>(catalogDef->columnPosition(c->number));
  };
  const std::size_t idAt = position("Id"), parentAt = position("ParentId"),
                    nameAt = position("Name"), typeAt = position("Type"),
                    flagsAt = position("Flags");

  struct Object {
    CatalogEntry entry;
    std::int64_t parent;
  };
  std::vector<Object> objects;
  // The container's row may come after rows of the tables in it, so each table keeps its parent
  // and the filtering waits for the end of the scan. If -1 remains, no container was found and
  // every table row is kept.
  std::int64_t tablesContainer = -1;
  TableCursor cursor(pages(), format(), text_, *catalogDef);
  while (cursor.next()) {
    const Row& row = cursor.values();
    const auto* name = std::get_if<std::string>(&row[nameAt]);
    if (!name) continue;
    const std::int64_t id = asInteger(row[idAt]);
    const std::int64_t parent = asInteger(row[parentAt]);
    const auto type = static_cast<std::int32_t>(asInteger(row[typeAt]));
    if (*name == "Tables" && parent == kRootContainerId) tablesContainer = id;
    if (type != kObjectTypeTable) continue;
    Object o;
    o.entry.name = *name;
    // The low 24 bits of the Id are the definition's page. An Id of -2147483611 is 0x80000025 as
    // unsigned, which gives page 0x25, or 37.
    o.entry.tdefPage = static_cast<std::uint32_t>(id) & 0x00FFFFFFu;
    o.entry.type = type;
    // The column is signed: a stored -2147483648 becomes 0x80000000 here, the bit that
    // CatalogEntry::isSystem() tests.
    o.entry.flags = static_cast<std::uint32_t>(asInteger(row[flagsAt]));
    o.parent = parent;
    objects.push_back(std::move(o));
  }
  std::vector<CatalogEntry> entries;
  for (auto& o : objects)
    if (tablesContainer < 0 || o.parent == tablesContainer) entries.push_back(std::move(o.entry));
  catalog_ = std::move(entries);
  // In place when read again, so that references handed out stay valid.
  if (auto& slot = tables_[kCatalogTdefPage])
    *slot = std::move(*catalogDef);
  else
    slot = std::move(catalogDef);
}

// The catalog's own page counts whether or not a catalog row lists it.
bool Database::isLiveTableDefinition(std::uint32_t page) const {
  return page == kCatalogTdefPage ||
         std::any_of(catalog_.begin(), catalog_.end(),
                     [&](const CatalogEntry& e) { return e.tdefPage == page; });
}

std::vector<std::string> Database::tableNames() const {
  std::vector<std::string> names;
  for (const auto& e : catalog_)
    if (!e.isSystem()) names.push_back(e.name);
  return names;
}

// Stale definitions are read again before the lookup, so the caller never gets one left over from
// a failed reload. The reference stays good across reloads because each definition has its own
// allocation, which is overwritten in place.
const TableDef& Database::table(std::string_view name) {
  reloadTablesIfStale();
  return inFile(path(), [&]() -> const TableDef& {
    auto entry = std::find_if(catalog_.begin(), catalog_.end(),
                              [&](const CatalogEntry& e) { return equalsIgnoreCaseAscii(e.name, name); });
    if (entry == catalog_.end())
      throw Error(ErrorCode::NotFound, "no table named \"" + std::string(name) + "\"");
    // The slot is made before the read. Should the read throw, it stays null: reloadTables() skips
    // it and the next call here tries again.
    auto& slot = tables_[entry->tdefPage];
    if (!slot) slot = std::make_unique<TableDef>(readDefinition(entry->tdefPage, entry->name));
    return *slot;
  });
}

TableDef Database::readDefinition(std::uint32_t tdefPage, const std::string& name) {
  TableDef table = readTableDef(pages(), format(), text_, tdefPage, name);
  // Result types cost a scan of the catalog, so only tables with a calculated column pay for it.
  if (std::any_of(table.columns.begin(), table.columns.end(),
                  [](const ColumnDef& c) { return c.isCalculated(); }))
    addResultTypes(table);
  return table;
}

// Finds the table's row in MSysObjects by its page and copies each "ResultType" to the calculated
// column its block is named after. It works from the kept catalog definition, so readCatalog()
// must have run. Without that definition, the columns, the row or a stored value, the result types
// stay as they were read.
void Database::addResultTypes(TableDef& table) {
  const auto slot = tables_.find(kCatalogTdefPage);
  if (slot == tables_.end() || !slot->second) return;
  const TableDef& objects = *slot->second;
  const ColumnDef* id = objects.findColumn("Id");
  const ColumnDef* properties = objects.findColumn("LvProp");
  if (!id || !properties) return;
  const auto idAt = static_cast<std::size_t>(objects.columnPosition(id->number));
  const auto propertiesAt = static_cast<std::size_t>(objects.columnPosition(properties->number));
  // The scan decodes just the Id; the matching row alone is then read in full for its properties.
  ColumnMask only(objects.columns.size(), false);
  only[idAt] = true;
  TableCursor cursor(pages(), format(), text_, objects);
  cursor.only(only);
  while (cursor.next()) {
    const Row& row = cursor.values();
    if ((static_cast<std::uint32_t>(asInteger(row[idAt])) & 0x00FFFFFFu) != table.tdefPage) continue;
    const std::optional<Row> full = RowReader(pages(), format(), text_).read(objects, cursor.location());
    const auto* stored = full ? std::get_if<Binary>(&(*full)[propertiesAt]) : nullptr;
    if (!stored) return;
    try {
      for (const PropertyBlock& block : parseObjectProperties(*stored, text_)) {
        const ObjectProperty* result = block.find("ResultType");
        for (ColumnDef& c : table.columns)
          if (c.isCalculated() && result && !result->value.empty() && equalsIgnoreCaseAscii(c.name, block.name))
            c.resultType = result->value[0];
      }
    } catch (const Error& e) {
      // Corrupt properties are reported with the table's name; errors of other kinds pass through
      // unchanged.
      if (e.code() != ErrorCode::Corrupt) throw;
      throw e.within("the properties of table " + table.name);
    }
    return;
  }
}

TableCursor Database::scan(const TableDef& table) {
  return TableCursor(pages(), format(), text_, table);
}

// The flag is raised before the first read and lowered after the last, so an exception part-way
// leaves it set and reloadTablesIfStale() starts over. Empty slots are left for table() to fill.
void Database::reloadTables() {
  tablesStale_ = true;
  inFile(path(), [&] {
    for (auto& [page, definition] : tables_)
      if (definition) *definition = readDefinition(page, definition->name);
  });
  tablesStale_ = false;
}

bool Database::catchUp() {
  return inFile(path(), [&] {
    // A catch-up that failed half-way is done again at the next call.
    if (!store().catchUp() && !catchingUp_) return false;
    catchingUp_ = true;
    // The order matters: cached pages must go first, or the catalog would be read from old ones,
    // and the catalog must precede the definitions, whose result types are looked up through it.
    pages().clear();
    readCatalog();
    reloadTables();
    catchingUp_ = false;
    return true;
  });
}

void Database::reloadTablesIfStale() {
  if (tablesStale_) reloadTables();
}

void Database::prefetchRows(std::span<const RowLocation> next) {
  RowReader(pages(), format(), text_).prefetch(next);
}

std::optional<Row> Database::readRow(const TableDef& table, RowLocation location,
                                     const ColumnMask* only) {
  return inFile(path(), [&] { return RowReader(pages(), format(), text_).read(table, location, only); });
}

bool Database::readRowInto(const TableDef& table, RowLocation location, const ColumnMask* only,
                           Row& values) {
  return inFile(path(), [&] { return RowReader(pages(), format(), text_).readInto(table, location, only, values); });
}

}  // namespace jet
