// PageStore over an ordinary file: reading for both modes, and for ReadWrite
// the in-memory transaction, the journalled commit and the locks described
// in page_store.h.
#include "jet/pager/page_store.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>
#include <unordered_map>
#include <vector>

#include "jet/pager/journal.h"
#include "jet/pager/os_file.h"

namespace jet {
namespace {

// Lock bytes beyond the largest Jet file (2 GB), so that they never cover
// bytes another program locks or reads.
constexpr std::uint64_t kWriterLockByte = std::uint64_t{1} << 40;
constexpr std::uint64_t kCommitLockByte = kWriterLockByte + 1;
// How long a read waits for a commit, and a commit for reads, to finish.
constexpr std::chrono::milliseconds kPatience{10000};

[[noreturn]] void throwInUse(const std::string& path) {
  throw Error(ErrorCode::InUse, path + " is in use by another program");
}

// Holds the commit lock of `file` in `kind` for a scope. Where the file
// system has no byte locks, shared holds are skipped (reading stays
// possible); an exclusive one is an error, since exclusion is not assured.
class CommitLock {
 public:
  CommitLock(const os::File& file, os::LockKind kind) : file_(file) {
    switch (file.lock(kCommitLockByte, kind, kPatience)) {
      case os::File::LockResult::Acquired:
        held_ = true;
        return;
      case os::File::LockResult::Busy:
        throwInUse(file.path());
      case os::File::LockResult::Unsupported:
        if (kind == os::LockKind::Shared) return;
        throw Error(ErrorCode::Io, "the file system cannot lock the file", file.path());
    }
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

class ReadOnlyStore final : public FileStore {
 public:
  using FileStore::FileStore;

  std::uint64_t fileSize() const override { return diskSize_; }

  void readAt(std::uint64_t offset, std::span<std::uint8_t> out) const override {
    checkRange(offset, out.size());
    CommitLock noCommitMeanwhile(file_, os::LockKind::Shared);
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
};

class WritableStore final : public FileStore {
 public:
  WritableStore(os::File file, std::uint64_t size)
      : FileStore(Mode::ReadWrite, std::move(file), size), size_(size) {}

  ~WritableStore() override {
    if (!broken_) return;
    try {
      recoverFromJournal(file_);
    } catch (const Error&) {
      // The journal stays hot; the next open repairs the file.
    }
  }

  std::uint64_t fileSize() const override { return size_; }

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
      lock.emplace(file_, os::LockKind::Exclusive);
    } catch (const Error& e) {
      rollback();
      throw Error(e.code(), unchanged(e), path());
    }
    const std::vector<std::uint32_t> pages = changedPages();
    Journal journal = writeJournal(pages);
    try {
      for (std::uint32_t page : pages)
        file_.writeAt(static_cast<std::uint64_t>(page) * pageSize(), changed_.at(page));
      file_.sync();
      journal.markFinished();
    } catch (const Error& e) {
      undo(std::move(journal), *lock, e);
    }
    diskSize_ = size_;
    rollback();  // nothing left to undo; ends the transaction
    removeJournal(std::move(journal));
  }

  void rollback() override {
    changed_.clear();
    size_ = diskSize_;
    inTransaction_ = false;
  }

 private:
  void requireUsable() const {
    if (broken_)
      throw Error(ErrorCode::Io, "saving failed and the file could not be put back; "
                                          "close it, and it is repaired when next opened", path());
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

  // A failure in steps 3 or 4: the file is put back from the journal.
  [[noreturn]] void undo(Journal&& journal, CommitLock& lock, const Error& cause) {
    rollback();
    try {
      journal.markUnfinished();
      journal.rollBack(file_);
      journal.markFinished();
    } catch (const Error& again) {
      broken_ = true;
      lock.keep();
      throw Error(ErrorCode::Io, std::string("the changes could not be saved (") + cause.what() +
                                     ") nor undone (" + again.what() +
                                     "); the file is repaired when it is next opened", path());
    }
    diskSize_ = size_ = file_.size();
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
    return std::string("the changes could not be saved (") + cause.what() +
           "); the file is unchanged";
  }

  std::uint64_t size_;  // including the pages appended by the open transaction
  bool inTransaction_ = false;
  bool broken_ = false;
  bool journalFolderSynced_ = false;
  std::unordered_map<std::uint32_t, std::vector<std::uint8_t>> changed_;
};

std::unique_ptr<PageStore> openReadWrite(const std::string& path) {
  os::File file = openWritable(path, "");
  requireRegularFile(file);
  if (!os::folderWritable(path))
    throwReadOnly(path, ": its folder cannot be written, so changes cannot be saved safely");
  takeWriterLock(file);
  repairAfterCrash(file);
  const std::uint64_t size = file.size();
  return std::make_unique<WritableStore>(std::move(file), size);
}

std::unique_ptr<PageStore> openReadOnly(const std::string& path) {
  os::File file = os::File::open(path, os::Access::ReadOnly);
  requireRegularFile(file);
  // A journal seen under the shared commit lock is no commit in progress;
  // it is repaired with the writer lock, which a live writer holds. Should
  // one have just opened (and be repairing it itself), looking again after
  // its repair finds the journal gone.
  for (int attempt = 0; attempt < 3; ++attempt) {
    std::uint64_t size;
    JournalState state;
    {
      CommitLock noCommitMeanwhile(file, os::LockKind::Shared);
      state = inspectJournal(path);
      size = file.size();
    }
    if (state != JournalState::Hot)
      return std::make_unique<ReadOnlyStore>(PageStore::Mode::ReadOnly, std::move(file), size);
    os::File writable = openWritable(
        path, ", and an interrupted save left it half-written; it must be opened once with "
              "write permission to be repaired");
    if (writable.lock(kWriterLockByte, os::LockKind::Exclusive) != os::File::LockResult::Busy)
      repairAfterCrash(writable);
    else
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  throwInUse(path);
}

}  // namespace

std::unique_ptr<PageStore> PageStore::open(const std::string& path, Mode mode) {
  return mode == Mode::ReadWrite ? openReadWrite(path) : openReadOnly(path);
}

}  // namespace jet
