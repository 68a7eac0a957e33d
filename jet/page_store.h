// The one place through which the engine reads and writes the bytes of a
// database file.
//
// A PageStore sees the file as a sequence of fixed-size pages and knows
// nothing of what is in them. Reading works on any file. Writing happens only
// inside a transaction: the original content of every page is saved to a
// rollback journal beside the file before the page is first changed, and
// commit() makes the change durable (journal synced, pages written, file
// synced, journal removed). A file left with a hot journal by a crash is put
// back to its state before the interrupted transaction when it is next
// opened, before anything reads it.
//
// A store opened for writing holds an exclusive lock on the file for its
// whole life; a second writer gets ErrorCode::InUse.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "jet/error.h"

namespace jet {

class PageStore {
 public:
  enum class Mode { ReadOnly, ReadWrite };

  // Opens `path`. Throws Error (Io, InUse, ReadOnly when ReadWrite is asked
  // of a file that cannot be written).
  static std::unique_ptr<PageStore> open(const std::string& path, Mode mode);

  virtual ~PageStore() = default;

  const std::string& path() const { return path_; }
  Mode mode() const { return mode_; }

  // Size of the file in bytes as it stands (including uncommitted pages).
  virtual std::uint64_t fileSize() const = 0;

  // Reads raw bytes at an offset; for the header, before the page size is
  // known. Throws Error(Truncated) when the file ends first.
  virtual void readAt(std::uint64_t offset, std::span<std::uint8_t> out) const = 0;

  // Page geometry, set once the header has told which format this is.
  void setPageSize(std::uint32_t size) { pageSize_ = size; }
  std::uint32_t pageSize() const { return pageSize_; }
  std::uint32_t pageCount() const {
    return pageSize_ ? static_cast<std::uint32_t>(fileSize() / pageSize_) : 0;
  }

  // Reads page `page` into `out` (exactly pageSize() bytes). Throws
  // Error(Corrupt) for a page number past the end of the file.
  virtual void readPage(std::uint32_t page, std::span<std::uint8_t> out) const = 0;

  // --- Write path. All of these throw Error(ReadOnly) on a read-only store.
  virtual void begin() = 0;
  virtual bool inTransaction() const = 0;
  // Replaces page `page` (an existing page or one made by appendPage()).
  virtual void writePage(std::uint32_t page, std::span<const std::uint8_t> data) = 0;
  // Adds a zero-filled page at the end of the file and returns its number.
  virtual std::uint32_t appendPage() = 0;
  // Makes every change since begin() durable, or throws and rolls back.
  virtual void commit() = 0;
  // Puts every page back as it was at begin().
  virtual void rollback() = 0;

 protected:
  PageStore(std::string path, Mode mode) : path_(std::move(path)), mode_(mode) {}

 private:
  std::string path_;
  Mode mode_;
  std::uint32_t pageSize_ = 0;
};

}  // namespace jet
