// The writer's access to the pages of a database inside a transaction.
//
// Every page the writer (or the index maintenance behind it) changes goes
// through one PageWriter: the page is read, changed in memory and handed to
// the page store, which keeps it until commit, and the page cache drops its
// copy so that every later read sees the change. New pages are appended to
// the file and marked as used in the database's global usage map.
#pragma once

#include <cstdint>
#include <vector>

#include "jet/data_page_editor.h"
#include "jet/database.h"

namespace jet {

class PageWriter {
 public:
  // Throws Error(ReadOnly) for a database opened read-only and
  // Error(Invalid) when no transaction is open.
  explicit PageWriter(Database& db);

  Database& database() { return db_; }
  const Format& format() const { return db_.format(); }

  // A copy of page `number` as it stands in the transaction.
  std::vector<std::uint8_t> read(std::uint32_t number);
  // Replaces page `number` (which must exist) in the transaction.
  void write(std::uint32_t number, const std::vector<std::uint8_t>& bytes);

  // Data page `number`, ready to be edited, and back.
  DataPageEditor editData(std::uint32_t number);
  void save(const DataPageEditor& page) { write(page.number(), page.bytes()); }

  // Appends a page (zero-filled), marks it used in the global usage map and
  // returns its number.
  std::uint32_t allocate();
  // Appends a page without touching the global usage map (for the map's own
  // pages, which the map then marks itself).
  std::uint32_t appendUnmarked();

 private:
  Database& db_;
};

}  // namespace jet
