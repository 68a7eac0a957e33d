// Index pages as the index writer edits them, and their encoding into the
// bytes Access writes.
//
// An IndexNode keeps a page's entries whole (shared prefix restored), back to
// back in one buffer, so that adding or removing an entry is one move of
// bytes and encoding a page is one pass over it. An entry is its key, the
// 4-byte big-endian row pointer (3-byte page, 1-byte row) and, on inner
// pages, the 4-byte big-endian child page; an inner entry's key and row are
// those of the last leaf entry below its child. An inner page's last child
// (its "tail") has no entry: its number is in the page header.
//
// Page layout, as Access writes it (checked by re-encoding every index page
// of the sample files byte for byte up to the end of the entries):
//   0: type (0x04 leaf, 0x03 inner)   1: 0x01   2: free bytes (2 bytes)
//   4: owning TDEF page   (Jet 4: 4 zero bytes)   then previous, next and
//   tail page (4 bytes each), the shared prefix length (1 byte in Jet 3, 2 in
//   Jet 4), a flag byte (1 on inner pages, 0 on leaves), the entry bitmap
//   (bit i set: an entry ends i bytes after the first entry's start), the
//   first entry whole and the others without the shared prefix.
// The free count is what is left of the page after the last entry. Access
// shares a prefix only when the entries would not fit without it, and then
// the longest prefix common to all entries; encodeIndexNode() does the same.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "jet/base/bytes.h"
#include "jet/base/format.h"
#include "jet/index/key_encoder.h"

namespace jet {

inline constexpr std::size_t kIndexRowPointerSize = 4;
inline constexpr std::size_t kIndexChildPointerSize = 4;

using EntryBytes = std::span<const std::uint8_t>;

struct IndexNode {
  std::uint32_t number = 0;
  bool leaf = true;
  std::uint32_t tdefPage = 0;
  std::uint32_t prevPage = 0;  // 0: none
  std::uint32_t nextPage = 0;  // 0: none
  std::uint32_t tailPage = 0;  // inner pages: the last child (0: none)
  // The shared prefix length the page was read with (encoding chooses its own).
  std::uint16_t prefixLength = 0;

  std::size_t size() const { return ends_.size(); }
  bool empty() const { return ends_.empty(); }
  // Bytes of all entries, whole.
  std::size_t entryBytes() const { return data_.size(); }
  EntryBytes allEntries() const { return data_; }
  // One past the last byte of entry i among entryBytes().
  std::size_t endOf(std::size_t i) const { return ends_[i]; }
  // Children of an inner page: its entries' children, then the tail.
  std::size_t childCount() const { return size() + (tailPage != 0 ? 1 : 0); }
  std::uint32_t childAt(std::size_t i) const { return i < size() ? child(i) : tailPage; }

  // Bytes after the key: the row pointer, and on inner pages the child.
  std::size_t trailerSize() const {
    return kIndexRowPointerSize + (leaf ? 0 : kIndexChildPointerSize);
  }
  EntryBytes entry(std::size_t i) const;
  EntryBytes key(std::size_t i) const;
  // The key and row pointer of entry i (without an inner entry's child).
  EntryBytes keyAndRow(std::size_t i) const;
  RowLocation row(std::size_t i) const;
  std::uint32_t child(std::size_t i) const;

  // The longest prefix all entries share, each keeping one byte of its own
  // (0 for fewer than two entries). Kept up to date as entries are added.
  std::size_t sharedPrefix() const;

  // The first entry not less than `target` (a key and row pointer), in
  // compareKeyAndRow's order. Not const: the first search makes the heads
  // it searches (see below), so a node shared read-only is searched otherwise.
  std::size_t lowerBound(EntryBytes target);

