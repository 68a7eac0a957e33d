// PageStore over an ordinary file: reading for both modes, and for ReadWrite
// the in-memory transaction, the journalled commit and the locks described
// in page_store.h.
#include "jet/pager/page_store.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "jet/pager/journal.h"
#include "jet/pager/lock_file.h"
#include "jet/pager/os_file.h"

namespace jet {
namespace {

// Lock bytes beyond the largest Jet file (2 GB), so that they never cover
// bytes another program locks or reads.
constexpr std::uint64_t kWriterLockByte = std::uint64_t{1} << 40;
constexpr std::uint64_t kCommitLockByte = kWriterLockByte + 1;
// Held exclusively by a commit while it waits for the commit lock, so that
// readers in a burst take no new hold meanwhile (see PageStore::ReadBurst).
constexpr std::uint64_t kPendingLockByte = kWriterLockByte + 2;
// The reads of a burst that share one hold of the commit lock.
constexpr int kReadsPerHold = 64;
// How long a read waits for a commit, and a commit for reads, to finish.
constexpr std::chrono::milliseconds kPatience{10000};

// Names who has the file when its lock file says (another program of ours
// writing it shows there too); "another program" when it cannot say.
[[noreturn]] void throwInUse(const std::string& path) {
  std::string who = "another program";
  try {
    who = describeUsers(lockFileUsers(path));
  } catch (const Error&) {
    // Unreadable: the file is in use all the same.
  }
  throw Error(ErrorCode::InUse, inUseDetail(who), path);
}

// This process as the lock file shows it.
LockFileEntry lockFileSelf() { return {os::computerName(), os::loginName()}; }

// Holds the commit lock of `file` in `kind` for a scope. Where the file
// system has no byte locks, shared holds are skipped (reading stays
// possible); an exclusive one is an error, since exclusion is not assured.
//
// A commit first marks itself pending (the pending byte, exclusively) and
// keeps the mark until it has the commit lock; a burst's new hold asks for
// the pending byte shared first (see holdForBurst). Readers holding the lock
// finish their hold and wait, so a long scan cannot keep a commit out.
class CommitLock {
 public:
  enum class Asks { Plain, ByPending };

  CommitLock(const os::File& file, os::LockKind kind, Asks asks = Asks::Plain) : file_(file) {
    if (kind == os::LockKind::Shared && asks == Asks::Plain) {
      held_ = take(kCommitLockByte, kind);
      return;
    }
    const bool marked = take(kPendingLockByte, kind);
    try {
      held_ = take(kCommitLockByte, kind);
    } catch (const Error&) {
      if (marked) file_.unlock(kPendingLockByte);
      throw;
    }
    if (marked) file_.unlock(kPendingLockByte);
  }
  ~CommitLock() {
    if (held_) file_.unlock(kCommitLockByte);
  }
  // Keeps the lock until the file is closed (a store that could not put its
  // file back keeps everyone out).
  void keep() { held_ = false; }

  CommitLock(const CommitLock&) = delete;
  CommitLock& operator=(const CommitLock&) = delete;

 private:
  // Whether `byte` was locked: false where the file system has no byte
  // locks, for a shared hold, which is then skipped (reading stays
  // possible); an exclusive one is an error, since exclusion is not assured.
  bool take(std::uint64_t byte, os::LockKind kind) const {
    switch (file_.lock(byte, kind, kPatience)) {
      case os::File::LockResult::Acquired:
        return true;
      case os::File::LockResult::Busy:
        // Readers of ours, which show in no lock file.
        throw Error(ErrorCode::InUse, inUseDetail("another program"), file_.path());
      case os::File::LockResult::Unsupported:
        break;
    }
    if (kind == os::LockKind::Shared) return false;
    throw Error(ErrorCode::Io, "the file system cannot lock the file", file_.path());
  }

