// Index tree edits: inserts, removes, splits and merges (see index_tree_writer.h).
#include "jet/index/index_tree_writer.h"

#include <algorithm>
#include <string>
#include <unordered_set>

#include "jet/index/index_page.h"

namespace jet {
namespace {

// Parsed pages kept between calls, per tree (a few megabytes at most, beside
// the pages the transaction holds for it until they are made).
constexpr std::size_t kKeptPagesLimit = 1024;
constexpr std::size_t kNoPosition = static_cast<std::size_t>(-1);

using Bound = std::vector<std::uint8_t>;

Bound copyOf(EntryBytes bytes) { return Bound(bytes.begin(), bytes.end()); }

bool sameBytes(EntryBytes a, EntryBytes b) { return std::ranges::equal(a, b); }

[[noreturn]] void damaged(std::uint32_t page, const std::string& what) {
  throwCorrupt("index page " + std::to_string(page) + " " + what);
}

}  // namespace

void IndexPageIo::writeLater(std::uint32_t number, std::shared_ptr<PageSource> source) {
  const PagePtr page = source->makePage();
  write(number, std::vector<std::uint8_t>(page->bytes().begin(), page->bytes().end()));
  source->detached();
}

// A parsed page, and the page's bytes while the IndexPageIo holds it for
// them to be made later.
class IndexTreeWriter::Kept final : public PageSource {
 public:
  Kept(const Format& format, IndexNode node, PagePtr image)
      : node(std::move(node)), image(std::move(image)), format_(format) {}

  IndexNode node;
  PagePtr image;        // the bytes `node` was parsed from or made as (null: none)
  bool dirty = false;   // changed in the present call
  bool handedOver = false;  // the IndexPageIo makes the page from `node`

  void handOver() {
    handedOver = true;
    madeSinceHandover_ = false;
  }
  std::shared_ptr<Page> makePage() override {
    auto made = std::make_shared<Page>(node.number, format_.pageSize,
                                       [&](std::span<std::uint8_t> bytes) { encodeIndexNode(format_, node, bytes); });
    image = made;
    madeSinceHandover_ = true;
    return made;
  }
  void detached() override {
    handedOver = false;
    // Dropped without being made: the page holds something else now.
    if (!madeSinceHandover_) image = nullptr;
  }

