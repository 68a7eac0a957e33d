// Index tree walks and seeks (see index_reader.h).
#include "jet/index/index_reader.h"

#include <algorithm>
#include <cstring>

#include "jet/base/error_context.h"
#include "jet/index/held_index_entries.h"

namespace jet {
namespace {

using Node = IndexNode;

// Orders stored key bytes against a key: byte by byte, a prefix first.
bool keyLess(EntryBytes stored, const KeyBytes& key) {
  // Only the bytes both sides have are compared; with none in common memcmp is skipped, as an
  // empty view may carry a null pointer.
  const std::size_t common = std::min(stored.size(), key.size());
  const int order = common == 0 ? 0 : std::memcmp(stored.data(), key.data(), common);
  // On a tie the lengths decide: stored 7F 01 is not less than key 7F, so a seek for the prefix 7F
  // stops at it, while stored 7F is less than key 7F 01.
  return order < 0 || (order == 0 && stored.size() < key.size());
}

// Position of the first entry of `node` whose key is >= `key`.
std::size_t lowerBound(const Node& node, const KeyBytes& key) {
  // Entries before `low` are known to be less than the key, those from low + count on are not.
  // With keys 10, 20, 20, 30 and key 20 the result is 1, the first of the equals; past all entries
  // it is node.size().
  std::size_t low = 0, count = node.size();
  while (count > 0) {
    const std::size_t half = count / 2;
    if (keyLess(node.key(low + half), key)) {
      low += half + 1;
      count -= half + 1;
    } else {
      count = half;
    }
  }
  return low;
}

// What a decoded page holds in memory, near enough for the cache's budget.
std::size_t memoryOf(const Node& node) {
  return sizeof(Node) + node.entryBytes() + node.size() * sizeof(std::uint32_t) + 64;
}

IndexKeyEncoder makeEncoder(DatabaseFile& db, const TableDef& table, const RealIndexDef& index) {
  return inFile(db.path(), [&] {
    return IndexKeyEncoder(table, index, db.format().version, db.header().codePage, db.header().isAce());
  });
}

}  // namespace

std::string indexName(const TableDef& table, const RealIndexDef& index) {
  std::string names;
  for (const IndexDef& logical : table.indexes)
    if (logical.realIndex == index.number) names += (names.empty() ? "" : ", ") + logical.name;
  return "index " + (names.empty() ? "#" + std::to_string(index.number) : names);
}

std::string describeIndex(const TableDef& table, const RealIndexDef& index) {
  // Appended piece by piece: gcc 12 warns falsely of overlapping copies
  // in the chained operator+ form at -O3.
  std::string label = "index ";
  // Picks the separator before each name and, if still false after the loop, the fallback to the
  // number.
  bool named = false;
  for (const IndexDef& logical : table.indexes) {
    if (logical.realIndex != index.number) continue;
    label.append(named ? ", \"" : "\"").append(logical.name).append("\"");
    named = true;
  }
  if (!named) label.append("#").append(std::to_string(index.number));
  return label.append(" of table \"").append(table.name).append("\"");
}

// --- IndexCursor -------------------------------------------------------------

IndexCursor::Node IndexCursor::load(std::uint32_t number) {
  // visited_ lasts as long as the cursor, so a page met during the seek is also refused if a later
  // advance() leads to it.
  if (!visited_.insert(number).second)
    throwCorrupt("the index tree reaches page " + std::to_string(number) + " twice");
  // path_ holds the inner pages above the one about to be read, so a full path means that page
  // would lie one level too deep.
  if (path_.size() >= kMaxIndexDepth)
    throwCorrupt("the index tree is deeper than " + std::to_string(kMaxIndexDepth) + " levels");
  return reader_->node(number);
}

// Expects path_ to end at the parent of `number` (or to be empty for the root). It may return
// without a leaf; advance() copes with that.
void IndexCursor::descend(std::uint32_t number) {
  for (;;) {
    Node page = load(number);
    if (page->leaf) {
      leaf_ = std::move(page);
      nextPos_ = 0;
      return;
    }
    path_.push_back({std::move(page), 0});
    Frame& frame = path_.back();
    // The frame stays with nextChild 0 of 0 children, which advance() sees as used up and pops.
    if (frame.page->childCount() == 0) return;  // an empty inner page: nothing below
    // Stepping nextChild before going down makes the climb back resume at the next sibling.
    number = frame.page->childAt(frame.nextChild++);
  }
}

// Loops because a descent can end in an empty leaf or an empty inner page. At the end leaf_ and
// path_ are both empty, so further calls return false again.
bool IndexCursor::advance() {
  for (;;) {
    if (leaf_ && nextPos_ < leaf_->size()) {
      const EntryBytes key = leaf_->key(nextPos_);
      // Copied, so that the entry does not depend on the leaf staying in memory.
      entry_.key.assign(key.begin(), key.end());
      entry_.row = leaf_->row(nextPos_);
      ++nextPos_;
      return true;
    }
    leaf_.reset();
    // Climbs past used-up pages: with a parent at child 3 of 3 and a grandparent at 1 of 2, the
    // parent goes and the grandparent's second child is next.
    while (!path_.empty() && path_.back().nextChild >= path_.back().page->childCount())
      path_.pop_back();
    if (path_.empty()) return false;
    Frame& frame = path_.back();
    // descend() may grow path_ and so invalidate `frame`; it must not be used after this call.
    descend(frame.page->childAt(frame.nextChild++));
  }
}

bool IndexCursor::next() {
  return reader_->withContext([&] { return advance(); });
}

// --- IndexReader -------------------------------------------------------------

IndexReader::IndexReader(DatabaseFile& db, const TableDef& table, const RealIndexDef& index)
    : db_(db),
      table_(table),
      index_(index),
      label_(describeIndex(table, index)),
      keys_(makeEncoder(db, table, index)) {}

void IndexReader::rethrowWithContext(const Error& e) const {
  throw e.within(label_).inFile(db_.path());
}

std::shared_ptr<const IndexNode> IndexReader::node(std::uint32_t number) const {
  // The shared pointer keeps the decoded node alive for a cursor whatever the cache drops
  // meanwhile.
  return db_.pages().decoded().get<IndexNode>(
      number,
      [&] {
        const PagePtr page = db_.pages().get(number);
        return std::make_shared<const IndexNode>(decodeIndexNode(db_.format(), number, page->bytes()));
      },
      memoryOf);
}

void IndexReader::settleHeldEntries() const {
  inFile(db_.path(), [&] { db_.heldIndexEntries().settle(index_.rootPage); });
}

IndexPage IndexReader::readPage(std::uint32_t number) const {
  // Settling comes first because it can change the very page about to be read.
  settleHeldEntries();
  return withContext([&] {
    const PagePtr page = db_.pages().get(number);
    // Parsed afresh from the page's bytes, not taken from the decoded nodes that seeks share.
    return parseIndexPage(db_.format(), number, page->bytes());
  });
}

IndexCursor IndexReader::begin() const {
  settleHeldEntries();
  IndexCursor cursor(*this);
  withContext([&] { cursor.descend(index_.rootPage); });
  return cursor;
}

IndexCursor IndexReader::seek(const KeyBytes& key) const {
  settleHeldEntries();
  IndexCursor cursor(*this);
  withContext([&] {
    std::uint32_t number = index_.rootPage;
    for (;;) {
      IndexCursor::Node page = cursor.load(number);
      const std::size_t pos = lowerBound(*page, key);
      if (page->leaf) {
        cursor.leaf_ = std::move(page);
        // May equal the leaf's size; the first next() then moves on to the following leaf through
        // path_.
        cursor.nextPos_ = pos;
        return;
      }
      // An inner entry carries the last key below it: the first child whose
      // entry is >= key holds the first such key (or the tail child does).
      const std::size_t children = page->childCount();
      // Past every entry and no tail: nothing below reaches the key. The frame is stored as used
      // up and leaf_ stays null, so next() climbs to the next subtree, or ends.
      if (pos >= children) {
        cursor.path_.push_back({std::move(page), children});
        return;
      }
      // Read before `page` is moved into the frame below. The frame resumes at pos + 1: going into
      // child 1 leaves child 2 as the next to visit.
      number = page->childAt(pos);
      cursor.path_.push_back({std::move(page), pos + 1});
    }
  });
  return cursor;
}

std::optional<IndexEntry> IndexReader::find(const KeyBytes& key) const {
  IndexCursor cursor = seek(key);
  // The seek may stop at a larger key, or a longer one starting with `key`, hence the test for
  // equality. The entry is returned by copy, as the cursor ends here.
  if (cursor.next() && cursor.entry().key == key) return cursor.entry();
  return std::nullopt;
}

}  // namespace jet
