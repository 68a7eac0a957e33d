// Indexes kept by the row writer, on copies of the Access samples of both
// formats: after inserts, updates and deletes every index holds one entry
// per row in key order (dovekdb check), its tree has Access's shape and its
// pages are exactly those of its usage map, mdbtools reads the rows; bulk
// inserts split leaves and inner pages, mass deletes merge and free them;
// duplicate and null keys are refused, and keys the engine cannot make
// exactly stop the write, before anything is written.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <random>

#include "jet/db/check.h"
#include "jet/index/index_maintenance.h"
#include "jet/index/index_page_writer.h"
#include "jet/index/index_reader.h"
#include "jet/index/index_tree_audit.h"
#include "jet/index/key_text.h"
#include "jet/db/table_writer.h"
#include "jet/page/usage_map.h"
#include "tests/jet/index_samples.h"
#include "writer_support.h"

namespace jet {
namespace {

using namespace jet::testing;


TableWriter writerFor(Transaction& tx, const std::string& table) {
  return TableWriter(tx, table, makeIndexMaintainer(tx.database()));
}

IndexTreeReport auditOf(Database& db, const TableDef& table, const RealIndexDef& index) {
  return auditIndexTree(db.format(), [&](std::uint32_t n) { return db.pages().get(n); },
                        table.tdefPage, index.rootPage);
}

// dovekdb check passes; every index of `tableName` has the writer's shape,
// owns exactly its pages, and mdbtools reads as many rows as the engine.
void expectSound(Copy& copy, const std::string& tableName) {
  Database& db = *copy.db;
  const CheckResult result = checkDatabase(db);
  for (const std::string& problem : result.problems) ADD_FAILURE() << problem;
  const TableDef& table = db.table(tableName);
  for (const RealIndexDef& index : table.realIndexes) {
    IndexTreeReport report = auditOf(db, table, index);
    for (const std::string& problem : report.problems)
      ADD_FAILURE() << describeIndex(table, index) << ": " << problem;
    std::sort(report.pages.begin(), report.pages.end());
    EXPECT_EQ(report.pages, UsageMap::read(db.pages(), db.format(), index.usedPagesMap).pages())
        << describeIndex(table, index) << ": its usage map";
  }
  EXPECT_EQ(mdbJsonRows(copy.path, tableName).size(), table.rowCount) << "mdb-json " << tableName;
}

// Whether the column is part of a unique or primary index (never null here).
bool inUniqueIndex(const TableDef& table, const ColumnDef& column) {
  for (const RealIndexDef& index : table.realIndexes) {
    bool primary = false;
    for (const IndexDef& logical : table.indexes)
      primary = primary || (logical.realIndex == index.number && logical.isPrimary());
    if (!index.isUnique() && !primary) continue;
    for (const IndexColumnDef& c : index.columns)
      if (c.columnNumber == column.number) return true;
  }
  return false;
}

// Whether the column refers to another table through a relationship that
// enforces integrity: it is left null here, which refers to nothing.
bool refersToAnotherTable(const TableDef& table, const ColumnDef& column) {
  for (const IndexDef& logical : table.indexes) {
    if (!logical.isRelationshipEnd() || logical.relatedSide != kRelatedSideMany) continue;
    for (const IndexColumnDef& c : table.realIndexes[logical.realIndex].columns)
      if (c.columnNumber == column.number) return true;
  }
  return false;
}

// Text for row `n`: unique, with a tail of letters that keeps keys long and
// unlike one another. Only characters whose Jet 4 key codes the engine
// knows (not Z, for one).
std::string textFor(std::uint32_t n) {
  std::string text = "Row " + std::to_string(n) + " ";
  std::mt19937 random(n);
  for (int i = 0; i < 18; ++i) text += static_cast<char>('a' + random() % 25);
  return text;
}

// Values for row `n` that no other row has in a unique index: numbers and
// texts from `n`, a null now and then in the other columns.
ColumnValues rowValues(const TableDef& table, std::uint32_t n) {
  ColumnValues values;
  std::mt19937 random(n);
  for (const ColumnDef& column : table.columns) {
    if (column.isAutoNumber()) continue;
    if ((!inUniqueIndex(table, column) && n % 7 == 3) || refersToAnotherTable(table, column)) {
      values.push_back({column.name, Null{}});
      continue;
    }
    switch (column.type()) {
      case ColumnType::Long: values.push_back({column.name, static_cast<std::int32_t>(700000 + n)}); break;
      case ColumnType::Integer: values.push_back({column.name, static_cast<std::int16_t>(n % 30000)}); break;
      case ColumnType::Text: values.push_back({column.name, textFor(n)}); break;
      case ColumnType::DateTime: values.push_back({column.name, DateTime{40000.0 + n}}); break;
      case ColumnType::Boolean: values.push_back({column.name, n % 2 == 0}); break;
      case ColumnType::Guid: {
        Guid guid;
        for (auto& b : guid.bytes) b = static_cast<std::uint8_t>(random());
        values.push_back({column.name, guid});
        break;
      }
      default: break;
    }
  }
  return values;
}

// Inserts `count` rows made by rowValues() in one transaction; returns where
// they went.
std::vector<RowLocation> insertRows(Copy& copy, const std::string& name, std::uint32_t count) {
  std::vector<RowLocation> added;
  Transaction tx(*copy.db);
  TableWriter writer = writerFor(tx, name);
  for (std::uint32_t n = 0; n < count; ++n) added.push_back(writer.insert(rowValues(writer.table(), n)).location);
  tx.commit();
  return added;
}

struct TableCase {
  const char* sample;
  const char* table;
};

class IndexedTableWrites : public ::testing::TestWithParam<TableCase> {};

TEST_P(IndexedTableWrites, InsertsUpdatesAndDeletesKeepEveryIndex) {
  Copy copy(GetParam().sample);
  const std::string name = GetParam().table;
  const std::vector<RowLocation> added = insertRows(copy, name, 300);
  copy.reopen();
  expectSound(copy, name);

  {
    Transaction tx(*copy.db);
    TableWriter writer = writerFor(tx, name);
    // Keys change on a third of the new rows; half of them, and the rows
    // Access wrote, go.
    for (std::uint32_t i = 0; i < added.size(); i += 3) writer.update(added[i], rowValues(writer.table(), 5000 + i));
    for (std::uint32_t i = 0; i < added.size(); i += 2) writer.remove(added[i]);
    std::vector<RowLocation> original;
    for (const auto& [at, row] : rowsOf(*copy.db, writer.table()))
      if (std::find(added.begin(), added.end(), at) == added.end()) original.push_back(at);
    for (RowLocation at : original) writer.remove(at);
    tx.commit();
  }
  copy.reopen();
  expectSound(copy, name);
  EXPECT_EQ(copy.db->table(name).rowCount, 150u);
}

INSTANTIATE_TEST_SUITE_P(
    Samples, IndexedTableWrites,
    ::testing::Values(TableCase{"access2000/indexTestV2000.mdb", "Table1"},
                      TableCase{"access97/indexTestV1997.mdb", "Table1"},
                      TableCase{"access2000/compIndexTestV2000.mdb", "Table1"},
                      TableCase{"access97/compIndexTestV1997.mdb", "Table1"},
                      TableCase{"access97/testIndexCodesV1997.mdb", "Table12_desc_asc"},
                      TableCase{"access97/testIndexCodesV1997.mdb", "Table13_desc"},
                      TableCase{"access2000/testIndexPropertiesV2000.mdb", "TableIgnoreNulls2"},
                      TableCase{"access2000/testIndexPropertiesV2000.mdb", "TableUnique2_temp"},
                      TableCase{"dovek-sample2000.mdb", "Expenses"},
                      TableCase{"dovek-sample2000.mdb", "Main"}),
    [](const auto& info) {
      std::string name = std::string(info.param.sample) + "_" + info.param.table;
      std::replace_if(name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
      return name;
    });

// --- Many rows ------------------------------------------------------------------

struct BulkCase {
  const char* sample;
  const char* table;
  std::uint32_t rows;
};

class IndexedTableBulk : public ::testing::TestWithParam<BulkCase> {};

// Tens of thousands of rows in one transaction split leaves and inner pages;
// the trees stay three levels deep. Removing most rows again merges and
// frees pages until the trees are shallow.
TEST_P(IndexedTableBulk, SplitsAndMergesPagesAndStaysShallow) {
  Copy copy(GetParam().sample);
  const std::string name = GetParam().table;
  std::vector<RowLocation> added = insertRows(copy, name, GetParam().rows);
  copy.reopen();
  expectSound(copy, name);
  std::size_t deepest = 0, pagesBefore = 0;
  for (const RealIndexDef& index : copy.db->table(name).realIndexes) {
    const IndexTreeReport report = auditOf(*copy.db, copy.db->table(name), index);
    deepest = std::max(deepest, report.depth);
    pagesBefore += report.pages.size();
  }
  EXPECT_EQ(deepest, 3u) << "inner pages split, and no more";

  {
    Transaction tx(*copy.db);
    TableWriter writer = writerFor(tx, name);
    std::shuffle(added.begin(), added.end(), std::mt19937(3));
    for (std::size_t i = 0; i < added.size() * 99 / 100; ++i) writer.remove(added[i]);
    tx.commit();
  }
  copy.reopen();
  expectSound(copy, name);
  std::size_t pagesAfter = 0;
  for (const RealIndexDef& index : copy.db->table(name).realIndexes) {
    const IndexTreeReport report = auditOf(*copy.db, copy.db->table(name), index);
    EXPECT_LE(report.depth, 2u) << describeIndex(copy.db->table(name), index);
    pagesAfter += report.pages.size();
  }
  EXPECT_LT(pagesAfter * 10, pagesBefore);
}

INSTANTIATE_TEST_SUITE_P(
    Samples, IndexedTableBulk,
    ::testing::Values(BulkCase{"access97/testIndexCodesV1997.mdb", "Table1", 30000},
                      BulkCase{"access2000/testIndexPropertiesV2000.mdb", "TableIgnoreNulls2", 40000}),
    [](const auto& info) { return std::string(info.param.sample).starts_with("access97") ? "Jet3" : "Jet4"; });

// --- Refusals -------------------------------------------------------------------

class IndexRefusals : public ::testing::TestWithParam<const char*> {};

// Each refusal comes before the first page is changed: the transaction goes
// on, and what it commits is only what was accepted.
TEST_P(IndexRefusals, DuplicateAndNullKeysAreRefusedBeforeAnythingIsWritten) {
  Copy copy(GetParam());
  const auto before = fileBytes(copy.path);
  const auto firstEntry = *rowsOf(*copy.db, copy.db->table("Table1")).begin();
  const RowLocation first = firstEntry.first;  // a plain variable: lambdas below capture it
  const std::int32_t otherId = std::get<std::int32_t>(firstEntry.second[0]) == 2 ? 3 : 2;
  {
    Transaction tx(*copy.db);
    TableWriter writer = writerFor(tx, "Table1");
    EXPECT_EQ(errorCodeOf([&] { writer.insert({{"id", std::int32_t{2}}}); }), ErrorCode::Constraint);
    EXPECT_EQ(errorCodeOf([&] { writer.insert({{"data", std::string("no key")}}); }), ErrorCode::Constraint);
    EXPECT_EQ(errorCodeOf([&] { writer.update(first, {{"id", otherId}}); }), ErrorCode::Constraint);
    tx.commit();
  }
  copy.db.reset();
  EXPECT_EQ(fileBytes(copy.path), before) << "a refused write changed the file";

  copy.reopen();
  {
    Transaction tx(*copy.db);
    TableWriter writer = writerFor(tx, "Table1");
    writer.insert({{"id", std::int32_t{100}}, {"data", std::string("kept")}});
    EXPECT_EQ(errorCodeOf([&] { writer.insert({{"id", std::int32_t{100}}}); }), ErrorCode::Constraint);
    // Setting a row's key to what it is already is no collision.
    writer.update(first, {{"id", firstEntry.second[0]}});
    tx.commit();
  }
  copy.reopen();
  expectSound(copy, "Table1");
  EXPECT_EQ(copy.db->table("Table1").rowCount, 5u);
}

INSTANTIATE_TEST_SUITE_P(Formats, IndexRefusals,
                         ::testing::Values("access97/indexTestV1997.mdb", "access2000/indexTestV2000.mdb"),
                         [](const auto& info) { return std::string(info.param).starts_with("access97") ? "Jet3" : "Jet4"; });

// A unique text index compares keys, which fold case: "Mango" and "MANGO"
// collide, as in Access. Rows without a value do not.
TEST(IndexUniqueText, FoldsCaseAndLetsAllNullKeysRepeat) {
  Copy copy("access2000/testIndexPropertiesV2000.mdb");
  Transaction tx(*copy.db);
  TableWriter writer = writerFor(tx, "TableUnique1_temp");
  writer.insert({{"row", std::string("a1")}, {"data", std::string("Mango")}});
  EXPECT_EQ(errorCodeOf([&] { writer.insert({{"row", std::string("a2")}, {"data", std::string("MANGO")}}); }),
            ErrorCode::Constraint);
  writer.insert({{"row", std::string("a3")}});
  writer.insert({{"row", std::string("a4")}});
  tx.commit();
  copy.reopen();
  expectSound(copy, "TableUnique1_temp");
}

// An index that ignores nulls has no entry for a row whose key columns are
// all null, and gains and loses it as the row's key comes and goes.
TEST(IndexIgnoringNulls, ListsOnlyRowsWithAKey) {
  Copy copy("access2000/testIndexPropertiesV2000.mdb");
  auto entryCount = [&] {
    const TableDef& table = copy.db->table("TableIgnoreNulls1");
    return entriesOf(IndexReader(*copy.db, table, table.realIndexes[1])).size();
  };
  const std::size_t before = entryCount();
  Transaction tx(*copy.db);
  TableWriter writer = writerFor(tx, "TableIgnoreNulls1");
  const RowLocation at = writer.insert({{"row", std::string("new")}}).location;
  EXPECT_EQ(entryCount(), before);
  writer.update(at, {{"data", std::string("now keyed")}});
  EXPECT_EQ(entryCount(), before + 1);
  writer.update(at, {{"data", Null{}}});
  EXPECT_EQ(entryCount(), before);
  tx.commit();
  copy.reopen();
  expectSound(copy, "TableIgnoreNulls1");
}

// Each key new to an index adds one to its count of distinct keys in the
// table definition; a key already there does not, and removing never
// lowers the count (as Access keeps it).
TEST(IndexStatistics, CountDistinctKeysAsAccessDoes) {
  Copy copy("dovek-sample2000.mdb");
  auto counts = [&] {
    copy.reopen();
    std::vector<std::uint32_t> stats;
    for (const RealIndexDef& index : copy.db->table("Expenses").realIndexes) stats.push_back(index.rowCountStat);
    return stats;
  };
  const auto before = counts();  // [expenses_no, date]
  std::vector<RowLocation> added;
  {
    Transaction tx(*copy.db);
    TableWriter writer = writerFor(tx, "Expenses");
    for (int i = 0; i < 3; ++i) added.push_back(writer.insert({{"date", DateTime{50000.0}}}).location);
    added.push_back(writer.insert({{"date", DateTime{50001.0}}}).location);
    tx.commit();
  }
  const auto afterInserts = counts();
  EXPECT_EQ(afterInserts[0], before[0] + 4);
  EXPECT_EQ(afterInserts[1], before[1] + 2);
  {
    Transaction tx(*copy.db);
    TableWriter writer = writerFor(tx, "Expenses");
    for (RowLocation at : added) writer.remove(at);
    tx.commit();
  }
  EXPECT_EQ(counts(), afterInserts);
  expectSound(copy, "Expenses");
}

// A row whose entry another program lost from an index is neither deleted
// nor given a new key: the write stops before anything is written.
TEST(IndexDamage, ARowMissingFromItsIndexIsNotChanged) {
  TempFolder folder;
  const std::string path = folder.copySample("access2000/indexTestV2000.mdb");
  RowLocation lost;
  {
    // Take the first entry out of the primary key's only page.
    auto db = Database::open(path);
    const TableDef& table = db->table("Table1");
    const std::uint32_t root = table.realIndexes[1].rootPage;
    IndexNode node = decodeIndexNode(db->format(), root, db->pages().get(root)->bytes());
    ASSERT_TRUE(node.leaf);
    lost = node.row(0);
    node.erase(0);
    auto bytes = fileBytes(path);
    const auto page = encodeIndexNode(db->format(), node);
    std::copy(page.begin(), page.end(), bytes.begin() + std::size_t{root} * db->format().pageSize);
    db.reset();
    writeFileBytes(path, bytes);
  }
  const auto before = fileBytes(path);
  {
    auto db = openForWriting(path);
    Transaction tx(*db);
    TableWriter writer = writerFor(tx, "Table1");
    EXPECT_EQ(errorCodeOf([&] { writer.remove(lost); }), ErrorCode::Corrupt);
    EXPECT_EQ(errorCodeOf([&] { writer.update(lost, {{"id", std::int32_t{77}}}); }), ErrorCode::Corrupt);
    tx.commit();
  }
  EXPECT_EQ(fileBytes(path), before);
}

// Text with a character the engine has no index code for stops the write
// to a table with that column in an index, before anything is written.
TEST(IndexUnknownKeys, TextWithoutAKnownCodeIsRefused) {
  // Outside the BMP (a surrogate pair in the file): no code is known.
  std::string unknown;
  appendUtf8Point(unknown, U'\U0001F600');
  ASSERT_FALSE(textKeyKnows(TextCollation::GeneralLegacy, U'\U0001F600'));
  Copy copy("access2000/testIndexPropertiesV2000.mdb");
  const auto before = fileBytes(copy.path);
  {
    Transaction tx(*copy.db);
    TableWriter writer = writerFor(tx, "TableIgnoreNulls1");
    EXPECT_EQ(errorCodeOf([&] { writer.insert({{"row", "key " + unknown}}); }), ErrorCode::Unsupported);
    EXPECT_EQ(errorCodeOf([&] { writer.insert({{"row", std::string("fine")}, {"data", unknown}}); }),
              ErrorCode::Unsupported);
    tx.commit();
  }
  copy.db.reset();
  EXPECT_EQ(fileBytes(copy.path), before);
}

// A table with an index whose text order the engine does not know is not
// written at all.
TEST(IndexUnknownKeys, AnUnknownTextOrderRefusesTheTable) {
  auto db = Database::open(samplesDir() + "/access2000/testIndexPropertiesV2000.mdb");
  TableDef table = db->table("TableIgnoreNulls1");
  IndexMaintenance maintenance(*db);
  EXPECT_NO_THROW(maintenance.requireSupported(table));
  TableDef other = table;
  other.tdefPage += 1000;  // another table as far as the maintainer knows
  for (ColumnDef& column : other.columns) column.sortOrder = 1053;  // Swedish
  EXPECT_EQ(errorCodeOf([&] { maintenance.requireSupported(other); }), ErrorCode::Unsupported);
}

// --- Keys made once per row ----------------------------------------------------

// Checks each row as the writer asks, then (as a maintainer whose keys were
// kept from the wrong row would be misled) has the same maintainer check
// another row, the decoy, before the writer writes the first.
struct DecoyChecks final : IndexMaintainer {
  IndexMaintenance inner;
  std::function<std::optional<Row>(const Row&)> decoy;  // nullopt: check nothing at all

  DecoyChecks(DatabaseFile& db, std::function<std::optional<Row>(const Row&)> makeDecoy)
      : inner(db), decoy(std::move(makeDecoy)) {}

  void requireSupported(const TableDef& table) override { inner.requireSupported(table); }
  void checkInsert(const TableDef& table, const Row& row) override {
    const std::optional<Row> other = decoy(row);
    if (!other) return;
    inner.checkInsert(table, row);
    inner.checkInsert(table, *other);
  }
  void checkUpdate(const TableDef& table, RowLocation at, const Row& before, const Row& after) override {
    inner.checkUpdate(table, at, before, after);
  }
  void checkDelete(const TableDef& table, RowLocation at, const Row& row) override {
    inner.checkDelete(table, at, row);
  }
  void rowInserted(PageWriter& pages, const TableDef& table, RowLocation at, const Row& row) override {
    inner.rowInserted(pages, table, at, row);
  }
  void rowUpdated(PageWriter& pages, const TableDef& table, RowLocation at, const Row& before,
                  const Row& after) override {
    inner.rowUpdated(pages, table, at, before, after);
  }
  void rowDeleted(PageWriter& pages, const TableDef& table, RowLocation at, const Row& row) override {
    inner.rowDeleted(pages, table, at, row);
  }
};

struct DecoyCase {
  const char* name;
  double date;  // every row's date, in days
  std::function<std::optional<Row>(const Row&)> decoy;
};

void PrintTo(const DecoyCase& c, std::ostream* out) { *out << c.name; }

class IndexKeysKeptFromTheCheck : public ::testing::TestWithParam<DecoyCase> {};

// Whatever the maintainer checked last, each row's entries are made from
// the row it writes: dovekdb check compares every entry with its row's key.
TEST_P(IndexKeysKeptFromTheCheck, EntriesComeFromTheRowWritten) {
  Copy copy("dovek-sample2000.mdb");
  {
    Transaction tx(*copy.db);
    TableWriter writer(tx, "Expenses", std::make_unique<DecoyChecks>(*copy.db, GetParam().decoy));
    for (std::uint32_t n = 0; n < 40; ++n) {
      ColumnValues values = rowValues(writer.table(), n);
      for (ColumnValue& value : values)
        if (std::holds_alternative<DateTime>(value.value)) value.value = DateTime{GetParam().date};
      writer.insert(values);
    }
    tx.commit();
  }
  copy.reopen();
  expectSound(copy, "Expenses");
}

// Another value in every number, date and text column (keys of every index).
std::optional<Row> otherKeys(const Row& row) {
  Row other = row;
  for (Value& value : other) {
    if (auto* date = std::get_if<DateTime>(&value)) date->days += 1000.5;
    if (auto* number = std::get_if<std::int32_t>(&value)) *number += 1000000;
    if (auto* text = std::get_if<std::string>(&value)) *text += "q";
  }
  return other;
}

// Dates of 0.0 where the row has -0.0: equal numbers, but not the same key.
std::optional<Row> positiveZeroDates(const Row& row) {
  Row other = row;
  for (Value& value : other)
    if (auto* date = std::get_if<DateTime>(&value)) date->days = 0.0;
  return other;
}

INSTANTIATE_TEST_SUITE_P(
    Decoys, IndexKeysKeptFromTheCheck,
    ::testing::Values(DecoyCase{"AnotherRowCheckedLast", 40000.25, otherKeys},
                      DecoyCase{"PositiveZeroCheckedLast", -0.0, positiveZeroDates},
                      DecoyCase{"NothingChecked", 40000.25, [](const Row&) { return std::optional<Row>(); }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace jet
