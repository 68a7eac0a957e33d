// Adding and removing the entries of one index tree, keeping the tree as
// Access keeps it.
//
// The shape of a tree (learned from the index pages of the Access sample
// files and from Jackcess' IndexPageCache, which writes trees Access reads):
//  - The root page never moves: the table definition names it once. When
//    the root overflows, its entries move down into two new pages and the
//    root becomes an inner page over them; when it is left with one child,
//    it takes that child's entries back (so a tree emptied by deletes grows
//    shallow again), and an empty tree is an empty leaf root.
//  - An inner page has one entry per child, carrying the last key and row of
//    that child's subtree, except for its last child (the "tail"), whose
//    number stands in the header. A page with one child stores it as an
//    entry; with two or more, the last is the tail.
//  - Leaves are chained through their previous/next links from the first to
//    the last; inner pages only to the other children of their parent.
//  - A page whose entries no longer fit splits: it keeps the first part and
//    a new page after it takes the rest. Appending past the last entry of
//    the last page of a level moves only the new entry, so that pages
//    filled in key order stay full (as in Access's own files); elsewhere the
//    bytes are halved.
//  - A page left empty is unlinked and freed. A page less than a quarter
//    full is merged with a neighbour under the same parent when the two
//    together fill at most three quarters of a page.
//
// Pages are read, written, allocated and freed through an IndexPageIo. Each
// call leaves every changed page written back, so readers of the same
// transaction see the tree as it is: written at once, or handed over as a
// PageSource (writeLater) that makes the page's bytes from the parsed page
// when someone reads it or the transaction commits, so that a page changed
// by many calls is encoded once. Pages already parsed are kept between
// calls and used again only while they are what the IndexPageIo holds (the
// page still handed over, or the bytes it was parsed from or made as), so
// changes made by others are never overwritten. A call that throws forgets
// all kept pages; with writes deferred, pages it changed may be left
// half-changed, so the transaction must then be rolled back (the row writer
// does so for every failure after its checks).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <unordered_set>
#include <vector>

#include "jet/index/index_page_writer.h"
#include "jet/index/page_number_table.h"
#include "jet/pager/page_cache.h"

namespace jet {

// The pages of one index inside a transaction.
class IndexPageIo {
 public:
  virtual ~IndexPageIo() = default;
  // Page `number` as it stands in the transaction.
  virtual PagePtr read(std::uint32_t number) = 0;
  virtual void write(std::uint32_t number, const std::vector<std::uint8_t>& bytes) = 0;
  // As write() with the bytes `source` makes; they may be made later, on
  // the page's next read (see PageCache::putLater). By default at once.
  virtual void writeLater(std::uint32_t number, std::shared_ptr<PageSource> source);
  // A new page, recorded as belonging to the index.
  virtual std::uint32_t allocate() = 0;
  // A page the index no longer uses: wiped and given back to the database.
  virtual void release(std::uint32_t number) = 0;
};

class IndexTreeWriter {
 public:
  // The tree rooted at `rootPage`, whose pages name `tdefPage` as owner.
  IndexTreeWriter(const Format& format, std::uint32_t tdefPage, std::uint32_t rootPage);

  struct Insertion {
    bool added = false;   // false: the entry was there already
    bool newKey = false;  // no other entry has the same key
  };
  // Adds the entry for `row` with `key`. Throws Error(Unsupported) for an
  // entry too long for the page size (see maxEntrySize()).
  Insertion insert(IndexPageIo& io, const KeyBytes& key, RowLocation row);
  // The same with the entry as makeLeafEntry() makes it.
  Insertion insertEntry(IndexPageIo& io, EntryBytes leafEntry);
  // Adds `entries`, as makeLeafEntry() makes them and sorted as
  // compareKeyAndRow() orders them, as insertEntry() would one by one,
  // walking down the tree once per leaf rather than once per entry. Stops
  // at an entry the tree has already (its position in `duplicate`).
  struct SortedInsertion {
    std::size_t newKeys = 0;  // entries whose key no other entry had
    std::optional<std::size_t> duplicate;
  };
  SortedInsertion insertSorted(IndexPageIo& io, std::span<const EntryBytes> entries);
  // Removes the entry; returns false when there is none.
  bool remove(IndexPageIo& io, const KeyBytes& key, RowLocation row);

