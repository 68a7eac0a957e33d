// The database consistency check (see check.h).
#include "jet/db/check.h"

#include <map>
#include <set>
#include <unordered_set>

#include "jet/page/data_page.h"
#include "jet/base/error_context.h"
#include "jet/index/index_reader.h"
#include "jet/page/usage_map.h"

namespace jet {
namespace {

// Both numbers appear as the file holds them, so page 12 row 3 reads "page 12 row 3" and can be
// matched with a page dump.
std::string at(RowLocation location) {
  return "page " + std::to_string(location.page) + " row " + std::to_string(location.row);
}

// Bytes are written in key order, two lower-case digits each with a space between: {0x7F, 0x0A}
// gives "7f 0a". An empty key gives an empty string.
std::string hex(const KeyBytes& key) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (std::uint8_t b : key) {
    if (!out.empty()) out += ' ';
    out += digits[b >> 4];
    out += digits[b & 0xF];
  }
  return out;
}

// The problems of one table or index, at most kMaxProblemsPerPart listed.
class Problems {
 public:
  // Keeps a reference to the result, so the CheckResult must outlive this object.
  Problems(CheckResult& result, std::string subject)
      : result_(result), subject_(std::move(subject)) {}
  // Copying is barred because the destructor may append a closing line; a copy would append it a
  // second time.
  Problems(const Problems&) = delete;
  Problems& operator=(const Problems&) = delete;
  // The closing line is written only here, when the total is known: 23 problems give 20 lines and
  // "and 3 more problems". The list is therefore complete only once this object is gone.
  ~Problems() {
    if (count_ > kMaxProblemsPerPart)
      result_.problems.push_back(subject_ + ": and " + std::to_string(count_ - kMaxProblemsPerPart) +
                                 " more problems");
  }

  void add(const std::string& what) {
    // Counts first, so problems past the limit still reach the total the destructor reports.
    if (++count_ <= kMaxProblemsPerPart) result_.problems.push_back(subject_ + ": " + what);
  }
  // An engine error, without the file's path and without our subject again.
  void add(const Error& e) {
    std::string what = e.detail();
    // The 2 covers the ": " after the subject; without this step add() would put the same subject
    // in the line twice.
    if (what.starts_with(subject_ + ": ")) what.erase(0, subject_.size() + 2);
    add(what);
  }

 private:
  CheckResult& result_;
  std::string subject_;
  std::size_t count_ = 0;
};

// The database's map of free pages. Access frees a page without clearing
// it, so a free page may still look like a data page full of rows.
constexpr RowLocation kFreePagesMap{1, 0};

// Data pages in use with at least one live row slot, by the TDEF page they
// name.
std::map<std::uint32_t, std::vector<std::uint32_t>> dataPagesByTable(Database& db) {
  // Pages are visited in rising number, so each table's list is in page order.
  std::map<std::uint32_t, std::vector<std::uint32_t>> pages;
  const Format& format = db.format();
  // This map has bits set for pages past the end of the file as well, so those must not count as
  // damage here.
  const UsageMap freePages =
      UsageMap::read(db.pages(), format, kFreePagesMap, UsageMap::BeyondEnd::Ignore);
  for (std::uint32_t number = 0; number < db.pages().pageCount(); ++number) {
    if (freePages.contains(number)) continue;
    const PagePtr page = db.pages().get(number);
    if (page->type() != static_cast<std::uint8_t>(PageType::Data)) continue;
    try {
      const Bytes bytes = page->bytes();
      const std::uint32_t slots = dataPageSlotCount(bytes, format);
      for (std::uint32_t slot = 0; slot < slots; ++slot) {
        if (dataPageSlot(bytes, format, slot).deleted()) continue;
        // The owner is taken from the page itself, independently of any table's usage map; that is
        // what lets checkOwnership compare the two. Long-value pages name "LVAL" here and so are
        // filed under that number, not under a table. One live slot is enough, and the break keeps
        // a page from being listed twice.
        pages[u32(bytes, format.dataTdefOffset, "data page owner")].push_back(number);
        break;
      }
    } catch (const Error&) {
      // A data page whose row table is damaged holds no readable rows; the
      // owning table's scan reports it if the table uses the page.
    }
  }
  return pages;
}

// One walk over an index tree, collecting its leaf entries in order and
// reporting what is wrong with its structure.
class TreeWalk {
 public:
  TreeWalk(const IndexReader& reader, Problems& problems) : reader_(reader), problems_(problems) {}

  // Returns false when part of the tree could not be read.
  bool run() {
    // The two later checks compare neighbours in the collected lists, so they run only after a
    // complete walk; gaps left by an unread page would show up as false problems.
    if (!visit(reader_.index().rootPage, 0)) return false;
    checkInnerEntriesBelowNextChild();
    checkLeafChain();
    return true;
  }
  const std::vector<IndexEntry>& entries() const { return entries_; }

 private:
  struct Leaf {
    std::uint32_t number, prev, next;
  };
  struct Bound {  // an inner entry and where the entries of its next child begin
    std::size_t nextStart;
    IndexEntry entry;
    std::uint32_t page;
  };