  const os::File& file_;
  bool held_ = false;
};

void takeWriterLock(os::File& file) {
  switch (file.lock(kWriterLockByte, os::LockKind::Exclusive)) {
    case os::File::LockResult::Acquired:
      return;
    case os::File::LockResult::Busy:
      throwInUse(file.path());
    case os::File::LockResult::Unsupported:
      throw Error(ErrorCode::Io, "the file system cannot lock the file", file.path());
  }
}

[[noreturn]] void throwReadOnly(const std::string& path, const std::string& why) {
  throw Error(ErrorCode::ReadOnly, path + " is read-only" + why);
}

// Opens `path` for writing, or says why it cannot be written.
os::File openWritable(const std::string& path, const std::string& whyNeeded) {
  try {
    os::File file = os::File::open(path, os::Access::ReadWrite);
    if (!file.permitsWriting()) throwReadOnly(path, whyNeeded);
    return file;
  } catch (const os::OsError& e) {
    if (e.failure() == os::Failure::NoPermission) throwReadOnly(path, whyNeeded);
    throw;
  }
}

void requireRegularFile(const os::File& file) {
  if (!file.isRegular()) throw Error(ErrorCode::Io, "not a regular file", file.path());
}

// Puts a file with a hot journal back, holding both locks, before it is read.
void repairAfterCrash(os::File& writable) {
  CommitLock lock(writable, os::LockKind::Exclusive);
  try {
    recoverFromJournal(writable);
  } catch (const Error& e) {
    throw Error(ErrorCode::Io, std::string("an interrupted save could not be undone: ") + e.what(), writable.path());
  }
}

// Reading shared by both modes.
class FileStore : public PageStore {
 public:
  FileStore(Mode mode, os::File file, std::uint64_t size)
      : PageStore(file.path(), mode), file_(std::move(file)), diskSize_(size) {}

  void readPage(std::uint32_t page, std::span<std::uint8_t> out) const override {
    checkPageRead(page, out);
    readAt(static_cast<std::uint64_t>(page) * pageSize(), out);
  }

 protected:
  void checkRange(std::uint64_t offset, std::size_t length) const {
    if (offset > fileSize() || length > fileSize() - offset)
      throw Error(ErrorCode::Truncated, "the file ends early (truncated)", path());
  }

  void checkPageRead(std::uint32_t page, std::span<std::uint8_t> out) const {
    if (pageSize() == 0 || out.size() != pageSize())
      throw Error(ErrorCode::Invalid, "page read before the page size is known", path());
    if (page >= pageCount())
      throw Error(ErrorCode::Corrupt, "page " + std::to_string(page) +
                                          " lies past the end of the file", path());
  }

  void readFromDisk(std::uint64_t offset, std::span<std::uint8_t> out) const {
    if (file_.readAt(offset, out) != out.size())
      throw Error(ErrorCode::Truncated, "the file ends early (truncated)", path());
  }

  os::File file_;
  std::uint64_t diskSize_;  // the file's size on disk as this store knows it
};

// A change younger than this may share its time stamp with a later one.
constexpr std::chrono::seconds kStampGrain{2};

bool changedLately(const os::File::Stamp& stamp) {
  const std::int64_t now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                               std::chrono::system_clock::now().time_since_epoch())
                               .count();
  const std::int64_t grain = std::chrono::nanoseconds(kStampGrain).count();
  return std::max(stamp.changedNs, stamp.statusNs) > now - grain;
}

class ReadOnlyStore final : public FileStore {
 public:
  ReadOnlyStore(os::File file, const os::File::Stamp& stamp)
      : FileStore(Mode::ReadOnly, std::move(file), stamp.size), stamp_(stamp),
        mayHideChange_(changedLately(stamp)) {}

  std::uint64_t fileSize() const override { return diskSize_; }