  bool contains(IndexPageIo& io, const KeyBytes& key, RowLocation row);
  // Whether an entry with `key` exists for a row other than `except`.
  bool hasKey(IndexPageIo& io, const KeyBytes& key, std::optional<RowLocation> except = {});
  // Whether `key` sorts after the key of every entry (true for an empty
  // tree): found on the tree's last leaf, reached through the last child of
  // each page, without a search. A tree whose last leaf is empty but not
  // its root says false, so that the caller searches.
  bool isAboveEveryKey(IndexPageIo& io, const KeyBytes& key);

  // Between calls: the memory the parsed pages kept for later calls take
  // (their entries and the page bytes they hold on to), and forgetting them.
  std::size_t keptBytes() const;
  void forgetKept();

  // Levels from the root to the leaves (1: the root is a leaf).
  std::size_t depth(IndexPageIo& io);

  // The longest key and row entry a page may take: a quarter of a page, so
  // that any overfull page splits into two that fit.
  std::size_t maxEntrySize() const;

 private:
  class Kept;
  struct Step {
    std::uint32_t page;
    std::size_t child;  // inner pages: the child taken
  };
  using Path = std::vector<Step>;
  using Bound = std::vector<std::uint8_t>;  // a key and row pointer

  template <class Fn>
  auto guarded(IndexPageIo& io, Fn&& fn) -> decltype(fn());

  struct Placed {
    bool added = false;  // false: the entry was there already
    bool newKey = false;
    bool maxChanged = false;  // it became the leaf's last entry
    std::size_t pos = 0;
  };
  Insertion insertMade(IndexPageIo& io);
  void requirePlaceable(EntryBytes entry) const;
  Placed placeInLeaf(const Path& path, IndexNode& leaf, EntryBytes entry);
  std::size_t placeRunInLeaf(IndexNode& leaf, std::span<const EntryBytes> entries, std::size_t from,
                             SortedInsertion& result);
  std::size_t appendRunToLastLeaf(const Path& path, IndexNode& leaf, std::span<const EntryBytes> entries,
                                  std::size_t from, SortedInsertion& result);
  IndexNode& load(std::uint32_t number);
  IndexNode& create(bool leaf);
  void touch(IndexNode& node);
  void release(std::uint32_t number);
  void flush();
  const Path& descend(EntryBytes target);
  std::optional<Bound> leafBound(const Path& path);

  void maxChanged(const Path& path, std::size_t level, EntryBytes newMax);
  void splitOverfull(const Path& path, std::size_t insertedAt);
  std::size_t splitPoint(const IndexNode& node, bool appending) const;
  Bound divide(IndexNode& left, IndexNode& right, std::size_t from);
  std::size_t split(const Path& path, std::size_t level, bool appending);
  void splitRoot(bool appending);
  Bound cutInner(IndexNode& left, IndexNode& right, std::size_t from);
  void removeChild(const Path& path, std::size_t level);
  void mergeUnderfull(const Path& path);
  bool mergeWithNeighbour(IndexNode& parent, std::size_t index);
  void collapseRoot();
  void normalize(IndexNode& inner);
  void linkChildren(std::uint32_t left, std::uint32_t right, bool linked);
  Bound subtreeMax(std::uint32_t page);
  std::size_t childIndex(const IndexNode& parent, std::uint32_t child, std::size_t hint) const;
  bool keyAt(IndexNode& leaf, std::size_t pos, EntryBytes key, int direction);

  const Format& format_;
  std::uint32_t tdefPage_;
  std::uint32_t root_;
  IndexPageIo* io_ = nullptr;  // during a call
  PageNumberTable<Kept> kept_;
  std::size_t keptAfterSweep_ = 0;
  std::vector<std::uint32_t> dirty_;
  std::unordered_set<std::uint32_t> released_;  // during a call
  Path path_;            // the last descent's
  Bound entry_;          // the entry a call looks for
  std::vector<std::size_t> runPositions_;  // placeRunInLeaf()'s, its room reused
};

}  // namespace jet
