// The operating-system layer of the engine's file access.
//
// Every open, read, write, sync, truncate, unlink and lock the engine does
// goes through this unit, for two reasons:
//  - the system calls live in one place (os_file.cpp is the POSIX version,
//    os_file_windows.cpp the Windows one; CMake builds the one of the
//    target system). Paths are UTF-8 on every system;
//  - tests can count operations and make the Nth operation of a kind fail
//    the way a full disk or a failing disk would, to prove that every
//    failure on the write path leaves the database file intact; and record
//    every change to files and folders, to replay it cut by a power loss at
//    any point.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "jet/base/error.h"

namespace jet::os {

// The kinds of operation the layer counts and can make fail.
enum class Op { Open, Read, Write, Sync, Truncate, Unlink, Lock };
inline constexpr int kOpKinds = 7;

// Why an operation failed, in terms the engine acts on.
enum class Failure {
  NoSpace,       // the disk or a quota is full
  NoPermission,  // no write permission, or a read-only file system
  NotFound,      // no such file
  Unsupported,   // the file system cannot do it (for example byte locks)
  InUse,         // another program holds the file open and shares it with
                 // nobody (Windows: Access opened it exclusively)
  Other,         // any other I/O error
};

// A failed operation. code() is ErrorCode::Io; file() is the file, detail()
// the operation and the system's reason; reason() the system's reason alone
// ("Operation not permitted"). A failed write tells how many of its bytes
// reached the file before it failed (bytesDone()), so that a caller knows
// whether the file was changed at all.
class OsError : public Error {
 public:
  OsError(Failure failure, std::string detail, std::string file, std::string reason = {},
          std::uint64_t bytesDone = 0)
      : Error(ErrorCode::Io, std::move(detail), std::move(file)),
        failure_(failure),
        reason_(std::move(reason)),
        bytesDone_(bytesDone) {}
  Failure failure() const noexcept { return failure_; }
  const std::string& reason() const noexcept { return reason_; }
  std::uint64_t bytesDone() const noexcept { return bytesDone_; }

 private:
  Failure failure_;
  std::string reason_;
  std::uint64_t bytesDone_;
};

enum class Access { ReadOnly, ReadWrite };
enum class LockKind { Shared, Exclusive };

// An open file. Moves, does not copy; closing it releases its locks.
class File {
 public:
  // Opens an existing file. Throws OsError.
  static File open(const std::string& path, Access access);
  // As open(), but returns nothing when the file does not exist.
  static std::optional<File> openIfExists(const std::string& path, Access access);
  // Opens `path` for reading and writing, creating it with the permission
  // bits of `like` or emptying it when it exists.
  static File create(const std::string& path, const File& like);
  // Creates `path` for reading and writing (permission bits 0666 less the
  // umask). Refuses with OsError when anything exists at `path` already, a
  // link included, so that nothing is ever overwritten.
  static File createNew(const std::string& path);

  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File();

  const std::string& path() const { return path_; }

  // Size in bytes as the system sees it now.
  std::uint64_t size() const;
  // What the system says of the file's state: a write through any open of
  // it changes the size or the times of the last change (to the clock's
  // grain), a replacement of the file at its path does not show here.
  struct Stamp {
    std::uint64_t size = 0;
    std::int64_t changedNs = 0;  // content changed (mtime), nanoseconds since 1970
    std::int64_t statusNs = 0;   // content or attributes changed (ctime)
    bool operator==(const Stamp&) const = default;
  };
  Stamp stamp() const;
  bool isRegular() const;
  // False when the file's own attributes say it is read-only (no write
  // permission bit at all), whatever the privileges of this process.
  bool permitsWriting() const;

  // Reads up to out.size() bytes at `offset`; returns how many were read,
  // fewer only where the file ends.
  std::size_t readAt(std::uint64_t offset, std::span<std::uint8_t> out) const;
  // Writes all of `data` at `offset`, extending the file when needed.
  void writeAt(std::uint64_t offset, std::span<const std::uint8_t> data);
  // Forces the file's content and size to stable storage.
  void sync();
  void truncate(std::uint64_t size);

  // Byte-range locks on the single byte at `offset` (which may lie far past
  // the end of the file). A lock belongs to this open file: it conflicts
  // with locks taken through any other open of the same file, in this
  // process or another, and the system releases it when the file is closed
  // or the process dies. Waits up to `patience` for a conflicting lock to go.
  enum class LockResult { Acquired, Busy, Unsupported };
  LockResult lock(std::uint64_t offset, LockKind kind,
                  std::chrono::milliseconds patience = std::chrono::milliseconds(0)) const;
  void unlock(std::uint64_t offset) const;

  // The first byte of [offset, offset + length) on which another open of
  // this file, in this process or another, holds a lock; nothing when no
  // byte of the range is locked by another. Takes no lock that outlives the call.
  std::optional<std::uint64_t> firstLockedByOther(std::uint64_t offset, std::uint64_t length) const;

