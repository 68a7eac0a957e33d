// The memory that holds the bytes of the pages the cache keeps.
//
// A day book reads rows from pages all over a file, one row a page, so a
// read of a large base touches tens of thousands of cached pages in turn:
// with each page in memory of its own, nearly every row costs a miss of the
// processor's address translation as well as of its cache. Pages of the two
// sizes Access uses (2 and 4 KB) are therefore carved from blocks of 2 MB,
// which the system is asked to back with huge pages where it can
// (os::pageMemoryBlock), so that one translation covers 512 pages. A page's memory goes
// back to a list of free pages of its size when the page is dropped and
// serves the next page read; the blocks stay with the process until it ends,
// as memory a heap has grown to does. Other sizes, and builds checked by the
// address sanitizer (which must see each page as an allocation of its own),
// take plain heap memory.
//
// PageBytes owns one page's memory; it is not initialised. Safe to use from
// several threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace jet {

class PageBytes {
 public:
  PageBytes() = default;
  explicit PageBytes(std::size_t size);  // uninitialised bytes
  ~PageBytes();
  PageBytes(PageBytes&& other) noexcept : data_(other.data_), size_(other.size_) {
    other.data_ = nullptr;
    other.size_ = 0;
  }
  PageBytes& operator=(PageBytes&& other) noexcept;
  PageBytes(const PageBytes&) = delete;
  PageBytes& operator=(const PageBytes&) = delete;

  std::uint8_t* data() { return data_; }
  const std::uint8_t* data() const { return data_; }
  std::size_t size() const { return size_; }
  std::span<std::uint8_t> span() { return {data_, size_}; }
  std::span<const std::uint8_t> span() const { return {data_, size_}; }

 private:
  void release();

  std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace jet
