// Parsing index pages: real pages Access wrote, pages built here with
// prefix compression, and damaged pages.
#include <gtest/gtest.h>

#include "jet/index/index_page.h"
#include "tests/jet/index_samples.h"

namespace jet {
namespace {

// Lays out an index page the way Access does: header, end-of-entry bitmap,
// first entry whole, the others without the shared prefix.
std::vector<std::uint8_t> buildPage(const Format& f, bool leaf, const std::vector<IndexEntry>& entries,
                                    std::uint16_t prefixLength) {
  std::vector<std::uint8_t> page(f.pageSize, 0);
  page[0] = leaf ? 0x04 : 0x03;
  page[1] = 0x01;
  page[4] = 0x2A;  // owning table: page 42
  page[f.indexPrevPageOffset] = 7;
  page[f.indexNextPageOffset] = 9;
  if (!leaf) page[f.indexTailPageOffset] = 11;
  page[f.indexPrefixLengthOffset] = static_cast<std::uint8_t>(prefixLength);
  std::size_t end = 0;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    std::vector<std::uint8_t> bytes = entries[i].key;
    for (int shift : {16, 8, 0}) bytes.push_back(static_cast<std::uint8_t>(entries[i].row.page >> shift));
    bytes.push_back(entries[i].row.row);
    if (!leaf)
      for (int shift : {24, 16, 8, 0}) bytes.push_back(static_cast<std::uint8_t>(entries[i].child >> shift));
    const std::size_t skip = i == 0 ? 0 : prefixLength;
    std::copy(bytes.begin() + static_cast<std::ptrdiff_t>(skip), bytes.end(),
              page.begin() + static_cast<std::ptrdiff_t>(f.indexFirstEntryOffset + end));
    end += bytes.size() - skip;
    page[f.indexEntryMaskOffset + end / 8] |= static_cast<std::uint8_t>(1u << (end % 8));
  }
  return page;
}

// Entries of one key on rows of pages 0x0102xx: their first 7 bytes (key
// and two page bytes) are shared, so any prefix up to 7 is valid.
std::vector<IndexEntry> sampleEntries(bool leaf) {
  std::vector<IndexEntry> entries;
  for (std::uint32_t i = 0; i < 40; ++i) {
    IndexEntry e;
    e.key = {0x7F, 0x80, 0x00, 0x01, 0x05};
    e.row = {0x010203 + i, static_cast<std::uint8_t>(i * 3)};
    if (!leaf) e.child = 0x01020304 + i;
    entries.push_back(e);
  }
  return entries;
}

void expectSameEntries(const std::vector<IndexEntry>& got, const std::vector<IndexEntry>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].key, want[i].key) << i;
    EXPECT_EQ(got[i].row, want[i].row) << i;
    EXPECT_EQ(got[i].child, want[i].child) << i;
  }
}

TEST(IndexPageParse, BuiltPagesOfBothFormatsReadBackWithAndWithoutPrefix) {
  for (const Format* f : {&Format::jet3(), &Format::jet4()})
    for (bool leaf : {true, false})
      for (std::uint16_t prefix : {0, 4, 7}) {
        SCOPED_TRACE(std::string(f->name) + (leaf ? " leaf" : " inner") + " prefix " +
                     std::to_string(prefix));
        auto entries = sampleEntries(leaf);
        if (prefix == 4)  // keys may differ after a shorter prefix
          for (std::size_t i = 0; i < entries.size(); ++i) entries[i].key[4] = static_cast<std::uint8_t>(i);
        const auto bytes = buildPage(*f, leaf, entries, prefix);
        const IndexPage page = parseIndexPage(*f, 5, bytes);
        EXPECT_EQ(page.leaf, leaf);
        EXPECT_EQ(page.tdefPage, 42u);
        EXPECT_EQ(page.prevPage, 7u);
        EXPECT_EQ(page.nextPage, 9u);
        EXPECT_EQ(page.tailPage, leaf ? 0u : 11u);
        EXPECT_EQ(page.prefixLength, prefix);
        expectSameEntries(page.entries, entries);
      }
}

// compIndexTestV1997: the root of Table1's index is an inner page with two
// children and a tail; the flag byte after the prefix length is 1 there.
TEST(IndexPageParse, InnerPageAccessWrote) {
  auto db = Database::open(testing::samplesDir() + "/access97/compIndexTestV1997.mdb");
  const TableDef& table = db->table("Table1");
  const RealIndexDef& index = table.realIndexes.front();
  const PagePtr raw = db->pages().get(index.rootPage);
  const IndexPage root = parseIndexPage(db->format(), index.rootPage, raw->bytes());
  EXPECT_FALSE(root.leaf);
  EXPECT_EQ(root.tdefPage, table.tdefPage);
  EXPECT_EQ(root.prefixLength, 0);
  ASSERT_EQ(root.entries.size(), 2u);
  ASSERT_NE(root.tailPage, 0u);
  for (const IndexEntry& e : root.entries) {
    const IndexPage child = parseIndexPage(db->format(), e.child, db->pages().get(e.child)->bytes());
    EXPECT_TRUE(child.leaf);
    // An inner entry repeats the last entry below it.
    EXPECT_EQ(child.entries.back().key, e.key);
    EXPECT_EQ(child.entries.back().row, e.row);
  }
}

TEST(IndexPageParse, DamagedPagesAreReportedNotRead) {
  const Format& f = Format::jet4();
  const auto good = buildPage(f, true, sampleEntries(true), 0);
  struct Case {
    const char* what;
    std::function<void(std::vector<std::uint8_t>&)> damage;
    const char* message;
  };
  const std::vector<Case> cases = {
      {"data page", [](auto& p) { p[0] = 0x01; }, "not an index page"},
      {"prefix longer than the first entry", [&](auto& p) { p[f.indexPrefixLengthOffset] = 200; },
       "longer than its first entry"},
      {"entry shorter than a row pointer",
       [&](auto& p) {
         p[f.indexEntryMaskOffset] |= 0x04;  // an entry ending 2 bytes in
       },
       "too short"},
      {"bitmap bit past the page end",
       [&](auto& p) { p[f.indexFirstEntryOffset - 1] |= 0x80; }, "past the page end"},
      {"short page", [](auto& p) { p.resize(100); }, "not 4096"},
  };
  for (const Case& c : cases) {
    auto page = good;
    c.damage(page);
    try {
      parseIndexPage(f, 77, page);
      ADD_FAILURE() << c.what << ": no error";
    } catch (const Error& e) {
      EXPECT_EQ(e.code(), ErrorCode::Corrupt) << c.what;
      const std::string message = e.what();
      EXPECT_NE(message.find("index page 77"), std::string::npos) << message;
      EXPECT_NE(message.find(c.message), std::string::npos) << c.what << ": " << message;
    }
  }
}

TEST(IndexPageParse, EntriesCompareByKeyThenRow) {
  const KeyBytes a = {0x7F, 0x01}, ab = {0x7F, 0x01, 0x00};
  EXPECT_LT(compareEntries(a, {9, 9}, ab, {1, 1}), 0);  // a prefix sorts first
  EXPECT_LT(compareEntries(a, {1, 2}, a, {1, 3}), 0);
  EXPECT_LT(compareEntries(a, {1, 200}, a, {2, 0}), 0);
  EXPECT_EQ(compareEntries(a, {1, 2}, a, {1, 2}), 0);
}

}  // namespace
}  // namespace jet
