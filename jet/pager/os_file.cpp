// POSIX version of the engine's operating-system file layer (os_file.h):
// descriptors, pread/pwrite, fsync, ftruncate, unlink and open-file-
// description byte locks; the test hooks' planned faults become errno
// values here (the hooks themselves are os_file_shared.cpp, shared by every
// system).
#include "jet/pager/os_file.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <csignal>
#include <fcntl.h>
#include <iconv.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <memory>
#include <new>
#include <pwd.h>
#include <filesystem>
#include <limits>
#include <sys/mman.h>
#include <sys/stat.h>
#include <thread>
#include <unordered_map>
#include <unistd.h>

#include "jet/pager/os_file_shared.h"

namespace jet::os {
namespace {

// Counts an operation about to be done and returns the errno it must fail
// with under the armed plan, or 0 to go ahead.
int beforeOperation(Op op) {
  const std::optional<FaultAction> fault = hooks::beforeOperation(op);
  if (!fault) return 0;
  switch (*fault) {
    case FaultAction::NoSpace: return ENOSPC;
    case FaultAction::NoPermission: return EACCES;
    default: return EIO;
  }
}

using hooks::record;

// --- Errors -----------------------------------------------------------------

Failure classify(int err) {
  switch (err) {
    case ENOSPC:
#ifdef EDQUOT
    case EDQUOT:
#endif
      return Failure::NoSpace;
    case EACCES:
    case EPERM:
    case EROFS:
      return Failure::NoPermission;
    case ENOENT:
      return Failure::NotFound;
    case ENOLCK:
    case EOPNOTSUPP:
      return Failure::Unsupported;
    default:
      return Failure::Other;
  }
}

[[noreturn]] void fail(const std::string& path, const char* what, int err,
                       std::uint64_t bytesDone = 0) {
  const std::string reason = std::strerror(err);
  throw OsError(classify(err), std::string(what) + " failed: " + reason, path, reason, bytesDone);
}

int fd(std::intptr_t handle) { return static_cast<int>(handle); }

std::string folderOf(const std::string& path) {
  std::string folder = std::filesystem::path(path).parent_path().string();
  // A bare name such as a.db has an empty parent path and lies in the current folder.
  return folder.empty() ? std::string(".") : folder;
}

int openRaw(const std::string& path, int flags, mode_t mode = 0) {
  if (int err = beforeOperation(Op::Open)) {
    // Set by hand so that callers, which read errno after -1, treat an injected failure like a
    // real one.
    errno = err;
    return -1;
  }
  int result;
  do {
    // O_CLOEXEC keeps the descriptor, and with it the locks of this open, from living on in a
    // program started from this process.
    result = ::open(path.c_str(), flags | O_CLOEXEC, mode);
  } while (result < 0 && errno == EINTR);
  return result;
}

// Repeats `call` (a pread or pwrite of what is left after `done` bytes)
// until `length` bytes are moved or the file ends; returns the bytes moved.
template <typename Call>
std::size_t transfer(const std::string& path, const char* what, std::size_t length, Call call) {
  std::size_t done = 0;
  while (done < length) {
    const ssize_t n = call(done);
    // An interrupted call moved nothing, so it is repeated with `done` unchanged.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) fail(path, what, errno, done);
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

// Sets (F_RDLCK, F_WRLCK) or clears (F_UNLCK) the lock on one byte without
// waiting; returns 0 or the errno.
int setLock(std::intptr_t handle, short type, std::uint64_t offset) {
  // Zeroed as a whole because the open-file-description commands require l_pid to be 0.
  struct flock request {};
  request.l_type = type;
  request.l_whence = SEEK_SET;
  request.l_start = static_cast<off_t>(offset);
  request.l_len = 1;
#ifdef F_OFD_SETLK
  // Open-file-description locks: owned by this open, not by the process,
  // so closing another descriptor of the same file cannot drop them.
  return ::fcntl(fd(handle), F_OFD_SETLK, &request) == 0 ? 0 : errno;
#else
  return ::fcntl(fd(handle), F_SETLK, &request) == 0 ? 0 : errno;
#endif
}

// The first lock another open holds on [start, start + length) (length 0:
// to the end of every possible file), or nothing; errno on failure in `err`.
std::optional<struct flock> testLock(std::intptr_t handle, off_t start, off_t length, int& err) {
  struct flock request {};
  request.l_type = F_WRLCK;  // conflicts with a lock of either kind
  request.l_whence = SEEK_SET;
  request.l_start = start;
  request.l_len = length;
  request.l_pid = 0;
#ifdef F_OFD_GETLK
  // Locks of this open file description never conflict with the request,
  // those of every other open (in this process too) do.
  const int result = ::fcntl(fd(handle), F_OFD_GETLK, &request);
#else
  // Process locks: those of this process are never reported.
  const int result = ::fcntl(fd(handle), F_GETLK, &request);
#endif
  err = result == 0 ? 0 : errno;
  if (result != 0 || request.l_type == F_UNLCK) return std::nullopt;
  return request;
}

struct stat statOf(const File& file, std::intptr_t handle) {
  struct stat st {};
  if (::fstat(fd(handle), &st) != 0) fail(file.path(), "stat", errno);
  return st;
}

// One converter per code page and thread (iconv handles keep state).
class Converter {
 public:
  explicit Converter(std::uint16_t codePage)
      : handle_(iconv_open("UTF-8", ("CP" + std::to_string(codePage)).c_str())) {}
  ~Converter() {
    if (ok()) iconv_close(handle_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;
  bool ok() const { return handle_ != reinterpret_cast<iconv_t>(-1); }

  std::string convert(std::span<const std::uint8_t> bytes) {
    iconv(handle_, nullptr, nullptr, nullptr, nullptr);
    std::string out;
    std::vector<char> input(bytes.begin(), bytes.end());
    char* in = input.data();
    std::size_t inLeft = input.size();
    char buffer[1024];
    while (inLeft > 0) {
      char* o = buffer;
      std::size_t oLeft = sizeof buffer;
      std::size_t r = iconv(handle_, &in, &inLeft, &o, &oLeft);
      out.append(buffer, static_cast<std::size_t>(o - buffer));
      if (r == static_cast<std::size_t>(-1) && oLeft == sizeof buffer && inLeft > 0) {
        // An invalid or incomplete sequence: show one replacement and go on.
        out += "\xEF\xBF\xBD";  // U+FFFD
        ++in;
        --inLeft;
        iconv(handle_, nullptr, nullptr, nullptr, nullptr);
      }
    }
    return out;
  }

 private:
  iconv_t handle_;
};

Converter* converterFor(std::uint16_t codePage) {
  thread_local std::unordered_map<std::uint16_t, std::unique_ptr<Converter>> converters;
  auto& slot = converters[codePage];
  if (!slot) slot = std::make_unique<Converter>(codePage);
  return slot->ok() ? slot.get() : nullptr;
}

}  // namespace

// --- File -------------------------------------------------------------------

File File::open(const std::string& path, Access access) {
  int handle = openRaw(path, access == Access::ReadOnly ? O_RDONLY : O_RDWR);
  if (handle < 0) fail(path, "open", errno);
  return File(path, handle);
}

std::optional<File> File::openIfExists(const std::string& path, Access access) {
  int handle = openRaw(path, access == Access::ReadOnly ? O_RDONLY : O_RDWR);
  if (handle < 0) {
    if (errno == ENOENT) return std::nullopt;
    fail(path, "open", errno);
  }
  return File(path, handle);
}

File File::create(const std::string& path, const File& like) {
  // Drops the execute and special bits: a database of mode 0755 gives 0644.
  mode_t mode = statOf(like, like.handle_).st_mode & 0666;
  int handle = openRaw(path, O_RDWR | O_CREAT | O_TRUNC, mode);
  if (handle < 0) fail(path, "create", errno);
  record(Change::Kind::Create, path);
  // The umask may have narrowed the bits; whoever may write the database
  // must be able to repair it from this file too. Best effort.
  (void)::fchmod(handle, mode);
  return File(path, handle);
}

File File::createNew(const std::string& path) {
  int handle = openRaw(path, O_RDWR | O_CREAT | O_EXCL, 0666);
  if (handle < 0) fail(path, "create", errno);
  record(Change::Kind::Create, path);
  return File(path, handle);
}

void File::close() noexcept {
  if (handle_ >= 0) ::close(fd(handle_));
  handle_ = -1;
}

std::uint64_t File::size() const {
  return static_cast<std::uint64_t>(statOf(*this, handle_).st_size);
}

File::Stamp File::stamp() const {
  const struct stat st = statOf(*this, handle_);
  auto nanoseconds = [](const struct timespec& t) {
    return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
  };
  return {static_cast<std::uint64_t>(st.st_size), nanoseconds(st.st_mtim), nanoseconds(st.st_ctim)};
}

bool File::isRegular() const { return S_ISREG(statOf(*this, handle_).st_mode); }

bool File::permitsWriting() const {
  return (statOf(*this, handle_).st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
}

std::size_t File::readAt(std::uint64_t offset, std::span<std::uint8_t> out) const {
  // Asked once per readAt(), however many pread calls the transfer takes, so the nth read of a
  // plan is the nth call here.
  if (int err = beforeOperation(Op::Read)) fail(path_, "read", err);
  return transfer(path_, "read", out.size(), [&](std::size_t done) {
    // Continues where the last piece ended: after 1000 of 4096 bytes, the next call asks for 3096
    // at offset + 1000.
    return ::pread(fd(handle_), out.data() + done, out.size() - done,
                   static_cast<off_t>(offset + done));
  });
}

void File::writeAt(std::uint64_t offset, std::span<const std::uint8_t> data) {
  if (int err = beforeOperation(Op::Write)) fail(path_, "write", err);
  const std::size_t done = transfer(path_, "write", data.size(), [&](std::size_t done) {
    return ::pwrite(fd(handle_), data.data() + done, data.size() - done,
                    static_cast<off_t>(offset + done));
  });
  if (done != data.size()) fail(path_, "write", EIO, done);
  hooks::wrote(data.size());
  record(Change::Kind::Write, path_, offset, data);
}

void File::sync() {
  if (int err = beforeOperation(Op::Sync)) fail(path_, "sync", err);
  if (::fsync(fd(handle_)) != 0) fail(path_, "sync", errno);
  record(Change::Kind::Sync, path_);
}

void File::truncate(std::uint64_t size) {
  if (int err = beforeOperation(Op::Truncate)) fail(path_, "truncate", err);
  int result;
  do {
    result = ::ftruncate(fd(handle_), static_cast<off_t>(size));
  } while (result != 0 && errno == EINTR);
  if (result != 0) fail(path_, "truncate", errno);
  record(Change::Kind::Truncate, path_, size);
}

File::LockResult File::lock(std::uint64_t offset, LockKind kind,
                            std::chrono::milliseconds patience) const {
  const auto deadline = std::chrono::steady_clock::now() + patience;
  auto pause = std::chrono::milliseconds(1);
  for (;;) {
    // Each attempt counts as a Lock operation, so a wait for a busy lock may use up several steps
    // of a plan.
    if (int err = beforeOperation(Op::Lock)) fail(path_, "lock", err);
    const int err = setLock(handle_, kind == LockKind::Shared ? F_RDLCK : F_WRLCK, offset);
    if (err == 0) return LockResult::Acquired;
    // EINVAL is among these because a kernel that does not know the lock command answers with it.
    if (err == ENOLCK || err == EINVAL || err == EOPNOTSUPP) return LockResult::Unsupported;
    // EAGAIN and EACCES both report a conflicting lock, and EINTR is worth another try; the rest
    // are real failures.
    if (err != EAGAIN && err != EACCES && err != EINTR) fail(path_, "lock", err);
    if (std::chrono::steady_clock::now() >= deadline) return LockResult::Busy;
    std::this_thread::sleep_for(pause);
    // The pauses run 1, 2, 4, 8, 16, 20, 20 ms and so on; the last one may overrun the deadline by
    // about its own length.
    pause = std::min(pause * 2, std::chrono::milliseconds(20));
  }
}

// Neither counted nor open to fault injection, and a failure is dropped; closing the file releases
// the lock anyway.
void File::unlock(std::uint64_t offset) const { (void)setLock(handle_, F_UNLCK, offset); }

// Not counted among the operations, nor made to fail by the test hook: it
// looks and changes nothing.
std::optional<std::uint64_t> File::firstLockedByOther(std::uint64_t offset,
                                                      std::uint64_t length) const {
  constexpr auto kLast = static_cast<std::uint64_t>(std::numeric_limits<off_t>::max());
  if (length == 0 || offset > kLast) return std::nullopt;
  // The system reports some conflicting lock, not the lowest: look again
  // below the one found until none is left there.
  std::uint64_t end = length > kLast - offset ? 0 : offset + length;  // 0: no end
  std::optional<std::uint64_t> first;
  for (;;) {
    int err = 0;
    const off_t span = end == 0 ? 0 : static_cast<off_t>(end - offset);
    const auto found = testLock(handle_, static_cast<off_t>(offset), span, err);
    if (err == EINTR) continue;
    if (err != 0) fail(path_, "lock test", err);
    if (!found) return first;
    const auto start = static_cast<std::uint64_t>(std::max<off_t>(found->l_start, 0));
    if (start <= offset) return offset;
    first = start;
    end = start;
  }
}

bool File::isAt(const std::string& path) const {
  const struct stat mine = statOf(*this, handle_);
  struct stat there {};
  if (::stat(path.c_str(), &there) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return false;
    fail(path, "stat", errno);
  }
  return mine.st_dev == there.st_dev && mine.st_ino == there.st_ino;
}

// --- Folder operations --------------------------------------------------------

bool removeFile(const std::string& path) {
  if (int err = beforeOperation(Op::Unlink)) fail(path, "remove", err);
  if (::unlink(path.c_str()) == 0) {
    record(Change::Kind::Remove, path);
    return true;
  }
  if (errno == ENOENT) return false;
  fail(path, "remove", errno);
}

bool fileExists(const std::string& path) {
  struct stat st {};
  // Any failure of stat gives false, a folder that may not be searched as well as a missing file.
  return ::stat(path.c_str(), &st) == 0;
}

bool isLink(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

void syncFolderOf(const std::string& path) {
  const std::string folder = folderOf(path);
  // fsync on the folder itself is what makes its entries durable, so the folder is opened like a
  // file; this counts as one Open and one Sync.
  int handle = openRaw(folder, O_RDONLY | O_DIRECTORY);
  if (handle < 0) fail(folder, "open", errno);
  int err = beforeOperation(Op::Sync);
  // The error is kept until the folder is closed, since fail() throws and would leave the
  // descriptor open.
  if (err == 0 && ::fsync(handle) != 0) err = errno;
  ::close(handle);
  if (err != 0) fail(folder, "sync", err);
  record(Change::Kind::SyncFolder, folder);
}

bool folderWritable(const std::string& path) {
  return ::access(folderOf(path).c_str(), W_OK | X_OK) == 0;
}

std::string computerName() {
  char name[256] = {};
  if (::gethostname(name, sizeof name - 1) != 0) return {};
  return name;
}

std::string loginName() {
  // The account the process runs as, before the name of the terminal's
  // session, which a program started by another user's session may carry.
  std::vector<char> buffer(16384);
  struct passwd entry {};
  struct passwd* found = nullptr;
  if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
      found->pw_name)
    return found->pw_name;
  const char* login = ::getlogin();
  return login ? login : "";
}

std::optional<std::string> codePageToUtf8(std::uint16_t codePage,
                                          std::span<const std::uint8_t> bytes) {
  if (Converter* c = converterFor(codePage)) return c->convert(bytes);
  return std::nullopt;
}

std::vector<std::string> programArguments(int argc, char** argv) {
  return std::vector<std::string>(argv, argv + argc);
}

void binaryStandardStreams() {}

void* pageMemoryBlock(std::size_t size) {
  void* block = ::operator new(size, std::align_val_t{size});
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  ::madvise(block, size, MADV_HUGEPAGE);  // a hint: without it the block still serves
#endif
  return block;
}

void keepFreedMemory(bool keep) {
#if defined(__GLIBC__)
  // glibc maps blocks above its mmap threshold on their own and unmaps
  // them when freed, and trims the heap's free top above the trim
  // threshold. Kept: blocks up to 32 MB (its largest threshold) come from the heap, and up to
  // 256 MB of free heap stay. Given back: glibc's starting values, and
  // the heap trimmed.
  constexpr int kKeptBlock = 32 << 20, kKeptFree = 256 << 20, kUsual = 128 << 10;
  ::mallopt(M_MMAP_THRESHOLD, keep ? kKeptBlock : kUsual);
  ::mallopt(M_TRIM_THRESHOLD, keep ? kKeptFree : kUsual);
  if (!keep) ::malloc_trim(0);
#else
  (void)keep;
#endif
}

// --- Test hooks -----------------------------------------------------------------

void hooks::stopThisProcess() { ::raise(SIGSTOP); }

}  // namespace jet::os