  void insert(std::size_t pos, EntryBytes whole);
  // Inserts run[j] before entry before[j] (an index among the entries held
  // before the call; non-decreasing, and run in order), all in one pass:
  // what inserting them one by one would leave.
  void insertRun(std::span<const std::size_t> before, std::span<const EntryBytes> run);
  void append(EntryBytes whole) { insert(size(), whole); }
  // Appends the entry `prefix` followed by `rest`, for a page being read:
  // the shared prefix is then worked out only when asked for.
  void appendJoined(EntryBytes prefix, EntryBytes rest);
  void reserve(std::size_t entries, std::size_t bytes);
  // The heap memory the node holds.
  std::size_t memoryBytes() const {
    return data_.capacity() + ends_.capacity() * sizeof(std::uint32_t) + heads_.capacity() * sizeof(std::uint64_t);
  }
  void erase(std::size_t pos);
  void replace(std::size_t pos, EntryBytes whole);
  void setChild(std::size_t i, std::uint32_t child);
  // Appends entries [from, size()) to `to` and removes them from this node.
  void moveEntriesFrom(std::size_t from, IndexNode& to);
  // Takes all entries of `other` in place of its own.
  void takeEntries(IndexNode&& other);

 private:
  std::vector<std::uint8_t> data_;  // the entries, whole, back to back
  std::vector<std::uint32_t> ends_; // ends_[i]: one past entry i in data_
  // min(common prefix, shortest entry - 1) of the entries, when known.
  mutable std::optional<std::size_t> shared_;
  // For lowerBound(): heads_[i] is the first eight key bytes of entry i as
  // one big-endian number (zeros past a shorter key), so that a search
  // reads one array instead of an offset and an entry at each step. Made by
  // the first search (readers that never search this way pay nothing),
  // then kept by insert() and erase(); other changes drop them.
  void makeHeads();
  void dropHeads();
  std::uint64_t headOf(EntryBytes whole) const;
  std::vector<std::uint64_t> heads_;
  bool headsMade_ = false;
  bool headsLeaf_ = true;  // the kind of page they were made for
};

// A leaf entry: key and row pointer.
std::vector<std::uint8_t> makeLeafEntry(const KeyBytes& key, RowLocation row);
// The same into `entry`, reusing its room.
void makeLeafEntry(const KeyBytes& key, RowLocation row, std::vector<std::uint8_t>& entry);
// An inner entry: a key and row pointer (as keyAndRow() gives them) and the child.
std::vector<std::uint8_t> makeInnerEntry(EntryBytes keyAndRow, std::uint32_t child);

// Orders a key and row pointer (as keyAndRow() gives them) against another:
// by key bytes (a key that is a prefix of another first), then by row.
int compareKeyAndRow(EntryBytes a, EntryBytes b);
// Orders keys alone the same way.
int compareKeys(EntryBytes a, EntryBytes b);

// The most entry bytes one index page can hold: the room after the bitmap,
// and no more than the bitmap can mark.
std::size_t indexPageCapacity(const Format& format);

// The shared prefix length `node` is written with: 0 when its entries fit
// whole, else the longest prefix common to all of them; std::nullopt when
// they do not fit even then.
std::optional<std::size_t> chosenPrefixLength(const Format& format, const IndexNode& node);
inline bool fitsOnPage(const Format& format, const IndexNode& node) {
  return chosenPrefixLength(format, node).has_value();
}

// Whether a split before the last entry leaves two pages that fit, judged
// for the first part with the prefix all the entries share (which those
// entries share at least): true is certain, false is for splitSizes() to
// settle. Spares an append's split the cost of every split point's sizes.
bool fitsWithoutLast(const Format& format, const IndexNode& node);

// The entry bytes the two pages would hold if `node` split before entry k,
// for each k from 1 to size() - 1 (index k of each vector; index 0 unused),
// each part shared-prefixed as encodeIndexNode() would write it.
struct SplitSizes {
  std::vector<std::size_t> left, right;
};
SplitSizes splitSizes(const Format& format, const IndexNode& node);

// The page bytes of `node`. Throws Error(Invalid) when its entries do not
// fit on one page.
std::vector<std::uint8_t> encodeIndexNode(const Format& format, const IndexNode& node);
// The same into `page` (one page of bytes, every one of which it writes).
void encodeIndexNode(const Format& format, const IndexNode& node, std::span<std::uint8_t> page);

// Parses an index page. Throws Error(Corrupt), naming the page, when it is
// not an index page or a length, bitmap bit or prefix points outside it.
IndexNode decodeIndexNode(const Format& format, std::uint32_t number, Bytes page);

}  // namespace jet
