// Reading, taking and giving up entries of a base's lock file (see
// lock_file.h).
#include "jet/pager/lock_file.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <optional>

#include "jet/base/error.h"

namespace jet {
namespace {

constexpr std::uint32_t kSlots = 255;
constexpr std::size_t kEntryBytes = 64;
constexpr std::size_t kNameBytes = 32;
// Entry N's user byte is kUserBytes + N.
constexpr std::uint64_t kUserBytes = 0x10000000;
// Every byte of the lock file, and past its end, where a program may lock.
constexpr std::uint64_t kWholeRange = std::numeric_limits<std::uint64_t>::max();
// How often a taker starts over on a lock file that was removed or
// replaced while it took a slot (a last user out racing it).
constexpr int kTakeAttempts = 5;

const std::string kInUsePrefix = "the file is in use by ";
const std::string kAnotherProgram = "another program";

bool endsWithIgnoringCase(const std::string& text, const std::string& tail) {
  if (text.size() < tail.size()) return false;
  return std::equal(tail.begin(), tail.end(), text.end() - static_cast<std::ptrdiff_t>(tail.size()),
                    [](char a, char b) {
                      auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
                      return lower(a) == lower(b);
                    });
}

// A name as the file holds it: up to the first NUL of its 32 bytes, read as
// Latin-1; what is no printable character shows as '?', so that nothing a
// foreign file holds can reach a message or a terminal as a control.
std::string decodeName(const std::uint8_t* bytes) {
  std::string name;
  for (std::size_t i = 0; i < kNameBytes && bytes[i] != 0; ++i) {
    const std::uint8_t b = bytes[i];
    if (b < 0x20 || (b >= 0x7F && b < 0xA0)) {
      name += '?';
    } else if (b < 0x80) {
      name += static_cast<char>(b);
    } else {
      name += static_cast<char>(0xC0 | (b >> 6));
      name += static_cast<char>(0x80 | (b & 0x3F));
    }
  }
  return name;
}

// UTF-8 into at most 32 Latin-1 bytes, NUL-padded; a character outside
// Latin-1, a control or a broken sequence becomes '?'.
std::array<std::uint8_t, kNameBytes> encodeName(const std::string& name) {
  std::array<std::uint8_t, kNameBytes> out{};
  std::size_t n = 0;
  for (std::size_t i = 0; i < name.size() && n < kNameBytes;) {
    const auto b = static_cast<std::uint8_t>(name[i]);
    std::uint32_t code = '?';
    std::size_t length = 1;
    if (b < 0x80) {
      code = b;
    } else if ((b & 0xE0) == 0xC0 && i + 1 < name.size() &&
               (static_cast<std::uint8_t>(name[i + 1]) & 0xC0) == 0x80) {
      code = ((b & 0x1Fu) << 6) | (static_cast<std::uint8_t>(name[i + 1]) & 0x3Fu);
      length = 2;
    } else {
      // Skip the rest of a longer sequence: one '?' for the character.
      while (i + length < name.size() && (static_cast<std::uint8_t>(name[i + length]) & 0xC0) == 0x80)
        ++length;
    }
    if (code < 0x20 || (code >= 0x7F && code < 0xA0) || code > 0xFF) code = '?';
    out[n++] = static_cast<std::uint8_t>(code);
    i += length;
  }
  return out;
}

bool heldByOther(const os::File& file) { return file.firstLockedByOther(0, kWholeRange).has_value(); }

// The entries of `file` whose user byte another open holds.
LockFileUsers readUsers(const os::File& file) {
  LockFileUsers users;
  users.live = heldByOther(file);
  if (!users.live) return users;
  std::vector<std::uint8_t> bytes(kSlots * kEntryBytes, 0);
  bytes.resize(file.readAt(0, bytes));
  const std::uint64_t end = kUserBytes + kSlots + 1;
  for (auto held = file.firstLockedByOther(kUserBytes + 1, kSlots); held;
       held = *held + 1 < end ? file.firstLockedByOther(*held + 1, end - *held - 1) : std::nullopt) {
    const std::size_t at = static_cast<std::size_t>(*held - kUserBytes - 1) * kEntryBytes;
    if (at + kEntryBytes > bytes.size()) continue;
    LockFileEntry entry{decodeName(&bytes[at]), decodeName(&bytes[at + kNameBytes])};
    if (!entry.computer.empty() || !entry.user.empty()) users.entries.push_back(std::move(entry));
  }
  return users;
}

[[noreturn]] void throwInUse(const std::string& databasePath, const LockFileUsers& users) {
  throw Error(ErrorCode::InUse, inUseDetail(describeUsers(users)), databasePath);
}

// Why this process cannot show itself in the lock file, as the reason a
// base opens read-only.
[[noreturn]] void throwCannotWrite(const std::string& databasePath, const std::string& lockPath,
                                   const os::OsError& cause) {
  // Worded as the store's own refusals: "PATH is read-only: why".
  throw Error(ErrorCode::ReadOnly,
              databasePath + " is read-only: the lock file " + lockPath + " cannot be written (" +
                  (cause.reason().empty() ? cause.detail() : cause.reason()) +
                  "), so other programs could not see that this one writes the base");
}

os::File openOrCreate(const std::string& databasePath, const std::string& lockPath) {
  try {
    if (auto file = os::File::openIfExists(lockPath, os::Access::ReadWrite)) return std::move(*file);
    try {
      return os::File::createNew(lockPath);
    } catch (const os::OsError&) {
      // Made by another program in the meantime?
      if (auto file = os::File::openIfExists(lockPath, os::Access::ReadWrite)) return std::move(*file);
      throw;
    }
  } catch (const os::OsError& e) {
    if (e.failure() == os::Failure::NoPermission || e.failure() == os::Failure::NoSpace)
      throwCannotWrite(databasePath, lockPath, e);
    throw Error(ErrorCode::Io, "the lock file " + lockPath + " cannot be opened: " + e.detail(),
                databasePath);
  }
}

// A link at the lock file's place would have us write into whatever file it
// names; the lock file is always a file of its own.
void refuseLink(const std::string& databasePath, const std::string& lockPath) {
  if (os::isLink(lockPath))
    throw Error(ErrorCode::Io,
                "the lock file " + lockPath + " is a symbolic link, which is not followed",
                databasePath);
}

void requireRegular(const std::string& databasePath, const os::File& file) {
  if (!file.isRegular())
    throw Error(ErrorCode::Io, "the lock file " + file.path() + " is not a regular file",
                databasePath);
}

// The first user byte of `file` free to lock, locked; 0 when all are taken.
std::uint32_t lockFreeSlot(const std::string& databasePath, const os::File& file) {
  for (std::uint32_t slot = 1; slot <= kSlots; ++slot) {
    switch (file.lock(kUserBytes + slot, os::LockKind::Exclusive)) {
      case os::File::LockResult::Acquired: return slot;
      case os::File::LockResult::Busy: continue;
      case os::File::LockResult::Unsupported:
        throw Error(ErrorCode::Io, "the file system cannot lock the lock file " + file.path(),
                    databasePath);
    }
  }
  return 0;
}

}  // namespace

std::string lockFilePath(const std::string& databasePath) {
  const std::size_t slash = databasePath.find_last_of("/\\");
  const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  const std::size_t dot = databasePath.find_last_of('.');
  const std::string stem = dot == std::string::npos || dot <= nameStart ? databasePath
                                                                        : databasePath.substr(0, dot);
  return stem + (endsWithIgnoringCase(databasePath, ".accdb") ? ".laccdb" : ".ldb");
}

LockFileUsers lockFileUsers(const std::string& databasePath) {
  const std::string lockPath = lockFilePath(databasePath);
  try {
    const auto file = os::File::openIfExists(lockPath, os::Access::ReadOnly);
    if (!file) return {};
    requireRegular(databasePath, *file);
    return readUsers(*file);
  } catch (const os::OsError& e) {
    throw Error(ErrorCode::Io, "the lock file " + lockPath + " cannot be read: " + e.detail(),
                databasePath);
  }
}

std::string describeUsers(const LockFileUsers& users) {
  std::string who;
  for (const LockFileEntry& entry : users.entries) {
    if (!who.empty()) who += " and ";
    if (entry.computer.empty())
      who += entry.user;
    else
      who += entry.computer + (entry.user.empty() ? "" : " (" + entry.user + ")");
  }
  return who.empty() ? kAnotherProgram : who + " in Access or another program";
}

std::string inUseDetail(const std::string& who) { return kInUsePrefix + who; }

std::string inUseWho(const std::string& detail) {
  const std::size_t at = detail.find(kInUsePrefix);
  if (at == std::string::npos) return kAnotherProgram;
  std::string who = detail.substr(at + kInUsePrefix.size());
  // A commit's refusal goes on after who: "...; nothing was changed".
  if (const std::size_t end = who.find(';'); end != std::string::npos) who.resize(end);
  return who.empty() ? kAnotherProgram : who;
}

std::unique_ptr<LockFileSlot> LockFileSlot::take(const std::string& databasePath,
                                                 const LockFileEntry& self) {
  const std::string lockPath = lockFilePath(databasePath);
  for (int attempt = 1;; ++attempt) {
    refuseLink(databasePath, lockPath);
    os::File file = openOrCreate(databasePath, lockPath);
    try {
      requireRegular(databasePath, file);
      if (heldByOther(file)) throwInUse(databasePath, readUsers(file));
      const std::uint32_t slot = lockFreeSlot(databasePath, file);
      if (slot == 0) throwInUse(databasePath, readUsers(file));
      // A last user out may have removed the file since we opened it: our
      // lock on it would be seen by nobody. (And a link put in its place
      // meanwhile is no more the file we opened.)
      refuseLink(databasePath, lockPath);
      if (!file.isAt(lockPath)) {
        if (attempt < kTakeAttempts) continue;
        throw Error(ErrorCode::Io, "the lock file " + lockPath + " keeps being replaced",
                    databasePath);
      }
      // Someone who arrived while we looked for a slot.
      if (heldByOther(file)) throwInUse(databasePath, readUsers(file));
      std::array<std::uint8_t, kEntryBytes> entry{};
      const auto computer = encodeName(self.computer), user = encodeName(self.user);
      std::copy(computer.begin(), computer.end(), entry.begin());
      std::copy(user.begin(), user.end(), entry.begin() + kNameBytes);
      try {
        file.writeAt(static_cast<std::uint64_t>(slot - 1) * kEntryBytes, entry);
      } catch (const os::OsError& e) {
        throwCannotWrite(databasePath, lockPath, e);
      }
      return std::unique_ptr<LockFileSlot>(new LockFileSlot(std::move(file), slot, databasePath, self));
    } catch (const os::OsError& e) {
      throw Error(ErrorCode::Io, "the lock file " + lockPath + ": " + e.detail(), databasePath);
    }
  }
}

LockFileSlot::~LockFileSlot() {
  try {
    if (!heldByOther(file_) && file_.isAt(file_.path())) os::removeFile(file_.path());
  } catch (const Error&) {
    // Left behind, the file is stale: nobody holds a lock in it.
  }
}

void LockFileSlot::requireAlone() {
  try {
    if (!file_.isAt(file_.path())) {
      // Ours is gone from the path: take a slot in the file there now, and
      // give the old one up (the old file is no longer at the path, so it
      // is not removed).
      std::unique_ptr<LockFileSlot> again = take(databasePath_, self_);
      std::swap(file_, again->file_);
      std::swap(slot_, again->slot_);
      return;
    }
    if (heldByOther(file_)) throwInUse(databasePath_, readUsers(file_));
  } catch (const os::OsError& e) {
    throw Error(ErrorCode::Io, "the lock file " + file_.path() + ": " + e.detail(), databasePath_);
  }
}

}  // namespace jet