  bool catchUp() override {
    os::File::Stamp now;
    {
      const std::lock_guard<std::mutex> guard(burstMutex_);
      hold_.reset();  // the look below is the start of a new hold's reads
      CommitLock noCommitMeanwhile(file_, os::LockKind::Shared);
      now = file_.stamp();
    }
    const bool changed = mayHideChange_ || now != stamp_;
    stamp_ = now;
    mayHideChange_ = changedLately(now);
    diskSize_ = now.size;
    return changed;
  }

  void readAt(std::uint64_t offset, std::span<std::uint8_t> out) const override {
    checkRange(offset, out.size());
    const std::lock_guard<std::mutex> guard(burstMutex_);
    if (bursts_ == 0) {
      CommitLock noCommitMeanwhile(file_, os::LockKind::Shared);
      readFromDisk(offset, out);
      return;
    }
    if (!hold_ || readsInHold_ == kReadsPerHold) {
      hold_.reset();  // a commit waiting for the lock gets it here
      hold_ = std::make_unique<CommitLock>(file_, os::LockKind::Shared, CommitLock::Asks::ByPending);
      readsInHold_ = 0;
    }
    ++readsInHold_;
    readFromDisk(offset, out);
  }

  void begin() override { refuse(); }
  bool inTransaction() const override { return false; }
  void writePage(std::uint32_t, std::span<const std::uint8_t>) override { refuse(); }
  std::uint32_t appendPage() override { refuse(); }
  void commit() override { refuse(); }
  void rollback() override {}

 private:
  [[noreturn]] void refuse() const {
    throw Error(ErrorCode::ReadOnly, "the file is open read-only", path());
  }

  void beginReadBurst() const override {
    const std::lock_guard<std::mutex> guard(burstMutex_);
    ++bursts_;
  }
  void endReadBurst() const noexcept override {
    const std::lock_guard<std::mutex> guard(burstMutex_);
    if (--bursts_ == 0) hold_.reset();
  }

  os::File::Stamp stamp_;
  bool mayHideChange_;
  // The burst state; reads are one at a time while it is in use, so that
  // none falls outside the hold another is renewing.
  mutable std::mutex burstMutex_;
  mutable int bursts_ = 0;
  mutable std::unique_ptr<CommitLock> hold_;
  mutable int readsInHold_ = 0;
};

class WritableStore final : public FileStore {
 public:
  WritableStore(os::File file, std::uint64_t size, std::unique_ptr<LockFileSlot> slot)
      : FileStore(Mode::ReadWrite, std::move(file), size), size_(size), slot_(std::move(slot)),
        known_(file_.stamp()) {}

  ~WritableStore() override {
    if (!halfWritten_) return;
    try {
      recoverFromJournal(file_);
    } catch (const Error&) {
      // The journal stays hot; the next open repairs the file.
    }
  }

  std::uint64_t fileSize() const override { return size_; }
  bool catchUp() override { return false; }

  void readAt(std::uint64_t offset, std::span<std::uint8_t> out) const override {
    requireUsable();
    checkRange(offset, out.size());
    const std::uint64_t end = offset + out.size();
    if (offset < diskSize_) readFromDisk(offset, out.first(std::min(end, diskSize_) - offset));
    if (changed_.empty()) return;
    // Lay the transaction's pages over what the disk holds.
    const std::uint64_t size = pageSize();
    for (std::uint64_t page = offset / size; page * size < end; ++page) {
      auto it = changed_.find(static_cast<std::uint32_t>(page));
      if (it == changed_.end()) continue;
      const std::uint64_t from = std::max(offset, page * size);
      const std::uint64_t to = std::min(end, (page + 1) * size);
      std::memcpy(out.data() + (from - offset), it->second.data() + (from - page * size),
                  to - from);
    }
  }

  void readPage(std::uint32_t page, std::span<std::uint8_t> out) const override {
    requireUsable();
    checkPageRead(page, out);
    if (auto it = changed_.find(page); it != changed_.end()) {
      std::memcpy(out.data(), it->second.data(), out.size());
      return;
    }
    readFromDisk(static_cast<std::uint64_t>(page) * pageSize(), out);
  }

