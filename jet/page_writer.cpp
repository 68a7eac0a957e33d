// Page access for the writer (see page_writer.h).
#include "jet/page_writer.h"

#include "jet/usage_map_writer.h"

namespace jet {

// Reads pages through the cache and writes them to the store, dropping the cached copy after each
// write so that the next read sees the new bytes. Construction fails unless the store is in
// ReadWrite mode with a transaction open.
PageWriter::PageWriter(Database& db) : db_(db) {
  if (db.store().mode() != PageStore::Mode::ReadWrite)
    throw Error(ErrorCode::ReadOnly, db.path() + ": the database is open read-only");
  if (!db.store().inTransaction())
    throw Error(ErrorCode::Invalid, db.path() + ": a write needs an open transaction");
}

std::vector<std::uint8_t> PageWriter::read(std::uint32_t number) {
  PagePtr page = db_.pages().get(number);
  return {page->bytes().begin(), page->bytes().end()};
}

void PageWriter::write(std::uint32_t number, const std::vector<std::uint8_t>& bytes) {
  db_.store().writePage(number, bytes);
  db_.pages().invalidate(number);
}

DataPageEditor PageWriter::editData(std::uint32_t number) {
  return DataPageEditor(read(number), format(), number);
}

std::uint32_t PageWriter::appendUnmarked() {
  const std::uint32_t number = db_.store().appendPage();
  db_.pages().invalidate(number);
  return number;
}

std::uint32_t PageWriter::allocate() {
  const std::uint32_t number = appendUnmarked();
  // This may append a bitmap page for the global map, so `number` need not be the file's last page
  // afterwards.
  markPageUsed(*this, number);
  return number;
}

}  // namespace jet
