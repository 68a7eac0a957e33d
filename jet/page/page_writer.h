// The writer's access to the pages of a database inside a transaction.
//
// Every page the writer (or the index maintenance behind it) changes goes
// through one PageWriter: the page is read, changed in memory and handed to
// the page cache, which holds it for the transaction (every later read sees
// the change) and gives it to the page store when the transaction commits.
// New pages come first from those the database's global usage map marks
// unused inside the file, else they are appended; either way they are
// marked used. A page given back is marked unused again, as Access leaves a
// page it no longer needs.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "jet/page/data_page_editor.h"
#include "jet/page/database_file.h"

namespace jet {

class PageWriter {
 public:
  // Throws Error(ReadOnly) for a database opened read-only and
  // Error(Invalid) when no transaction is open.
  explicit PageWriter(DatabaseFile& file);

  DatabaseFile& file() { return db_; }
  const Format& format() const { return db_.format(); }
  // Pages in the file, those the transaction appended included.
  std::uint32_t pageCount() { return db_.pages().pageCount(); }

  // Page `number` as it stands in the transaction.
  PagePtr page(std::uint32_t number) { return db_.pages().get(number); }
  // A copy of page `number` as it stands in the transaction.
  std::vector<std::uint8_t> read(std::uint32_t number);
  // Replaces page `number` (which must exist) in the transaction. Throws
  // Error(Invalid) for a page past the end or of the wrong size.
  void write(std::uint32_t number, std::vector<std::uint8_t> bytes);
  // As write(), the bytes made by `source` when they are first needed (see
  // PageCache::putLater).
  void writeLater(std::uint32_t number, std::shared_ptr<PageSource> source);

  // Data page `number`, ready to be edited, and back.
  DataPageEditor editData(std::uint32_t number);
  void save(const DataPageEditor& page) {
    write(page.number(), std::vector<std::uint8_t>(page.bytes().begin(), page.bytes().end()));
  }
  void save(DataPageEditor&& page) {
    const std::uint32_t number = page.number();
    write(number, std::move(page).takeBytes());
  }
  // Changes page `number` (which must exist) in the transaction by calling
  // `change` with its bytes: in place when the transaction already holds the
  // page and nobody else does, else on a copy that then replaces the page.
  // `change` must not throw once it has changed a byte.
  template <class Change>
  void update(std::uint32_t number, Change&& change) {
    if (db_.pages().changeInPlace(number, change)) return;
    std::vector<std::uint8_t> bytes = read(number);
    change(std::span<std::uint8_t>(bytes));
    write(number, std::move(bytes));
  }

  // A zero-filled page for a new use, marked used in the global usage map:
  // the lowest page the map marks unused that is blank or belonged to a
  // table the file no longer holds, else a new page at the end.
  std::uint32_t allocate();
  // Appends a page without touching the global usage map (for the map's own
  // pages, which the map then marks itself).
  std::uint32_t appendUnmarked();
  // Gives page `number` back: zero-filled and marked unused in the global
  // usage map, so that allocate() can use it again.
  void release(std::uint32_t number);

 private:
  bool mayReuse(std::uint32_t number);
  void requireExisting(std::uint32_t number, std::size_t size) const;

  DatabaseFile& db_;
};

}  // namespace jet