  void begin() override {
    requireUsable();
    if (inTransaction_) throw Error(ErrorCode::Invalid, "a transaction is already open", path());
    if (!Journal::supportsPageSize(pageSize()))
      throw Error(ErrorCode::Invalid, "a transaction needs the page size first", path());
    inTransaction_ = true;
  }

  bool inTransaction() const override { return inTransaction_; }

  void writePage(std::uint32_t page, std::span<const std::uint8_t> data) override {
    requireTransaction();
    if (data.size() != pageSize())
      throw Error(ErrorCode::Invalid, "a page write must be exactly one page long", path());
    if (page >= pageCount())
      throw Error(ErrorCode::Invalid, "page " + std::to_string(page) +
                                          " does not exist; append it first", path());
    changed_[page].assign(data.begin(), data.end());
  }

  std::uint32_t appendPage() override {
    requireTransaction();
    if (size_ % pageSize() != 0)
      throw Error(ErrorCode::Corrupt, "the file is not a whole number of pages long", path());
    const std::uint64_t page = size_ / pageSize();
    if (page > UINT32_MAX) throw Error(ErrorCode::Invalid, "the file is full", path());
    changed_[static_cast<std::uint32_t>(page)].assign(pageSize(), 0);
    size_ += pageSize();
    return static_cast<std::uint32_t>(page);
  }

  void commit() override {
    requireTransaction();
    if (changed_.empty()) {
      rollback();
      return;
    }
    std::optional<CommitLock> lock;
    try {
      // Another program on Access's engine that opened the file since the
      // last commit keeps its own pages and does not know ours: nothing is
      // written beside it.
      slot_->requireAlone();
      requireUnchangedByOthers();
      lock.emplace(file_, os::LockKind::Exclusive);
    } catch (const Error& e) {
      rollback();
      throw Error(e.code(), unchanged(e), path());
    }
    const std::vector<std::uint32_t> pages = changedPages();
    Journal journal = writeJournal(pages);
    bool fileChanged = false;
    try {
      for (std::uint32_t page : pages) {
        try {
          file_.writeAt(static_cast<std::uint64_t>(page) * pageSize(), changed_.at(page));
        } catch (const os::OsError& e) {
          if (e.bytesDone() > 0) fileChanged = true;
          throw;
        }
        fileChanged = true;
      }
      file_.sync();
      journal.markFinished();
    } catch (const Error& e) {
      // A file the system refused before a byte of it changed needs no undo:
      // a file that cannot be written now cannot be put back either, and
      // putting it back would fail for no reason.
      if (!fileChanged) leaveUnchanged(std::move(journal), e);
      undo(std::move(journal), *lock, e);
    }
    diskSize_ = size_;
    rollback();  // nothing left to undo; ends the transaction
    removeJournal(std::move(journal));
    noteOwnWrites();
  }

  void rollback() override {
    changed_.clear();
    size_ = diskSize_;
    inTransaction_ = false;
  }

 private:
  // A file left half-written by a commit whose undo failed too (the file
  // could not be written for a while) is put back from its journal before
  // anything else is read or begun, exactly as an open with a hot journal
  // would; until that succeeds every use is refused, since what the file
  // holds is neither the old nor the new state. The commit lock stays held
  // meanwhile, so other programs wait too.
  void requireUsable() const {
    // Putting the file back leaves it as this store already shows it, so a
    // read may do it: logically const.
    if (halfWritten_) const_cast<WritableStore*>(this)->putBackHalfWrittenFile();
  }

  void putBackHalfWrittenFile() {
    try {
      recoverFromJournal(file_);
    } catch (const Error& again) {
      throw Error(ErrorCode::Io,
                  "an earlier save failed part-way and the file cannot be put back yet (" +
                      whatFailed(again) + "); it is put back as soon as it can be written, "
                      "or when it is next opened",
                  path());
    }
    halfWritten_ = false;
    file_.unlock(kCommitLockByte);
    diskSize_ = size_ = file_.size();
    noteOwnWrites();
  }

