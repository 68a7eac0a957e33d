// Page access for the writer (see page_writer.h).
#include "jet/page/page_writer.h"

#include "jet/base/bytes.h"
#include "jet/page/usage_map_writer.h"

namespace jet {

PageWriter::PageWriter(DatabaseFile& db) : db_(db) {
  if (db.store().mode() != PageStore::Mode::ReadWrite)
    throw Error(ErrorCode::ReadOnly, "the database is open read-only", db.path());
  if (!db.store().inTransaction())
    throw Error(ErrorCode::Invalid, "a write needs an open transaction", db.path());
}

std::vector<std::uint8_t> PageWriter::read(std::uint32_t number) {
  PagePtr page = db_.pages().get(number);
  return {page->bytes().begin(), page->bytes().end()};
}

void PageWriter::requireExisting(std::uint32_t number, std::size_t size) const {
  if (size != db_.format().pageSize)
    throw Error(ErrorCode::Invalid, "a page write must be exactly one page long", db_.path());
  if (number >= db_.pages().pageCount())
    throw Error(ErrorCode::Invalid, "page " + std::to_string(number) +
                                        " does not exist; append it first", db_.path());
}

void PageWriter::write(std::uint32_t number, std::vector<std::uint8_t> bytes) {
  requireExisting(number, bytes.size());
  db_.pages().put(number, std::move(bytes));
}

void PageWriter::writeLater(std::uint32_t number, std::shared_ptr<PageSource> source) {
  requireExisting(number, db_.format().pageSize);
  db_.pages().putLater(number, std::move(source));
}

DataPageEditor PageWriter::editData(std::uint32_t number) {
  return DataPageEditor(read(number), format(), number);
}

std::uint32_t PageWriter::appendUnmarked() {
  const std::uint32_t number = db_.store().appendPage();
  db_.pages().invalidate(number);
  return number;
}

// Whether a page the global usage map marks unused may really be given out.
// Access leaves a freed page as it was, so its bytes tell nothing; but a map
// damaged elsewhere can mark a page unused that a table still uses, and
// reusing that would overwrite its rows or index. So only a blank page, or a
// data or index page whose owning table is gone, is taken; any other page
// stays as it is and the file grows instead.
bool PageWriter::mayReuse(std::uint32_t number) {
  const PagePtr candidate = page(number);
  const std::span<const std::uint8_t> bytes = candidate->bytes();
  switch (static_cast<PageType>(bytes[0])) {
    case PageType::Database:
      return true;
    case PageType::Data:
    case PageType::IndexNode:
    case PageType::IndexLeaf:
      return !db_.isLiveTableDefinition(u32(bytes, 4, "owner of a page marked unused"));
    default:
      return false;
  }
}

std::uint32_t PageWriter::allocate() {
  for (auto unused = firstUnusedPage(*this); unused; unused = firstUnusedPage(*this, *unused + 1)) {
    if (!mayReuse(*unused)) continue;
    write(*unused, std::vector<std::uint8_t>(format().pageSize, 0));
    markPageUsed(*this, *unused);
    return *unused;
  }
  const std::uint32_t number = appendUnmarked();
  markPageUsed(*this, number);
  return number;
}

void PageWriter::release(std::uint32_t number) {
  write(number, std::vector<std::uint8_t>(format().pageSize, 0));
  markPageUnused(*this, number);
}

}  // namespace jet
