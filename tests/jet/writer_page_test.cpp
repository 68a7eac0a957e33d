// Tests of the page-level pieces of the writer: editing the rows of a data
// page (against the free-space rule every page Access wrote keeps), usage
// maps changing shape, and the global map of unused pages.
#include "jet/page/data_page_editor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <random>
#include <set>

#include "index_samples.h"
#include "jet/db/check.h"
#include "jet/db/transaction.h"
#include "jet/page/usage_map.h"
#include "jet/page/usage_map_writer.h"
#include "jet/base/write_limits.h"
#include "writer_support.h"

namespace {

using namespace jet;
using namespace jet::testing;

// The rule the editor keeps: the free space Access records is the gap
// between the row table and the lowest row. Every data page of every
// sample must keep it, or editing would break what Access wrote.
TEST(DataPageEditor, EveryDataPageOfTheSamplesKeepsTheFreeSpaceRule) {
  std::size_t pagesSeen = 0;
  for (const std::string& file : accessSampleFiles()) {
    auto db = Database::open(file);
    for (std::uint32_t n = 1; n < db->pages().pageCount(); ++n) {
      PagePtr page = db->pages().get(n);
      if (page->type() != static_cast<std::uint8_t>(PageType::Data)) continue;
      const DataPageEditor editor({page->bytes().begin(), page->bytes().end()}, db->format(), n);
      EXPECT_EQ(editor.freeSpace(), u16(page->bytes(), 2, "free space")) << shortName(file) << " page " << n;
      ++pagesSeen;
    }
  }
  EXPECT_GT(pagesSeen, 300u);
}

// Random adds, replacements and deletions on one page, against a model of
// each slot's bytes.
class DataPageEdits : public ::testing::TestWithParam<JetVersion> {};

TEST_P(DataPageEdits, KeepEveryRowTheFreeSpaceAndTheSlotNumbers) {
  const Format& format = Format::of(GetParam());
  DataPageEditor page(DataPageEditor::blank(format, 77), format, 9);
  EXPECT_EQ(page.freeSpace(), format.pageSize - format.dataRowTableOffset);
  std::map<std::uint32_t, Binary> model;  // live slots
  std::set<std::uint32_t> deleted;
  std::mt19937 random(7);
  auto someRow = [&](std::size_t size) {
    Binary row(size);
    for (auto& b : row) b = static_cast<std::uint8_t>(random());
    return row;
  };
  for (int step = 0; step < 3000; ++step) {
    const int action = std::uniform_int_distribution<int>(0, 2)(random);
    const std::size_t size = std::uniform_int_distribution<std::size_t>(0, 120)(random);
    if (action == 0 || model.empty()) {
      if (!page.canAdd(size, 255)) continue;
      const Binary row = someRow(size);
      const std::uint8_t slot = page.add(row, 0);
      EXPECT_EQ(slot, page.slotCount() - 1);
      model[slot] = row;
    } else {
      auto it = model.begin();
      std::advance(it, std::uniform_int_distribution<std::size_t>(0, model.size() - 1)(random));
      if (action == 1) {
        if (!page.canReplace(it->first, size)) continue;
        it->second = someRow(size);
        page.replace(it->first, it->second, 0);
      } else {
        page.remove(it->first);
        deleted.insert(it->first);
        model.erase(it);
      }
    }
    // Reading the page as the reader does gives the model back.
    const auto& bytes = page.bytes();
    ASSERT_EQ(u16(bytes, 2, "free space"), page.freeSpace());
    for (const auto& [slot, row] : model) {
      const RowSlot s = dataPageSlot(bytes, format, slot);
      ASSERT_FALSE(s.deleted());
      ASSERT_EQ(Binary(bytes.begin() + s.start, bytes.begin() + s.end), row) << "step " << step;
    }
    for (std::uint32_t slot : deleted) {
      const RowSlot s = dataPageSlot(bytes, format, slot);
      ASSERT_EQ(s.raw & 0xC000, 0xC000);
      ASSERT_EQ(s.length(), 0);
    }
  }
  EXPECT_GT(page.slotCount(), 50u);
}

INSTANTIATE_TEST_SUITE_P(BothFormats, DataPageEdits, ::testing::Values(JetVersion::Jet3, JetVersion::Jet4),
                         [](const auto& info) { return info.param == JetVersion::Jet3 ? "Jet3" : "Jet4"; });

TEST(DataPageEditor, ARowThatDoesNotFitIsRefusedAndThePageUnchanged) {
  const Format& format = Format::jet4();
  DataPageEditor page(DataPageEditor::blank(format, 5), format, 3);
  page.add(Binary(4000, 1), 0);
  const Binary before(page.bytes().begin(), page.bytes().end());
  EXPECT_FALSE(page.canAdd(100, 255));
  EXPECT_EQ(errorCodeOf([&] { page.add(Binary(100, 2), 0); }), ErrorCode::Invalid);
  EXPECT_EQ(errorCodeOf([&] { page.replace(0, Binary(4090, 2), 0); }), ErrorCode::Invalid);
  EXPECT_EQ(Binary(page.bytes().begin(), page.bytes().end()), before);
}

// --- Usage maps, in a transaction on a copy of a sample ----------------------

class UsageMaps : public ::testing::Test {
 protected:
  void SetUp() override {
    path = folder.copySample("access2000/delTestV2000.mdb");
    db = openForWriting(path);
    tx = std::make_unique<Transaction>(*db);
    writer = std::make_unique<PageWriter>(*db);
  }
  std::set<std::uint32_t> read(RowLocation where) {
    const auto pages = UsageMap::read(db->pages(), db->format(), where).pages();
    return {pages.begin(), pages.end()};
  }

