// A PageStore over an ordinary file. This first version reads only; the
// journalled write path comes with the writer.
#include "jet/page_store.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace jet {
namespace {

// Serves reads of a regular file through one descriptor, which the object owns and closes, and
// refuses writes. open() takes the file's size once, and each read is checked against that size.
// readPage() turns a page number into a byte offset and leaves the reading to readAt(), so the
// page size must be set first.
class FilePageStore final : public PageStore {
 public:
  FilePageStore(std::string path, Mode mode, int fd, std::uint64_t size)
      : PageStore(std::move(path), mode), fd_(fd), size_(size) {}
  ~FilePageStore() override { ::close(fd_); }

  std::uint64_t fileSize() const override { return size_; }

  void readAt(std::uint64_t offset, std::span<std::uint8_t> out) const override {
    // Subtracting from size_ instead of adding to the offset keeps the test from overflowing with
    // a huge offset.
    if (offset > size_ || out.size() > size_ - offset)
      throw Error(ErrorCode::Truncated, path() + ": the file ends early (truncated)");
    std::size_t done = 0;
    while (done < out.size()) {
      ssize_t n = ::pread(fd_, out.data() + done, out.size() - done,
                          static_cast<off_t>(offset + done));
      // A read interrupted by a signal is tried again, and a short one goes on from `done`. A
      // result of 0 here means the file has shrunk since it was opened.
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0)
        throw Error(ErrorCode::Io, path() + ": read failed: " +
                                       (n < 0 ? std::strerror(errno) : "unexpected end of file"));
      done += static_cast<std::size_t>(n);
    }
  }

  void readPage(std::uint32_t page, std::span<std::uint8_t> out) const override {
    if (pageSize() == 0 || out.size() != pageSize())
      throw Error(ErrorCode::Invalid, path() + ": page read before the page size is known");
    if (page >= pageCount())
      throw Error(ErrorCode::Corrupt, path() + ": page " + std::to_string(page) +
                                          " lies past the end of the file");
    readAt(static_cast<std::uint64_t>(page) * pageSize(), out);
  }

  void begin() override { refuse(); }
  bool inTransaction() const override { return false; }
  void writePage(std::uint32_t, std::span<const std::uint8_t>) override { refuse(); }
  std::uint32_t appendPage() override { refuse(); }
  void commit() override { refuse(); }
  // Does nothing instead of throwing: begin() always refuses, so there is never a change to undo.
  void rollback() override {}

 private:
  // Being [[noreturn]] lets appendPage() end without returning a number.
  [[noreturn]] void refuse() const {
    throw Error(ErrorCode::ReadOnly, path() + ": the file is open read-only");
  }
  int fd_;
  std::uint64_t size_;
};

}  // namespace

std::unique_ptr<PageStore> PageStore::open(const std::string& path, Mode mode) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    throw Error(ErrorCode::Io, path + ": cannot open: " + std::strerror(errno));
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    // The descriptor is closed by hand above, since no store owns it yet.
    throw Error(ErrorCode::Io, path + ": not a regular file");
  }
  return std::make_unique<FilePageStore>(path, mode, fd, static_cast<std::uint64_t>(st.st_size));
}

}  // namespace jet
