// The lock file beside a base, through which Access and every other program
// on its engine see who has the base open.
//
// The file NAME.ldb (NAME.laccdb beside NAME.accdb) holds up to 255 entries
// of 64 bytes: 32 bytes of computer name, then 32 bytes of user name, each
// padded with NULs ("Admin" where the base has no user security). A program
// with the base open holds a one-byte lock on byte 0x10000000 + N of the lock
// file for its entry N (1 to 255), the first one free when it opened; the
// entry stays after it leaves, until another takes the slot, and the last
// program out removes the file. Other programs lock further bytes of the
// lock file whose places are not published, so what counts as "someone has
// the base open" is any lock another open holds anywhere in the file's
// byte range, never a particular byte. A lock file that holds no lock is
// stale (its last user crashed): it means nothing.
//
// This process shows itself the same way while it writes a base (a
// LockFileSlot, held by the store opened for writing), and refuses to
// write while any other program shows itself.
//
// Remaining windows, since the file system gives no lock over "look, then
// act" between programs that do not share our own writer lock:
//  - a program that opens the base between our last look and the end of a
//    commit (a commit of a few pages lasts milliseconds) is not seen;
//  - the last program out removes the file after it saw no lock in it: one
//    that opened the file in the instant between holds a lock on a removed
//    file, invisible to later comers. Our own takers look again after
//    taking (the path must still name the file they locked) and start over
//    on a new file, and the look before a commit does the same.
// A program that opened, wrote and left the base between two of our looks
// is not seen here at all; the store catches what it wrote by the file's
// size and time of last change (page_store.h).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "jet/pager/os_file.h"

namespace jet {

// The lock file of the base at `databasePath`: its extension replaced by
// ".laccdb" for a name ending in ".accdb" (any letter case), by ".ldb"
// otherwise; ".ldb" added to a name with no extension.
std::string lockFilePath(const std::string& databasePath);

// One entry, as UTF-8 read from the file's single-byte text (Latin-1; a
// control character or a byte without a character shows as '?').
struct LockFileEntry {
  std::string computer;
  std::string user;
  bool operator==(const LockFileEntry&) const = default;
};

// What the lock file says of the programs that have the base open now.
struct LockFileUsers {
  // Another open holds a lock somewhere in the lock file.
  bool live = false;
  // The entries whose user byte another open holds, in slot order (empty
  // entries left out). A live file may name none: its locks lie elsewhere.
  std::vector<LockFileEntry> entries;
};

// Reads the lock file of `databasePath` as a program about to open the base
// would, taking no lock. No file, or a stale one: not live, no entries.
// Throws Error(Io) when the file is there but cannot be read.
LockFileUsers lockFileUsers(const std::string& databasePath);

// Who has the base, as a message says it after "in use by":
// "ANNA-PC (Admin) in Access or another program", several entries joined
// with " and "; "another program" when `users` names nobody.
std::string describeUsers(const LockFileUsers& users);

// The detail of every Error(InUse) the engine throws, naming `who` (from
// describeUsers, or "another program"): "the file is in use by WHO".
std::string inUseDetail(const std::string& who);
// WHO again from the detail of such an error; "another program" when the
// error says nobody.
std::string inUseWho(const std::string& detail);

// A slot of this process in the lock file of a base, held from take() until
// it is destroyed.
class LockFileSlot {
 public:
  // Takes the first free user byte of the lock file of `databasePath`,
  // creating the file where there is none, and writes `self` into the
  // slot's entry (cut to 32 bytes each, characters outside Latin-1 as '?').
  // Throws Error: InUse (its detail from inUseDetail) when another program
  // holds a lock in the lock file, or all 255 slots are taken; ReadOnly when
  // the lock file cannot be created or written (the folder or the file
  // refuses us), its detail "PATH is read-only: the lock file ... cannot be
  // written (...), so ..." as the store's own refusals are worded; Io when
  // the lock file's place holds a symbolic link (never followed, so that
  // nothing is written into the file it names) or anything but a regular
  // file, and for any other failure, the file system's lack of byte locks
  // included.
  static std::unique_ptr<LockFileSlot> take(const std::string& databasePath,
                                            const LockFileEntry& self);

  // Gives the slot up; removes the lock file when no other open holds a lock
  // in it and the path still names it. Never throws.
  ~LockFileSlot();
  LockFileSlot(const LockFileSlot&) = delete;
  LockFileSlot& operator=(const LockFileSlot&) = delete;

  // Before a write: throws Error(InUse) naming who when another open holds
  // a lock in the lock file. A lock file removed or replaced meanwhile (by
  // hand, or by a last user out who raced us) is taken again first, so that
  // this process stays visible; that taking may throw as take() does.
  void requireAlone();

  const std::string& path() const { return file_.path(); }
  // The slot's number, 1 to 255: its user byte is 0x10000000 + slot().
  std::uint32_t slot() const { return slot_; }

 private:
  LockFileSlot(os::File file, std::uint32_t slot, std::string databasePath, LockFileEntry self)
      : file_(std::move(file)), slot_(slot), databasePath_(std::move(databasePath)),
        self_(std::move(self)) {}

  os::File file_;
  std::uint32_t slot_;
  std::string databasePath_;
  LockFileEntry self_;
};

}  // namespace jet
