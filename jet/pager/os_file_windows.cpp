// Windows version of the engine's operating-system file layer (os_file.h):
// handles opened with CreateFileW from UTF-8 paths, ReadFile/WriteFile at an
// offset, FlushFileBuffers, SetEndOfFile, LockFileEx byte locks; the test
// hooks' planned faults become Windows error codes here (the hooks
// themselves are os_file_shared.cpp, shared by every system).
//
// The journal on NTFS. POSIX makes the creation of the journal durable by
// syncing its folder; Windows has no such call, and needs none: NTFS writes
// every change to its own structures (a file created, its size, an entry
// removed from a folder) through one log, in the order the changes were
// made, and FlushFileBuffers on a file writes out the file's data and that
// log up to the file's latest change. So once the journal has been
// flushed, its name and its size are as durable as its content, and every
// later change (the writes into the database, their flush, the journal's
// removal) comes after it in the log: a power cut can keep the journal
// without the database's new pages, never the other way round. A journal
// whose removal is lost is one already marked finished (its header zeroed
// and flushed before the removal), which undoes nothing. syncFolderOf
// therefore only counts and records, so that the tests' replay of changes
// is the same on both systems. (FAT file systems, which keep no log, give
// no such order; neither does POSIX without the folder sync.)
//
// Byte locks. Windows' locks are mandatory: inside a locked range another
// handle's reads and writes fail. The engine's lock bytes lie at 2^40,
// far past the end of any Access file (2 GB at most), so no read or write
// of the file ever meets one. Locks belong to the handle, as the POSIX
// version's open-file-description locks belong to the open.
#include "jet/pager/os_file.h"

#include <windows.h>
#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <filesystem>
#include <mutex>
#include <new>
#include <set>
#include <thread>
#include <utility>

#include "jet/pager/os_file_shared.h"

namespace jet::os {
namespace {

// The error code a planned fault fails with, or 0 to go ahead.
DWORD beforeOperation(Op op) {
  const std::optional<FaultAction> fault = hooks::beforeOperation(op);
  if (!fault) return 0;
  switch (*fault) {
    case FaultAction::NoSpace: return ERROR_DISK_FULL;
    case FaultAction::NoPermission: return ERROR_ACCESS_DENIED;
    default: return ERROR_IO_DEVICE;
  }
}

using hooks::record;

// --- Text -------------------------------------------------------------------

std::wstring wide(const std::string& utf8) {
  if (utf8.empty()) return {};
  const int n = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()),
                                      nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
  return out;
}

std::string utf8(const wchar_t* text, std::size_t length) {
  if (length == 0) return {};
  const int n = ::WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), nullptr, 0,
                                      nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), out.data(), n, nullptr,
                        nullptr);
  return out;
}

// --- Errors -----------------------------------------------------------------

Failure classify(DWORD err) {
  switch (err) {
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return Failure::NoSpace;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
    case ERROR_FILE_READ_ONLY:
      return Failure::NoPermission;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
      return Failure::NotFound;
    case ERROR_SHARING_VIOLATION:
      return Failure::InUse;
    case ERROR_NOT_SUPPORTED:
    case ERROR_INVALID_FUNCTION:
      return Failure::Unsupported;
    default:
      return Failure::Other;
  }
}

// The system's own words for `err`, without the closing full stop and line
// break ("Access is denied").
std::string reasonOf(DWORD err) {
  wchar_t* text = nullptr;
  const DWORD n = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, err, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string reason = n ? utf8(text, n) : std::string();
  if (text) ::LocalFree(text);
  while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' ||
                             reason.back() == ' ' || reason.back() == '.'))
    reason.pop_back();
  if (reason.empty()) reason = "system error " + std::to_string(err);
  return reason;
}

[[noreturn]] void fail(const std::string& path, const char* what, DWORD err,
                       std::uint64_t bytesDone = 0) {
  const std::string reason = reasonOf(err);
  throw OsError(classify(err), std::string(what) + " failed: " + reason, path, reason, bytesDone);
}