  // A program on Access's engine that had the file open between two of our
  // commits (each refused while it was there) may have written it: the
  // pages this store's owner keeps, and the transaction made from them, are
  // then out of date, and writing them would undo its changes or break the
  // file. Its writes show in the file's size and time of last change; ours
  // are noted after each write.
  void requireUnchangedByOthers() const {
    const os::File::Stamp now = file_.stamp();
    if (now.size == known_.size && now.changedNs == known_.changedNs) return;
    throw Error(ErrorCode::Io,
                "the file was changed by another program while this one had it open, so what "
                "this one holds of it is out of date; open it again to go on",
                path());
  }

  void noteOwnWrites() {
    try {
      known_ = file_.stamp();
    } catch (const Error&) {
      // Unknown, the next commit is refused as though another had written.
    }
  }

  void requireTransaction() const {
    requireUsable();
    if (!inTransaction_) throw Error(ErrorCode::Invalid, "no transaction is open", path());
  }

  std::vector<std::uint32_t> changedPages() const {
    std::vector<std::uint32_t> pages;
    pages.reserve(changed_.size());
    for (const auto& entry : changed_) pages.push_back(entry.first);
    std::sort(pages.begin(), pages.end());
    return pages;
  }

  // Steps 1 and 2 of a commit. On failure the file is untouched: the journal
  // is removed, the transaction rolled back, and the error thrown.
  Journal writeJournal(const std::vector<std::uint32_t>& pages) {
    const std::uint32_t existing = static_cast<std::uint32_t>(diskSize_ / pageSize());
    const auto originals =
        std::span(pages).first(static_cast<std::size_t>(
            std::lower_bound(pages.begin(), pages.end(), existing) - pages.begin()));
    try {
      Journal journal = Journal::create(file_, pageSize(), originals);
      journal.sync();
      if (!journalFolderSynced_) {
        os::syncFolderOf(journal.path());
        journalFolderSynced_ = true;
      }
      return journal;
    } catch (const Error& e) {
      try {
        if (os::removeFile(Journal::pathFor(path()))) journalFolderSynced_ = false;
      } catch (const Error&) {
        // Never synced, or holding what the file holds: harmless if it stays.
      }
      rollback();
      throw Error(ErrorCode::Io, unchanged(e), path());
    }
  }

  // A failure in step 3 before any byte of the file changed: the journal,
  // which holds what the file still holds, is removed.
  [[noreturn]] void leaveUnchanged(Journal&& journal, const Error& cause) {
    rollback();
    removeJournal(std::move(journal));
    throw Error(ErrorCode::Io, unchanged(cause), path());
  }

  // A failure in steps 3 or 4 once the file changed: the file is put back
  // from the journal. When that fails too, the journal stays hot and the
  // commit lock held, and the next read or transaction tries again
  // (requireUsable).
  [[noreturn]] void undo(Journal&& journal, CommitLock& lock, const Error& cause) {
    rollback();
    try {
      journal.markUnfinished();
      journal.rollBack(file_);
      journal.markFinished();
    } catch (const Error& again) {
      halfWritten_ = true;
      lock.keep();
      throw Error(ErrorCode::Io,
                  "the changes could not be saved: " + whatFailed(cause) +
                      ", and the file was left half-written (" + whatFailed(again) +
                      " when putting it back); it is put back as soon as it can be written, "
                      "or when it is next opened",
                  path());
    }
    diskSize_ = size_ = file_.size();
    noteOwnWrites();
    removeJournal(std::move(journal));
    throw Error(ErrorCode::Io, unchanged(cause), path());
  }

