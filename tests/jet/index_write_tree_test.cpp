// Index trees under inserts and removes: every Access sample tree has the
// shape the writer keeps; trees grown and emptied by the writer (on pages
// held in memory, both formats) keep that shape, hold exactly the entries
// put in, split and merge their pages and stay shallow.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <numeric>
#include <random>
#include <set>

#include "jet/index/index_tree_audit.h"
#include "jet/index/index_tree_writer.h"
#include "tests/jet/index_samples.h"

namespace jet {
namespace {

using testing::accessSampleFiles;
using testing::allTables;

// --- Access's own trees -------------------------------------------------------

TEST(IndexTreeAuditOfSamples, EveryAccessTreeHasTheShapeTheWriterKeeps) {
  std::size_t trees = 0, deep = 0;
  for (const std::string& file : accessSampleFiles()) {
    auto db = Database::open(file);
    for (const TableDef* table : allTables(*db)) {
      const auto rows = testing::rowsOf(*db, *table);
      for (const RealIndexDef& index : table->realIndexes) {
        const IndexTreeReport report = auditIndexTree(
            db->format(), [&](std::uint32_t n) { return db->pages().get(n); }, table->tdefPage,
            index.rootPage);
        SCOPED_TRACE(testing::shortName(file) + " " + describeIndex(*table, index));
        for (const std::string& problem : report.problems) ADD_FAILURE() << problem;
        EXPECT_LE(report.entries, rows.size());
        ++trees;
        deep += report.depth > 1;
      }
    }
  }
  EXPECT_GT(trees, 50u);
  EXPECT_GE(deep, 3u) << "the samples hold trees with inner pages";
}

TEST(IndexTreeAudit, ReportsBrokenLinksAndStaleParentEntries) {
  auto db = Database::open(testing::samplesDir() + "/access2000/compIndexTestV2000.mdb");
  const TableDef& table = db->table("Table1");
  const RealIndexDef& index = table.realIndexes.front();
  std::map<std::uint32_t, std::vector<std::uint8_t>> changed;
  auto read = [&](std::uint32_t n) {
    if (auto it = changed.find(n); it != changed.end()) return std::make_shared<const Page>(n, it->second);
    return db->pages().get(n);
  };
  const IndexTreeReport clean = auditIndexTree(db->format(), read, table.tdefPage, index.rootPage);
  ASSERT_TRUE(clean.ok());
  ASSERT_EQ(clean.depth, 2u);

  // The first leaf forgets its next page; the root's first entry is made stale.
  IndexNode leaf = decodeIndexNode(db->format(), clean.pages[1], db->pages().get(clean.pages[1])->bytes());
  leaf.nextPage = 0;
  changed[leaf.number] = encodeIndexNode(db->format(), leaf);
  IndexNode root = decodeIndexNode(db->format(), index.rootPage, db->pages().get(index.rootPage)->bytes());
  root.replace(0, makeInnerEntry(leaf.keyAndRow(0), root.child(0)));
  changed[root.number] = encodeIndexNode(db->format(), root);
  const IndexTreeReport broken = auditIndexTree(db->format(), read, table.tdefPage, index.rootPage);
  ASSERT_EQ(broken.problems.size(), 2u);
  EXPECT_NE(broken.problems[0].find("does not carry the last key"), std::string::npos);
  EXPECT_NE(broken.problems[1].find("links to"), std::string::npos);
}

// --- Trees on pages in memory -----------------------------------------------------

constexpr std::uint32_t kTdef = 2;
constexpr std::uint32_t kRoot = 10;

class MemoryPages : public IndexPageIo {
 public:
  explicit MemoryPages(const Format& format) : format_(format) {
    IndexNode root;
    root.number = kRoot;
    root.tdefPage = kTdef;
    write(kRoot, encodeIndexNode(format, root));
  }
  PagePtr read(std::uint32_t number) override {
    const auto it = pages_.find(number);
    if (it == pages_.end()) throw Error(ErrorCode::Corrupt, "no page " + std::to_string(number));
    return it->second;
  }
  void write(std::uint32_t number, const std::vector<std::uint8_t>& bytes) override {
    ++writes;
    pages_[number] = std::make_shared<const Page>(number, bytes);
  }
  std::uint32_t allocate() override {
    if (failAllocation) throw Error(ErrorCode::Io, "no room for a page");
    pages_[next_] = std::make_shared<const Page>(next_, std::vector<std::uint8_t>(format_.pageSize, 0));
    return next_++;
  }
  void release(std::uint32_t number) override { pages_.erase(number); }