  // Goes depth first and left to right, which puts entries_ and leaves_ in tree order. A false
  // result ends the whole walk, since callers pass it straight up.
  bool visit(std::uint32_t number, std::size_t depth) {
    // Also stops a damaged tree whose child link leads back to an ancestor, which would otherwise
    // recurse in a circle.
    if (!visited_.insert(number).second) {
      problems_.add("the tree reaches page " + std::to_string(number) + " twice");
      return false;
    }
    // The root has depth 0, so exactly kMaxIndexDepth levels are accepted.
    if (depth >= kMaxIndexDepth) {
      problems_.add("the tree is deeper than " + std::to_string(kMaxIndexDepth) + " levels");
      return false;
    }
    IndexPage page;
    try {
      page = reader_.readPage(number);
    } catch (const Error& e) {
      problems_.add(e);
      return false;
    }
    // A wrong owner is reported but the walk goes on, as the page's entries can still be read and
    // checked.
    if (page.tdefPage != reader_.table().tdefPage)
      problems_.add("index page " + std::to_string(number) + " names table page " +
                    std::to_string(page.tdefPage) + ", not " +
                    std::to_string(reader_.table().tdefPage));
    if (page.leaf) {
      leaves_.push_back({number, page.prevPage, page.nextPage});
      entries_.insert(entries_.end(), page.entries.begin(), page.entries.end());
      return true;
    }
    // The tail page is one more child, without an inner entry of its own: 3 entries and a tail
    // page make 4 children, and the last one has no bound to compare.
    const std::size_t children = page.entries.size() + (page.tailPage != 0 ? 1 : 0);
    for (std::size_t i = 0; i < children; ++i) {
      const bool tail = i == page.entries.size();
      // Tells whether the child added entries. If it added none, entries_.back() would belong to
      // an earlier child, or not exist.
      const std::size_t before = entries_.size();
      if (!visit(tail ? page.tailPage : page.entries[i].child, depth + 1)) return false;
      if (tail) break;
      const IndexEntry& inner = page.entries[i];
      // The inner entry may equal the last entry below it but must not be less.
      if (entries_.size() > before &&
          compareEntries(entries_.back().key, entries_.back().row, inner.key, inner.row) > 0)
        problems_.add("the entry for " + at(inner.row) + " on inner page " +
                      std::to_string(number) + " is below the last entry of its child page " +
                      std::to_string(inner.child));
      // The current size is the index the next child's first entry will get. With children of 3
      // and 2 entries, the bounds are recorded with nextStart 3 and 5.
      bounds_.push_back({entries_.size(), inner, number});
    }
    return true;
  }

  // Runs after the walk because the entries of the next child are not yet read when a bound is
  // recorded.
  void checkInnerEntriesBelowNextChild() {
    for (const Bound& b : bounds_) {
      // Nothing follows the last child of the rightmost branch, so its bound has no entry to be
      // compared with.
      if (b.nextStart >= entries_.size()) continue;
      const IndexEntry& next = entries_[b.nextStart];
      if (compareEntries(b.entry.key, b.entry.row, next.key, next.row) >= 0)
        problems_.add("the entry for " + at(b.entry.row) + " on inner page " +
                      std::to_string(b.page) + " is not below the entries of the next child");
    }
  }

  // The expected links come from the order in which the walk met the leaves, with 0 at both ends;
  // a single leaf must hold 0 / 0.
  void checkLeafChain() {
    for (std::size_t i = 0; i < leaves_.size(); ++i) {
      const std::uint32_t prev = i == 0 ? 0 : leaves_[i - 1].number;
      const std::uint32_t next = i + 1 == leaves_.size() ? 0 : leaves_[i + 1].number;
      if (leaves_[i].prev != prev || leaves_[i].next != next)
        problems_.add("leaf page " + std::to_string(leaves_[i].number) + " links to " +
                      std::to_string(leaves_[i].prev) + " / " + std::to_string(leaves_[i].next) +
                      " instead of its neighbours " + std::to_string(prev) + " / " +
                      std::to_string(next));
    }
  }

