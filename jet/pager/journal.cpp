// Writing, checking and replaying the rollback journal (see journal.h for
// its layout and meaning).
#include "jet/pager/journal.h"

#include <array>
#include <bit>
#include <cstring>
#include <random>
#include <vector>

namespace jet {
namespace {

constexpr std::array<std::uint8_t, 8> kMagic = {'D', 'o', 'v', 'e', 'k', 'J', 'n', 'l'};
constexpr std::uint32_t kVersion = 1;
constexpr std::size_t kHeaderSize = 512;
constexpr std::size_t kHeaderFields = 40;  // the bytes the header checksum covers
constexpr std::size_t kRecordHead = 16;
constexpr std::size_t kWriteChunk = 1 << 20;

// --- Little-endian fields ----------------------------------------------------

std::uint64_t load(const std::uint8_t* p, int bytes) {
  std::uint64_t value = 0;
  // Goes from the highest byte down: the bytes 34 12 give 0x12, then 0x1234.
  for (int i = bytes - 1; i >= 0; --i) value = (value << 8) | p[i];
  return value;
}

void store(std::uint8_t* p, std::uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) p[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// --- Checksum ------------------------------------------------------------------

// A fast 64-bit hash (one multiply per eight bytes) for telling a completely
// written record from a torn or stale one; not meant to resist an attacker.
std::uint64_t hashBytes(std::uint64_t seed, std::span<const std::uint8_t> bytes) {
  constexpr std::uint64_t kMultiplier = 0x9E3779B97F4A7C15ULL;
  std::uint64_t h = seed ^ (bytes.size() * kMultiplier);
  std::size_t i = 0;
  for (; i + 8 <= bytes.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, bytes.data() + i, 8);
    // A big-endian machine rebuilds the word from little-endian order, so both kinds of machine
    // compute the same hash for a journal.
    if constexpr (std::endian::native == std::endian::big) word = load(bytes.data() + i, 8);
    h = std::rotl(h ^ word, 31) * kMultiplier;
  }
  // The tail goes in byte by byte: 20 bytes make two words and four single steps.
  for (; i < bytes.size(); ++i) h = std::rotl(h ^ bytes[i], 31) * kMultiplier;
  h ^= h >> 33;
  h *= 0xFF51AFD7ED558CCDULL;
  h ^= h >> 33;
  h *= 0xC4CEB9FE1A85EC53ULL;
  return h ^ (h >> 33);
}

std::uint64_t recordChecksum(std::uint64_t salt, std::uint32_t page,
                             std::span<const std::uint8_t> content) {
  // The salt and the page number choose the seed: the multiplier is odd, so under one salt two
  // page numbers never share a seed.
  return hashBytes(salt ^ (static_cast<std::uint64_t>(page) * 0xD6E8FEB86659FD93ULL), content);
}

std::uint64_t freshSalt() {
  std::random_device source;
  return (static_cast<std::uint64_t>(source()) << 32) ^ source();
}

// --- Header --------------------------------------------------------------------

std::array<std::uint8_t, kHeaderSize> encodeHeader(const JournalHeader& header) {
  // Starts as zeros, since the four bytes at 36 are never stored yet fall under the checksum.
  std::array<std::uint8_t, kHeaderSize> bytes{};
  std::memcpy(bytes.data(), kMagic.data(), kMagic.size());
  store(&bytes[8], kVersion, 4);
  store(&bytes[12], header.pageSize, 4);
  store(&bytes[16], header.originalSize, 8);
  store(&bytes[24], header.salt, 8);
  store(&bytes[32], header.recordCount, 4);
  // Comes last, since it hashes the fields stored above.
  store(&bytes[40], hashBytes(0, std::span(bytes).first(kHeaderFields)), 8);
  return bytes;
}

std::optional<JournalHeader> decodeHeader(std::span<const std::uint8_t, kHeaderSize> bytes) {
  if (std::memcmp(bytes.data(), kMagic.data(), kMagic.size()) != 0) return std::nullopt;
  // The checksum is tested before a field is used, so a header torn in mid-write is refused as a
  // whole.
  if (load(&bytes[40], 8) != hashBytes(0, bytes.first(kHeaderFields))) return std::nullopt;
  if (load(&bytes[8], 4) != kVersion) return std::nullopt;
  JournalHeader header;
  header.pageSize = static_cast<std::uint32_t>(load(&bytes[12], 4));
  header.originalSize = load(&bytes[16], 8);
  header.salt = load(&bytes[24], 8);
  header.recordCount = static_cast<std::uint32_t>(load(&bytes[32], 4));
  // rollBack() sizes its buffer and computes offsets from this value, so a size create() would
  // refuse makes the journal cold.
  if (!Journal::supportsPageSize(header.pageSize)) return std::nullopt;
  return header;
}

std::optional<JournalHeader> readHeader(const os::File& file) {
  std::array<std::uint8_t, kHeaderSize> bytes{};
  // A file shorter than a header, such as one emptied and never filled, counts as cold.
  if (file.readAt(0, bytes) != bytes.size()) return std::nullopt;
  return decodeHeader(bytes);
}

// Collects records in memory and writes them in large pieces, so that a
// transaction of many pages costs few system calls.
class ChunkedWriter {
 public:
  explicit ChunkedWriter(os::File& file) : file_(file) { buffer_.reserve(kWriteChunk); }
  void append(std::span<const std::uint8_t> bytes) {
    buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
    // Tested after the insert, so a piece may run past 1 MiB by part of one record. What is left
    // at the end reaches the file through an explicit flush(); there is no flush in a destructor.
    if (buffer_.size() >= kWriteChunk) flush();
  }
  void flush() {
    if (buffer_.empty()) return;
    file_.writeAt(offset_, buffer_);
    offset_ += buffer_.size();
    buffer_.clear();
  }

