// Index tree walks and seeks (see index_reader.h).
#include "jet/index/index_reader.h"

#include <algorithm>

#include "jet/base/error_context.h"

namespace jet {
namespace {

std::size_t childCount(const IndexPage& page) {
  return page.entries.size() + (page.tailPage != 0 ? 1 : 0);
}

std::uint32_t childAt(const IndexPage& page, std::size_t i) {
  return i < page.entries.size() ? page.entries[i].child : page.tailPage;
}

bool keyLess(const KeyBytes& a, const KeyBytes& b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end());
}

// Position of the first entry of `page` whose key is >= `key`.
std::size_t lowerBound(const IndexPage& page, const KeyBytes& key) {
  const auto it = std::partition_point(page.entries.begin(), page.entries.end(),
                                       [&](const IndexEntry& e) { return keyLess(e.key, key); });
  return static_cast<std::size_t>(it - page.entries.begin());
}

IndexKeyEncoder makeEncoder(DatabaseFile& db, const TableDef& table, const RealIndexDef& index) {
  return inFile(db.path(), [&] {
    return IndexKeyEncoder(table, index, db.format().version, db.header().codePage);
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
  std::string names;
  for (const IndexDef& logical : table.indexes) {
    if (logical.realIndex != index.number) continue;
    names += (names.empty() ? "\"" : ", \"") + logical.name + "\"";
  }
  if (names.empty()) names = "#" + std::to_string(index.number);
  return "index " + names + " of table \"" + table.name + "\"";
}

// --- IndexCursor -------------------------------------------------------------

IndexPage IndexCursor::load(std::uint32_t number) {
  if (!visited_.insert(number).second)
    throwCorrupt("the index tree reaches page " + std::to_string(number) + " twice");
  if (path_.size() >= kMaxIndexDepth)
    throwCorrupt("the index tree is deeper than " + std::to_string(kMaxIndexDepth) + " levels");
  return reader_->parsePage(number);
}

void IndexCursor::descend(std::uint32_t number) {
  for (;;) {
    IndexPage page = load(number);
    if (page.leaf) {
      leaf_ = std::move(page);
      haveLeaf_ = true;
      nextPos_ = 0;
      return;
    }
    path_.push_back({std::move(page), 0});
    Frame& frame = path_.back();
    if (childCount(frame.page) == 0) return;  // an empty inner page: nothing below
    number = childAt(frame.page, frame.nextChild++);
  }
}

bool IndexCursor::advance() {
  for (;;) {
    if (haveLeaf_ && nextPos_ < leaf_.entries.size()) {
      current_ = nextPos_++;
      return true;
    }
    haveLeaf_ = false;
    while (!path_.empty() && path_.back().nextChild >= childCount(path_.back().page))
      path_.pop_back();
    if (path_.empty()) return false;
    Frame& frame = path_.back();
    descend(childAt(frame.page, frame.nextChild++));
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

IndexPage IndexReader::parsePage(std::uint32_t number) const {
  const PagePtr page = db_.pages().get(number);
  return parseIndexPage(db_.format(), number, page->bytes());
}

IndexPage IndexReader::readPage(std::uint32_t number) const {
  return withContext([&] { return parsePage(number); });
}

IndexCursor IndexReader::begin() const {
  IndexCursor cursor(*this);
  withContext([&] { cursor.descend(index_.rootPage); });
  return cursor;
}

IndexCursor IndexReader::seek(const KeyBytes& key) const {
  IndexCursor cursor(*this);
  withContext([&] {
    std::uint32_t number = index_.rootPage;
    for (;;) {
      IndexPage page = cursor.load(number);
      const std::size_t pos = lowerBound(page, key);
      if (page.leaf) {
        cursor.leaf_ = std::move(page);
        cursor.haveLeaf_ = true;
        cursor.nextPos_ = pos;
        return;
      }
      // An inner entry carries the last key below it: the first child whose
      // entry is >= key holds the first such key (or the tail child does).
      const std::size_t children = childCount(page);
      cursor.path_.push_back({std::move(page), std::min(pos + 1, children)});
      if (pos >= children) return;
      number = childAt(cursor.path_.back().page, pos);
    }
  });
  return cursor;
}

std::optional<IndexEntry> IndexReader::find(const KeyBytes& key) const {
  IndexCursor cursor = seek(key);
  if (cursor.next() && cursor.entry().key == key) return cursor.entry();
  return std::nullopt;
}

}  // namespace jet