HANDLE native(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

std::string folderOf(const std::string& path) {
  const std::wstring folder = std::filesystem::path(wide(path)).parent_path().native();
  return folder.empty() ? std::string(".") : utf8(folder.data(), folder.size());
}

// Every open shares reading, writing and removal with every other, as
// POSIX opens do: the engine's own locks keep writers apart.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Opens with CreateFileW; returns the handle or INVALID_HANDLE_VALUE with
// the error in `err`.
HANDLE openRaw(const std::string& path, DWORD access, DWORD disposition, DWORD& err,
               DWORD attributes = FILE_ATTRIBUTE_NORMAL) {
  if ((err = beforeOperation(Op::Open)) != 0) return INVALID_HANDLE_VALUE;
  HANDLE h = ::CreateFileW(wide(path).c_str(), access, kShareAll, nullptr, disposition, attributes,
                           nullptr);
  err = h == INVALID_HANDLE_VALUE ? ::GetLastError() : 0;
  return h;
}

DWORD accessFor(Access access) {
  return access == Access::ReadOnly ? GENERIC_READ : GENERIC_READ | GENERIC_WRITE;
}

OVERLAPPED at(std::uint64_t offset) {
  OVERLAPPED where{};
  where.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
  where.OffsetHigh = static_cast<DWORD>(offset >> 32);
  return where;
}

// The largest piece one ReadFile or WriteFile moves.
constexpr std::size_t kMaxPiece = std::size_t{1} << 30;

FILE_BASIC_INFO basicInfo(const File& file, HANDLE h) {
  FILE_BASIC_INFO info{};
  if (!::GetFileInformationByHandleEx(h, FileBasicInfo, &info, sizeof info))
    fail(file.path(), "stat", ::GetLastError());
  return info;
}

// Windows' times count 100 ns from 1601; the stamp's, ns from 1970.
std::int64_t nanosecondsSince1970(LARGE_INTEGER t) {
  constexpr std::int64_t k1601To1970 = 116444736000000000;
  return (t.QuadPart - k1601To1970) * 100;
}

// Tries the lock on [offset, offset + length) without waiting; returns 0 or
// the error.
DWORD tryLock(HANDLE h, std::uint64_t offset, std::uint64_t length, bool exclusive) {
  OVERLAPPED where = at(offset);
  const DWORD flags = LOCKFILE_FAIL_IMMEDIATELY | (exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0);
  if (::LockFileEx(h, flags, 0, static_cast<DWORD>(length & 0xFFFFFFFFu),
                   static_cast<DWORD>(length >> 32), &where))
    return 0;
  return ::GetLastError();
}

void release(HANDLE h, std::uint64_t offset, std::uint64_t length) {
  OVERLAPPED where = at(offset);
  (void)::UnlockFileEx(h, 0, static_cast<DWORD>(length & 0xFFFFFFFFu),
                       static_cast<DWORD>(length >> 32), &where);
}

// The bytes each handle of this process has locked through File::lock.
// Windows refuses an exclusive probe over a handle's own locks as over any
// other's, and has no call that says whose a lock is: firstLockedByOther
// leaves these bytes out itself.
class OwnLocks {
 public:
  void add(HANDLE h, std::uint64_t offset) {
    std::lock_guard guard(mutex_);
    held_.insert({h, offset});
  }
  void remove(HANDLE h, std::uint64_t offset) {
    std::lock_guard guard(mutex_);
    held_.erase({h, offset});
  }
  void forget(HANDLE h) {
    std::lock_guard guard(mutex_);
    held_.erase(held_.lower_bound({h, 0}), held_.upper_bound({h, UINT64_MAX}));
  }
  // Whether `h` holds a lock on a byte of [from, from + count).
  bool anyIn(HANDLE h, std::uint64_t from, std::uint64_t count) const {
    std::lock_guard guard(mutex_);
    const auto at = held_.lower_bound({h, from});
    return at != held_.end() && at->first == h && at->second - from < count;
  }

 private:
  mutable std::mutex mutex_;
  std::set<std::pair<HANDLE, std::uint64_t>> held_;
};

OwnLocks& ownLocks() {
  static OwnLocks* const locks = new OwnLocks;  // used until the process ends
  return *locks;
}

}  // namespace

// --- File -------------------------------------------------------------------

