// The one place through which the engine reads and writes the bytes of a
// database file.
//
// A PageStore sees the file as a sequence of fixed-size pages and knows
// nothing of what is in them. Reading works on any file. Writing happens only
// inside a transaction. Until commit() the changed and appended pages are
// kept in memory, where readPage() and readAt() of the same store see them at
// once; so however many times a transaction writes a page, the disk is
// touched only at commit, and each page is journalled once.
//
// Commit, with the rollback journal FILE + "-journal" (see journal.h):
//  1. the journal receives the file's size and the present content of every
//     changed page that already existed, each with a checksum;
//  2. the journal is synced, and its folder when the journal was created;
//  3. the changed and appended pages are written into the file, which is
//     synced;
//  4. the journal's header is zeroed and the journal synced: the commit
//     point;
//  5. the journal is deleted (tidying only: a zeroed journal undoes nothing).
// Why a kill or power cut at any instant leaves a sound file:
//  - until 2 completes the file is untouched, and whatever part of the
//    journal exists is torn (its header or a record fails its checksum and
//    is ignored) or holds exactly what the file holds, so replaying it
//    changes nothing;
//  - from 3 until 4 is durable the journal is complete on disk, and the next
//    open puts every changed page back and cuts the file to its old size;
//  - once 4 is durable the file holds the whole transaction, synced in 3.
// Replaying only rewrites saved pages and truncates, so a replay that is
// itself interrupted is simply done again at the next open.
//
// Failures: when the system refuses an operation of a commit (disk full, I/O
// error, a file or folder made read-only) before any byte of the file
// changed, the journal is removed; once the file changed, the store replays
// the journal at once. Either way commit() throws Error(Io) saying what the
// system refused ("the file cannot be written (Permission denied)") and that
// nothing was changed, and the file is as it was at begin(). Should the
// replay fail too (the file still cannot be written), the commit's error
// says the file was left half-written; the hot journal stays, the commit
// lock stays held to keep other programs out, and the store's next read or
// begin() puts the file back from the journal first, exactly as an open
// would, refusing with Error(Io) for as long as that fails. A store closed
// meanwhile leaves the journal to the next open.
//
// A reader learns of another program's commits from the file's size and
// its times of last change, looked at under the shared commit lock
// (catchUp()). Those times have the grain of the system's clock tick, so a
// commit in the same tick as the look may leave them as they were; a look
// that sees a change younger than a few seconds is therefore not trusted,
// and the next one reports a change again.
//
// Sharing between processes, with two byte locks far past the end of the
// file (the system drops them when the store closes or its process dies):
//  - the writer lock: held by a ReadWrite store for its whole life, so a
//    second writer gets ErrorCode::InUse;
//  - the commit lock: held exclusively by a commit from step 1 to step 5 and
//    shared by a ReadOnly store for the length of each read. A reader never
//    sees a file in the middle of a commit (though two reads may fall before
//    and after one), and a journal found while holding the commit lock
//    shared was left behind by a crash. Inside a ReadBurst a reader keeps
//    one hold for up to 64 reads instead; a commit announces itself first
//    on a third byte, the pending lock, held exclusively until it has the
//    commit lock, and a burst asks for that byte shared before each new
//    hold, so a commit waits at most for the reads of the holds under way.
// Beside Access and every other program on its engine, through the lock
// file (lock_file.h): a ReadWrite store holds a slot in it for its whole
// life, taken before anything is written (the repair of a hot journal
// included), so those programs see it; it refuses to open with
// ErrorCode::InUse while another program holds a lock in the lock file,
// and before every commit it looks again and refuses the commit, before
// anything is written, while one does. Since such a program may have
// written the file while it had it open, a commit is also refused (Io) once
// the file's size or time of last change is not what this store's own last
// write left: its owner's pages are out of date, and the base must be
// opened again. Every Error(InUse) has the detail
// "the file is in use by WHO" (inUseDetail), WHO naming the lock file's
// live entries where there are any. A lock file this process cannot create
// or write makes a ReadWrite open throw ErrorCode::ReadOnly, saying so.
// Opening in either mode first repairs a file left with a hot journal,
// holding both locks; a reader whose file cannot be written refuses with
// ErrorCode::ReadOnly rather than read the half-written file, and a reader
// that finds a hot journal while a live writer holds the writer lock (one
// whose own undo failed) refuses with ErrorCode::InUse. Opening
// ReadWrite a file that is marked read-only (no write permission bit), or
// whose folder cannot hold the journal, throws ErrorCode::ReadOnly before
// anything is written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "jet/base/error.h"