  std::size_t livePages() const { return pages_.size(); }
  // Every page's bytes, by number.
  std::map<std::uint32_t, std::vector<std::uint8_t>> bytes() const {
    std::map<std::uint32_t, std::vector<std::uint8_t>> all;
    for (const auto& [number, page] : pages_) all[number].assign(page->bytes().begin(), page->bytes().end());
    return all;
  }
  IndexTreeReport audit() {
    return auditIndexTree(format_, [this](std::uint32_t n) { return read(n); }, kTdef, kRoot);
  }
  std::size_t writes = 0;
  bool failAllocation = false;

 private:
  const Format& format_;
  std::map<std::uint32_t, PagePtr> pages_;
  std::uint32_t next_ = kRoot + 1;
};

struct Entry {
  KeyBytes key;
  RowLocation row;
  bool operator<(const Entry& other) const {
    return compareEntries(key, row, other.key, other.row) < 0;
  }
};

// A key that sorts as `n` does, `length` bytes long (at least 5).
KeyBytes keyFor(std::uint32_t n, std::size_t length) {
  KeyBytes key{0x7F, static_cast<std::uint8_t>(n >> 24), static_cast<std::uint8_t>(n >> 16),
               static_cast<std::uint8_t>(n >> 8), static_cast<std::uint8_t>(n)};
  key.resize(std::max<std::size_t>(length, 5), 0x41);
  return key;
}

RowLocation rowFor(std::uint32_t n) { return {1000 + n / 200, static_cast<std::uint8_t>(n % 200)}; }

// The leaf entries from the first leaf along the next links.
std::vector<Entry> leafEntries(MemoryPages& pages, const Format& format) {
  std::uint32_t number = kRoot;
  IndexNode node = decodeIndexNode(format, number, pages.read(number)->bytes());
  while (!node.leaf) node = decodeIndexNode(format, node.childAt(0), pages.read(node.childAt(0))->bytes());
  std::vector<Entry> entries;
  for (;;) {
    for (std::size_t i = 0; i < node.size(); ++i)
      entries.push_back({KeyBytes(node.key(i).begin(), node.key(i).end()), node.row(i)});
    if (node.nextPage == 0) return entries;
    node = decodeIndexNode(format, node.nextPage, pages.read(node.nextPage)->bytes());
  }
}

class IndexTreeWrites : public ::testing::TestWithParam<const Format*> {
 protected:
  const Format& format() const { return *GetParam(); }

