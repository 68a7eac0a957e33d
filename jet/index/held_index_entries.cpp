// Index entries held back within a transaction (see held_index_entries.h).
#include "jet/index/held_index_entries.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "jet/base/table_damage.h"
#include "jet/index/index_page_writer.h"
#include "jet/index/index_tree_writer.h"
#include "jet/index/transaction_index_pages.h"

namespace jet {
namespace {

// The first eight bytes of an entry's key, big-endian and zero-padded, so
// that comparing heads orders entries as compareKeyAndRow does wherever the
// heads differ.
std::uint64_t headOf(EntryBytes entry) {
  std::uint64_t head = 0;
  std::memcpy(&head, entry.data(), std::min<std::size_t>(entry.size() - kIndexRowPointerSize, sizeof head));
  return __builtin_bswap64(head);
}

// The first eight bytes of a whole entry, key and row pointer, in the same
// form. Entries of one length compare as their bytes do, so where every
// entry has the same length this orders them as compareKeyAndRow does too.
std::uint64_t wholeHeadOf(EntryBytes entry) {
  std::uint64_t head = 0;
  std::memcpy(&head, entry.data(), std::min<std::size_t>(entry.size(), sizeof head));
  return __builtin_bswap64(head);
}

std::uint32_t bigEndian32(EntryBytes bytes) {
  return (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) | (std::uint32_t{bytes[2]} << 8) | bytes[3];
}

}  // namespace

struct HeldIndexEntries::Held {
  struct Entry {
    std::uint64_t head;
    std::uint32_t offset;  // in `bytes`
    std::uint32_t length;
  };

  explicit Held(Index index) : index(std::move(index)) {}

  EntryBytes bytesOf(const Entry& entry) const { return EntryBytes(bytes.data() + entry.offset, entry.length); }

  // Into compareKeyAndRow's order: by head in passes of a 16-bit digit,
  // least significant first (stable, and a pass whose digit all entries
  // share is skipped), then each run of equal heads by its entries. Sorting
  // by comparisons costs several times as much for a transaction's worth
  // of entries, most of it in mispredicted branches. A short key that few
  // values share (a payment method's number) would leave long runs of equal
  // heads: where every entry has the same length (a number or date column
  // without nulls) the heads take in the row pointer's first bytes as well,
  // so that the passes order those runs too.
  void sort() {
    if (entries.size() < 2 || inOrder) return;
    if (oneLength)
      for (Entry& entry : entries) entry.head = wholeHeadOf(bytesOf(entry));
    constexpr int kDigitBits = 16;
    constexpr std::size_t kBuckets = std::size_t{1} << kDigitBits;
    std::vector<Entry> scratch(entries.size());
    std::vector<std::uint32_t> counts(kBuckets);
    for (int shift = 0; shift < 64; shift += kDigitBits) {
      std::fill(counts.begin(), counts.end(), 0);
      for (const Entry& entry : entries) ++counts[(entry.head >> shift) & (kBuckets - 1)];
      if (counts[(entries.front().head >> shift) & (kBuckets - 1)] == entries.size()) continue;
      std::uint32_t start = 0;
      for (std::uint32_t& count : counts) start += std::exchange(count, start);
      for (const Entry& entry : entries) scratch[counts[(entry.head >> shift) & (kBuckets - 1)]++] = entry;
      entries.swap(scratch);
    }
    for (auto run = entries.begin(); run != entries.end();) {
      const auto end = std::find_if(run, entries.end(), [&](const Entry& e) { return e.head != run->head; });
      if (end - run > 1)
        std::sort(run, end, [&](const Entry& a, const Entry& b) {
          return compareKeyAndRow(bytesOf(a), bytesOf(b)) < 0;
        });
      run = end;
    }
  }

  // Adds an entry (its bytes already at the end of `bytes`).
  void add(const Entry& entry) {
    if (!entries.empty()) {
      const Entry& before = entries.back();
      const EntryBytes added = bytesOf(entry);
      inOrder = inOrder && (before.head != entry.head ? before.head < entry.head
                                                      : compareKeyAndRow(bytesOf(before), added) < 0);
      if (compareKeyAndRow(bytesOf(entries[highest]), added) < 0) highest = entries.size();
      oneLength = oneLength && entry.length == before.length;
    }
    entries.push_back(entry);
  }

  EntryBytes highestKey() const {
    const EntryBytes entry = bytesOf(entries[highest]);
    return entry.first(entry.size() - kIndexRowPointerSize);
  }