 private:
  const Format& format_;
  bool madeSinceHandover_ = false;
};

IndexTreeWriter::IndexTreeWriter(const Format& format, std::uint32_t tdefPage,
                                 std::uint32_t rootPage)
    : format_(format), tdefPage_(tdefPage), root_(rootPage) {}

std::size_t IndexTreeWriter::maxEntrySize() const { return indexPageCapacity(format_) / 4; }

template <class Fn>
auto IndexTreeWriter::guarded(IndexPageIo& io, Fn&& fn) -> decltype(fn()) {
  io_ = &io;
  try {
    auto result = fn();
    flush();
    released_.clear();
    io_ = nullptr;
    return result;
  } catch (...) {
    kept_.clear();
    keptAfterSweep_ = 0;
    dirty_.clear();
    released_.clear();
    io_ = nullptr;
    throw;
  }
}

// --- Pages ----------------------------------------------------------------------

IndexNode& IndexTreeWriter::load(std::uint32_t number) {
  Kept* kept = kept_.find(number);
  if (kept && (kept->dirty || kept->handedOver)) return kept->node;
  PagePtr current = io_->read(number);
  if (kept) {
    if (kept->image && (current == kept->image || std::ranges::equal(current->bytes(), kept->image->bytes()))) {
      kept->image = std::move(current);
      return kept->node;
    }
    kept_.erase(number);
  }
  IndexNode node = decodeIndexNode(format_, number, current->bytes());
  if (node.tdefPage != tdefPage_)
    damaged(number, "belongs to the table at page " + std::to_string(node.tdefPage) +
                        ", not to the one at page " + std::to_string(tdefPage_));
  // Every search and insert relies on the order; a page cut or overwritten
  // part-way seldom keeps it.
  for (std::size_t i = 1; i < node.size(); ++i) {
    if (compareKeyAndRow(node.keyAndRow(i - 1), node.keyAndRow(i)) >= 0)
      damaged(number, "holds entry " + std::to_string(i) + " out of order");
  }
  return kept_.assign(number, std::make_shared<Kept>(format_, std::move(node), std::move(current))).node;
}

IndexNode& IndexTreeWriter::create(bool leaf) {
  const std::uint32_t number = io_->allocate();
  IndexNode fresh;
  fresh.number = number;
  fresh.leaf = leaf;
  fresh.tdefPage = tdefPage_;
  IndexNode& node = kept_.assign(number, std::make_shared<Kept>(format_, std::move(fresh), nullptr)).node;
  touch(node);
  return node;
}

void IndexTreeWriter::touch(IndexNode& node) {
  Kept* found = kept_.find(node.number);
  JET_CHECK(found != nullptr, "index page " + std::to_string(node.number) + " was changed without being kept");
  Kept& kept = *found;
  if (kept.dirty) return;
  kept.dirty = true;
  dirty_.push_back(node.number);
}

void IndexTreeWriter::release(std::uint32_t number) {
  kept_.erase(number);
  released_.insert(number);
  io_->release(number);
}

void IndexTreeWriter::flush() {
  for (std::uint32_t number : dirty_) {
    const std::shared_ptr<Kept>* found = kept_.findShared(number);
    if (found == nullptr || !(*found)->dirty) continue;
    const std::shared_ptr<Kept> kept = *found;
    kept->dirty = false;
    // A page handed over already is made from the node as it is now.
    if (kept->handedOver) continue;
    kept->handOver();
    io_->writeLater(number, kept);
  }
  dirty_.clear();
  // Pages handed over stay: the IndexPageIo holds them anyway, and dropping
  // them would cost an encoding and a parse at their next use. The others
  // go, but for the root; sweeping again only once the kept pages doubled
  // keeps the sweeps' cost in proportion to the calls.
  if (kept_.size() > std::max(kKeptPagesLimit, 2 * keptAfterSweep_)) {
    kept_.eraseIf([&](std::uint32_t number, const Kept& kept) { return number != root_ && !kept.handedOver; });
    keptAfterSweep_ = kept_.size();
  }
}

std::size_t IndexTreeWriter::keptBytes() const {
  std::size_t bytes = 0;
  kept_.forEach([&](std::uint32_t, const Kept& kept) {
    bytes += sizeof(Kept) + kept.node.memoryBytes() + (kept.image ? kept.image->bytes().size() : 0);
  });
  return bytes;
}

void IndexTreeWriter::forgetKept() {
  JET_CHECK(io_ == nullptr, "the kept index pages were forgotten during a call");
  kept_.clear();
  keptAfterSweep_ = 0;
}

// --- Lookups --------------------------------------------------------------------

// The path is the writer's own, made anew by each descent: one at a time
// is in use, and reusing its room spares an allocation per row.
const IndexTreeWriter::Path& IndexTreeWriter::descend(EntryBytes target) {
  Path& path = path_;
  path.clear();
  std::uint32_t number = root_;
  for (std::size_t level = 0; level < kMaxIndexDepth; ++level) {
    IndexNode& node = load(number);
    if (node.leaf) {
      path.push_back({number, 0});
      return path;
    }
    if (node.childCount() == 0) damaged(number, "is an inner page without children");
    // An entry carries the last key below its child: the first entry not
    // below the target leads to it; past all of them lies the tail.
    std::size_t i = node.lowerBound(target);
    if (i == node.size() && node.tailPage == 0) i = node.size() - 1;
    path.push_back({number, i});
    number = node.childAt(i);
  }
  damaged(root_, "heads a tree deeper than " + std::to_string(kMaxIndexDepth) + " levels (a loop?)");
}

bool IndexTreeWriter::contains(IndexPageIo& io, const KeyBytes& key, RowLocation row) {
  return guarded(io, [&] {
    makeLeafEntry(key, row, entry_);
    const Bound& entry = entry_;
    IndexNode& leaf = load(descend(entry).back().page);
    const std::size_t pos = leaf.lowerBound(entry);
    return pos < leaf.size() && compareKeyAndRow(leaf.keyAndRow(pos), entry) == 0;
  });
}

bool IndexTreeWriter::hasKey(IndexPageIo& io, const KeyBytes& key,
                             std::optional<RowLocation> except) {
  return guarded(io, [&] {
    makeLeafEntry(key, {0, 0}, entry_);
    const Bound& first = entry_;
    IndexNode* leaf = &load(descend(first).back().page);
    std::size_t pos = leaf->lowerBound(first);
    // Made only when the key runs on past this leaf, which is seldom.
    std::unordered_set<std::uint32_t> seen;
    for (;;) {
      for (; pos < leaf->size(); ++pos) {
        if (!sameBytes(leaf->key(pos), key)) return false;
        if (!except || leaf->row(pos) != *except) return true;
      }
      if (leaf->nextPage == 0) return false;
      if (seen.empty()) seen.insert(leaf->number);
      if (!seen.insert(leaf->nextPage).second) damaged(leaf->nextPage, "is reached twice along the leaves");
      leaf = &load(leaf->nextPage);
      pos = 0;
    }
  });
}

bool IndexTreeWriter::isAboveEveryKey(IndexPageIo& io, const KeyBytes& key) {
  return guarded(io, [&] {
    std::uint32_t number = root_;
    for (std::size_t level = 0; level < kMaxIndexDepth; ++level) {
      IndexNode& node = load(number);
      if (node.leaf) {
        if (node.empty()) return level == 0;
        return compareKeys(node.key(node.size() - 1), key) < 0;
      }
      if (node.childCount() == 0) damaged(number, "is an inner page without children");
      number = node.childAt(node.childCount() - 1);
    }
    damaged(root_, "heads a tree deeper than " + std::to_string(kMaxIndexDepth) + " levels (a loop?)");
  });
}

std::size_t IndexTreeWriter::depth(IndexPageIo& io) {
  return guarded(io, [&] {
    const std::uint8_t lowest[kIndexRowPointerSize] = {0, 0, 0, 0};
    return descend(EntryBytes(lowest)).size();
  });
}

// Whether the entry before (direction < 0) or at (direction > 0) position
// `pos` of `leaf`, looking into the neighbouring leaf at either end, has `key`.
bool IndexTreeWriter::keyAt(IndexNode& leaf, std::size_t pos, EntryBytes key, int direction) {
  if (direction < 0) {
    if (pos > 0) return sameBytes(leaf.key(pos - 1), key);
    if (leaf.prevPage == 0) return false;
    IndexNode& prev = load(leaf.prevPage);
    return prev.leaf && !prev.empty() && sameBytes(prev.key(prev.size() - 1), key);
  }
  if (pos < leaf.size()) return sameBytes(leaf.key(pos), key);
  if (leaf.nextPage == 0) return false;
  IndexNode& next = load(leaf.nextPage);
  return next.leaf && !next.empty() && sameBytes(next.key(0), key);
}

// --- Insert -------------------------------------------------------------------

IndexTreeWriter::Insertion IndexTreeWriter::insert(IndexPageIo& io, const KeyBytes& key,
                                                   RowLocation row) {
  makeLeafEntry(key, row, entry_);
  return insertMade(io);
}

IndexTreeWriter::Insertion IndexTreeWriter::insertEntry(IndexPageIo& io, EntryBytes leafEntry) {
  entry_.assign(leafEntry.begin(), leafEntry.end());
  return insertMade(io);
}

// Inserts entry_.
IndexTreeWriter::Insertion IndexTreeWriter::insertMade(IndexPageIo& io) {
  requirePlaceable(entry_);
  return guarded(io, [&] {
    const Path& path = descend(entry_);
    const Placed placed = placeInLeaf(path, load(path.back().page), entry_);
    if (placed.added) splitOverfull(path, placed.pos);
    return Insertion{placed.added, placed.newKey};
  });
}

IndexTreeWriter::SortedInsertion IndexTreeWriter::insertSorted(IndexPageIo& io,
                                                               std::span<const EntryBytes> entries) {
  for (const EntryBytes entry : entries) requirePlaceable(entry);
  return guarded(io, [&] {
    SortedInsertion result;
    std::size_t i = 0;
    while (i < entries.size()) {
      // One descent serves every following entry that belongs on the same
      // leaf, until a page on the path changes shape or grows its keys.
      entry_.assign(entries[i].begin(), entries[i].end());
      const Path& path = descend(entry_);
      const std::optional<Bound> bound = leafBound(path);
      IndexNode& leaf = load(path.back().page);
      if (!bound) {
        const std::size_t appended = appendRunToLastLeaf(path, leaf, entries, i, result);
        if (appended != 0) {
          i += appended;
          continue;
        }
      }
      for (;;) {
        i += placeRunInLeaf(leaf, entries, i, result);
        if (result.duplicate) return result;
        if (i == entries.size() || (bound && compareKeyAndRow(entries[i], *bound) > 0)) break;
        const Placed placed = placeInLeaf(path, leaf, entries[i]);
        if (!placed.added) {
          result.duplicate = i;
          return result;
        }
        result.newKeys += placed.newKey;
        ++i;
        if (placed.maxChanged || !fitsOnPage(format_, leaf)) {
          splitOverfull(path, placed.pos);
          break;
        }
        if (i == entries.size() || (bound && compareKeyAndRow(entries[i], *bound) > 0)) break;
      }
    }
    return result;
  });
}

// Places entries[from], entries[from + 1], ... in `leaf` in one pass, as
// long as each lies before the leaf's last entry (so nothing above changes)
// and the leaf holds them all without sharing a prefix (so nothing splits):
// what placeInLeaf() would do with each in turn, without moving the leaf's
// entries once per entry. Returns how many went in (none for fewer than
// two); an entry the leaf has already ends the run, in result.duplicate.
std::size_t IndexTreeWriter::placeRunInLeaf(IndexNode& leaf, std::span<const EntryBytes> entries,
                                            std::size_t from, SortedInsertion& result) {
  if (leaf.empty()) return 0;
  const std::size_t capacity = indexPageCapacity(format_);
  const EntryBytes last = leaf.keyAndRow(leaf.size() - 1);
  std::size_t end = from, bytes = leaf.entryBytes();
  while (end < entries.size() && bytes + entries[end].size() <= capacity &&
         compareKeyAndRow(entries[end], last) < 0)
    bytes += entries[end++].size();
  if (end - from < 2) return 0;

  // Each entry's place, and whether its key is new: an entry placed one by
  // one meets the run's entries before it and the leaf's entries after it.
  std::vector<std::size_t>& before = runPositions_;
  before.clear();
  std::size_t pos = leaf.lowerBound(entries[from]);
  for (std::size_t k = from; k < end; ++k) {
    const EntryBytes entry = entries[k];
    while (compareKeyAndRow(leaf.keyAndRow(pos), entry) < 0) ++pos;  // the last entry stops it
    if (compareKeyAndRow(leaf.keyAndRow(pos), entry) == 0) {
      result.duplicate = k;
      end = k;
      break;
    }
    const EntryBytes key = entry.first(entry.size() - kIndexRowPointerSize);
    const bool keyBefore = (k > from && sameBytes(entries[k - 1].first(entries[k - 1].size() - kIndexRowPointerSize), key)) ||
                           keyAt(leaf, pos, key, -1);
    result.newKeys += !keyBefore && !sameBytes(leaf.key(pos), key);
    before.push_back(pos);
  }
  if (end == from) return 0;
  leaf.insertRun(before, entries.subspan(from, end - from));
  touch(leaf);
  return end - from;
}

// Appends entries[from], entries[from + 1], ... past the last entry of the
// tree's last leaf, at the end of `path`, while no page above carries the
// leaf's last key (each page on the path reached its child as its tail):
// what placeInLeaf() would do with each in turn, without a search for its
// place or a walk up the path. The entry the leaf no longer holds splits it
// as it would one by one, and ends the run. Returns how many went in (none
// when entries[from] does not lie past the leaf's last entry).
std::size_t IndexTreeWriter::appendRunToLastLeaf(const Path& path, IndexNode& leaf,
                                                 std::span<const EntryBytes> entries, std::size_t from,
                                                 SortedInsertion& result) {
  if (leaf.nextPage != 0 || (leaf.empty() && path.size() > 1)) return 0;
  for (std::size_t level = 0; level + 1 < path.size(); ++level) {
    const IndexNode& parent = load(path[level].page);
    if (parent.tailPage == 0 || path[level].child < parent.size()) return 0;
  }
  if (!leaf.empty() && compareKeyAndRow(entries[from], leaf.keyAndRow(leaf.size() - 1)) <= 0) return 0;
  touch(leaf);
  std::size_t i = from;
  while (i < entries.size()) {
    // Sorted, so past the one before, and the leaf has no next page to look into.
    const EntryBytes entry = entries[i];
    const EntryBytes key = entry.first(entry.size() - kIndexRowPointerSize);
    const bool keyBefore = !leaf.empty() && sameBytes(leaf.key(leaf.size() - 1), key);
    if (i > from && compareKeyAndRow(entries[i - 1], entry) >= 0) {
      // The entry before again (or out of order): the general path names
      // the duplicate as one-by-one inserts would.
      return i - from;
    }
    leaf.append(entry);
    result.newKeys += !keyBefore;
    ++i;
    if (!fitsOnPage(format_, leaf)) {
      splitOverfull(path, leaf.size() - 1);
      break;
    }
  }
  return i - from;
}

void IndexTreeWriter::requirePlaceable(EntryBytes entry) const {
  JET_CHECK(entry.size() >= kIndexRowPointerSize, "an index entry without its row");
  if (entry.size() + kIndexChildPointerSize > maxEntrySize())
    throw Error(ErrorCode::Unsupported,
                "an index key of " + std::to_string(entry.size() - kIndexRowPointerSize) +
                    " bytes is longer than this program can place on index pages");
}

// Adds `entry` to `leaf`, the page at the end of `path`, where it belongs;
// the pages above learn a new last key. Splitting what no longer fits is
// left to the caller.
IndexTreeWriter::Placed IndexTreeWriter::placeInLeaf(const Path& path, IndexNode& leaf, EntryBytes entry) {
  Placed placed;
  placed.pos = leaf.lowerBound(entry);
  if (placed.pos < leaf.size() && compareKeyAndRow(leaf.keyAndRow(placed.pos), entry) == 0) return placed;
  const EntryBytes keyPart = entry.first(entry.size() - kIndexRowPointerSize);
  placed.newKey = !keyAt(leaf, placed.pos, keyPart, -1) && !keyAt(leaf, placed.pos, keyPart, +1);
  leaf.insert(placed.pos, entry);
  touch(leaf);
  placed.added = true;
  if (placed.pos + 1 == leaf.size()) {
    maxChanged(path, path.size() - 1, entry);
    placed.maxChanged = true;
  }
  return placed;
}

// The last entry that may go on the leaf at the end of `path` without a
// descent of its own: the key its nearest bounded ancestor holds for the
// subtree the path went into (none on the tree's right edge).
std::optional<IndexTreeWriter::Bound> IndexTreeWriter::leafBound(const Path& path) {
  for (std::size_t level = path.size() - 1; level-- > 0;) {
    IndexNode& parent = load(path[level].page);
    const std::size_t child = path[level].child;
    // descend() sends whatever lies past the last entry of a page without a
    // tail to that entry's child.
    if (child < parent.size() && (child + 1 < parent.size() || parent.tailPage != 0))
      return copyOf(parent.keyAndRow(child));
  }
  return std::nullopt;
}

// The last key below the page at `level` of `path` is now `newMax` (bytes
// of no page above it): the entries above that carry it follow.
void IndexTreeWriter::maxChanged(const Path& path, std::size_t level, EntryBytes newMax) {
  for (std::size_t l = level; l-- > 0;) {
    IndexNode& parent = load(path[l].page);
    const std::size_t i = path[l].child;
    if (i >= parent.size()) continue;  // the tail: the parent's own last key moves too
    parent.replace(i, makeInnerEntry(newMax, parent.child(i)));
    touch(parent);
    if (i + 1 < parent.size() || parent.tailPage != 0) return;
  }
}

// Splits, from the leaf up, every page of `path` whose entries no longer
// fit. `insertedAt` is where the leaf took its new entry (or kNoPosition).
void IndexTreeWriter::splitOverfull(const Path& path, std::size_t insertedAt) {
  std::size_t at = insertedAt;
  for (std::size_t level = path.size(); level-- > 0;) {
    // A page this call left alone fits, as it did when it was read or made.
    const Kept* kept = kept_.find(path[level].page);
    if (kept == nullptr || !kept->dirty || (!released_.empty() && released_.contains(path[level].page))) {
      at = kNoPosition;
      continue;
    }
    IndexNode& node = load(path[level].page);
    if (fitsOnPage(format_, node)) {
      at = kNoPosition;
      continue;
    }
    const bool appending = at != kNoPosition && at + 1 == node.size() && node.nextPage == 0;
    if (level == 0) splitRoot(appending);
    else at = split(path, level, appending);
  }
}

// Where `node` splits: before its new last entry when appending (so that
// pages filled in key order stay full), else where the two parts come
// closest in size; always where both parts fit.
std::size_t IndexTreeWriter::splitPoint(const IndexNode& node, bool appending) const {
  const std::size_t n = node.size();
  if (appending && n >= 2 && fitsWithoutLast(format_, node)) return n - 1;
  const std::size_t capacity = indexPageCapacity(format_);
  const SplitSizes sizes = splitSizes(format_, node);
  auto fits = [&](std::size_t k) { return sizes.left[k] <= capacity && sizes.right[k] <= capacity; };
  if (appending && n >= 2 && fits(n - 1)) return n - 1;
  std::size_t best = 0, bestGap = 0;
  for (std::size_t k = 1; k < n; ++k) {
    if (!fits(k)) continue;
    const std::size_t gap = sizes.left[k] > sizes.right[k] ? sizes.left[k] - sizes.right[k]
                                                            : sizes.right[k] - sizes.left[k];
    if (best == 0 || gap < bestGap) {
      best = k;
      bestGap = gap;
    }
  }
  JET_CHECK(best != 0, "index page " + std::to_string(node.number) + " cannot be split into pages that fit");
  return best;
}

// Moves the children of inner page `left` from its entry `from` on, and its
// tail, to `right`. Returns the last key left below `left`.
IndexTreeWriter::Bound IndexTreeWriter::cutInner(IndexNode& left, IndexNode& right,
                                                 std::size_t from) {
  left.moveEntriesFrom(from, right);
  right.tailPage = left.tailPage;
  left.tailPage = 0;
  Bound leftMax = copyOf(left.keyAndRow(left.size() - 1));
  normalize(left);
  // The children either side of the cut now have different parents.
  linkChildren(left.childAt(left.childCount() - 1), right.childAt(0), false);
  touch(left);
  touch(right);
  return leftMax;
}

// Moves the entries of `left` from `from` on (and an inner page's tail) to
// the new page `right`. Returns the last key left below `left`.
IndexTreeWriter::Bound IndexTreeWriter::divide(IndexNode& left, IndexNode& right,
                                               std::size_t from) {
  Bound leftMax;
  if (left.leaf) {
    left.moveEntriesFrom(from, right);
    leftMax = copyOf(left.keyAndRow(left.size() - 1));
  } else {
    leftMax = cutInner(left, right, from);
  }
  JET_CHECK(fitsOnPage(format_, left) && fitsOnPage(format_, right),
            "index page " + std::to_string(left.number) + " could not be split into pages that fit");
  return leftMax;
}

// Splits the page at `level` (not the root) into itself and a new page
// after it. Returns where its parent took the new entry.
std::size_t IndexTreeWriter::split(const Path& path, std::size_t level, bool appending) {
  IndexNode& node = load(path[level].page);
  const std::size_t k = splitPoint(node, appending);
  IndexNode& right = create(node.leaf);
  const Bound leftMax = divide(node, right, k);
  right.prevPage = node.number;
  right.nextPage = node.nextPage;
  if (node.nextPage != 0) {
    IndexNode& next = load(node.nextPage);
    next.prevPage = right.number;
    touch(next);
  }
  node.nextPage = right.number;
  touch(node);

  IndexNode& parent = load(path[level - 1].page);
  const std::size_t i = childIndex(parent, node.number, path[level - 1].child);
  if (i >= parent.size()) parent.tailPage = right.number;
  else parent.setChild(i, right.number);
  parent.insert(i, makeInnerEntry(leftMax, node.number));
  touch(parent);
  return i;
}

// The root keeps its page: its entries move down into two new pages, and
// it becomes an inner page over them.
void IndexTreeWriter::splitRoot(bool appending) {
  IndexNode& root = load(root_);
  const std::size_t k = splitPoint(root, appending);
  IndexNode& left = create(root.leaf);
  root.moveEntriesFrom(0, left);
  left.tailPage = root.tailPage;
  IndexNode& right = create(root.leaf);
  const Bound leftMax = divide(left, right, k);
  left.nextPage = right.number;
  right.prevPage = left.number;
  root.leaf = false;
  root.prevPage = root.nextPage = 0;
  root.tailPage = right.number;
  root.insert(0, makeInnerEntry(leftMax, left.number));
  touch(root);
}

// --- Remove -------------------------------------------------------------------

bool IndexTreeWriter::remove(IndexPageIo& io, const KeyBytes& key, RowLocation row) {
  return guarded(io, [&] {
    makeLeafEntry(key, row, entry_);
    const Bound& entry = entry_;
    const Path& path = descend(entry);
    IndexNode& leaf = load(path.back().page);
    const std::size_t pos = leaf.lowerBound(entry);
    if (pos == leaf.size() || compareKeyAndRow(leaf.keyAndRow(pos), entry) != 0) return false;
    leaf.erase(pos);
    touch(leaf);
    const std::size_t level = path.size() - 1;
    if (leaf.empty()) {
      if (level > 0) removeChild(path, level);
    } else if (pos == leaf.size()) {
      maxChanged(path, level, copyOf(leaf.keyAndRow(pos - 1)));
    }
    // A new last key may be longer than the old one in the pages above.
    splitOverfull(path, kNoPosition);
    mergeUnderfull(path);
    collapseRoot();
    return true;
  });
}

// The page at `level` of `path` is empty: it leaves the chain of its level
// and its parent, which in turn goes when it has no children left.
void IndexTreeWriter::removeChild(const Path& path, std::size_t level) {
  IndexNode& node = load(path[level].page);
  const std::uint32_t number = node.number, prev = node.prevPage, next = node.nextPage;
  if (prev != 0) {
    IndexNode& before = load(prev);
    before.nextPage = next;
    touch(before);
  }
  if (next != 0) {
    IndexNode& after = load(next);
    after.prevPage = prev;
    touch(after);
  }
  release(number);

  IndexNode& parent = load(path[level - 1].page);
  const std::size_t i = childIndex(parent, number, path[level - 1].child);
  const bool wasLast = i + 1 == parent.childCount();
  if (i >= parent.size()) parent.tailPage = 0;
  else parent.erase(i);
  touch(parent);
  if (parent.childCount() == 0) {
    if (level - 1 == 0) parent.leaf = true;  // an empty tree: an empty leaf root
    else removeChild(path, level - 1);
    return;
  }
  Bound newMax;
  if (wasLast) newMax = copyOf(parent.keyAndRow(parent.size() - 1));
  normalize(parent);
  if (wasLast) maxChanged(path, level - 1, newMax);
}

// Merges, from the leaf up, each page of `path` that is less than a quarter
// full with a neighbour, where the two fit in three quarters of a page.
void IndexTreeWriter::mergeUnderfull(const Path& path) {
  const std::size_t threshold = indexPageCapacity(format_) / 4;
  for (std::size_t level = path.size(); level-- > 1;) {
    const std::uint32_t number = path[level].page;
    if (!released_.empty() && released_.contains(number)) continue;
    if (load(number).entryBytes() >= threshold) continue;
    IndexNode& parent = load(path[level - 1].page);
    for (std::size_t i = 0; i < parent.childCount(); ++i) {
      if (parent.childAt(i) != number) continue;
      mergeWithNeighbour(parent, i);
      break;
    }
  }
}

bool IndexTreeWriter::mergeWithNeighbour(IndexNode& parent, std::size_t index) {
  if (parent.childCount() < 2) return false;
  const std::size_t j = index + 1 < parent.childCount() ? index : index - 1;
  IndexNode& left = load(parent.childAt(j));
  IndexNode& right = load(parent.childAt(j + 1));
  if (left.leaf != right.leaf)
    damaged(parent.number, "has children of different levels");
  // The left page's tail becomes an entry, carrying the key the parent holds for it.
  const EntryBytes leftMax = parent.keyAndRow(j);
  std::size_t combined = left.entryBytes() + right.entryBytes();
  if (!left.leaf && left.tailPage != 0) combined += leftMax.size() + kIndexChildPointerSize;
  if (combined > indexPageCapacity(format_) * 3 / 4) return false;

  if (!left.leaf) {
    if (left.tailPage != 0) {
      left.append(makeInnerEntry(leftMax, left.tailPage));
      left.tailPage = 0;
    }
    linkChildren(left.child(left.size() - 1), right.childAt(0), true);
    right.moveEntriesFrom(0, left);
    left.tailPage = right.tailPage;
    normalize(left);
  } else {
    right.moveEntriesFrom(0, left);
  }
  left.nextPage = right.nextPage;
  if (right.nextPage != 0) {
    IndexNode& after = load(right.nextPage);
    after.prevPage = left.number;
    touch(after);
  }
  touch(left);
  const std::uint32_t leftNumber = left.number;
  release(right.number);

  // The right page's entry (or tail) now leads to the merged page.
  parent.erase(j);
  if (j < parent.size()) parent.setChild(j, leftNumber);
  else parent.tailPage = leftNumber;
  touch(parent);
  normalize(parent);
  return true;
}

// A root with a single child takes over its entries, level by level.
void IndexTreeWriter::collapseRoot() {
  for (;;) {
    IndexNode& root = load(root_);
    if (root.leaf || root.childCount() != 1) return;
    const std::uint32_t only = root.childAt(0);
    IndexNode& child = load(only);
    root.leaf = child.leaf;
    root.takeEntries(std::move(child));
    root.tailPage = child.tailPage;
    root.prevPage = root.nextPage = 0;
    touch(root);
    release(only);
  }
}

// --- Inner pages ------------------------------------------------------------

// An inner page with one child stores it as an entry; with more, the last
// is the tail.
void IndexTreeWriter::normalize(IndexNode& inner) {
  if (inner.leaf) return;
  if (inner.size() == 0 && inner.tailPage != 0) {
    const Bound max = subtreeMax(inner.tailPage);
    inner.insert(0, makeInnerEntry(max, inner.tailPage));
    inner.tailPage = 0;
    touch(inner);
  } else if (inner.size() >= 2 && inner.tailPage == 0) {
    inner.tailPage = inner.child(inner.size() - 1);
    inner.erase(inner.size() - 1);
    touch(inner);
  }
}

// Links (or unlinks) two neighbouring inner pages; leaves stay chained
// across parents, so leaves are left alone.
void IndexTreeWriter::linkChildren(std::uint32_t left, std::uint32_t right, bool linked) {
  IndexNode& a = load(left);
  if (a.leaf) return;
  IndexNode& b = load(right);
  a.nextPage = linked ? right : 0;
  b.prevPage = linked ? left : 0;
  touch(a);
  touch(b);
}

// Where `child` is among the children of `parent`: at `hint`, unless the
// parent's entries have moved since the path was taken.
std::size_t IndexTreeWriter::childIndex(const IndexNode& parent, std::uint32_t child,
                                        std::size_t hint) const {
  if (hint < parent.childCount() && parent.childAt(hint) == child) return hint;
  for (std::size_t i = 0; i < parent.childCount(); ++i)
    if (parent.childAt(i) == child) return i;
  damaged(parent.number, "does not lead to its child " + std::to_string(child));
}

IndexTreeWriter::Bound IndexTreeWriter::subtreeMax(std::uint32_t page) {
  std::uint32_t number = page;
  for (std::size_t level = 0; level < kMaxIndexDepth; ++level) {
    IndexNode& node = load(number);
    if (node.leaf) {
      if (node.empty()) damaged(number, "is an empty leaf below the root");
      return copyOf(node.keyAndRow(node.size() - 1));
    }
    if (node.childCount() == 0) damaged(number, "is an inner page without children");
    number = node.childAt(node.childCount() - 1);
  }
  damaged(page, "heads a subtree deeper than " + std::to_string(kMaxIndexDepth) + " levels (a loop?)");
}

}  // namespace jet
