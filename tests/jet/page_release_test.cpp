// Pages given back by the writer: wiped, marked unused in the database's
// global usage map (as Access leaves free pages), and taken again by the
// next allocation before the file grows.
#include <gtest/gtest.h>

#include <set>

#include "daybook/schema.h"
#include "jet/db/check.h"
#include "jet/db/new_base.h"
#include "jet/page/page_writer.h"
#include "jet/page/usage_map.h"
#include "jet/page/usage_map_writer.h"
#include "jet/base/write_limits.h"
#include "writer_support.h"

using namespace jet;
using namespace jet::testing;

namespace {

bool unusedInGlobalMap(Database& db, std::uint32_t page) {
  return UsageMap::read(db.pages(), db.format(), kGlobalUsageMap, UsageMap::BeyondEnd::Ignore).contains(page);
}

bool allZero(const Page& page) {
  for (std::uint8_t b : page.bytes())
    if (b != 0) return false;
  return true;
}

ColumnValues expense(int n) {
  return {{"description", "Receipt " + std::to_string(n)},
          {"amount", static_cast<std::int32_t>(n)},
          // Dates in an order other than the rows', so the date index splits all over.
          {"date", DateTime{40000.0 + (n * 7919 % 1000) + 0.25}}};
}

std::set<std::string> mdbToolsKeys(const std::string& path) {
  std::set<std::string> keys;
  for (const JsonRow& row : mdbJsonRows(path, "Expenses")) keys.insert(row.at("expenses_no"));
  return keys;
}

std::set<std::string> engineKeys(Database& db) {
  std::set<std::string> keys;
  for (const auto& [at, row] : engineRows(db, "Expenses")) keys.insert(std::to_string(std::get<std::int32_t>(row[0])));
  return keys;
}

class PageRelease : public ::testing::Test {
 protected:
  void SetUp() override {
    path = folder.path() + "/daybook.mdb";
    createDatabase(path, daybook::dayBookTables(), localNow());
    db = openForWriting(path);
  }
  TempFolder folder;
  std::string path;
  std::unique_ptr<Database> db;
};

}  // namespace

// A released page is wiped and marked unused; the next allocation takes it
// instead of growing the file, and marks it used again. Committed, the file
// passes the check.
TEST_F(PageRelease, AReleasedPageIsWipedMarkedUnusedAndTakenNext) {
  Transaction tx(*db);
  PageWriter pages(*db);
  const std::uint32_t first = pages.allocate();
  const std::uint32_t second = pages.allocate();
  pages.write(first, std::vector<std::uint8_t>(db->format().pageSize, 0x5A));
  const std::uint32_t count = db->pages().pageCount();
  EXPECT_FALSE(unusedInGlobalMap(*db, first));

  pages.release(first);
  EXPECT_TRUE(unusedInGlobalMap(*db, first));
  EXPECT_FALSE(unusedInGlobalMap(*db, second));
  EXPECT_TRUE(allZero(*db->pages().get(first)));

  EXPECT_EQ(pages.allocate(), first);
  EXPECT_FALSE(unusedInGlobalMap(*db, first));
  EXPECT_EQ(db->pages().pageCount(), count);
  // With no unused page left, the file grows.
  EXPECT_EQ(pages.allocate(), count);
  EXPECT_EQ(db->pages().pageCount(), count + 1);
  tx.commit();
  EXPECT_TRUE(checkDatabase(*db).ok());
}