  const IndexReader& reader_;
  Problems& problems_;
  std::unordered_set<std::uint32_t> visited_;
  std::vector<IndexEntry> entries_;
  std::vector<Leaf> leaves_;
  std::vector<Bound> bounds_;
};

// Compares in both directions: each entry must lead to a row with a matching key, then each row
// must have been reached by an entry. `rows` must hold all live rows of the table, or good entries
// would be reported.
void checkIndex(Database& db, const TableDef& table, const RealIndexDef& index,
                const std::map<RowLocation, Row>& rows, CheckResult& result) {
  ++result.indexes;
  const std::string label = describeIndex(table, index);
  Problems problems(result, label);
  // Optional so that construction can sit inside the try block while the reader stays usable after
  // it.
  std::optional<IndexReader> reader;
  try {
    reader.emplace(db, table, index);
  } catch (const Error& e) {
    problems.add(e);
    return;
  }
  TreeWalk walk(*reader, problems);
  // With only part of the entries known, the rows of the unread part would all be reported as
  // having no entry.
  if (!walk.run()) return;

  const std::vector<IndexEntry>& entries = walk.entries();
  result.entries += entries.size();
  std::set<RowLocation> seen;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const IndexEntry& e = entries[i];
    if (i > 0 && compareEntries(entries[i - 1].key, entries[i - 1].row, e.key, e.row) >= 0)
      problems.add("the entry for " + at(e.row) + " is not above the one before it (" +
                   at(entries[i - 1].row) + ")");
    // A second entry for the same row is reported once and not compared further.
    if (!seen.insert(e.row).second) {
      problems.add("two entries point at " + at(e.row));
      continue;
    }
    const auto row = rows.find(e.row);
    if (row == rows.end()) {
      problems.add("an entry points at " + at(e.row) + ", which holds no row of the table");
      continue;
    }
    // No key means the engine cannot encode these values exactly, which says nothing against the
    // file; the entry is counted, not reported.
    const auto key = reader->keys().encode(row->second);
    if (!key) {
      ++result.keysNotEncodable;
      continue;
    }
    ++result.keysCompared;
    if (*key != e.key)
      problems.add("the entry for " + at(e.row) + " has key " + hex(e.key) +
                   ", but the row's values give " + hex(*key));
  }
  for (const auto& [location, values] : rows) {
    if (seen.count(location)) continue;
    // Such an index leaves out rows whose key columns are all null, so a missing entry is right
    // for them.
    if (index.ignoresNulls() && reader->keys().allKeyColumnsNull(values)) continue;
    problems.add("the row at " + at(location) + " has no entry");
  }
}

// Looks at ownership from two sides: the pages that name this table, and the pages where its rows
// are really stored. Errors are left to checkTable.
void checkOwnership(Database& db, const TableDef& table, const std::map<RowLocation, Row>& rows,
                    const std::vector<std::uint32_t>& pagesWithRows, Problems& problems) {
  const UsageMap owned = UsageMap::read(db.pages(), db.format(), table.ownedPagesMap);
  for (std::uint32_t page : pagesWithRows)
    if (!owned.contains(page))
      problems.add("data page " + std::to_string(page) +
                   " holds rows of the table but is not in its usage map");
  RowReader reader(db.pages(), db.format(), db.text());
  for (const auto& [location, values] : rows) {
    // A moved row keeps its old location while its data lies elsewhere. For a row at page 12 whose
    // data is on page 40, it is page 40 that must be in the usage map.
    const auto stored = reader.locate(table, location);
    if (stored && !owned.contains(stored->page->number()))
      problems.add("the row at " + at(location) + " was moved to page " +
                   std::to_string(stored->page->number()) + ", which is not in the usage map");
  }
}

// Reads all rows into memory once, so the ownership check and every index of the table work from
// the same set.
void checkTable(Database& db, const CatalogEntry& entry,
                const std::map<std::uint32_t, std::vector<std::uint32_t>>& dataPages,
                CheckResult& result) {
  ++result.tables;
  std::map<RowLocation, Row> rows;
  const TableDef* table = nullptr;
  {
    // The block ends this object before the indexes are checked, so the table's closing line comes
    // before any index problem.
    Problems problems(result, "table \"" + entry.name + "\"");
    try {
      table = &db.table(entry.name);
      TableCursor cursor = db.scan(*table);
      while (cursor.next()) rows.emplace(cursor.location(), cursor.values());
    } catch (const Error& e) {
      problems.add(e);
      // Without the full set of rows neither the count nor the indexes can be judged, so the
      // table's remaining checks are skipped.
      return;
    }
    result.rows += rows.size();
    // Access keeps the counts of its own system tables loosely (MSysACEs and
    // MSysQueries of the Access 2000 samples are a few rows off); those of
    // user tables are exact.
    if (!entry.isSystem() && table->rowCount != rows.size())
      problems.add("its definition counts " + std::to_string(table->rowCount) + " rows, " +
                   std::to_string(rows.size()) + " were found");
    // Has its own try block so that a damaged usage map does not keep the indexes from being
    // checked.
    try {
      const auto pages = dataPages.find(table->tdefPage);
      // A table without live rows has no list in dataPages; an empty one stands in, leaving no
      // pages to compare.
      checkOwnership(db, *table, rows,
                     pages == dataPages.end() ? std::vector<std::uint32_t>{} : pages->second,
                     problems);
    } catch (const Error& e) {
      problems.add(e);
    }
  }
  for (const RealIndexDef& index : table->realIndexes) checkIndex(db, *table, index, rows, result);
}

}  // namespace

CheckResult checkDatabase(Database& db) {
  CheckResult result;
  // One pass over the file serves all tables. An error here, such as an unreadable free-page map,
  // belongs to no single table and goes to the caller.
  const auto dataPages = inFile(db.path(), [&] { return dataPagesByTable(db); });
  for (const CatalogEntry& entry : db.catalog()) checkTable(db, entry, dataPages, result);
  return result;
}

}  // namespace jet
