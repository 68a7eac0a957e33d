// Index entries held back within a transaction: readers of the same
// transaction find them, the row writer finds them to change or remove
// their rows, the commit adds them all (dovekdb check and mdbtools agree,
// the count of distinct keys is right), a rollback leaves the file as it
// was, and damage met while adding them abandons the transaction whoever
// meets it, leaving the file unchanged.
#include <gtest/gtest.h>

#include <random>
#include <set>

#include "daybook/schema.h"
#include "jet/base/bytes.h"
#include "jet/db/check.h"
#include "jet/db/new_base.h"
#include "jet/index/index_reader.h"
#include "jet/index/index_tree_audit.h"
#include "writer_support.h"

namespace jet {
namespace {

using namespace jet::testing;

class HeldIndexEntriesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = folder_.file("daybook.mdb");
    createDatabase(path_, daybook::dayBookTables(), DateTime{46000.5});
    db_ = openForWriting(path_);
  }

  const TableDef& expenses() { return db_->table("Expenses"); }
  const RealIndexDef& dateIndex() {
    return expenses().realIndexes.at(expenses().findIndex("Expenses_date")->realIndex);
  }

  // Inserts `count` expenses dated over `days` days (so dates repeat);
  // returns where each went, with its date.
  std::vector<std::pair<RowLocation, double>> insertExpenses(TableWriter& writer, int count, int days) {
    std::vector<std::pair<RowLocation, double>> rows;
    for (int i = 0; i < count; ++i) {
      const double date = 46000 + static_cast<double>(random_() % static_cast<unsigned>(days));
      const RowLocation at = writer.insert({{"description", std::string("Lunch ") + std::to_string(i)},
                                            {"amount", static_cast<std::int32_t>(i)},
                                            {"date", DateTime{date}}})
                                 .location;
      rows.push_back({at, date});
    }
    return rows;
  }

  // The date index's entries as the index reader walks them.
  std::vector<IndexEntry> dateEntries() {
    const IndexReader reader(*db_, expenses(), dateIndex());
    std::vector<IndexEntry> entries;
    IndexCursor cursor = reader.begin();
    while (cursor.next()) entries.push_back(cursor.entry());
    return entries;
  }

  std::optional<IndexEntry> findDate(double date) {
    const IndexReader reader(*db_, expenses(), dateIndex());
    const Value value = DateTime{date};
    return reader.find(*reader.keys().encodeValues({&value, 1}));
  }

  // The table definition's count of distinct keys of the date index.
  std::uint32_t distinctKeyCount() { return distinctKeyCount(expenses(), dateIndex()); }
  std::uint32_t distinctKeyCount(const TableDef& table, const RealIndexDef& index) {
    const Format& format = db_->format();
    const PagePtr definition = db_->pages().get(table.tdefPage);
    return u32(definition->bytes(),
               format.tdefRealIndexStatsOffset + index.number * format.realIndexStatsSize +
                   kRealIndexStatOffset,
               "index statistics");
  }

  // The day table, whose primary key is the date the user gives.
  const TableDef& days() { return db_->table("Main"); }
  const RealIndexDef& dayKey() { return days().realIndexes.at(days().findIndex("PrimaryKey")->realIndex); }
  bool hasDay(double date) {
    const IndexReader reader(*db_, days(), dayKey());
    const Value value = DateTime{date};
    return reader.find(*reader.keys().encodeValues({&value, 1})).has_value();
  }

  void expectChecked() {
    const CheckResult result = checkDatabase(*db_);
    for (const std::string& problem : result.problems) ADD_FAILURE() << problem;
  }

  TempFolder folder_;
  std::string path_;
  std::unique_ptr<Database> db_;
  std::mt19937 random_{11};
};