  void expectSound(MemoryPages& pages, const std::set<Entry>& model) {
    const IndexTreeReport report = pages.audit();
    for (const std::string& problem : report.problems) ADD_FAILURE() << problem;
    ASSERT_EQ(report.entries, model.size());
    EXPECT_EQ(report.pages.size(), pages.livePages()) << "pages leaked or lost";
    const auto entries = leafEntries(pages, format());
    ASSERT_TRUE(std::equal(entries.begin(), entries.end(), model.begin(), model.end(),
                           [](const Entry& a, const Entry& b) { return a.key == b.key && a.row == b.row; }));
  }
};

// Keys added in order fill each page before the next one is started (as
// Access's own pages are filled), then removing nearly all of them in
// random order merges and frees pages until the tree is shallow again.
TEST_P(IndexTreeWrites, GrowsFullPagesInKeyOrderAndShrinksWhenEmptied) {
  MemoryPages pages(format());
  IndexTreeWriter tree(format(), kTdef, kRoot);
  std::set<Entry> model;
  const std::uint32_t count = format().isJet4() ? 40000 : 20000;
  for (std::uint32_t n = 0; n < count; ++n) {
    const Entry e{keyFor(n, 40), rowFor(n)};
    ASSERT_TRUE(tree.insert(pages, e.key, e.row).added);
    model.insert(e);
  }
  expectSound(pages, model);
  const std::size_t grownDepth = tree.depth(pages);
  EXPECT_GE(grownDepth, 3u);
  EXPECT_LE(grownDepth, 4u);
  // Every leaf but the last is (nearly) full: keys that cross a 256 step
  // share a shorter prefix, which leaves room for a few entries only.
  const IndexTreeReport grown = pages.audit();
  std::size_t leaves = 0, full = 0;
  for (std::uint32_t number : grown.pages) {
    const PagePtr page = pages.read(number);
    if (page->type() != static_cast<std::uint8_t>(PageType::IndexLeaf)) continue;
    ++leaves;
    full += static_cast<std::size_t>(page->bytes()[2] | (page->bytes()[3] << 8)) <
            indexPageCapacity(format()) / 16;
  }
  EXPECT_GE(full + 1, leaves);

  std::vector<Entry> order(model.begin(), model.end());
  std::shuffle(order.begin(), order.end(), std::mt19937(7));
  const std::size_t keep = count / 200;
  for (std::size_t i = 0; i + keep < order.size(); ++i) {
    ASSERT_TRUE(tree.remove(pages, order[i].key, order[i].row));
    model.erase(order[i]);
    if (i % 5000 == 0) expectSound(pages, model);
  }
  expectSound(pages, model);
  EXPECT_LT(tree.depth(pages), grownDepth);
  EXPECT_LT(pages.livePages(), grown.pages.size() / 10);

  for (std::size_t i = order.size() - keep; i < order.size(); ++i)
    ASSERT_TRUE(tree.remove(pages, order[i].key, order[i].row));
  model.clear();
  expectSound(pages, model);
  EXPECT_EQ(pages.livePages(), 1u);
  EXPECT_EQ(tree.depth(pages), 1u);
}

// Random inserts and removes of keys of many lengths (an inner page's entry
// grows and shrinks with the last key below it), many rows per key, in
// both directions.
TEST_P(IndexTreeWrites, KeepsExactlyTheEntriesThroughRandomChanges) {
  MemoryPages pages(format());
  IndexTreeWriter tree(format(), kTdef, kRoot);
  std::set<Entry> model;
  std::mt19937 random(11);
  std::uniform_int_distribution<std::uint32_t> value(0, 3000), length(5, 180), coin(0, 9);
  for (int step = 0; step < 30000; ++step) {
    const std::uint32_t v = value(random);
    const Entry e{keyFor(v / 3, 5 + (v * 7919) % 176), rowFor(v)};
    if (coin(random) < 6) {
      const bool present = model.contains(e);
      ASSERT_EQ(tree.insert(pages, e.key, e.row).added, !present);
      model.insert(e);
    } else {
      ASSERT_EQ(tree.remove(pages, e.key, e.row), model.erase(e) == 1);
    }
    if (step % 3000 == 0) expectSound(pages, model);
  }
  expectSound(pages, model);
  for (const Entry& e : std::vector<Entry>(model.begin(), model.end())) {
    ASSERT_TRUE(tree.contains(pages, e.key, e.row));
    ASSERT_TRUE(tree.remove(pages, e.key, e.row));
  }
  model.clear();
  expectSound(pages, model);
}

TEST_P(IndexTreeWrites, KnowsWhichKeysAreTakenAndWhichAreNew) {
  MemoryPages pages(format());
  IndexTreeWriter tree(format(), kTdef, kRoot);
  EXPECT_TRUE(tree.isAboveEveryKey(pages, keyFor(0, 5)));
  // Enough rows of one key to spread it over several leaves, even with the
  // key shared as the pages' prefix.
  const KeyBytes shared = keyFor(5, 30);
  const std::uint32_t rows = 3000;
  for (std::uint32_t n = 0; n < rows; ++n) {
    const auto result = tree.insert(pages, shared, rowFor(n));
    EXPECT_EQ(result.newKey, n == 0) << n;
  }
  EXPECT_TRUE(tree.insert(pages, keyFor(4, 30), rowFor(1)).newKey);
  EXPECT_TRUE(tree.insert(pages, keyFor(6, 30), rowFor(1)).newKey);
  EXPECT_FALSE(tree.insert(pages, shared, rowFor(rows - 1)).added);
  EXPECT_GE(tree.depth(pages), 2u);

  EXPECT_TRUE(tree.hasKey(pages, shared));
  EXPECT_TRUE(tree.hasKey(pages, keyFor(6, 30), RowLocation{}));
  EXPECT_FALSE(tree.hasKey(pages, keyFor(6, 30), rowFor(1)));
  EXPECT_FALSE(tree.hasKey(pages, keyFor(7, 30)));
  EXPECT_FALSE(tree.hasKey(pages, keyFor(5, 29)));
  // The last key is 6 (30 bytes): a longer key it begins is above it.
  EXPECT_FALSE(tree.isAboveEveryKey(pages, keyFor(6, 30)));
  EXPECT_FALSE(tree.isAboveEveryKey(pages, keyFor(6, 29)));
  EXPECT_FALSE(tree.isAboveEveryKey(pages, keyFor(5, 40)));
  EXPECT_TRUE(tree.isAboveEveryKey(pages, keyFor(6, 31)));
  EXPECT_TRUE(tree.isAboveEveryKey(pages, keyFor(7, 5)));
  for (std::uint32_t n = 0; n + 1 < rows; ++n) ASSERT_TRUE(tree.remove(pages, shared, rowFor(n)));
  EXPECT_TRUE(tree.hasKey(pages, shared));
  EXPECT_FALSE(tree.hasKey(pages, shared, rowFor(rows - 1)));
  EXPECT_FALSE(tree.remove(pages, shared, rowFor(0)));
}

// Two writers of one tree (as two writers of one table in a transaction)
// see each other's pages.
TEST_P(IndexTreeWrites, TwoWritersOfOneTreeSeeEachOthersPages) {
  MemoryPages pages(format());
  IndexTreeWriter first(format(), kTdef, kRoot), second(format(), kTdef, kRoot);
  std::set<Entry> model;
  for (std::uint32_t n = 0; n < 6000; ++n) {
    const Entry e{keyFor((n * 7) % 6000, 24), rowFor(n)};
    ASSERT_TRUE((n % 3 == 0 ? first : second).insert(pages, e.key, e.row).added);
    model.insert(e);
  }
  for (std::uint32_t n = 0; n < 6000; n += 2) {
    const Entry e{keyFor((n * 7) % 6000, 24), rowFor(n)};
    ASSERT_TRUE((n % 4 == 0 ? second : first).remove(pages, e.key, e.row));
    model.erase(e);
  }
  expectSound(pages, model);
}

// A call that fails part-way writes none of its pages, and the writer
// starts afresh from the pages as they are.
// A sorted batch goes in as the same entries added one by one in that
// order would: the same pages, byte for byte, and the same count of new
// keys; an entry the tree has already stops the batch and is named.
TEST_P(IndexTreeWrites, ASortedBatchLeavesThePagesThatOneByOneInsertsLeave) {
  struct Case {
    const char* name;
    std::uint32_t existing;  // entries in the tree before, keys 0, 3, 6, ...
    std::uint32_t batch;
    std::uint32_t step;      // the batch's keys: from 1, `step` apart
    std::size_t keyLength;
    std::uint32_t repeats;   // rows per key in the batch
    bool shuffled = false;   // the entries before added in no order, so leaves have room
  };
  const Case cases[] = {
      {"into an empty tree", 0, 3000, 1, 12, 1},
      {"spread between the entries there", 4000, 3000, 3, 12, 1},
      {"many on few leaves, with splits", 4000, 3000, 1, 40, 1},
      {"past the last entry", 2000, 2000, 1, 12, 1},
      {"past the last entry, keys repeated", 1500, 3000, 1, 6, 3},
      {"past the last entry of a deeper tree", 20000, 3000, 1, 8, 1},
      {"keys repeated, some new, some not", 3000, 900, 2, 9, 4},
      {"a few on each leaf with room", 6000, 700, 25, 12, 1, true},
      {"keys repeated on leaves with room", 6000, 1200, 7, 9, 3, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryPages one(format()), batch(format());
    IndexTreeWriter oneWriter(format(), kTdef, kRoot), batchWriter(format(), kTdef, kRoot);
    std::set<Entry> model;
    std::vector<std::uint32_t> order(c.existing);
    std::iota(order.begin(), order.end(), 0u);
    if (c.shuffled) std::shuffle(order.begin(), order.end(), std::mt19937(5));
    for (const std::uint32_t n : order) {
      const Entry e{keyFor(3 * n, c.keyLength), rowFor(n)};
      ASSERT_TRUE(oneWriter.insert(one, e.key, e.row).added);
      ASSERT_TRUE(batchWriter.insert(batch, e.key, e.row).added);
      model.insert(e);
    }
    const std::uint32_t first = c.name[0] == 'p' ? 3 * c.existing : 1;
    std::vector<std::vector<std::uint8_t>> made;
    for (std::uint32_t n = 0; n < c.batch; ++n) {
      const Entry e{keyFor(first + c.step * (n / c.repeats), c.keyLength), rowFor(100000 + n)};
      made.push_back(makeLeafEntry(e.key, e.row));
      model.insert(e);
    }
    std::sort(made.begin(), made.end(), [](const auto& a, const auto& b) { return compareKeyAndRow(a, b) < 0; });
    std::size_t newKeys = 0;
    for (const auto& entry : made) {
      const IndexTreeWriter::Insertion added = oneWriter.insertEntry(one, entry);
      ASSERT_TRUE(added.added);
      newKeys += added.newKey;
    }
    const std::vector<EntryBytes> entries(made.begin(), made.end());
    const IndexTreeWriter::SortedInsertion added = batchWriter.insertSorted(batch, entries);
    EXPECT_FALSE(added.duplicate);
    EXPECT_EQ(added.newKeys, newKeys);
    EXPECT_GT(newKeys, 0u);
    EXPECT_TRUE(batch.bytes() == one.bytes()) << "the pages differ";
    expectSound(batch, model);

    // Again: the first entry of the tail half is there already.
    const std::size_t half = made.size() / 2;
    const IndexTreeWriter::SortedInsertion again =
        batchWriter.insertSorted(batch, std::span<const EntryBytes>(entries).subspan(half));
    ASSERT_TRUE(again.duplicate);
    EXPECT_EQ(*again.duplicate, 0u);
  }
}

TEST_P(IndexTreeWrites, AFailedSplitLeavesThePagesAsTheyWere) {
  MemoryPages pages(format());
  IndexTreeWriter tree(format(), kTdef, kRoot);
  std::set<Entry> model;
  std::uint32_t n = 0;
  while (pages.livePages() == 1) {
    const Entry e{keyFor(n, 20), rowFor(n)};
    pages.failAllocation = true;
    try {
      tree.insert(pages, e.key, e.row);
      model.insert(e);
    } catch (const Error& error) {
      EXPECT_EQ(error.code(), ErrorCode::Io);
      expectSound(pages, model);
      pages.failAllocation = false;
      ASSERT_TRUE(tree.insert(pages, e.key, e.row).added);
      model.insert(e);
    }
    ++n;
  }
  expectSound(pages, model);
  EXPECT_EQ(tree.depth(pages), 2u);
}

TEST_P(IndexTreeWrites, RefusesAKeyTooLongForItsPagesWithoutWriting) {
  MemoryPages pages(format());
  IndexTreeWriter tree(format(), kTdef, kRoot);
  const std::size_t writes = pages.writes;
  try {
    tree.insert(pages, keyFor(1, tree.maxEntrySize()), {1, 1});
    FAIL() << "a key longer than a quarter page was taken";
  } catch (const Error& e) {
    EXPECT_EQ(e.code(), ErrorCode::Unsupported);
  }
  EXPECT_EQ(pages.writes, writes);
  EXPECT_TRUE(tree.insert(pages, keyFor(1, tree.maxEntrySize() - 12), {1, 1}).added);
}

TEST_P(IndexTreeWrites, RefusesATreeWhosePagesBelongToAnotherTable) {
  MemoryPages pages(format());
  IndexTreeWriter stranger(format(), kTdef + 1, kRoot);
  try {
    stranger.insert(pages, keyFor(1, 8), {1, 1});
    FAIL() << "a page of another table was changed";
  } catch (const Error& e) {
    EXPECT_EQ(e.code(), ErrorCode::Corrupt);
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, IndexTreeWrites,
                         ::testing::Values(&Format::jet3(), &Format::jet4()),
                         [](const auto& info) { return info.param->isJet4() ? "Jet4" : "Jet3"; });

}  // namespace
}  // namespace jet
