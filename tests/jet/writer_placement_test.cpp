// Tests of where the writer puts a new row: on the last page of the table's
// free-space map, among its last eight pages of the table, that has room for
// it, else on a new page (see table_pages.h). Each insert is checked against
// the pages as they stood just before it, while the writes between inserts
// change what the inserting writer remembers of the page its last row went
// to: another writer of the same table, deletes, updates that move rows,
// commits and rollbacks, with the free-space map inline and by reference.
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "jet/base/write_limits.h"
#include "jet/db/check.h"
#include "jet/db/transaction.h"
#include "jet/page/usage_map.h"
#include "jet/page/usage_map_writer.h"
#include "jet/table/table_pages.h"
#include "writer_support.h"

namespace jet {
namespace {

using namespace jet::testing;

constexpr std::size_t kPagesTried = 8;

// A page the next row may go to, as it stood.
struct Candidate {
  std::uint32_t page = 0;
  std::uint32_t slots = 0;
  std::uint32_t freeSpace = 0;
};

// What the rule looks at, read before a row is added: the last pages of the
// free-space map that are data pages of the table (the last first), and
// every page the table owns.
struct Before {
  std::vector<Candidate> candidates;
  std::set<std::uint32_t> owned;
};

DataPageEditor copyOf(Database& db, std::uint32_t number) {
  const Bytes bytes = db.pages().get(number)->bytes();
  return DataPageEditor(std::vector<std::uint8_t>(bytes.begin(), bytes.end()), db.format(), number);
}

Before lookBefore(Database& db, const TableDef& table) {
  Before before;
  const Format& format = db.format();
  for (std::uint32_t page : UsageMap::read(db.pages(), format, table.ownedPagesMap).pages())
    before.owned.insert(page);
  const std::vector<std::uint32_t> withRoom = UsageMap::read(db.pages(), format, table.freePagesMap).pages();
  for (auto it = withRoom.rbegin(); it != withRoom.rend() && before.candidates.size() < kPagesTried; ++it) {
    const Bytes bytes = db.pages().get(*it)->bytes();
    if (!isDataPage(bytes) || u32(bytes, format.dataTdefOffset, "page owner") != table.tdefPage) continue;
    const DataPageEditor page = copyOf(db, *it);
    before.candidates.push_back({*it, page.slotCount(), page.freeSpace()});
  }
  return before;
}

std::string describe(const Before& before) {
  std::ostringstream out;
  out << "candidates (page, rows, free):";
  for (const Candidate& c : before.candidates) out << " (" << c.page << ", " << c.slots << ", " << c.freeSpace << ")";
  return out.str();
}

// The row just added at `at` went where the rule puts it.
void expectWhereTheRuleSays(const Before& before, Database& db, RowLocation at) {
  const std::size_t size = copyOf(db, at.page).row(at.row).size();
  const std::uint32_t maxRows = WriteLimits::of(db.format()).maxRowsPerPage;
  for (const Candidate& c : before.candidates) {
    if (c.slots < maxRows && size + 2 <= c.freeSpace) {
      EXPECT_EQ(at.page, c.page) << "a row of " << size << " bytes; " << describe(before);
      return;
    }
  }
  EXPECT_FALSE(before.owned.contains(at.page))
      << "a row of " << size << " bytes went to page " << at.page << " instead of a new page; " << describe(before);
}

// Makes the table's page map and free-space map by-reference maps, by adding
// and taking out again a page past the reach of an inline map.
void makeMapsByReference(PageWriter& pages, const TableDef& table) {
  const std::uint32_t far = pages.pageCount() + 600;
  for (const RowLocation map : {table.freePagesMap, table.ownedPagesMap}) {
    UsageMapWriter writer(pages, map, "test map");
    writer.add(far);
    writer.remove(far);
  }
}

bool isByReference(Database& db, RowLocation map) {
  return UsageMap::read(db.pages(), db.format(), map).isReference();
}

struct Scenario {
  const char* name;
  const char* sample;
  bool byReference;  // the table's maps made by-reference maps first
};

class RowPlacement : public ::testing::TestWithParam<Scenario> {};

// One writer inserts short rows; between its inserts, at random, a second
// writer of the table inserts long ones, rows are deleted and updated (some
// growing off their page), and transactions end by commit or rollback.
TEST_P(RowPlacement, EveryInsertGoesWhereTheRuleSaysWhateverChangedInBetween) {
  Copy copy(GetParam().sample);
  const TableDef& table = copy.db->table("Table");
  if (GetParam().byReference) {
    Transaction tx(*copy.db);
    PageWriter pages(*copy.db);
    makeMapsByReference(pages, table);
    tx.commit();
  }
  ASSERT_EQ(isByReference(*copy.db, table.freePagesMap), GetParam().byReference);
  std::mt19937 random(7);
  // Jet 4 stores a text of letters in one byte a letter; an omega takes two.
  const std::string wide = copy.db->format().isJet4() ? "\xCE\xA9" : "w";
  auto text = [&](std::size_t least, std::size_t most, bool wideLetters = false) {
    const std::size_t length = least + random() % (most - least + 1);
    if (wideLetters) {
      std::string out;
      for (std::size_t i = 0; i < length; ++i) out += wide;
      return out;
    }
    return std::string(length, static_cast<char>('a' + random() % 26));
  };
  std::vector<RowLocation> live;  // rows this test added, as committed or in the transaction
  std::size_t placed = 0;
  for (int round = 0; round < 12; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const std::vector<RowLocation> committed = live;
    Transaction tx(*copy.db);
    TableWriter mine(tx, "Table");
    TableWriter other(tx, "Table");
    auto insert = [&](TableWriter& writer, const ColumnValues& values) {
      const Before before = lookBefore(*copy.db, table);
      const RowLocation at = writer.insert(values).location;
      expectWhereTheRuleSays(before, *copy.db, at);
      live.push_back(at);
      ++placed;
    };
    for (int step = 0; step < 300; ++step) {
      const unsigned pick = random() % 20;
      if (pick < 12 || live.empty()) {
        insert(mine, {{"a", text(0, 30)}, {"b", text(0, 10)}});
      } else if (pick < 15) {
        insert(other, {{"a", text(40, 50, true)}, {"b", text(40, 50, true)}});
      } else {
        const std::size_t k = random() % live.size();
        TableWriter& writer = random() % 2 ? mine : other;
        if (pick < 17) {
          writer.remove(live[k]);
          live.erase(live.begin() + static_cast<std::ptrdiff_t>(k));
        } else {
          writer.update(live[k], {{"a", text(0, 50)}, {"b", text(0, 50)}});
        }
      }
    }
    if (round % 4 == 3) {
      tx.rollback();
      live = committed;
    } else {
      tx.commit();
    }
  }
  EXPECT_GT(placed, 2500u);
  copy.reopen();
  const CheckResult check = checkDatabase(*copy.db);
  for (const std::string& problem : check.problems) ADD_FAILURE() << problem;
  std::set<RowLocation> found;
  for (const auto& [at, row] : engineRows(*copy.db, "Table")) found.insert(at);
  for (const RowLocation at : live) EXPECT_TRUE(found.contains(at)) << "row " << at.row << " of page " << at.page;
}

INSTANTIATE_TEST_SUITE_P(Samples, RowPlacement,
                         ::testing::Values(Scenario{"Jet3", "access97/delTestV1997.mdb", false},
                                           Scenario{"Jet4", "access2000/delTestV2000.mdb", false},
                                           Scenario{"Jet4ByReference", "access2000/delTestV2000.mdb", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A writer's memory of its last page, handed on past a rollback to a new
// transaction, is not trusted there: the next small row goes to the new page
// that another writer of the table has since put a large row on.
TEST(RowPlacementMemory, IsNotTrustedAfterARollback) {
  Copy copy("access2000/delTestV2000.mdb");
  const TableDef& table = copy.db->table("Table");
  const std::size_t smallest = 8;
  const Binary small(40, 0x11);
  // Too large for any page the table has (a page holds 4096 bytes), small
  // enough to leave room for more small rows on the new page.
  const Binary large(3000, 0x22);
  TablePages::LastPage last;
  RowLocation first;
  {
    Transaction tx(*copy.db);
    PageWriter pages(*copy.db);
    TablePages mine(pages, table, smallest, &last);
    first = mine.add(small, 0);
    ASSERT_EQ(last.number, first.page) << "the writer should remember the page of its row";
    tx.rollback();
  }
  Transaction tx(*copy.db);
  PageWriter pages(*copy.db);
  // The first of these takes the number the rolled-back page had.
  RowLocation elsewhere;
  for (int i = 0; i < 4 && elsewhere.page <= first.page; ++i) elsewhere = TablePages(pages, table, smallest).add(large, 0);
  ASSERT_GT(elsewhere.page, first.page);
  TablePages mine(pages, table, smallest, &last);
  const Before before = lookBefore(*copy.db, table);
  const RowLocation at = mine.add(small, 0);
  expectWhereTheRuleSays(before, *copy.db, at);
  EXPECT_EQ(at.page, elsewhere.page);
}

// Damage written into the remembered page between two inserts is refused as
// it is without a memory: the check is spared only while the page is as the
// writer left it.
TEST(RowPlacementMemory, APageDamagedBetweenTwoInsertsIsRefused) {
  Copy copy("access2000/delTestV2000.mdb");
  Transaction tx(*copy.db);
  TableWriter writer(tx, "Table");
  const RowLocation at = writer.insert({{"a", std::string("first")}}).location;
  writer.insert({{"a", std::string("second")}});
  PageWriter pages(*copy.db);
  std::vector<std::uint8_t> bytes = pages.read(at.page);
  // The first row now starts inside the page header.
  put16(bytes, copy.db->format().dataRowTableOffset, 2);
  pages.write(at.page, bytes);
  try {
    writer.insert({{"a", std::string("third")}});
    ADD_FAILURE() << "the damaged page took a row";
  } catch (const Error& e) {
    EXPECT_EQ(e.code(), ErrorCode::Corrupt);
    EXPECT_NE(std::string(e.what()).find("impossible bounds"), std::string::npos) << e.what();
  }
}

// A page the free-space map names before the file reaches it becomes the
// map's last page when another writer makes it a page of the table, though
// no bit of the map changes: the memory of the page before it must go.
TEST(RowPlacementMemory, IsNotTrustedOnceTheFileGrows) {
  Copy copy("access2000/delTestV2000.mdb");
  const TableDef& table = copy.db->table("Table");
  const std::size_t smallest = 8;
  const Binary small(40, 0x11), large(3000, 0x22);
  Transaction tx(*copy.db);
  PageWriter pages(*copy.db);
  // Both maps by reference, so that a page added to the table's page map
  // leaves the row of the free-space map as it is.
  makeMapsByReference(pages, table);
  ASSERT_TRUE(isByReference(*copy.db, table.freePagesMap) && isByReference(*copy.db, table.ownedPagesMap));
  TablePages::LastPage last;
  TablePages mine(pages, table, smallest, &last);
  RowLocation at = mine.add(small, 0);
  // Filled till the large row no longer fits.
  while (copyOf(*copy.db, at.page).freeSpace() >= large.size() + 2) at = mine.add(small, 0);
  // The next page the file takes, already in the free-space map; every page
  // inside the file marked used, so that the file grows to it.
  for (auto unused = firstUnusedPage(pages); unused; unused = firstUnusedPage(pages, *unused + 1))
    markPageUsed(pages, *unused);
  const std::uint32_t next = pages.pageCount();
  UsageMapWriter(pages, table.freePagesMap, "test map").add(next);
  at = mine.add(small, 0);
  ASSERT_EQ(last.number, at.page) << "the writer should remember the page of its row";
  ASSERT_EQ(TablePages(pages, table, smallest).add(large, 0).page, next);
  const Before before = lookBefore(*copy.db, table);
  at = mine.add(small, 0);
  expectWhereTheRuleSays(before, *copy.db, at);
  EXPECT_EQ(at.page, next);
}

}  // namespace
}  // namespace jet