TEST_F(HeldIndexEntriesTest, ReadersAndTheWriterOfTheTransactionFindEveryEntry) {
  std::set<double> dates;
  std::size_t rowCount = 0;
  {
    Transaction tx(*db_);
    TableWriter writer(tx, "Expenses");
    const auto rows = insertExpenses(writer, 600, 40);

    // A seek and a walk of the date index, before any commit.
    ASSERT_EQ(dateEntries().size(), rows.size());
    ASSERT_TRUE(findDate(rows[17].second));

    // More rows, then another writer of the table removes one of them and
    // moves one to another date: it finds their entries.
    const auto more = insertExpenses(writer, 300, 40);
    TableWriter other(tx, "Expenses");
    other.remove(more[5].first);
    other.update(more[6].first, {{"date", DateTime{46100}}});
    rowCount = rows.size() + more.size() - 1;
    EXPECT_EQ(dateEntries().size(), rowCount);
    EXPECT_TRUE(findDate(46100));
    tx.commit();

    // Keys that went with a row still count: Access never lowers the count.
    for (const auto& row : rows) dates.insert(row.second);
    for (const auto& row : more) dates.insert(row.second);
    dates.insert(46100);
  }
  EXPECT_EQ(distinctKeyCount(), dates.size());
  db_.reset();
  db_ = openForWriting(path_);
  expectChecked();
  EXPECT_EQ(dateEntries().size(), rowCount);
  EXPECT_EQ(mdbJsonRows(path_, "Expenses").size(), rowCount);
}

TEST_F(HeldIndexEntriesTest, ARollbackLeavesTheFileAsItWas) {
  {
    Transaction tx(*db_);
    TableWriter writer(tx, "Expenses");
    insertExpenses(writer, 200, 30);
    tx.commit();
  }
  const auto before = fileBytes(path_);
  {
    Transaction tx(*db_);
    TableWriter writer(tx, "Expenses");
    insertExpenses(writer, 500, 30);
    tx.rollback();
  }
  EXPECT_EQ(dateEntries().size(), 200u);
  db_.reset();
  EXPECT_TRUE(fileBytes(path_) == before) << "the rolled back rows changed the file";
  db_ = openForWriting(path_);
  {
    Transaction tx(*db_);
    TableWriter writer(tx, "Expenses");
    insertExpenses(writer, 100, 30);
    tx.commit();
  }
  expectChecked();
  EXPECT_EQ(dateEntries().size(), 300u);
}

// The tree pages parsed by one transaction's held entries are used again by
// the next only while they hold what they were parsed from: pages another
// writer changed in between, and pages of a transaction rolled back after
// its entries went in, are read anew.
TEST_F(HeldIndexEntriesTest, TreePagesKeptFromAnEarlierTransactionFollowLaterChanges) {
  std::size_t rowCount = 0;
  std::vector<std::pair<RowLocation, double>> rows;
  {
    Transaction tx(*db_);
    TableWriter writer(tx, "Expenses");
    rows = insertExpenses(writer, 3000, 300);
    tx.commit();
    rowCount = rows.size();
  }
  {
    // Entries removed and moved through the row writer's own tree writer.
    Transaction tx(*db_);
    TableWriter writer(tx, "Expenses");
    for (std::size_t i = 0; i < rows.size(); i += 7) {
      writer.remove(rows[i].first);
      --rowCount;
    }
    for (std::size_t i = 3; i < rows.size(); i += 14) writer.update(rows[i].first, {{"date", DateTime{46500}}});
    tx.commit();
  }
  {
    // Held entries go in (the seek asks for them), then the pages they
    // changed go back to what the file holds.
    Transaction tx(*db_);
    TableWriter writer(tx, "Expenses");
    insertExpenses(writer, 800, 300);
    ASSERT_TRUE(findDate(46500));
    tx.rollback();
  }
  {
    Transaction tx(*db_);
    TableWriter writer(tx, "Expenses");
    rowCount += insertExpenses(writer, 800, 300).size();
    tx.commit();
  }
  expectChecked();
  EXPECT_EQ(dateEntries().size(), rowCount);
  db_.reset();
  db_ = openForWriting(path_);
  expectChecked();
  EXPECT_EQ(dateEntries().size(), rowCount);
  EXPECT_EQ(mdbJsonRows(path_, "Expenses").size(), rowCount);
}