File File::open(const std::string& path, Access access) {
  DWORD err = 0;
  HANDLE h = openRaw(path, accessFor(access), OPEN_EXISTING, err);
  if (h == INVALID_HANDLE_VALUE) fail(path, "open", err);
  return File(path, reinterpret_cast<std::intptr_t>(h));
}

std::optional<File> File::openIfExists(const std::string& path, Access access) {
  DWORD err = 0;
  HANDLE h = openRaw(path, accessFor(access), OPEN_EXISTING, err);
  if (h == INVALID_HANDLE_VALUE) {
    if (err == ERROR_FILE_NOT_FOUND) return std::nullopt;
    fail(path, "open", err);
  }
  return File(path, reinterpret_cast<std::intptr_t>(h));
}

File File::create(const std::string& path, const File& like) {
  // The only permission a Windows file carries itself is its read-only
  // attribute, which a file opened for writing has not.
  (void)like;
  DWORD err = 0;
  HANDLE h = openRaw(path, GENERIC_READ | GENERIC_WRITE, CREATE_ALWAYS, err);
  if (h == INVALID_HANDLE_VALUE) fail(path, "create", err);
  record(Change::Kind::Create, path);
  return File(path, reinterpret_cast<std::intptr_t>(h));
}

File File::createNew(const std::string& path) {
  DWORD err = 0;
  HANDLE h = openRaw(path, GENERIC_READ | GENERIC_WRITE, CREATE_NEW, err);
  if (h == INVALID_HANDLE_VALUE) fail(path, "create", err);
  record(Change::Kind::Create, path);
  return File(path, reinterpret_cast<std::intptr_t>(h));
}

void File::close() noexcept {
  if (handle_ != -1) {
    ownLocks().forget(native(handle_));
    ::CloseHandle(native(handle_));
  }
  handle_ = -1;
}

std::uint64_t File::size() const {
  LARGE_INTEGER size{};
  if (!::GetFileSizeEx(native(handle_), &size)) fail(path_, "stat", ::GetLastError());
  return static_cast<std::uint64_t>(size.QuadPart);
}

File::Stamp File::stamp() const {
  const FILE_BASIC_INFO info = basicInfo(*this, native(handle_));
  return {size(), nanosecondsSince1970(info.LastWriteTime), nanosecondsSince1970(info.ChangeTime)};
}