// Deleting most rows makes the indexes give pages up; they end as unused
// pages of the file, which the next rows' pages take: the file does not
// grow while there are any. The check and mdbtools read every state.
TEST_F(PageRelease, PagesTheIndexesGiveUpAreReusedByLaterRows) {
  std::vector<RowLocation> rows;
  {
    Transaction tx(*db);
    TableWriter expenses(tx, "Expenses");
    for (int n = 0; n < 3000; ++n) rows.push_back(expenses.insert(expense(n)).location);
    tx.commit();
  }
  const std::uint32_t filled = db->pages().pageCount();
  {
    Transaction tx(*db);
    TableWriter expenses(tx, "Expenses");
    for (std::size_t i = 0; i < rows.size(); ++i)
      if (i % 50 != 0) expenses.remove(rows[i]);
    tx.commit();
  }
  std::set<std::uint32_t> unused;
  for (std::uint32_t page = 2; page < db->pages().pageCount(); ++page)
    if (unusedInGlobalMap(*db, page)) unused.insert(page);
  ASSERT_FALSE(unused.empty()) << "the indexes gave no page back";
  for (std::uint32_t page : unused) EXPECT_TRUE(allZero(*db->pages().get(page))) << "page " << page;
  const TableDef& table = db->table("Expenses");
  for (const RealIndexDef& index : table.realIndexes)
    for (std::uint32_t page : UsageMap::read(db->pages(), db->format(), index.usedPagesMap).pages())
      EXPECT_FALSE(unused.contains(page)) << "page " << page << " is both unused and the index's";
  const CheckResult afterDeletes = checkDatabase(*db);
  EXPECT_TRUE(afterDeletes.ok()) << (afterDeletes.problems.empty() ? "" : afterDeletes.problems.front());
  EXPECT_EQ(db->pages().pageCount(), filled);
  EXPECT_EQ(mdbToolsKeys(path), engineKeys(*db));

  {
    Transaction tx(*db);
    TableWriter expenses(tx, "Expenses");
    for (int n = 3000; n < 3000 + static_cast<int>(unused.size()) * 20; ++n) expenses.insert(expense(n));
    tx.commit();
  }
  EXPECT_EQ(db->pages().pageCount(), filled);
  std::size_t stillUnused = 0;
  for (std::uint32_t page : unused) stillUnused += unusedInGlobalMap(*db, page) ? 1 : 0;
  EXPECT_LT(stillUnused, unused.size());
  const CheckResult afterReuse = checkDatabase(*db);
  EXPECT_TRUE(afterReuse.ok()) << (afterReuse.problems.empty() ? "" : afterReuse.problems.front());
  db.reset();
  db = Database::open(path);
  EXPECT_EQ(mdbToolsKeys(path), engineKeys(*db));
}

// Access leaves a freed page as it was, and a map damaged elsewhere may mark
// a page unused that a table still uses. An allocation takes a page marked
// unused only when it is blank or belonged to a table the file no longer
// holds; anything else is left as it is, and the file grows instead.
TEST_F(PageRelease, APageMarkedUnusedIsTakenOnlyWhenNoTableUsesIt) {
  std::uint32_t expensesDefinition = 0;
  for (const CatalogEntry& entry : db->catalog())
    if (entry.name == "Expenses") expensesDefinition = entry.tdefPage;
  ASSERT_NE(expensesDefinition, 0u);
  struct Case {
    const char* what;
    PageType type;
    bool ownedByLiveTable;
    bool taken;
  };
  const Case cases[] = {
      {"a data page of a dropped table", PageType::Data, false, true},
      {"an index leaf of a dropped table", PageType::IndexLeaf, false, true},
      {"a data page of a live table", PageType::Data, true, false},
      {"an index node of a live table", PageType::IndexNode, true, false},
      {"a table definition", PageType::TableDef, false, false},
      {"a usage map page", PageType::UsageMap, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Transaction tx(*db);
    PageWriter pages(*db);
    const std::uint32_t page = pages.allocate();
    std::vector<std::uint8_t> bytes(db->format().pageSize, 0x5A);
    bytes[0] = static_cast<std::uint8_t>(c.type);
    const std::uint32_t owner = c.ownedByLiveTable ? expensesDefinition : 0x00ABCDEF;
    for (int i = 0; i < 4; ++i) bytes[4 + i] = static_cast<std::uint8_t>(owner >> (8 * i));
    pages.write(page, bytes);
    markPageUnused(pages, page);
    const std::uint32_t count = db->pages().pageCount();

    const std::uint32_t next = pages.allocate();
    if (c.taken) {
      EXPECT_EQ(next, page);
      EXPECT_TRUE(allZero(*db->pages().get(page)));
    } else {
      EXPECT_EQ(next, count);
      const std::span<const std::uint8_t> kept = db->pages().get(page)->bytes();
      EXPECT_TRUE(std::equal(kept.begin(), kept.end(), bytes.begin()));
    }
    tx.rollback();
  }
}

// The same through the rows: with an index page of a table wrongly marked
// unused, inserts that need new pages leave the index whole.
TEST_F(PageRelease, InsertsNeverOverwriteALivePageTheMapMarksUnused) {
  const TableDef& table = db->table("Expenses");
  const std::uint32_t root = table.realIndexes.at(0).rootPage;
  {
    Transaction tx(*db);
    PageWriter pages(*db);
    markPageUnused(pages, root);
    tx.commit();
  }
  {
    Transaction tx(*db);
    TableWriter expenses(tx, "Expenses");
    for (int n = 0; n < 400; ++n) expenses.insert(expense(n));
    tx.commit();
  }
  db.reset();
  db = Database::open(path);
  const CheckResult result = checkDatabase(*db);
  EXPECT_TRUE(result.ok()) << (result.problems.empty() ? "" : result.problems.front());
  EXPECT_EQ(mdbToolsKeys(path), engineKeys(*db));
}