namespace jet {

class PageStore {
 public:
  enum class Mode { ReadOnly, ReadWrite };

  // Opens `path`, first repairing it if a crash left a hot journal. Throws
  // Error: Io; InUse when ReadWrite is asked while another store or program
  // writes the file or another program shows in its lock file (a reader too,
  // when a hot journal would have to be put back beside one); ReadOnly when
  // ReadWrite is asked of a file that cannot be written, or whose lock file
  // cannot be, or when a reader finds a hot journal it cannot apply.
  static std::unique_ptr<PageStore> open(const std::string& path, Mode mode);

  virtual ~PageStore() = default;

  const std::string& path() const { return path_; }
  Mode mode() const { return mode_; }

  // Size of the file in bytes: for a writer including the pages its open
  // transaction appended; for a reader as it was when the store opened or
  // last caught up (see catchUp()).
  virtual std::uint64_t fileSize() const = 0;

  // For a reader: whether another program committed since the store opened
  // or last caught up. When it did (or may have), the store takes the
  // file's present size and returns true, and its owner must forget every
  // page it kept. A writer is the file's only one and returns false.
  // Throws Error(Io) when the system cannot say.
  virtual bool catchUp() = 0;

  // Reads raw bytes at an offset; for the header, before the page size is
  // known. Throws Error(Truncated) when the file ends first.
  virtual void readAt(std::uint64_t offset, std::span<std::uint8_t> out) const = 0;

  // A stretch of reads made in quick succession, such as a whole table's
  // scan. A reader takes the commit lock for each read, a round trip
  // through the system that costs more than the read itself where locks
  // are a server's business (Windows under Wine); during a burst the reads
  // share holds of up to 64 reads each, and the pending lock keeps a commit
  // from waiting longer than those (see above). Reads in one hold all fall
  // on the same side of any commit. Bursts nest; a writer, which takes no
  // lock to read, ignores them. Not for a reader that pauses between reads
  // (for a user, say): a hold lasts until its 64 reads or the burst's end.
  class ReadBurst {
   public:
    explicit ReadBurst(const PageStore& store) : store_(store) { store_.beginReadBurst(); }
    ~ReadBurst() { store_.endReadBurst(); }
    ReadBurst(const ReadBurst&) = delete;
    ReadBurst& operator=(const ReadBurst&) = delete;

   private:
    const PageStore& store_;
  };

  // Page geometry, set once the header has told which format this is, and
  // never while a transaction is open.
  void setPageSize(std::uint32_t size) {
    if (inTransaction())
      throw Error(ErrorCode::Invalid, "the page size cannot change in a transaction", path_);
    pageSize_ = size;
  }
  std::uint32_t pageSize() const { return pageSize_; }
  std::uint32_t pageCount() const {
    return pageSize_ ? static_cast<std::uint32_t>(fileSize() / pageSize_) : 0;
  }

  // Reads page `page` into `out` (exactly pageSize() bytes); a writer sees
  // its open transaction's pages. Throws Error(Corrupt) for a page number
  // past the end of the file. A reader waits while another process commits.
  virtual void readPage(std::uint32_t page, std::span<std::uint8_t> out) const = 0;

  // --- Write path. All of these throw Error(ReadOnly) on a read-only store,
  // and Error(Invalid) when misused (begin() twice or before the page size
  // is set; a write outside a transaction; a page that is not exactly one
  // page long or lies past the end).
  virtual void begin() = 0;
  virtual bool inTransaction() const = 0;
  // Replaces page `page` (an existing page or one made by appendPage()).
  // Only memory changes; writing a page again costs nothing more at commit.
  virtual void writePage(std::uint32_t page, std::span<const std::uint8_t> data) = 0;
  // Adds a zero-filled page at the end of the file and returns its number.
  virtual std::uint32_t appendPage() = 0;
  // Makes every change since begin() durable and ends the transaction, or
  // throws Error (Io; InUse when readers of another process hold the file
  // too long, or another program has the base open by the lock file) and
  // rolls back, the file as it was at begin(). An empty transaction touches
  // nothing.
  virtual void commit() = 0;
  // Ends the transaction, putting every page back as it was at begin().
  // Closing a store with a transaction open does the same.
  virtual void rollback() = 0;

 protected:
  PageStore(std::string path, Mode mode) : path_(std::move(path)), mode_(mode) {}

  virtual void beginReadBurst() const {}
  virtual void endReadBurst() const noexcept {}

 private:
  std::string path_;
  Mode mode_;
  std::uint32_t pageSize_ = 0;
};

}  // namespace jet