bool File::isRegular() const {
  if (::GetFileType(native(handle_)) != FILE_TYPE_DISK) return false;
  return (basicInfo(*this, native(handle_)).FileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool File::permitsWriting() const {
  return (basicInfo(*this, native(handle_)).FileAttributes & FILE_ATTRIBUTE_READONLY) == 0;
}

std::size_t File::readAt(std::uint64_t offset, std::span<std::uint8_t> out) const {
  if (DWORD err = beforeOperation(Op::Read)) fail(path_, "read", err);
  std::size_t done = 0;
  while (done < out.size()) {
    OVERLAPPED where = at(offset + done);
    DWORD n = 0;
    const DWORD piece = static_cast<DWORD>(std::min(out.size() - done, kMaxPiece));
    if (!::ReadFile(native(handle_), out.data() + done, piece, &n, &where)) {
      const DWORD err = ::GetLastError();
      if (err == ERROR_HANDLE_EOF) break;
      fail(path_, "read", err, done);
    }
    if (n == 0) break;
    done += n;
  }
  return done;
}

void File::writeAt(std::uint64_t offset, std::span<const std::uint8_t> data) {
  if (DWORD err = beforeOperation(Op::Write)) fail(path_, "write", err);
  std::size_t done = 0;
  while (done < data.size()) {
    OVERLAPPED where = at(offset + done);
    DWORD n = 0;
    const DWORD piece = static_cast<DWORD>(std::min(data.size() - done, kMaxPiece));
    if (!::WriteFile(native(handle_), data.data() + done, piece, &n, &where))
      fail(path_, "write", ::GetLastError(), done);
    if (n == 0) fail(path_, "write", ERROR_IO_DEVICE, done);
    done += n;
  }
  hooks::wrote(data.size());
  record(Change::Kind::Write, path_, offset, data);
}

void File::sync() {
  if (DWORD err = beforeOperation(Op::Sync)) fail(path_, "sync", err);
  if (!::FlushFileBuffers(native(handle_))) fail(path_, "sync", ::GetLastError());
  record(Change::Kind::Sync, path_);
}

void File::truncate(std::uint64_t size) {
  if (DWORD err = beforeOperation(Op::Truncate)) fail(path_, "truncate", err);
  FILE_END_OF_FILE_INFO end{};
  end.EndOfFile.QuadPart = static_cast<LONGLONG>(size);
  if (!::SetFileInformationByHandle(native(handle_), FileEndOfFileInfo, &end, sizeof end))
    fail(path_, "truncate", ::GetLastError());
  record(Change::Kind::Truncate, path_, size);
}

File::LockResult File::lock(std::uint64_t offset, LockKind kind,
                            std::chrono::milliseconds patience) const {
  const auto deadline = std::chrono::steady_clock::now() + patience;
  auto pause = std::chrono::milliseconds(1);
  for (;;) {
    if (DWORD err = beforeOperation(Op::Lock)) fail(path_, "lock", err);
    const DWORD err = tryLock(native(handle_), offset, 1, kind == LockKind::Exclusive);
    if (err == 0) {
      ownLocks().add(native(handle_), offset);
      return LockResult::Acquired;
    }
    if (err == ERROR_NOT_SUPPORTED || err == ERROR_INVALID_FUNCTION) return LockResult::Unsupported;
    if (err != ERROR_LOCK_VIOLATION && err != ERROR_IO_PENDING) fail(path_, "lock", err);
    if (std::chrono::steady_clock::now() >= deadline) return LockResult::Busy;
    std::this_thread::sleep_for(pause);
    pause = std::min(pause * 2, std::chrono::milliseconds(20));
  }
}

void File::unlock(std::uint64_t offset) const {
  release(native(handle_), offset, 1);
  ownLocks().remove(native(handle_), offset);
}

std::optional<std::uint64_t> File::firstLockedByOther(std::uint64_t offset,
                                                     std::uint64_t length) const {
  // An exclusive probe of a range is refused when any byte of it is locked,
  // by this handle too; each probe is released at once. Halving a refused
  // range finds the first locked byte in about log2(length) probes; halves
  // holding this handle's own locks (OwnLocks) are searched on both sides,
  // and a byte of its own counts only when another handle's exclusive lock
  // is on it too (a shared probe through this handle, which its own locks
  // let pass, is refused then).
  HANDLE h = native(handle_);
  // Offsets past 2^63 are no file's.
  constexpr std::uint64_t kEnd = std::uint64_t{1} << 63;
  if (length == 0 || offset >= kEnd) return std::nullopt;
  length = std::min(length, kEnd - offset);
  auto refused = [&](std::uint64_t from, std::uint64_t count, bool exclusive) {
    const DWORD err = tryLock(h, from, count, exclusive);
    if (err == 0) {
      release(h, from, count);
      return false;
    }
    if (err != ERROR_LOCK_VIOLATION && err != ERROR_IO_PENDING) fail(path_, "lock test", err);
    return true;
  };
  auto search = [&](auto& self, std::uint64_t from, std::uint64_t count) -> std::optional<std::uint64_t> {
    if (count == 0 || !refused(from, count, true)) return std::nullopt;
    if (!ownLocks().anyIn(h, from, count)) {
      while (count > 1) {  // the first refused byte is another's
        const std::uint64_t half = count / 2;
        if (refused(from, half, true)) {
          count = half;
        } else {
          from += half;
          count -= half;
        }
      }
      return from;
    }
    if (count == 1) return refused(from, 1, false) ? std::optional(from) : std::nullopt;
    const std::uint64_t half = count / 2;
    if (auto first = self(self, from, half)) return first;
    return self(self, from + half, count - half);
  };
  return search(search, offset, length);
}

bool File::isAt(const std::string& path) const {
  // The same file is the same volume and file index, whatever its name.
  BY_HANDLE_FILE_INFORMATION mine{}, there{};
  if (!::GetFileInformationByHandle(native(handle_), &mine)) fail(path_, "stat", ::GetLastError());
  HANDLE h = ::CreateFileW(wide(path).c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD err = ::GetLastError();
    if (err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND) return false;
    fail(path, "stat", err);
  }
  const BOOL known = ::GetFileInformationByHandle(h, &there);
  const DWORD err = ::GetLastError();
  ::CloseHandle(h);
  if (!known) fail(path, "stat", err);
  return mine.dwVolumeSerialNumber == there.dwVolumeSerialNumber &&
         mine.nFileIndexHigh == there.nFileIndexHigh && mine.nFileIndexLow == there.nFileIndexLow;
}

// --- Folder operations --------------------------------------------------------

bool removeFile(const std::string& path) {
  if (DWORD err = beforeOperation(Op::Unlink)) fail(path, "remove", err);
  if (::DeleteFileW(wide(path).c_str())) {
    record(Change::Kind::Remove, path);
    return true;
  }
  const DWORD err = ::GetLastError();
  if (err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND) return false;
  fail(path, "remove", err);
}

bool fileExists(const std::string& path) {
  return ::GetFileAttributesW(wide(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool isLink(const std::string& path) {
  const DWORD attributes = ::GetFileAttributesW(wide(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

void syncFolderOf(const std::string& path) {
  // See the top of this file: NTFS orders a folder's entries with the
  // flushes of the files in it.
  const std::string folder = folderOf(path);
  if (DWORD err = beforeOperation(Op::Sync)) fail(folder, "sync", err);
  record(Change::Kind::SyncFolder, folder);
}

bool folderWritable(const std::string& path) {
  // Windows says whether a folder may be written only by trying: a file of
  // a name no one else uses, created and removed again at once.
  const std::string folder = folderOf(path);
  const std::wstring probe =
      wide(folder) + L"\\.dovek-write-test-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
      std::to_wstring(::GetTickCount64());
  HANDLE h = ::CreateFileW(probe.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_HIDDEN |
                               FILE_FLAG_DELETE_ON_CLOSE,
                           nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  ::CloseHandle(h);
  return true;
}

std::string computerName() {
  wchar_t name[MAX_COMPUTERNAME_LENGTH + 1];
  DWORD length = MAX_COMPUTERNAME_LENGTH + 1;
  if (!::GetComputerNameW(name, &length)) return {};
  return utf8(name, length);
}

std::string loginName() {
  wchar_t name[257];
  DWORD length = 257;
  if (!::GetUserNameW(name, &length) || length == 0) return {};
  return utf8(name, length - 1);  // the count includes the closing zero
}

std::optional<std::string> codePageToUtf8(std::uint16_t codePage,
                                          std::span<const std::uint8_t> bytes) {
  if (!::IsValidCodePage(codePage)) return std::nullopt;
  if (bytes.empty()) return std::string();
  const char* in = reinterpret_cast<const char*>(bytes.data());
  const int length = static_cast<int>(bytes.size());
  const int n = ::MultiByteToWideChar(codePage, 0, in, length, nullptr, 0);
  if (n <= 0) return std::nullopt;
  std::wstring text(static_cast<std::size_t>(n), L'\0');
  ::MultiByteToWideChar(codePage, 0, in, length, text.data(), n);
  return utf8(text.data(), text.size());
}

std::vector<std::string> programArguments(int argc, char** argv) {
  int count = 0;
  wchar_t** wideArgs = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (!wideArgs) return std::vector<std::string>(argv, argv + argc);
  std::vector<std::string> arguments;
  for (int i = 0; i < count; ++i) arguments.push_back(utf8(wideArgs[i], std::wcslen(wideArgs[i])));
  ::LocalFree(wideArgs);
  return arguments;
}

void binaryStandardStreams() {
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
}

void* pageMemoryBlock(std::size_t size) {
  // Large pages need a privilege ordinary users lack: plain committed pages.
  void* block = ::VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
  if (!block) throw std::bad_alloc();
  return block;
}

// The Windows build leaves its heap as the system runs it.
void keepFreedMemory(bool) {}

// --- Test hooks -----------------------------------------------------------------

void hooks::stopThisProcess() {
  // Windows has no signal to stop a process: the process suspends its own
  // thread, and another one resumes it (ResumeThread, or a debugger).
  ::SuspendThread(::GetCurrentThread());
}

}  // namespace jet::os
