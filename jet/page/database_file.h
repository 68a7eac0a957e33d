// An open database file as the page-level code sees it: its page store, the
// page cache every read goes through, its header and the format that header
// names. The Database (db/) is one, with the catalog and the tables on top;
// the page writer, the index readers and the index upkeep take only this, so
// that they depend on the layers below them and not on the Database.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "jet/base/format.h"
#include "jet/page/header.h"
#include "jet/pager/page_cache.h"
#include "jet/pager/page_store.h"

namespace jet {

class HeldIndexEntries;  // jet/index/held_index_entries.h

class DatabaseFile {
 public:
  const std::string& path() const { return store_->path(); }
  const Header& header() const { return header_; }
  const Format& format() const { return *format_; }
  PageStore& store() { return *store_; }
  PageCache& pages() { return cache_; }

  // Whether `page` is the first definition page of a table the file holds
  // (one its catalog names). Pages owned by such a table are in use whatever
  // the global usage map says; the page writer asks before it reuses one.
  virtual bool isLiveTableDefinition(std::uint32_t page) const = 0;

  // The index entries the open transaction holds back: every reader of an
  // index settles them first (see held_index_entries.h).
  virtual HeldIndexEntries& heldIndexEntries() = 0;

  DatabaseFile(const DatabaseFile&) = delete;
  DatabaseFile& operator=(const DatabaseFile&) = delete;

 protected:
  // `store` has its page size set to the one `header` names.
  DatabaseFile(std::unique_ptr<PageStore> store, const Header& header, std::size_t cachePages)
      : store_(std::move(store)), header_(header), format_(&header.format()),
        cache_(*store_, cachePages) {}
  virtual ~DatabaseFile() = default;

 private:
  std::unique_ptr<PageStore> store_;
  Header header_;
  const Format* format_;
  PageCache cache_;
};

}  // namespace jet