// Keys of a primary key given in rising order wait with the held entries;
// a key among them is still refused, whichever writer of the table brings
// it, a key below them is searched for and goes in at once, and a rollback
// forgets them.
TEST_F(HeldIndexEntriesTest, HeldKeysOfAUniqueIndexStayUnique) {
  const auto day = [](double date) -> ColumnValues {
    return {{"Date", DateTime{date}}, {"Location", std::int32_t{1}}};
  };
  std::set<double> dates;
  {
    Transaction tx(*db_);
    TableWriter writer(tx, "Main");
    TableWriter other(tx, "Main");
    for (double date = 46000; date < 46300; ++date) {
      writer.insert(day(date));
      dates.insert(date);
    }
    EXPECT_EQ(errorCodeOf([&] { other.insert(day(46150)); }), ErrorCode::Constraint);
    EXPECT_EQ(errorCodeOf([&] { writer.insert(day(46299)); }), ErrorCode::Constraint);
    other.insert(day(45990));
    writer.insert(day(46300));
    EXPECT_EQ(errorCodeOf([&] { other.insert(day(46300)); }), ErrorCode::Constraint);
    EXPECT_EQ(errorCodeOf([&] { other.insert(day(46000)); }), ErrorCode::Constraint);
    EXPECT_TRUE(hasDay(46300));
    writer.insert(day(46301));
    EXPECT_TRUE(hasDay(46301));
    dates.insert({45990, 46300, 46301});
    tx.commit();
  }
  {
    Transaction tx(*db_);
    TableWriter writer(tx, "Main");
    for (double date = 46302; date < 46400; ++date) writer.insert(day(date));
    tx.rollback();
  }
  {
    Transaction tx(*db_);
    TableWriter writer(tx, "Main");
    EXPECT_EQ(errorCodeOf([&] { writer.insert(day(46301)); }), ErrorCode::Constraint);
    writer.insert(day(46350));
    EXPECT_EQ(errorCodeOf([&] { writer.insert(day(46350)); }), ErrorCode::Constraint);
    dates.insert(46350);
    tx.commit();
  }
  EXPECT_FALSE(hasDay(46302));
  EXPECT_EQ(distinctKeyCount(days(), dayKey()), dates.size());
  db_.reset();
  db_ = openForWriting(path_);
  expectChecked();
  EXPECT_EQ(days().rowCount, dates.size());
  EXPECT_EQ(mdbJsonRows(path_, "Main").size(), dates.size());
}

// The date index's pages below its root are wiped in the file: adding the
// held entries meets them, whether a reader or the commit asks first.
TEST_F(HeldIndexEntriesTest, DamageMetAddingHeldEntriesAbandonsTheTransaction) {
  {
    Transaction tx(*db_);
    TableWriter writer(tx, "Expenses");
    insertExpenses(writer, 2000, 1000);
    tx.commit();
  }
  const IndexTreeReport tree = auditIndexTree(
      db_->format(), [&](std::uint32_t n) { return db_->pages().get(n); }, expenses().tdefPage,
      dateIndex().rootPage);
  ASSERT_TRUE(tree.ok());
  ASSERT_GE(tree.depth, 2u);
  const std::uint32_t pageSize = db_->format().pageSize;
  const std::uint32_t root = dateIndex().rootPage;
  db_.reset();
  std::vector<std::uint8_t> bytes = fileBytes(path_);
  for (std::uint32_t page : tree.pages)
    if (page != root) std::fill_n(bytes.begin() + std::ptrdiff_t{page} * pageSize, pageSize, 0);
  writeFileBytes(path_, bytes);

  for (const bool readerFirst : {true, false}) {
    SCOPED_TRACE(readerFirst ? "a seek meets the damage" : "the commit meets the damage");
    db_ = openForWriting(path_);
    Transaction tx(*db_);
    TableWriter writer(tx, "Expenses");
    insertExpenses(writer, 50, 1000);  // held, so not refused here
    if (readerFirst) {
      try {
        findDate(46001);
        ADD_FAILURE() << "a seek through the damaged index succeeded";
      } catch (const Error& e) {
        EXPECT_EQ(e.code(), ErrorCode::Corrupt) << e.what();
        EXPECT_NE(std::string(e.what()).find("Expenses_date"), std::string::npos) << e.what();
      }
      EXPECT_FALSE(tx.isOpen());
    }
    try {
      tx.commit();
      ADD_FAILURE() << "the transaction was committed";
    } catch (const Error& e) {
      EXPECT_EQ(e.code(), ErrorCode::Corrupt) << e.what();
      EXPECT_NE(std::string(e.what()).find("table Expenses is damaged"), std::string::npos) << e.what();
    }
    EXPECT_FALSE(tx.isOpen());
    db_.reset();
    EXPECT_TRUE(fileBytes(path_) == bytes) << "the abandoned transaction changed the file";
  }
}

}  // namespace
}  // namespace jet
