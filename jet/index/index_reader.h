// Reading a table through one of its indexes: entries in key order, and
// seeks to a key.
//
// The reader walks the index tree from its root: an inner page's children
// are the pages its entries point at, then its tail page; the leaves, read
// left to right, give the entries in key order. Each walk visits a page at
// most once (a page reached twice means a damaged tree and is reported, so
// a loop in the file cannot make the walk endless), and only the pages on
// the current path are held by a cursor.
//
// Pages are decoded once and kept in the page cache's decoded forms (see
// decoded_pages.h), tied to the bytes they came from: a seek through pages
// read before costs a search of each, not a parse, and a page that changes
// (a write, a rollback, the file reopened) is decoded again.
//
// Entries the open transaction holds back for the index are added to its
// tree before each seek or walk begins (see held_index_entries.h).
//
// Every jet::Error leaving these classes names the file, the table and the
// index.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "jet/page/database_file.h"
#include "jet/index/index_page.h"
#include "jet/index/index_page_writer.h"
#include "jet/index/key_encoder.h"

namespace jet {

class IndexReader;

// A position in an index, moving forward in key order. Starts before its
// first entry: call next() to reach it.
class IndexCursor {
 public:
  // Moves to the next entry. Returns false at the end of the index.
  bool next();

  // The current entry and the leaf page it is on (valid after next()
  // returned true).
  const IndexEntry& entry() const { return entry_; }
  std::uint32_t leafPage() const { return leaf_->number; }

 private:
  friend class IndexReader;
  using Node = std::shared_ptr<const IndexNode>;
  struct Frame {
    Node page;
    std::size_t nextChild = 0;
  };

  explicit IndexCursor(const IndexReader& reader) : reader_(&reader) {}
  Node load(std::uint32_t number);
  // Goes down from `number` to its leftmost leaf.
  void descend(std::uint32_t number);
  bool advance();

  const IndexReader* reader_;
  std::vector<Frame> path_;  // inner pages above the current leaf
  Node leaf_;
  std::size_t nextPos_ = 0;  // next entry of leaf_ to hand out
  IndexEntry entry_;         // the current entry, copied out of leaf_
  std::unordered_set<std::uint32_t> visited_;
};

class IndexReader {
 public:
  // Reads real index `index` of `table` in `db`. The reader refers to all
  // three (and its cursors to the reader): they must outlive it.
  IndexReader(DatabaseFile& db, const TableDef& table, const RealIndexDef& index);

  const TableDef& table() const { return table_; }
  const RealIndexDef& index() const { return index_; }
  // "index \"Name\" of table \"T\"" (all logical names sharing the index).
  const std::string& label() const { return label_; }

  // The key layout of this index (to encode rows and seek keys).
  const IndexKeyEncoder& keys() const { return keys_; }

  // A cursor before the first entry.
  IndexCursor begin() const;

  // A cursor before the first entry whose key is >= `key` (compared byte by
  // byte, a shorter key that is a prefix of a longer one sorting first, so
  // that a prefix of a compound key finds the first entry starting with it).
  IndexCursor seek(const KeyBytes& key) const;

  // The first entry whose key equals `key`, or std::nullopt.
  std::optional<IndexEntry> find(const KeyBytes& key) const;

  // Parses index page `number` of this index (for tools that check the tree).
  IndexPage readPage(std::uint32_t number) const;

  // Runs `fn`, giving any jet::Error it throws the file, table and index.
  // Only the public entry points (and the cursor's next()) run through it,
  // once each, so that the table and index are named once.
  template <class Fn>
  auto withContext(Fn&& fn) const -> decltype(fn()) {
    try {
      return fn();
    } catch (const Error& e) {
      rethrowWithContext(e);
    }
  }

 private:
  friend class IndexCursor;
  [[noreturn]] void rethrowWithContext(const Error& e) const;
  // Entries the open transaction holds back for this index go into the
  // tree before it is read (see held_index_entries.h).
  void settleHeldEntries() const;
  // Page `number` decoded (kept or made), without the context.
  std::shared_ptr<const IndexNode> node(std::uint32_t number) const;

  DatabaseFile& db_;
  const TableDef& table_;
  const RealIndexDef& index_;
  std::string label_;
  IndexKeyEncoder keys_;
};

// "index \"A\" of table \"T\"", naming every logical index that shares
// real index `index` (or its number when none does).
std::string describeIndex(const TableDef& table, const RealIndexDef& index);
// "index A" (or "index A, B"; "index #3" when no logical index names it):
// how a refusal names the index to the person who can act on it.
std::string indexName(const TableDef& table, const RealIndexDef& index);

}  // namespace jet
