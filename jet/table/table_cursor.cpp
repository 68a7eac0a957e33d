// Table scans in page order (see table_cursor.h).
#include "jet/table/table_cursor.h"

#include "jet/page/data_page.h"
#include "jet/base/error_context.h"

namespace jet {

// Walks a table's rows as a loop over the mapped pages and each page's slots, suspended whenever a
// row is found. The constructor reads the usage map once; each next() then runs advance(), which
// resumes from pageIndex_, slot_ and pageOpen_. Both steps run inside inFile() with the store's
// path.
TableCursor::TableCursor(PageCache& pages, const Format& format, const TextCodec& text,
                         const TableDef& table)
    : pages_(pages),
      format_(format),
      table_(table),
      reader_(pages, format, text),
      map_(inFile(pages.store().path(),
                  [&] { return UsageMap::read(pages, format, table.ownedPagesMap); })) {}

bool TableCursor::next() {
  return inFile(pages_.store().path(), [&] { return advance(); });
}

bool TableCursor::advance() {
  while (true) {
    if (!pageOpen_) {
      if (pageIndex_ >= map_.pages().size()) return false;
      const std::uint32_t number = map_.pages()[pageIndex_];
      PagePtr page = pages_.get(number);
      Bytes bytes = page->bytes();
      // The map may name pages the table no longer uses; only its own data
      // pages hold its rows.
      if (page->type() != static_cast<std::uint8_t>(PageType::Data) ||
          u32(bytes, format_.dataTdefOffset, "page owner") != table_.tdefPage) {
        ++pageIndex_;
        continue;
      }
      slotCount_ = dataPageSlotCount(bytes, format_);
      slot_ = 0;
      pageOpen_ = true;
    }
    if (slot_ >= slotCount_) {
      pageOpen_ = false;
      ++pageIndex_;
      continue;
    }
    const RowLocation at{map_.pages()[pageIndex_], static_cast<std::uint8_t>(slot_++)};
    // An empty result just moves on to the next slot. location_ and values_ are set nowhere else,
    // so after next() returns false they still hold the last row found.
    if (auto row = reader_.read(table_, at, only_ ? &*only_ : nullptr)) {
      location_ = at;
      values_ = std::move(*row);
      return true;
    }
  }
}

}  // namespace jet