 private:
  os::File& file_;
  std::vector<std::uint8_t> buffer_;
  std::uint64_t offset_ = 0;
};

}  // namespace

std::string Journal::pathFor(const std::string& databasePath) { return databasePath + "-journal"; }

bool Journal::supportsPageSize(std::uint32_t pageSize) {
  return pageSize >= 512 && pageSize <= 65536 && std::has_single_bit(pageSize);
}

Journal Journal::create(const os::File& database, std::uint32_t pageSize,
                        std::span<const std::uint32_t> pages) {
  // Refused before the journal file is created, so an earlier journal is not emptied for nothing.
  if (!supportsPageSize(pageSize))
    throw Error(ErrorCode::Invalid, "pages of " + std::to_string(pageSize) +
                                        " bytes cannot be journalled", database.path());
  JournalHeader header;
  header.pageSize = pageSize;
  header.originalSize = database.size();
  header.salt = freshSalt();
  header.recordCount = static_cast<std::uint32_t>(pages.size());

  os::File file = os::File::create(pathFor(database.path()), database);
  ChunkedWriter out(file);
  out.append(encodeHeader(header));
  std::vector<std::uint8_t> record(kRecordHead + pageSize);
  const auto content = std::span(record).subspan(kRecordHead);
  for (std::uint32_t page : pages) {
    const std::uint64_t offset = static_cast<std::uint64_t>(page) * pageSize;
    // The product is taken in 64 bits. With 4096-byte pages, page 3 starts at 12288 and needs a
    // database of at least 16384 bytes.
    if (offset + pageSize > header.originalSize || database.readAt(offset, content) != pageSize)
      throw Error(ErrorCode::Invalid, "page " + std::to_string(page) +
                                          " cannot be journalled; it lies past the end", database.path());
    store(&record[0], page, 4);
    store(&record[4], 0, 4);
    store(&record[8], recordChecksum(header.salt, page, content), 8);
    out.append(record);
  }
  out.flush();
  return Journal(std::move(file), header);
}

std::optional<Journal> Journal::openExisting(const std::string& databasePath, os::Access access) {
  auto file = os::File::openIfExists(pathFor(databasePath), access);
  if (!file) return std::nullopt;
  auto header = readHeader(*file);
  // A journal without a valid header is still returned, with an empty header_, so that the caller
  // can tell cold from absent and delete it.
  return Journal(std::move(*file), header);
}

void Journal::markFinished() {
  const std::array<std::uint8_t, kHeaderSize> zeros{};
  // The header in memory stays, which lets markUnfinished() write it back and means hot() keeps
  // answering true on this object.
  file_.writeAt(0, zeros);
  file_.sync();
}

void Journal::markUnfinished() {
  file_.writeAt(0, encodeHeader(header_.value()));
  file_.sync();
}

std::size_t Journal::rollBack(os::File& database) const {
  const JournalHeader& header = header_.value();
  std::vector<std::uint8_t> record(kRecordHead + header.pageSize);
  const auto content = std::span(record).subspan(kRecordHead);
  std::size_t restored = 0;
  for (std::uint32_t i = 0; i < header.recordCount; ++i) {
    // Records have a fixed length: with 4096-byte pages each takes 4112 bytes, so record 2 starts
    // at 512 + 8224 = 8736.
    const std::uint64_t at = kHeaderSize + static_cast<std::uint64_t>(i) * record.size();
    if (file_.readAt(at, record) != record.size()) break;
    const auto page = static_cast<std::uint32_t>(load(&record[0], 4));
    const std::uint64_t offset = static_cast<std::uint64_t>(page) * header.pageSize;
    // Tested before the write, so that a restored page never reaches past the original size.
    if (offset + header.pageSize > header.originalSize) break;
    if (load(&record[8], 8) != recordChecksum(header.salt, page, content)) break;
    database.writeAt(offset, content);
    ++restored;
  }
  // Pages the transaction appended lie past the original size and have no record; cutting removes
  // them.
  if (database.size() > header.originalSize) database.truncate(header.originalSize);
  // Has to finish before the caller zeroes the header: otherwise a crash could lose restored pages
  // with no journal left to repeat the work.
  database.sync();
  return restored;
}

void Journal::remove() && {
  // Copied first, because moving file_ away takes its path along.
  const std::string path = file_.path();
  { os::File closing = std::move(file_); }
  os::removeFile(path);
}

JournalState inspectJournal(const std::string& databasePath) {
  auto journal = Journal::openExisting(databasePath, os::Access::ReadOnly);
  if (!journal) return JournalState::None;
  return journal->hot() ? JournalState::Hot : JournalState::Cold;
}

JournalState recoverFromJournal(os::File& database) {
  auto journal = Journal::openExisting(database.path(), os::Access::ReadWrite);
  if (!journal) return JournalState::None;
  const JournalState state = journal->hot() ? JournalState::Hot : JournalState::Cold;
  if (journal->hot()) {
    journal->rollBack(database);
    // A crash before this point leaves the journal hot, and the next recovery writes the same
    // bytes again with the same result.
    journal->markFinished();
  }
  try {
    std::move(*journal).remove();
  } catch (const os::OsError&) {
    // A finished or torn journal that stays behind undoes nothing; the next
    // commit replaces it.
  }
  return state;
}

}  // namespace jet
