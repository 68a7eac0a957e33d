// The rollback journal of a database file: FILE + "-journal".
//
// While a transaction's pages are written into the database, the journal
// holds the original content of every page the transaction changes, and the
// size the file had before it. A journal whose header is intact is "hot":
// the database may be part-way through a change, and the journal puts it
// back. A journal whose header is zeroed (the transaction finished) or torn
// (it was never completely written) is "cold" and means nothing.
//
// Layout, little-endian:
//   header, 512 bytes: "DovekJnl", u32 version (1), u32 page size,
//     u64 original file size, u64 salt, u32 record count, u32 zero,
//     u64 checksum of the preceding 40 bytes, zeros to 512;
//   records: u32 page number, u32 zero, u64 checksum, the page's bytes.
// A record's checksum covers the salt (random for every transaction), the
// page number and the bytes, so a record left over from an earlier journal
// or only partly written before a crash never passes for a valid one. Only
// the records up to the first one that fails its checksum are restored.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "jet/pager/os_file.h"

namespace jet {

struct JournalHeader {
  std::uint32_t pageSize = 0;
  std::uint64_t originalSize = 0;
  std::uint64_t salt = 0;
  std::uint32_t recordCount = 0;
};

class Journal {
 public:
  static std::string pathFor(const std::string& databasePath);
  // Page sizes a journal can describe (powers of two from 512 to 65536);
  // create() refuses others, since a header that could not be read back
  // would leave the database unprotected.
  static bool supportsPageSize(std::uint32_t pageSize);

  // Creates (or empties) the journal of `database` and writes into it the
  // present content of `pages` (each lying wholly inside the database) and
  // the database's present size. Does not sync; nothing is hot before the
  // caller syncs it.
  static Journal create(const os::File& database, std::uint32_t pageSize,
                        std::span<const std::uint32_t> pages);

  // The journal beside `databasePath`, if there is one.
  static std::optional<Journal> openExisting(const std::string& databasePath,
                                             os::Access access);

  const std::string& path() const { return file_.path(); }
  // Whether the header is intact and unfinished: the database may need it.
  bool hot() const { return header_.has_value(); }

  void sync() { file_.sync(); }

  // Zeroes the header and syncs: from then on the journal undoes nothing.
  // This is the moment a transaction becomes permanent.
  void markFinished();
  // Writes the header back and syncs, so that a journal marked finished can
  // undo its transaction again (when making it permanent failed half-way).
  void markUnfinished();

  // Puts the saved pages back into `database` (every record up to the first
  // that fails its checksum), cuts the database to its original size and
  // syncs it. Returns the number of pages restored.
  std::size_t rollBack(os::File& database) const;

  // Closes and deletes the journal file. Throws os::OsError.
  void remove() &&;

 private:
  Journal(os::File file, std::optional<JournalHeader> header)
      : file_(std::move(file)), header_(header) {}

  os::File file_;
  std::optional<JournalHeader> header_;
};

enum class JournalState { None, Cold, Hot };

// What lies beside `databasePath`: no journal, a cold one or a hot one.
JournalState inspectJournal(const std::string& databasePath);

// Puts `database` (open for writing) back from the hot journal beside it and
// removes the journal, hot or cold. The caller must hold the locks that keep
// every other reader and writer out. Returns what it found.
JournalState recoverFromJournal(os::File& database);

}  // namespace jet