  Index index;
  std::vector<std::uint8_t> bytes;  // the leaf entries, one after another
  std::vector<Entry> entries;
  bool inOrder = true;      // entries are in compareKeyAndRow's order as added
  bool oneLength = true;    // every entry has the same length
  std::size_t highest = 0;  // the entry that sorts last
};

HeldIndexEntries::HeldIndexEntries(DatabaseFile& db) : db_(db) {}
HeldIndexEntries::~HeldIndexEntries() = default;

void HeldIndexEntries::hold(const Index& index, const KeyBytes& key, RowLocation row) {
  auto found = held_.find(index.rootPage);
  if (found != held_.end() && found->second->entries.size() >= kMaxHeldEntries) {
    settleIndex(index.rootPage);
    found = held_.end();
  }
  if (found == held_.end()) {
    auto fresh = std::make_unique<Held>(index);
    // Room for as many as the index held last time, so that a transaction
    // like the one before fills its vectors without moving them as they grow.
    if (const auto last = lastHeld_.find(index.rootPage); last != lastHeld_.end()) {
      fresh->entries.reserve(last->second.entries);
      fresh->bytes.reserve(last->second.bytes);
    }
    found = held_.emplace(index.rootPage, std::move(fresh)).first;
  }
  Held& held = *found->second;
  const std::size_t offset = held.bytes.size();
  const std::size_t length = key.size() + kIndexRowPointerSize;
  JET_CHECK(offset + length <= UINT32_MAX, index.label + ": too many index entries held back");
  held.bytes.insert(held.bytes.end(), key.begin(), key.end());
  const std::uint32_t pointer = (row.page << 8) | row.row;
  for (int shift = 24; shift >= 0; shift -= 8) held.bytes.push_back(static_cast<std::uint8_t>(pointer >> shift));
  const EntryBytes entry(held.bytes.data() + offset, length);
  held.add({headOf(entry), static_cast<std::uint32_t>(offset), static_cast<std::uint32_t>(length)});
}

HeldIndexEntries::HeldKeys HeldIndexEntries::keysBelow(std::uint32_t rootPage, const KeyBytes& key) const {
  const auto found = held_.find(rootPage);
  if (found == held_.end() || found->second->entries.empty()) return HeldKeys::None;
  return compareKeys(found->second->highestKey(), key) < 0 ? HeldKeys::AllBelow : HeldKeys::NotAllBelow;
}

void HeldIndexEntries::settleAll() {
  while (!held_.empty()) settleIndex(held_.begin()->first);
}

void HeldIndexEntries::drop() { held_.clear(); }

void HeldIndexEntries::settleIndex(std::uint32_t rootPage) {
  const auto found = held_.find(rootPage);
  if (found == held_.end()) return;
  // Out of the list first: whatever happens, these entries are dealt with
  // once (added, or dropped with the transaction).
  const std::unique_ptr<Held> held = std::move(found->second);
  held_.erase(found);
  lastHeld_[rootPage] = {held->entries.size(), held->bytes.size()};
  try {
    add(*held);
    keepWithinBudget(held->index);
  } catch (const Error& e) {
    failed(e);
    throw;
  } catch (const std::exception& e) {
    failed(Error(ErrorCode::Io, e.what()));
    throw;
  }
}

void HeldIndexEntries::failed(const Error& cause) {
  held_.clear();
  // The hook is cleared as the transaction ends, which it is about to.
  const std::function<void(const Error&)> abandon = abandon_;
  if (abandon) abandon(cause);
}

// The tree writers stay from one transaction to the next with the pages
// they parsed, which the next transaction's entries mostly meet again; a
// page changed since (by another writer, a rollback or another process) no
// longer holds the bytes its parsed form was made from, and is parsed anew.
void HeldIndexEntries::keepWithinBudget(const Index& settled) {
  std::size_t bytes = 0;
  for (const auto& [key, tree] : trees_) bytes += tree->keptBytes();
  if (bytes > kKeptTreeBytes) treeOf(settled).forgetKept();
}

IndexTreeWriter& HeldIndexEntries::treeOf(const Index& index) {
  std::unique_ptr<IndexTreeWriter>& tree = trees_[{index.tdefPage, index.rootPage}];
  if (!tree) tree = std::make_unique<IndexTreeWriter>(db_.format(), index.tdefPage, index.rootPage);
  return *tree;
}

void HeldIndexEntries::add(Held& held) {
  const Index& index = held.index;
  held.sort();
  PageWriter pages(db_);
  TransactionIndexPages io(db_, &pages, index.usageMap, index.label);
  IndexTreeWriter& tree = treeOf(index);
  std::vector<EntryBytes> sorted;
  sorted.reserve(held.entries.size());
  for (const Held::Entry& entry : held.entries) sorted.push_back(held.bytesOf(entry));
  NewKeys newKeys{index.realIndex, 0};
  refusingDamage(index.tableName, index.name, [&] {
    const IndexTreeWriter::SortedInsertion added = tree.insertSorted(io, sorted);
    if (added.duplicate) {
      const RowLocation row = RowLocation::fromPointer(bigEndian32(sorted[*added.duplicate].last(kIndexRowPointerSize)));
      throwCorrupt(index.label + " already has an entry for the row at page " + std::to_string(row.page) +
                   ", slot " + std::to_string(row.row));
    }
    newKeys.count = static_cast<std::uint32_t>(added.newKeys);
  });
  if (newKeys.count != 0) countNewKeys(pages, index.tdefPage, std::span<const NewKeys>(&newKeys, 1));
}

}  // namespace jet
