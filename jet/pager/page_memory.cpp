// Page memory carved from blocks of 2 MB (see page_memory.h).
#include "jet/pager/page_memory.h"

#include <cstring>
#include <mutex>

#include "jet/pager/os_file.h"

#if defined(__SANITIZE_ADDRESS__)
#define JET_PAGE_MEMORY_PLAIN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define JET_PAGE_MEMORY_PLAIN 1
#endif
#endif

namespace jet {
namespace {

#ifndef JET_PAGE_MEMORY_PLAIN
constexpr std::size_t kBlockSize = std::size_t{2} << 20;

// Pages of one size: free pages kept in a list threaded through them, new
// ones cut from the current block.
class SizeClass {
 public:
  explicit SizeClass(std::size_t pageSize) : pageSize_(pageSize) {}

  std::uint8_t* take() {
    std::lock_guard lock(mutex_);
    if (free_) {
      std::uint8_t* page = free_;
      std::memcpy(&free_, page, sizeof free_);  // the next free page, kept in this one
      return page;
    }
    if (next_ == end_) newBlock();
    std::uint8_t* page = next_;
    next_ += pageSize_;
    return page;
  }

  void give(std::uint8_t* page) {
    std::lock_guard lock(mutex_);
    std::memcpy(page, &free_, sizeof free_);
    free_ = page;
  }

 private:
  void newBlock() {
    void* block = os::pageMemoryBlock(kBlockSize);
    next_ = static_cast<std::uint8_t*>(block);
    end_ = next_ + kBlockSize;
  }

  const std::size_t pageSize_;
  std::mutex mutex_;
  std::uint8_t* free_ = nullptr;
  std::uint8_t* next_ = nullptr;
  std::uint8_t* end_ = nullptr;
};

// Never destroyed: pages may outlive every cache, to the end of the process.
SizeClass* classFor(std::size_t size) {
  static SizeClass* const small = new SizeClass(2048);
  static SizeClass* const large = new SizeClass(4096);
  return size == 2048 ? small : size == 4096 ? large : nullptr;
}
#else
struct SizeClass {
  std::uint8_t* take() { return nullptr; }
  void give(std::uint8_t*) {}
};
SizeClass* classFor(std::size_t) { return nullptr; }
#endif

}  // namespace

PageBytes::PageBytes(std::size_t size) : size_(size) {
  if (size == 0) return;
  if (auto* sizeClass = classFor(size)) data_ = sizeClass->take();
  else data_ = new std::uint8_t[size];
}

PageBytes::~PageBytes() { release(); }

PageBytes& PageBytes::operator=(PageBytes&& other) noexcept {
  if (this != &other) {
    release();
    data_ = other.data_;
    size_ = other.size_;
    other.data_ = nullptr;
    other.size_ = 0;
  }
  return *this;
}

void PageBytes::release() {
  if (!data_) return;
  if (auto* sizeClass = classFor(size_)) sizeClass->give(data_);
  else delete[] data_;
  data_ = nullptr;
  size_ = 0;
}

}  // namespace jet
