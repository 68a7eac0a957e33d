// Entries of indexes whose keys need not be unique, held back within the
// open transaction and added to their trees in key order.
//
// Rows inserted one after another land all over such an index (a day book's
// date index takes each row on a leaf of its own), and adding each entry at
// once walks the tree to a leaf that is seldom still in the processor's
// caches. Held back and sorted, a transaction's entries reach each leaf
// together. Nothing changes for anyone who looks:
//  - a held entry is added before anything reads the tree: every public
//    entry point of IndexReader settles the index first, the row writer
//    settles it before it looks for or removes an entry, and the commit
//    settles every index before its pages go to the store;
//  - the entries added, the order within the tree, the splits' rules and
//    the table definition's count of distinct keys are those of adding
//    each entry at once: insertions into a B-tree commute, and a key counts
//    as new when no entry had it before, whichever entry brings it;
//  - a rollback drops what is held with everything else;
//  - a unique index (or a primary key) is searched for each row's key
//    before the row is written; its entry is held only when its key lies
//    above every key of the index, in the tree and held (see keysBelow), as
//    an auto-numbered key does. Everyone who adds to or searches such a
//    tree otherwise settles it first, so while entries are held for it,
//    they are all above every key in its tree.
// Adding held entries meets the tree's pages for the first time, so damage
// in an index may be met here, later than the insert that held the entry.
// A failure part-way may leave the tree half-changed: the transaction is
// then abandoned through the hook its owner set (see onFailure), the held
// entries are dropped and the error goes to whoever asked; the commit
// refuses after that, and the file stays as it was.
//
// Held entries are bounded: an index holding kMaxHeldEntries is settled at
// the next entry it is given.
//
// The writer of each tree is kept from one transaction to the next with the
// index pages it parsed (IndexTreeWriter uses a parsed page again only
// while the page holds the bytes it was parsed from), up to kKeptTreeBytes
// for all of them together: past that, the tree just settled forgets its
// pages.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "jet/base/error.h"
#include "jet/index/key_encoder.h"
#include "jet/page/database_file.h"
#include "jet/table/table_def.h"

namespace jet {

class IndexTreeWriter;  // jet/index/index_tree_writer.h

class HeldIndexEntries {
 public:
  static constexpr std::size_t kMaxHeldEntries = std::size_t{1} << 18;
  static constexpr std::size_t kKeptTreeBytes = std::size_t{64} << 20;  // 64 MB

  // The index entries are held for, and what its errors name.
  struct Index {
    std::uint32_t tdefPage = 0;
    std::uint32_t realIndex = 0;  // in TableDef::realIndexes
    std::uint32_t rootPage = 0;
    RowLocation usageMap;
    std::string tableName;
    std::string label;  // "index \"Name\" of table \"T\""
    std::string name;   // "index Name", as a refusal of damage names it
  };

  explicit HeldIndexEntries(DatabaseFile& db);
  ~HeldIndexEntries();
  HeldIndexEntries(const HeldIndexEntries&) = delete;
  HeldIndexEntries& operator=(const HeldIndexEntries&) = delete;

  // Holds the entry of the row at `row` with `key` for `index`. Only inside
  // a transaction, within a row's write.
  void hold(const Index& index, const KeyBytes& key, RowLocation row);

  // Whether entries are held for the index whose tree starts at `rootPage`,
  // and whether the key of every one lies below `key` (compareKeys' order).
  enum class HeldKeys { None, AllBelow, NotAllBelow };
  HeldKeys keysBelow(std::uint32_t rootPage, const KeyBytes& key) const;

  // Adds the entries held for the index whose tree starts at `rootPage`
  // (none held: nothing to do, at the cost of a lookup).
  void settle(std::uint32_t rootPage) {
    if (!held_.empty()) settleIndex(rootPage);
  }
  // Adds every held entry (before a commit).
  void settleAll();
  // Forgets every held entry (the transaction was rolled back).
  void drop();
  bool empty() const { return held_.empty(); }

  // Called with the error when adding held entries failed part-way, before
  // that error goes on: the transaction must be rolled back. Set by the
  // transaction when it begins, cleared when it ends.
  void onFailure(std::function<void(const Error&)> abandon) { abandon_ = std::move(abandon); }

 private:
  struct Held;
  void settleIndex(std::uint32_t rootPage);
  void failed(const Error& cause);
  void add(Held& held);
  IndexTreeWriter& treeOf(const Index& index);
  void keepWithinBudget(const Index& settled);

  DatabaseFile& db_;
  std::map<std::uint32_t, std::unique_ptr<Held>> held_;  // by root page
  struct HeldSize {
    std::size_t entries = 0, bytes = 0;
  };
  std::map<std::uint32_t, HeldSize> lastHeld_;  // by root page: the last settled
  std::function<void(const Error&)> abandon_;
  std::map<std::pair<std::uint32_t, std::uint32_t>, std::unique_ptr<IndexTreeWriter>> trees_;
};

}  // namespace jet
