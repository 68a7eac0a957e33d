// An open Access (Jet 3, Jet 4 or ACE: .mdb and .accdb) database file.
//
// Database::open() reads and checks the header, refuses what it cannot read
// (not an Access file, an encoded, encrypted or password-protected file; each
// with one jet::Error naming the file), then reads the system catalog
// (MSysObjects) for the list of tables. Table definitions are read on first
// use and kept. Rows are read through table scans or by location.
//
// Every jet::Error leaving a Database method names the file.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "jet/base/format.h"
#include "jet/page/database_file.h"
#include "jet/page/header.h"
#include "jet/pager/page_cache.h"
#include "jet/pager/page_store.h"
#include "jet/table/row.h"
#include "jet/table/table_cursor.h"
#include "jet/table/table_def.h"
#include "jet/table/text_decoder.h"

namespace jet {

// One row of MSysObjects that names a table.
struct CatalogEntry {
  std::string name;
  std::uint32_t tdefPage = 0;
  std::int32_t type = 0;  // 1 local table, 4 linked ODBC, 6 linked table
  std::uint32_t flags = 0;
  bool isSystem() const { return (flags & 0x80000002u) != 0; }
};

class Database : public DatabaseFile {
 public:
  // Opens `path`. ReadWrite takes the store's write lock (the write path
  // arrives with the writer). Throws Error: Io, NotAccess, Truncated,
  // Corrupt, Password (a database password is set: the file is never opened
  // without it), Unsupported (an encoded database).
  static std::unique_ptr<Database> open(const std::string& path,
                                        PageStore::Mode mode = PageStore::Mode::ReadOnly,
                                        std::size_t cachePages = PageCache::kDefaultCapacity);

  // path(), header(), format(), store() and pages(): see DatabaseFile.
  const TextCodec& text() const { return text_; }

  // Catalog rows of local tables (type 1), system tables included, in
  // catalog order.
  const std::vector<CatalogEntry>& catalog() const { return catalog_; }
  bool isLiveTableDefinition(std::uint32_t page) const override;
  HeldIndexEntries& heldIndexEntries() override { return *held_; }
  // Names of the user tables (local, not system), in catalog order.
  std::vector<std::string> tableNames() const;

  // The definition of table `name` (case-insensitive, system tables too).
  // Throws Error(NotFound) when there is no such table.
  const TableDef& table(std::string_view name);

  // All live rows of `table`, in page order. The cursor's errors name the
  // file too.
  TableCursor scan(const TableDef& table);

  // The row at `location`, or std::nullopt when that slot holds a deleted
  // (or moved) row. Throws Error(Corrupt) when the location is not a row slot
  // of this table.
  // With `only`, just those columns are decoded (see ColumnMask).
  std::optional<Row> readRow(const TableDef& table, RowLocation location,
                             const ColumnMask* only = nullptr);
  // As readRow(), into `values`, whose room serves row after row; false (and
  // `values` empty) for a deleted slot.
  bool readRowInto(const TableDef& table, RowLocation location, const ColumnMask* only, Row& values);
  // A hint that the rows at `next` are read next, in that order (see
  // RowReader::prefetch): speeds those reads, changes nothing, never throws.
  void prefetchRows(std::span<const RowLocation> next);

  // Re-reads the definitions of the tables read so far from their pages, in
  // place: references handed out by table() stay valid and show the pages
  // as they are now. The writer calls it after it changed a definition page
  // (row count, auto-number) and after a rollback. Should it fail (the file
  // cannot be read back just then), the definitions are stale and are read
  // again at the next table() or transaction.
  void reloadTables();
  void reloadTablesIfStale();

  // For a database open read-only: when another program committed since the
  // open or the last call (see PageStore::catchUp()), forgets every page and
  // decoded page kept, reads the catalog and the definitions read so far
  // again (in place, as reloadTables()) and returns true; rows and index
  // entries read afterwards are those of the file as it is now. Otherwise,
  // and always for a database open for writing, returns false. Should the
  // reading fail, the next call reads them again.
  bool catchUp();

  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;
  ~Database() override;

 private:
  Database(std::unique_ptr<PageStore> store, const Header& header, std::size_t cachePages);
  void readCatalog();
  // A table's definition, with the result types of its calculated columns
  // taken from its properties in the catalog.
  TableDef readDefinition(std::uint32_t tdefPage, const std::string& name);
  void addResultTypes(TableDef& table);

  TextCodec text_;
  std::vector<CatalogEntry> catalog_;
  std::map<std::uint32_t, std::unique_ptr<TableDef>> tables_;  // by TDEF page
  std::unique_ptr<HeldIndexEntries> held_;
  bool tablesStale_ = false;
  bool catchingUp_ = false;
};

}  // namespace jet