  // Whether `path` names this open file now: false when the file was
  // removed, or another put in its place, since it was opened. Throws
  // OsError when the system cannot say.
  bool isAt(const std::string& path) const;

 private:
  File(std::string path, std::intptr_t handle) : path_(std::move(path)), handle_(handle) {}
  void close() noexcept;

  std::string path_;
  std::intptr_t handle_ = -1;  // a descriptor here, a HANDLE on Windows
};

// A UTF-8 path as the standard library's file system path, for the
// standard library's own file access (fstreams, std::filesystem): a narrow
// std::string would be taken in the ANSI code page on Windows.
inline std::filesystem::path fileSystemPath(const std::string& utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}
// The file name (the last part) of a UTF-8 path, as UTF-8.
inline std::string fileNameOf(const std::string& utf8) {
  const std::u8string name = fileSystemPath(utf8).filename().u8string();
  return std::string(name.begin(), name.end());
}

// Removes a file; returns false when there was none. Throws OsError.
bool removeFile(const std::string& path);
bool fileExists(const std::string& path);
// Whether `path` itself is a symbolic link (on Windows any reparse point,
// a junction too), whatever it names; false when nothing is there.
bool isLink(const std::string& path);
// Makes the creation or removal of entries in the folder holding `path`
// durable.
void syncFolderOf(const std::string& path);
// Whether this process may create and remove files in the folder of `path`.
bool folderWritable(const std::string& path);

// `bytes` of the single-byte or double-byte Windows code page `codePage`
// (1251, 932, ...) as UTF-8, a byte that is no character of it as U+FFFD;
// nothing when the system has no conversion for the code page.
std::optional<std::string> codePageToUtf8(std::uint16_t codePage,
                                          std::span<const std::uint8_t> bytes);

// The program's arguments as UTF-8, its own name first: argv as given on
// POSIX; on Windows read from the wide command line, since argv there is
// in the ANSI code page, which cannot hold every name.
std::vector<std::string> programArguments(int argc, char** argv);
// Makes standard input and output carry bytes unchanged (Windows would
// otherwise turn line ends into CR LF and stop reading at a Ctrl-Z).
void binaryStandardStreams();

// Memory for the page cache (page_memory.h): `size` bytes (a multiple of
// 2 MB) aligned to at least 4096, backed by huge pages where the system
// offers them without privileges. Never given back; throws std::bad_alloc.
void* pageMemoryBlock(std::size_t size);

// Whether the C library's heap keeps memory freed by the process for its
// next allocations (true), or gives large blocks and the free top of the
// heap back to the system at once (false, the usual way). Meant for work
// that takes and frees blocks of megabytes over and over (Qt's PDF writer
// does for every page): given back each time, every block is mapped and
// cleared by the system again. Switching it off gives back what is kept.
// Does nothing where the library offers no such control.
void keepFreedMemory(bool keep);

// This computer's name and the login name of the user running the process,
// as UTF-8; empty when the system does not say.
std::string computerName();
std::string loginName();

// --- Test hooks. Process-wide; meant for single-threaded tests.

// The exit status of a process ended by FaultAction::ExitProcess.
inline constexpr int kFaultExitStatus = 75;

enum class FaultAction {
  NoSpace,      // fail with "no space left on device"
  IoError,      // fail with an input/output error
  NoPermission, // fail as on a file made read-only
  ExitProcess,  // end the process at once, as a crash or kill would
  StopProcess,  // stop the process until another one lets it continue,
                // then do the operation
};

// Makes the `nth` operation of kind `op` from now on (counting from 1) do
// `action` instead of its work; with `sticky`, every later one of the kind
// too. Replaces any earlier plan.
void armFault(Op op, std::uint64_t nth, FaultAction action, bool sticky = false);
void disarmFault();
// Whether the armed fault has fired.
bool faultFired();

// Operations done since resetCounters(); for tests and benchmarks.
std::uint64_t operationCount(Op op);
std::uint64_t bytesWritten();
void resetCounters();

// A change to files or folders, as the power-loss tests replay it: what a
// power cut may keep of it depends on the syncs that follow.
struct Change {
  enum class Kind {
    Write,       // `data` written at `offset` of `path`
    Sync,        // the content and size of `path` made durable
    Truncate,    // `path` cut (or extended) to `offset` bytes
    Create,      // `path` created empty, or emptied when it existed
    Remove,      // `path` removed
    SyncFolder,  // the entries of folder `path` made durable
  };
  Kind kind;
  std::string path;
  std::uint64_t offset = 0;
  std::vector<std::uint8_t> data;
};

// Records every change that succeeds from now on, in order, until
// stopRecording() hands them over. The engine never renames a file, so no
// change renames one.
void startRecording();
std::vector<Change> stopRecording();
// Changes recorded so far (while recording).
std::size_t recordedChanges();

}  // namespace jet::os