  void removeJournal(Journal&& journal) {
    try {
      std::move(journal).remove();
      journalFolderSynced_ = false;
    } catch (const Error&) {
      // A finished journal undoes nothing; the next commit replaces it.
    }
  }

  std::string unchanged(const Error& cause) const {
    return "the changes could not be saved: " + whatFailed(cause) + "; nothing was changed";
  }

  // What the system refused, as a person reads it: "the file cannot be
  // written (Operation not permitted)".
  std::string whatFailed(const Error& cause) const {
    const auto* os = dynamic_cast<const os::OsError*>(&cause);
    if (!os || os->reason().empty()) return cause.detail();
    const std::string subject = os->file() == path() ? "the file" : "its journal";
    std::string what;
    switch (os->failure()) {
      case os::Failure::NoPermission: what = subject + " cannot be written"; break;
      case os::Failure::NoSpace: what = "the disk is full"; break;
      case os::Failure::NotFound: what = subject + " is no longer there"; break;
      case os::Failure::InUse: what = subject + " is in use by another program"; break;
      case os::Failure::Unsupported:
      case os::Failure::Other: what = subject + " could not be written"; break;
    }
    return what + " (" + os->reason() + ")";
  }

  std::uint64_t size_;  // including the pages appended by the open transaction
  bool inTransaction_ = false;
  // A failed commit could not put the file back; see requireUsable().
  bool halfWritten_ = false;
  bool journalFolderSynced_ = false;
  std::unordered_map<std::uint32_t, std::vector<std::uint8_t>> changed_;
  // This process's entry in the lock file, for as long as the store writes.
  std::unique_ptr<LockFileSlot> slot_;
  // The file's size and time of last change after our last write.
  os::File::Stamp known_;
};

std::unique_ptr<PageStore> openReadWrite(const std::string& path) {
  os::File file = openWritable(path, "");
  requireRegularFile(file);
  if (!os::folderWritable(path))
    throwReadOnly(path, ": its folder cannot be written, so changes cannot be saved safely");
  takeWriterLock(file);
  // Shown to other programs before the first byte is written, the repair's
  // included.
  auto slot = LockFileSlot::take(path, lockFileSelf());
  repairAfterCrash(file);
  const std::uint64_t size = file.size();
  return std::make_unique<WritableStore>(std::move(file), size, std::move(slot));
}

std::unique_ptr<PageStore> openReadOnly(const std::string& path) {
  os::File file = os::File::open(path, os::Access::ReadOnly);
  requireRegularFile(file);
  // A journal seen under the shared commit lock is no commit in progress;
  // it is repaired with the writer lock, which a live writer holds. Should
  // one have just opened (and be repairing it itself), looking again after
  // its repair finds the journal gone.
  for (int attempt = 0; attempt < 3; ++attempt) {
    os::File::Stamp stamp;
    JournalState state;
    {
      CommitLock noCommitMeanwhile(file, os::LockKind::Shared);
      state = inspectJournal(path);
      stamp = file.stamp();
    }
    if (state != JournalState::Hot) return std::make_unique<ReadOnlyStore>(std::move(file), stamp);
    os::File writable = openWritable(
        path, ", and an interrupted save left it half-written; it must be opened once with "
              "write permission to be repaired");
    if (writable.lock(kWriterLockByte, os::LockKind::Exclusive) != os::File::LockResult::Busy) {
      const auto slot = LockFileSlot::take(path, lockFileSelf());
      repairAfterCrash(writable);
    } else
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  throwInUse(path);
}

}  // namespace

std::unique_ptr<PageStore> PageStore::open(const std::string& path, Mode mode) {
  try {
    return mode == Mode::ReadWrite ? openReadWrite(path) : openReadOnly(path);
  } catch (const os::OsError& e) {
    // A file another program keeps to itself (Windows' sharing modes) is in
    // use, as one whose writer lock another holds.
    if (e.failure() == os::Failure::InUse) throwInUse(path);
    throw;
  }
}

}  // namespace jet
