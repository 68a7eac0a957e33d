// Encoding index pages: every index page of the sample files, decoded and
// encoded again, gives back the bytes Access wrote; edits of a page keep
// its entries, and the page capacity and shared prefix follow Access.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <random>

#include "jet/index/index_page_writer.h"
#include "tests/jet/index_samples.h"

namespace jet {
namespace {

using testing::accessSampleFiles;
using testing::allTables;
using testing::shortName;

// Every page of every index tree of the file.
std::vector<PagePtr> indexPagesOf(Database& db) {
  std::vector<PagePtr> pages;
  for (const TableDef* table : allTables(db)) {
    for (const RealIndexDef& index : table->realIndexes) {
      std::deque<std::uint32_t> todo{index.rootPage};
      while (!todo.empty()) {
        PagePtr page = db.pages().get(todo.front());
        todo.pop_front();
        const IndexNode node = decodeIndexNode(db.format(), page->number(), page->bytes());
        for (std::size_t i = 0; !node.leaf && i < node.childCount(); ++i)
          todo.push_back(node.childAt(i));
        pages.push_back(std::move(page));
      }
    }
  }
  return pages;
}

std::size_t usedBytes(const Format& format, Bytes page) {
  return format.pageSize - (page[2] | (page[3] << 8));
}

class IndexPagesOfSample : public ::testing::TestWithParam<std::string> {};

// The bytes that matter are the header, the bitmap and the entries: up to
// where the free space starts. Access leaves old bytes after that.
TEST_P(IndexPagesOfSample, EncodeBackToTheBytesAccessWrote) {
  auto db = Database::open(GetParam());
  const Format& format = db->format();
  std::size_t compressed = 0, inner = 0;
  const auto pages = indexPagesOf(*db);
  for (const PagePtr& page : pages) {
    SCOPED_TRACE("page " + std::to_string(page->number()));
    const IndexNode node = decodeIndexNode(format, page->number(), page->bytes());
    const std::vector<std::uint8_t> encoded = encodeIndexNode(format, node);
    const std::size_t used = usedBytes(format, page->bytes());
    ASSERT_EQ(usedBytes(format, encoded), used);
    EXPECT_TRUE(std::equal(encoded.begin(), encoded.begin() + used, page->bytes().begin()));
    EXPECT_TRUE(std::all_of(encoded.begin() + used, encoded.end(), [](auto b) { return b == 0; }));
    compressed += page->bytes()[format.indexPrefixLengthOffset] != 0;
    inner += !node.leaf;
  }
  if (shortName(GetParam()) == "access97/compIndexTestV1997.mdb" ||
      shortName(GetParam()) == "access2000/compIndexTestV2000.mdb") {
    EXPECT_GT(compressed, 0u) << "the sample's full pages share a prefix";
    EXPECT_GT(inner, 0u) << "the sample's index has an inner page";
  }
}

// The writer's decoding agrees with the reader's on every entry and link.
TEST_P(IndexPagesOfSample, DecodeAsTheReaderDoes) {
  auto db = Database::open(GetParam());
  for (const PagePtr& page : indexPagesOf(*db)) {
    const IndexNode node = decodeIndexNode(db->format(), page->number(), page->bytes());
    const IndexPage read = parseIndexPage(db->format(), page->number(), page->bytes());
    ASSERT_EQ(node.size(), read.entries.size());
    EXPECT_EQ(node.leaf, read.leaf);
    EXPECT_EQ(node.tdefPage, read.tdefPage);
    EXPECT_EQ(node.prevPage, read.prevPage);
    EXPECT_EQ(node.nextPage, read.nextPage);
    EXPECT_EQ(node.tailPage, read.tailPage);
    for (std::size_t i = 0; i < node.size(); ++i) {
      const KeyBytes key(node.key(i).begin(), node.key(i).end());
      EXPECT_EQ(key, read.entries[i].key);
      EXPECT_EQ(node.row(i), read.entries[i].row);
      if (!node.leaf) {
        EXPECT_EQ(node.child(i), read.entries[i].child);
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Samples, IndexPagesOfSample, ::testing::ValuesIn(accessSampleFiles()),
                         [](const auto& info) {
                           std::string name = shortName(info.param);
                           std::replace_if(name.begin(), name.end(),
                                           [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
                           return name;
                         });

// --- Edits and sizes ----------------------------------------------------------

KeyBytes textLikeKey(std::uint32_t n, std::size_t length) {
  KeyBytes key{0x7F, 0x40, 0x41, 0x42};
  for (std::size_t i = key.size(); i < length; ++i) key.push_back(static_cast<std::uint8_t>(n >> (8 * (i % 4))));
  return key;
}

IndexNode leafWith(std::size_t entries, std::size_t keyLength) {
  IndexNode node;
  node.number = 9;
  node.tdefPage = 5;
  for (std::uint32_t i = 0; i < entries; ++i)
    node.append(makeLeafEntry(textLikeKey(i, keyLength), {100 + i, 1}));
  return node;
}

TEST(IndexNodeEdits, InsertEraseReplaceAndMoveKeepEveryEntry) {
  IndexNode node = leafWith(6, 8);
  node.insert(0, makeLeafEntry({0x7F, 0x01}, {7, 3}));
  node.insert(4, makeLeafEntry(textLikeKey(99, 12), {8, 4}));
  node.erase(2);
  node.replace(1, makeLeafEntry({0x7F, 0x02, 0x03}, {9, 5}));
  ASSERT_EQ(node.size(), 7u);
  EXPECT_EQ(node.row(0), (RowLocation{7, 3}));
  EXPECT_EQ(KeyBytes(node.key(1).begin(), node.key(1).end()), (KeyBytes{0x7F, 0x02, 0x03}));
  EXPECT_EQ(node.row(3), (RowLocation{8, 4}));
  EXPECT_EQ(node.key(3).size(), 12u);

  IndexNode right;
  node.moveEntriesFrom(4, right);
  ASSERT_EQ(node.size(), 4u);
  ASSERT_EQ(right.size(), 3u);
  EXPECT_EQ(node.endOf(node.size() - 1), node.entryBytes());
  EXPECT_EQ(right.row(0), (RowLocation{103, 1}));
  EXPECT_EQ(right.row(2), (RowLocation{105, 1}));
}

// What every pair of entries shares, each keeping a byte of its own.
std::size_t sharedByAll(const IndexNode& node) {
  if (node.size() < 2) return 0;
  std::size_t common = SIZE_MAX;
  for (std::size_t i = 0; i < node.size(); ++i) {
    common = std::min(common, node.entry(i).size() - 1);
    for (std::size_t j = 0; j < i; ++j) {
      const auto a = node.entry(i), b = node.entry(j);
      std::size_t n = 0;
      while (n < a.size() && n < b.size() && a[n] == b[n]) ++n;
      common = std::min(common, n);
    }
  }
  return common;
}

TEST(IndexNodeEdits, SharedPrefixFollowsEveryEdit) {
  std::mt19937 random(5);
  IndexNode node;
  for (int step = 0; step < 400; ++step) {
    const std::uint32_t v = random() % 64;
    KeyBytes key{0x7F, 0x10, static_cast<std::uint8_t>(v / 16), static_cast<std::uint8_t>(v)};
    key.resize(4 + v % 5, 0x20);
    switch (node.size() < 2 ? 0 : random() % 4) {
      case 0:
      case 1: node.insert(random() % (node.size() + 1), makeLeafEntry(key, {v, 1})); break;
      case 2: node.erase(random() % node.size()); break;
      default: node.replace(random() % node.size(), makeLeafEntry(key, {v * 3, 2})); break;
    }
    ASSERT_EQ(node.sharedPrefix(), sharedByAll(node)) << "step " << step;
  }
}

// The first entry not below `target`, by looking at every entry.
std::size_t lowerBoundByScan(const IndexNode& node, EntryBytes target) {
  std::size_t i = 0;
  while (i < node.size() && compareKeyAndRow(node.keyAndRow(i), target) < 0) ++i;
  return i;
}

// Searches through each entry's first eight key bytes must find what a scan
// finds, after any mix of edits: keys of 0 to 12 bytes over few values (so
// many share their first eight bytes, or are padded past a short key with
// the very zeros a longer key holds), on leaves and inner pages, searched
// for keys present and absent.
TEST(IndexNodeEdits, LowerBoundFindsWhatAScanFindsAfterEveryEdit) {
  std::mt19937 random(808);
  const std::uint8_t values[] = {0x00, 0x01, 0x7F, 0xFF};
  auto randomKey = [&] {
    KeyBytes key(random() % 13);
    for (auto& b : key) b = random() % 4 ? values[random() % std::size(values)] : 0x00;
    return key;
  };
  for (const bool leaf : {true, false}) {
    IndexNode node, other;
    node.leaf = other.leaf = leaf;
    auto entryOf = [&](const KeyBytes& key, RowLocation row) {
      const auto keyAndRow = makeLeafEntry(key, row);
      return leaf ? keyAndRow : makeInnerEntry(keyAndRow, 1000 + row.page);
    };
    for (int step = 0; step < 6000; ++step) {
      const KeyBytes key = randomKey();
      const RowLocation row{static_cast<std::uint32_t>(random() % 4), static_cast<std::uint8_t>(random() % 3)};
      const auto target = makeLeafEntry(key, row);
      IndexNode& edited = random() % 8 ? node : other;
      const std::size_t expected = lowerBoundByScan(edited, target);
      ASSERT_EQ(edited.lowerBound(target), expected) << (leaf ? "leaf" : "inner") << ", step " << step;
      const bool present = expected < edited.size() && compareKeyAndRow(edited.keyAndRow(expected), target) == 0;
      switch (random() % 10) {
        case 0:
          if (!edited.empty()) edited.erase(random() % edited.size());
          break;
        case 1:
          if (!edited.empty()) {
            const std::size_t i = random() % edited.size();
            const auto same = std::vector<std::uint8_t>(edited.entry(i).begin(), edited.entry(i).end());
            edited.replace(i, same);
          }
          break;
        case 2:
          if (node.size() > 1 && random() % 20 == 0) {
            other = IndexNode{};
            other.leaf = leaf;
            node.moveEntriesFrom(node.size() / 2, other);
          }
          break;
        default:
          if (!present) edited.insert(expected, entryOf(key, row));
          break;
      }
    }
  }
}

TEST(IndexNodeEdits, InnerEntriesCarryKeyRowAndChild) {
  IndexNode leaf = leafWith(3, 6);
  IndexNode inner;
  inner.leaf = false;
  inner.insert(0, makeInnerEntry(leaf.keyAndRow(2), 0x01020304));
  EXPECT_EQ(inner.child(0), 0x01020304u);
  EXPECT_EQ(inner.row(0), leaf.row(2));
  EXPECT_TRUE(std::ranges::equal(inner.key(0), leaf.key(2)));
  inner.setChild(0, 77);
  EXPECT_EQ(inner.child(0), 77u);
  EXPECT_EQ(compareKeyAndRow(inner.keyAndRow(0), leaf.keyAndRow(2)), 0);
  EXPECT_LT(compareKeyAndRow(leaf.keyAndRow(1), inner.keyAndRow(0)), 0);
}

TEST(IndexKeyOrder, ShorterKeyFirstThenRow) {
  const auto a = makeLeafEntry({0x7F, 0x10}, {900, 1});
  const auto b = makeLeafEntry({0x7F, 0x10, 0x00}, {1, 1});
  const auto c = makeLeafEntry({0x7F, 0x10}, {900, 2});
  EXPECT_LT(compareKeyAndRow(a, b), 0);
  EXPECT_LT(compareKeyAndRow(a, c), 0);
  EXPECT_GT(compareKeyAndRow(b, c), 0);
}

// Random keys of 0 to 20 bytes over a few byte values (high ones included,
// so that a signed comparison would show), often sharing long prefixes:
// the order is the keys' bytes compared one by one, a key before the keys
// it is a prefix of, then the row.
TEST(IndexKeyOrder, RandomKeysOrderByTheirBytesThenTheRow) {
  std::mt19937 random(515);
  const std::uint8_t values[] = {0x00, 0x01, 0x7F, 0x80, 0xFE, 0xFF};
  auto randomKey = [&] {
    KeyBytes key(random() % 21);
    for (auto& b : key) b = values[random() % std::size(values)];
    return key;
  };
  for (int round = 0; round < 20000; ++round) {
    const KeyBytes keyA = randomKey();
    KeyBytes keyB = random() % 2 ? keyA : randomKey();
    if (!keyB.empty() && random() % 2) keyB.back() = values[random() % std::size(values)];
    const RowLocation rowA{static_cast<std::uint32_t>(random() % 3) << 16, static_cast<std::uint8_t>(random() % 3)};
    const RowLocation rowB{static_cast<std::uint32_t>(random() % 3) << 16, static_cast<std::uint8_t>(random() % 3)};
    const auto order = std::lexicographical_compare_three_way(keyA.begin(), keyA.end(), keyB.begin(), keyB.end());
    const int expected = order != 0 ? (order < 0 ? -1 : 1) : (rowA < rowB ? -1 : rowB < rowA ? 1 : 0);
    ASSERT_EQ(compareKeyAndRow(makeLeafEntry(keyA, rowA), makeLeafEntry(keyB, rowB)), expected) << "round " << round;
  }
}

struct CapacityCase {
  const Format* format;
  std::size_t capacity;
};

class IndexPageCapacity : public ::testing::TestWithParam<CapacityCase> {};

TEST_P(IndexPageCapacity, FillsToTheLastByteThenSharesThePrefix) {
  const Format& format = *GetParam().format;
  EXPECT_EQ(indexPageCapacity(format), GetParam().capacity);

  // 12-byte entries sharing 4 key bytes: whole until the page is full.
  IndexNode node = leafWith(GetParam().capacity / 12, 8);
  ASSERT_EQ(chosenPrefixLength(format, node), 0u);
  node.insert(node.size(), makeLeafEntry(textLikeKey(0xFFFFFF, 8), {1, 1}));
  const auto prefix = chosenPrefixLength(format, node);
  ASSERT_TRUE(prefix.has_value());
  EXPECT_GE(*prefix, 4u);

  const auto bytes = encodeIndexNode(format, node);
  const IndexNode back = decodeIndexNode(format, node.number, bytes);
  ASSERT_EQ(back.size(), node.size());
  for (std::size_t i = 0; i < node.size(); ++i) EXPECT_TRUE(std::ranges::equal(back.entry(i), node.entry(i))) << i;
  EXPECT_EQ(bytes[format.indexPrefixLengthOffset], *prefix);

  // Entries with nothing in common stop fitting one byte past capacity.
  IndexNode distinct;
  std::size_t total = 0;
  for (std::uint32_t i = 0; total + 5 <= GetParam().capacity; ++i) {
    distinct.insert(distinct.size(), makeLeafEntry({static_cast<std::uint8_t>(i)}, {i, 0}));
    total += 5;
  }
  EXPECT_TRUE(fitsOnPage(format, distinct));
  distinct.insert(0, makeLeafEntry({0x00, 0x01, 0x02, 0x03, 0x04, 0x05}, {1, 1}));
  EXPECT_FALSE(fitsOnPage(format, distinct));
  EXPECT_THROW(encodeIndexNode(format, distinct), Error);
}

INSTANTIATE_TEST_SUITE_P(Formats, IndexPageCapacity,
                         ::testing::Values(CapacityCase{&Format::jet3(), 1800},
                                           CapacityCase{&Format::jet4(), 3616}),
                         [](const auto& info) { return info.param.format->isJet4() ? "Jet4" : "Jet3"; });

// The sizes offered for each split point are those the two pages are
// written with, whether their entries share much or nothing.
TEST(IndexPageSplitSizes, AreTheSizesOfThePagesAsWritten) {
  const Format& format = Format::jet3();
  IndexNode node;
  node.insert(0, makeLeafEntry({0x7F, 0x01}, {3, 3}));
  for (std::uint32_t i = 0; i < 120; ++i) node.insert(node.size(), makeLeafEntry(textLikeKey(5, 30), {1000 + i, 1}));
  for (std::uint32_t i = 0; i < 40; ++i) node.insert(node.size(), makeLeafEntry(textLikeKey(i << 8, 20), {9, 1}));
  const SplitSizes sizes = splitSizes(format, node);
  for (std::size_t k = 1; k < node.size(); ++k) {
    IndexNode left = node, right;
    left.moveEntriesFrom(k, right);
    for (auto [part, size] : {std::pair{&left, sizes.left[k]}, std::pair{&right, sizes.right[k]}}) {
      if (!fitsOnPage(format, *part)) {
        EXPECT_GT(size, indexPageCapacity(format)) << k;
        continue;
      }
      const auto bytes = encodeIndexNode(format, *part);
      const std::size_t free = bytes[2] | (bytes[3] << 8);
      EXPECT_EQ(size, format.pageSize - format.indexFirstEntryOffset - free) << k;
    }
  }
}

// The quick answer for a split before the last entry (an append's) is
// never yes where the sizes of the two pages say no; it is yes while the
// entries fit, and no once the first part alone overflows.
TEST(IndexPageSplitSizes, TheAppendSplitIsOfferedOnlyWhereItFits) {
  const Format& format = Format::jet3();
  const std::size_t capacity = indexPageCapacity(format);
  IndexNode node;
  bool saidYes = false, saidNo = false;
  for (std::uint32_t i = 0; i < 200; ++i) {
    // Long shared runs, then keys sharing little: the prefix first helps, then stops helping.
    node.append(makeLeafEntry(i < 120 ? textLikeKey(5, 30) : textLikeKey(i << 8, 20), {1000 + i, 1}));
    if (node.size() < 2) continue;
    const SplitSizes sizes = splitSizes(format, node);
    const bool fits = sizes.left[node.size() - 1] <= capacity && sizes.right[node.size() - 1] <= capacity;
    const bool quick = fitsWithoutLast(format, node);
    EXPECT_TRUE(!quick || fits) << node.size() << " entries";
    saidYes = saidYes || quick;
    saidNo = saidNo || !quick;
  }
  EXPECT_TRUE(saidYes);
  EXPECT_TRUE(saidNo);
}

// Jet 3 states the prefix length in one byte: entries sharing more than
// 255 bytes share only 255 of them on the page.
TEST(IndexPageCapacity, Jet3SharesAtMost255Bytes) {
  const Format& format = Format::jet3();
  IndexNode node;
  for (std::uint32_t i = 0; i < 7; ++i) {
    KeyBytes key(300, 0x41);
    key.push_back(static_cast<std::uint8_t>(i));
    node.append(makeLeafEntry(key, {1, 1}));
  }
  ASSERT_EQ(node.sharedPrefix(), 300u);
  ASSERT_EQ(chosenPrefixLength(format, node), 255u);
  const auto bytes = encodeIndexNode(format, node);
  const IndexNode back = decodeIndexNode(format, 9, bytes);
  ASSERT_EQ(back.size(), node.size());
  for (std::size_t i = 0; i < node.size(); ++i) EXPECT_TRUE(std::ranges::equal(back.entry(i), node.entry(i)));
  EXPECT_EQ(splitSizes(format, node).right[1], node.entryBytes() - node.endOf(0) - 255 * 5);
}

TEST(IndexPageDecode, RefusesDamagedPages) {
  const Format& format = Format::jet4();
  IndexNode node = leafWith(3, 6);
  auto bytes = encodeIndexNode(format, node);
  auto wrongType = bytes;
  wrongType[0] = 0x01;
  EXPECT_THROW(decodeIndexNode(format, 9, wrongType), Error);
  auto longPrefix = bytes;
  longPrefix[format.indexPrefixLengthOffset] = 200;
  EXPECT_THROW(decodeIndexNode(format, 9, longPrefix), Error);
  auto pastEnd = bytes;
  pastEnd[format.indexFirstEntryOffset - 1] = 0x80;  // an entry ending past the page
  EXPECT_THROW(decodeIndexNode(format, 9, pastEnd), Error);
}

}  // namespace
}  // namespace jet