  TempFolder folder;
  std::string path;
  std::unique_ptr<Database> db;
  std::unique_ptr<Transaction> tx;
  std::unique_ptr<PageWriter> writer;
};

TEST_F(UsageMaps, AnInlineMapMovesItsStartThenBecomesAReferenceMap) {
  const TableDef& table = db->table("Table");
  const RowLocation where = table.freePagesMap;  // inline, 64 bytes of bitmap
  std::set<std::uint32_t> model = read(where);
  ASSERT_FALSE(UsageMap::read(db->pages(), db->format(), where).isReference());
  // Enough pages in the file for every page number used below.
  while (db->pages().pageCount() < 1200) writer->appendUnmarked();

  UsageMapWriter map(*writer, where, "test map");
  for (std::uint32_t page : {100u, 400u, 40u}) {  // 40..400 still fits in 512 bits
    map.add(page);
    model.insert(page);
    EXPECT_EQ(read(where), model);
    EXPECT_FALSE(UsageMap::read(db->pages(), db->format(), where).isReference());
  }
  map.add(1100);  // 1100 - first page no longer fits: by reference now
  model.insert(1100);
  EXPECT_TRUE(UsageMap::read(db->pages(), db->format(), where).isReference());
  EXPECT_EQ(read(where), model);
  map.remove(400);
  model.erase(400);
  map.remove(401);  // not there: nothing changes
  EXPECT_EQ(read(where), model);
}

// The marks of a map from a page on stand for its bits of that page and of
// every later one, and for the size of the file: any change of those must
// show, and reading the map or writing pages of no map must not.
TEST_F(UsageMaps, MarksFromAPageShowEveryChangeOfTheMapFromThatPageOn) {
  const TableDef& table = db->table("Table");
  const RowLocation where = table.freePagesMap;
  while (db->pages().pageCount() < 1200) writer->appendUnmarked();
  UsageMapWriter map(*writer, where, "test map");
  struct Case {
    const char* what;
    bool shows;
    std::function<void(std::uint32_t from)> act;
  };
  const std::vector<Case> cases = {
      {"the map read", false,
       [&](std::uint32_t from) {
         map.lastPageBelow(std::numeric_limits<std::uint32_t>::max());
         map.contains(from);
       }},
      {"a page of no map written", false,
       [&](std::uint32_t) { writer->write(table.tdefPage, writer->read(table.tdefPage)); }},
      {"the page itself added", true, [&](std::uint32_t from) { map.add(from); }},
      {"a later page added", true, [&](std::uint32_t from) { map.add(from + 30); }},
      {"a later page taken out", true, [&](std::uint32_t from) { map.remove(from + 30); }},
      {"the file grown", true, [&](std::uint32_t) { writer->appendUnmarked(); }},
  };
  auto run = [&](std::uint32_t from) {
    for (const Case& test : cases) {
      SCOPED_TRACE(test.what);
      const std::optional<MapMarks> marks = map.marksFrom(from);
      ASSERT_TRUE(marks.has_value());
      EXPECT_TRUE(map.unchanged(*marks));
      test.act(from);
      EXPECT_EQ(!map.unchanged(*marks), test.shows);
    }
  };
  {
    SCOPED_TRACE("inline");
    ASSERT_FALSE(UsageMap::read(db->pages(), db->format(), where).isReference());
    run(100);
  }
  map.add(1100);
  {
    SCOPED_TRACE("by reference");
    ASSERT_TRUE(UsageMap::read(db->pages(), db->format(), where).isReference());
    run(600);
  }
}

TEST_F(UsageMaps, TheGlobalMapMarksNewPagesUsedAndGrowsPastItsBitmap) {
  // Page 1, row 0: set bits are unused pages; this file's bitmap covers 512.
  auto usedInGlobalMap = [&](std::uint32_t page) {
    DataPageEditor p = writer->editData(kGlobalUsageMap.page);
    Bytes row = p.row(kGlobalUsageMap.row);
    const std::uint32_t start = u32(row, 1, "start");
    if (page - start >= (row.size() - 5) * 8) return false;
    return (row[5 + (page - start) / 8] & (1u << ((page - start) % 8))) == 0;
  };
  const DataPageEditor before = writer->editData(1);
  const Binary otherRow(before.row(1).begin(), before.row(1).end());
  const std::uint32_t first = db->pages().pageCount();
  EXPECT_FALSE(usedInGlobalMap(first));
  std::vector<std::uint32_t> added;
  for (int i = 0; i < 600; ++i) added.push_back(writer->allocate());
  EXPECT_EQ(added.front(), first);
  for (std::uint32_t page : added) EXPECT_TRUE(usedInGlobalMap(page)) << page;
  EXPECT_FALSE(usedInGlobalMap(added.back() + 1));  // past the end: unused
  const DataPageEditor after = writer->editData(1);
  EXPECT_GT(after.row(0).size(), before.row(0).size());
  EXPECT_EQ((after.row(0).size() - 5) % 32, 0u);
  EXPECT_EQ(Binary(after.row(1).begin(), after.row(1).end()), otherRow);  // the page's other row kept
}

// A file past what the longest row of page 1 reaches: here page 1 is given a
// third row that leaves the global map room for about 2 000 pages. Both
// formats, whose pages and rows differ in size.
class GlobalMapOfAFullPage : public UsageMaps, public ::testing::WithParamInterface<const char*> {
 protected:
  void SetUp() override {
    path = folder.copySample(GetParam());
    db = openForWriting(path);
    tx = std::make_unique<Transaction>(*db);
    writer = std::make_unique<PageWriter>(*db);
  }
};

TEST_P(GlobalMapOfAFullPage, MovesAlongOnceItsRowCannotGrow) {
  const auto globalRow = [&] {
    DataPageEditor p = writer->editData(kGlobalUsageMap.page);
    Bytes row = p.row(kGlobalUsageMap.row);
    return Binary(row.begin(), row.end());
  };
  // Pages outside the bitmap count as used, as the writer takes them.
  const auto used = [&](std::uint32_t page) {
    const Binary row = globalRow();
    const std::uint32_t start = u32(row, 1, "start");
    if (page < start || page - start >= (row.size() - 5) * 8) return true;
    return (row[5 + (page - start) / 8] & (1u << ((page - start) % 8))) == 0;
  };
  {
    DataPageEditor page1 = writer->editData(kGlobalUsageMap.page);
    page1.add(Binary(page1.freeSpace() - 220, 0x5A), 0);
    writer->save(page1);
  }
  const DataPageEditor before = writer->editData(kGlobalUsageMap.page);
  const Binary rowOne(before.row(1).begin(), before.row(1).end());
  const Binary rowTwo(before.row(2).begin(), before.row(2).end());

  std::vector<std::uint32_t> added;
  while (u32(globalRow(), 1, "start") < 2000) added.push_back(writer->allocate());
  const std::size_t length = globalRow().size();
  for (int i = 0; i < 2000; ++i) added.push_back(writer->allocate());
  EXPECT_EQ(globalRow().size(), length) << "the row grew after its page was full";
  for (std::size_t i = 1; i < added.size(); ++i) ASSERT_EQ(added[i], added[i - 1] + 1);
  for (std::uint32_t page : added) ASSERT_TRUE(used(page)) << page;
  EXPECT_FALSE(used(added.back() + 1));  // past the end of the file: unused
  const DataPageEditor after = writer->editData(kGlobalUsageMap.page);
  EXPECT_EQ(Binary(after.row(1).begin(), after.row(1).end()), rowOne);
  EXPECT_EQ(Binary(after.row(2).begin(), after.row(2).end()), rowTwo);

  // A page given back inside the bitmap is taken again; one below it is not.
  const std::uint32_t inside = added.back() - 10, below = added.front() + 10;
  writer->release(inside);
  writer->release(below);
  EXPECT_EQ(writer->allocate(), inside);
  EXPECT_EQ(writer->allocate(), added.back() + 1);
  tx->commit();
  db.reset();
  db = openForWriting(path);
  const CheckResult check = checkDatabase(*db);
  for (const std::string& problem : check.problems) ADD_FAILURE() << problem;
  EXPECT_EQ(mdbJsonRows(path, "Table").size(), db->table("Table").rowCount);
}

INSTANTIATE_TEST_SUITE_P(BothFormats, GlobalMapOfAFullPage,
                         ::testing::Values("access2000/delTestV2000.mdb", "access97/delTestV1997.mdb"));

}  // namespace
