// A new database: table definitions and the header as Access writes them,
// the day book's schema, and the file itself read by this engine, by the
// database check and by mdbtools; never overwriting, nothing left behind
// when the writing fails.
#include <gtest/gtest.h>

#include <filesystem>

#include "daybook/schema.h"
#include "jet/db/base_image.h"
#include "jet/db/check.h"
#include "jet/page/header.h"
#include "jet/page/header_writer.h"
#include "jet/index/index_page.h"
#include "jet/index/index_reader.h"
#include "jet/db/new_base.h"
#include "jet/pager/os_file.h"
#include "jet/db/system_catalog.h"
#include "jet/page/usage_map.h"
#include "jet/table/table_def_writer.h"
#include "tests/jet/crash_support.h"
#include "tests/jet/table_def_compare.h"
#include "tests/jet/writer_support.h"

namespace jet {
namespace {

namespace fs = std::filesystem;
using testing::toolOutput;
using testing::fileBytes;
using testing::samplePath;
using testing::TempFolder;
using testing::writeFileBytes;
using testing::expectSameColumnPlace;
using testing::expectSameDefinition;

// These tests go from the smallest piece to the whole file: single table definitions are encoded
// and laid out, then the header page, then complete databases made by createDatabase, and last a
// page image built by hand with BaseImage. Layouts and encodings are measured against sample
// databases, and finished files are read back through Database, checkDatabase and mdbtools. The
// NewBase tests each work in their own temporary folder. kPage turns a page number into a byte
// offset, so page 3 starts at byte 12288.
constexpr std::uint32_t kPage = 4096;
// Lies directly in the samples folder rather than under access2000, so the directory listing in
// jet4Samples does not find it and it is added there by name.
const char* const kDayBookSample = "dovek-sample2000.mdb";

// Returns paths relative to the samples folder, ready for samplePath. A directory iterator gives
// entries in no fixed order, so they are sorted to make runs repeatable; the day-book sample is
// appended after the sort and therefore comes last.
std::vector<std::string> jet4Samples() {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(samplePath("access2000")))
    names.push_back("access2000/" + entry.path().filename().string());
  std::sort(names.begin(), names.end());
  names.push_back(kDayBookSample);
  return names;
}

// Re-encodes every one-page table definition of every Access 2000 sample,
// puts it in place of the original in a copy of the file and reads it back.
TEST(TableDefinitionWriter, EverySampleDefinitionReadsBackTheSame) {
  TempFolder dir;
  // Counts the definitions actually compared. Without the check on it at the end, a run that
  // skipped everything or found an empty catalog would pass.
  std::size_t checked = 0;
  for (const std::string& sample : jet4Samples()) {
    auto original = Database::open(samplePath(sample));
    for (const CatalogEntry& entry : original->catalog()) {
      SCOPED_TRACE(sample + ": " + entry.name);
      const TableDef& def = original->table(entry.name);
      if (!def.continuationPages.empty()) continue;  // written on one page only
      // The sample is read afresh for each table, so a copy differs from it in one definition at
      // most and a mismatch points at the table named in the trace.
      std::vector<std::uint8_t> file = fileBytes(samplePath(sample));
      const auto page = encodeTableDef(original->format(), def);
      // Page n begins at byte n * 4096. The page number is widened before the multiplication,
      // because in 32 bits the product would wrap from page 1048576 on.
      std::copy(page.begin(), page.end(), file.begin() + std::ptrdiff_t{def.tdefPage} * kPage);
      const std::string copy = dir.path() + "/copy.mdb";
      writeFileBytes(copy, file);
      // The catalog in the copy is still the sample's own. It leads to the same page number as
      // before, where the re-encoded definition now stands.
      auto reread = Database::open(copy);
      expectSameDefinition(reread->table(entry.name), def);
      ++checked;
    }
  }
  EXPECT_GT(checked, 100u);
}

// Definitions Access wrote without junk in unused fields come out byte for
// byte: the same fields in the same order with the same constants.
TEST(TableDefinitionWriter, ReproducesAccessDefinitionsByteForByte) {
  const std::pair<const char*, const char*> cases[] = {
      {"access2000/empty2000.mdb", "MSysObjects"},
      {"access2000/testV2000.mdb", "MSysRelationships"},
      {"access2000/testV2000.mdb", "Table4"},
      {"access2000/numeric2000.mdb", "test"},
      {"access2000/indexTestV2000.mdb", "MSysNavPaneGroupCategories"},
  };
  for (const auto& [sample, table] : cases) {
    SCOPED_TRACE(std::string(sample) + ": " + table);
    auto db = Database::open(samplePath(sample));
    const TableDef& def = db->table(table);
    const auto ours = encodeTableDef(db->format(), def);
    const Bytes theirs = db->pages().get(def.tdefPage)->bytes();
    // The definition carries its own length at byte 8, and just that many bytes are compared; the
    // rest of the page is left out. The assertion below keeps the comparison within one page.
    const std::uint32_t length = u32(theirs, 8, "length");
    ASSERT_LE(length, kPage);
    EXPECT_TRUE(std::equal(ours.begin(), ours.begin() + length, theirs.begin()));
  }
}

// The day book's tables are laid out exactly as in the day-book sample
// (written by another program): numbers, slots, offsets, lengths, flags.
TEST(TableLayout, PlacesTheDayBookColumnsAsTheSampleHasThem) {
  auto sample = Database::open(samplePath(kDayBookSample));
  for (const NewTable& newTable : daybook::dayBookTables()) {
    SCOPED_TRACE(newTable.name);
    const TableDef ours = layoutTable(newTable);
    const TableDef& theirs = sample->table(newTable.name);
    EXPECT_EQ(ours.maxColumns, theirs.maxColumns);
    EXPECT_EQ(ours.varColumnSlots, theirs.varColumnSlots);
    // An assertion, not an expectation: the loop below uses our column count to index the sample's
    // columns and would run past their end if the counts differed.
    ASSERT_EQ(ours.columns.size(), theirs.columns.size());
    for (std::size_t i = 0; i < ours.columns.size(); ++i) {
      SCOPED_TRACE(ours.columns[i].name);
      expectSameColumnPlace(ours.columns[i], theirs.columns[i]);
    }
    ASSERT_EQ(ours.indexes.size(), theirs.indexes.size());
    for (const IndexDef& x : ours.indexes) {
      // Indexes are matched by name, so their order may differ. Each side then follows its own
      // realIndex number to the flags and key columns, since the two files need not number their
      // real indexes alike.
      const IndexDef* y = theirs.findIndex(x.name);
      ASSERT_NE(y, nullptr) << x.name;
      EXPECT_EQ(x.indexType, y->indexType);
      EXPECT_EQ(ours.realIndexes[x.realIndex].flags, theirs.realIndexes[y->realIndex].flags);
      ASSERT_EQ(ours.realIndexes[x.realIndex].columns.size(), 1u);
      EXPECT_EQ(ours.realIndexes[x.realIndex].columns[0].columnNumber,
                theirs.realIndexes[y->realIndex].columns[0].columnNumber);
    }
  }
}

// Decimal columns are placed as in Access's own table of them (a memo and
// six Decimals of precision 18), precision and scale as given.
TEST(TableLayout, PlacesDecimalColumnsAsAccessDoes) {
  auto sample = Database::open(samplePath("access2000/numeric2000.mdb"));
  const TableDef& theirs = sample->table("test");
  // Starts with the memo column alone; the loop then adds col2 to col7 as Decimals of precision
  // 18, which gives the seven columns of Access's table.
  NewTable newTable{"test", kUserTable, false, {{"col1", ColumnType::Memo}}, {}};
  for (int i = 2; i <= 7; ++i) newTable.columns.push_back({"col" + std::to_string(i), ColumnType::Numeric, 18});
  const TableDef ours = layoutTable(newTable);
  ASSERT_EQ(ours.columns.size(), theirs.columns.size());
  for (std::size_t i = 0; i < ours.columns.size(); ++i) {
    SCOPED_TRACE(ours.columns[i].name);
    expectSameColumnPlace(ours.columns[i], theirs.columns[i]);
    EXPECT_EQ(ours.columns[i].precision, theirs.columns[i].precision);
    EXPECT_EQ(ours.columns[i].scale, theirs.columns[i].scale);
  }
  // The table is changed and laid out a second time for what the sample does not cover. columns[1]
  // is col2, which gets scale 4. The last list of the index names the key columns that run
  // downwards: "COL3" has to match col3 whatever the case, so col2 stays ascending and col3 does
  // not.
  newTable.columns[1].scale = 4;
  newTable.indexes.push_back({"mixed", {"col2", "col3"}, kIndexTypeNormal, kIndexJet4Flag, {"COL3"}});
  const TableDef scaled = layoutTable(newTable);
  EXPECT_EQ(scaled.columns[1].scale, 4);
  ASSERT_EQ(scaled.realIndexes.at(0).columns.size(), 2u);
  EXPECT_TRUE(scaled.realIndexes[0].columns[0].ascending);
  EXPECT_FALSE(scaled.realIndexes[0].columns[1].ascending);
}

// Each case breaks one rule of layoutTable, which has to refuse it with Invalid before any file is
// involved. The numbers sit just outside the limits: 0 and 256 characters for Text, 29 digits for
// a Decimal, scale 5 over precision 4. "id" with "ID" and "x" with "X" show that column and index
// names clash regardless of case.
TEST(TableLayout, RefusesWhatAccessWouldRefuse) {
  // Fills in the parts that do not matter here, so that a case shows little more than the columns
  // or indexes that make it wrong.
  auto newTable = [](std::vector<NewColumn> columns, std::vector<NewIndex> indexes = {}) {
    return NewTable{"T", kUserTable, false, std::move(columns), std::move(indexes)};
  };
  const NewColumn id{"id", ColumnType::Long};
  const struct {
    const char* what;
    NewTable newTable;
  } cases[] = {
      {"no columns", newTable({})},
      {"two columns of one name", newTable({id, {"ID", ColumnType::Text, 10}})},
      {"Text of no characters", newTable({{"t", ColumnType::Text, 0}})},
      {"Text over 255 characters", newTable({{"t", ColumnType::Text, 256}})},
      {"auto-number Text", newTable({{"t", ColumnType::Text, 10, true}})},
      {"a Decimal of no digits", newTable({{"d", ColumnType::Numeric}})},
      {"a Decimal of 29 digits", newTable({{"d", ColumnType::Numeric, 29}})},
      {"a Decimal scale above its precision",
       newTable({{"d", ColumnType::Numeric, 4, false, false, 0, 5}})},
      {"going down on a column the index does not key",
       newTable({id, {"d", ColumnType::Numeric, 4}}, {{"x", {"id"}, kIndexTypeNormal, kIndexJet4Flag, {"d"}}})},
      {"an index on a missing column", newTable({id}, {{"x", {"nothing"}}})},
      {"an index of no columns", newTable({id}, {{"x", {}}})},
      {"two indexes of one name", newTable({id}, {{"x", {"id"}}, {"X", {"id"}}})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(testing::errorCodeOf([&] { layoutTable(c.newTable); }), ErrorCode::Invalid);
  }
}

// With the creation date of Access's own empty database, the header is
// that file's page 0, byte for byte.
TEST(DatabaseHeader, IsAccessOwnForTheSameCreationDate) {
  const auto empty = fileBytes(samplePath("access2000/empty2000.mdb"));
  const std::vector<std::uint8_t> accessHeader(empty.begin(), empty.begin() + kPage);
  NewHeader header;
  // The date is taken from the sample's own header, so a difference in the bytes has to come from
  // something else that the encoder writes.
  header.created.days = decodeHeader(accessHeader).creationDate;
  EXPECT_EQ(encodeJet4Header(header), accessHeader);

  // A second date, encoded and decoded again, shows that the value passes through unchanged. The
  // fraction .75 is exact in binary, so the floating-point result can be compared for equality.
  header.created = {46000.75};
  const Header decoded = decodeHeader(encodeJet4Header(header));
  EXPECT_EQ(decoded.version, JetVersion::Jet4);
  EXPECT_EQ(decoded.codePage, 1252);
  EXPECT_EQ(decoded.sortOrder, kGeneralSortOrder);
  EXPECT_EQ(decoded.encodingKey, 0u);
  EXPECT_FALSE(decoded.hasPassword);
  EXPECT_EQ(decoded.creationDate, 46000.75);
}

// GoogleTest makes a new fixture object for each test, so every test starts with an empty folder
// and path() names a file that does not exist yet. The fault is disarmed in TearDown because that
// runs even when an assertion ends a test early; a fault left armed would strike the next test.
class NewBase : public ::testing::Test {
 protected:
  void TearDown() override { os::disarmFault(); }
  std::string path(const std::string& name = "new.mdb") const { return dir_.path() + "/" + name; }
  TempFolder dir_;
};

// Table names are sorted on both sides before they are compared, so this test does not depend on
// catalog order. Each table is then opened by name and must be empty both by its stored row count
// and by an actual scan, which would show a count that disagrees with the data pages.
TEST_F(NewBase, HoldsTheDayBookSchemaAndPassesTheCheck) {
  createDatabase(path(), daybook::dayBookTables(), localNow());
  auto db = Database::open(path());
  EXPECT_EQ(db->format().version, JetVersion::Jet4);
  const std::vector<std::string> expected = {"Main", "Location", "Payment",
                                             "Vehicle", "Expenses", "Milage"};
  auto sample = Database::open(samplePath(kDayBookSample));
  std::vector<std::string> names = db->tableNames();
  std::sort(names.begin(), names.end());
  std::vector<std::string> sampleNames = sample->tableNames();
  std::sort(sampleNames.begin(), sampleNames.end());
  EXPECT_EQ(names, sampleNames);
  for (const std::string& name : expected) {
    const TableDef& t = db->table(name);
    EXPECT_EQ(t.rowCount, 0u);
    EXPECT_EQ(TableCursor(db->scan(t)).next(), false);
  }
  const CheckResult check = checkDatabase(*db);
  // Each problem becomes a failure of its own, so the test output shows what the check found and
  // not merely that it found something.
  for (const std::string& p : check.problems) ADD_FAILURE() << p;
  EXPECT_EQ(check.tables, 10u);  // the engine's four and the day book's six
  EXPECT_FALSE(fs::exists(path() + "-journal"));
}

// mdbtools, an independent reader, sees the same tables and columns in the
// new base as in the day-book sample.
TEST_F(NewBase, MdbtoolsReadsTheSameSchemaAsInTheSample) {
  createDatabase(path(), daybook::dayBookTables(), localNow());
  auto schemaOf = [](const std::string& file) {
    std::string text = toolOutput({"mdb-schema", file});
    // Whatever mdb-schema prints before the first CREATE TABLE is dropped from the comparison.
    // Output without one becomes an empty string, which the assertion below catches; otherwise two
    // failed runs would compare as equal.
    const auto start = text.find("CREATE TABLE");
    return start == std::string::npos ? std::string() : text.substr(start);
  };
  const std::string ours = schemaOf(path());
  ASSERT_FALSE(ours.empty());
  EXPECT_EQ(ours, schemaOf(samplePath(kDayBookSample)));
  // Not sorted, unlike the names in the test above: here the order in which mdbtools lists the
  // tables is part of what is expected, and the same holds for the catalog rows below.
  EXPECT_EQ(toolOutput({"mdb-tables", "-1", path()}),
            "Main\nExpenses\nMilage\nLocation\nPayment\nVehicle\n");
  const auto catalog = testing::mdbJsonRows(path(), "MSysObjects");
  std::vector<std::string> names;
  for (const auto& row : catalog) names.push_back(row.at("Name"));
  EXPECT_EQ(names, (std::vector<std::string>{"Tables", "Databases", "Relationships", "MSysDb",
                                             "MSysObjects", "MSysACEs", "MSysQueries",
                                             "MSysRelationships", "Main", "Expenses", "Milage",
                                             "Location", "Payment", "Vehicle"}));
  for (const auto& row : testing::mdbJsonRows(path(), "MSysACEs")) EXPECT_EQ(row.count("ACM"), 1u);
}

// The catalog's indexes hold exactly its rows, found again by key.
TEST_F(NewBase, FindsEveryTableThroughTheCatalogIndexes) {
  createDatabase(path(), daybook::dayBookTables(), localNow());
  auto db = Database::open(path());
  const TableDef& objects = db->table("MSysObjects");
  // The logical index ParentIdName gives the number of the real index, and that one holds the tree
  // to search.
  IndexReader byName(*db, objects, objects.realIndexes[objects.findIndex("ParentIdName")->realIndex]);
  for (const std::string& name : db->tableNames()) {
    // Key values go in the order of the index's columns, the parent's number first and then the
    // name.
    const std::vector<Value> key = {std::int32_t{0x0F000001}, name};
    const auto encoded = byName.keys().encodeValues(key);
    ASSERT_TRUE(encoded.has_value());
    const auto found = byName.find(*encoded);
    ASSERT_TRUE(found.has_value()) << name;
    const auto row = db->readRow(objects, found->row);
    ASSERT_TRUE(row.has_value());
    // Closes the circle: the key leads to an index entry, the entry to a row, and the row's first
    // column must be the page of that table's definition. The column is a signed Long, hence the
    // cast.
    EXPECT_EQ(std::get<std::int32_t>((*row)[0]), static_cast<std::int32_t>(db->table(name).tdefPage));
  }
}

// Enough tables that the catalog and its permissions take several data
// pages, and the catalog's index page fills well.
TEST_F(NewBase, HoldsManyTables) {
  std::vector<NewTable> tables;
  for (int i = 0; i < 100; ++i)
    tables.push_back({"Table number " + std::to_string(i), kUserTable, false,
                      {{"id", ColumnType::Long, 0, true}, {"name", ColumnType::Text, 20}},
                      {{"PrimaryKey", {"id"}, kIndexTypePrimary, kIndexJet4Flag | kIndexUnique}}});
  createDatabase(path(), tables, localNow());
  auto db = Database::open(path());
  EXPECT_EQ(db->tableNames().size(), tables.size());
  // Confirms that the test reaches the case it is meant for: the permissions table must own more
  // than one page. If rows became smaller or fewer, this would fail rather than let the test
  // quietly cover less.
  EXPECT_GT(UsageMap::read(db->pages(), db->format(), db->table("MSysACEs").ownedPagesMap).pages().size(), 1u);
  const CheckResult check = checkDatabase(*db);
  for (const std::string& p : check.problems) ADD_FAILURE() << p;
  std::string listed = toolOutput({"mdb-tables", "-1", path()});
  // With -1, mdb-tables prints one name to a line, so counting line ends counts the tables.
  EXPECT_EQ(std::count(listed.begin(), listed.end(), '\n'), 100);
}

// An existing file is refused with Invalid and keeps its four bytes, so a failed creation must not
// remove a file it did not make itself.
TEST_F(NewBase, NeverReplacesAnExistingFile) {
  writeFileBytes(path(), {'k', 'e', 'e', 'p'});
  EXPECT_EQ(testing::errorCodeOf([&] { createDatabase(path(), daybook::dayBookTables(), localNow()); }),
            ErrorCode::Invalid);
  EXPECT_EQ(fileBytes(path()), (std::vector<std::uint8_t>{'k', 'e', 'e', 'p'}));

  // The link dangles, as its target does not exist. An existence test that follows links would see
  // nothing there, and opening the path could create the target; the last check makes sure that no
  // such file appears.
  fs::create_symlink(dir_.path() + "/elsewhere.mdb", path("link.mdb"));
  EXPECT_NE(testing::errorCodeOf([&] { createDatabase(path("link.mdb"), daybook::dayBookTables(), localNow()); }),
            ErrorCode::Constraint);
  EXPECT_FALSE(fs::exists(dir_.path() + "/elsewhere.mdb"));
}

// A disk that fails while the file is being written leaves nothing behind.
TEST_F(NewBase, RemovesTheHalfMadeFileWhenWritingFails) {
  // The faults cover the stages of creation: opening the file, its first write, a write in the
  // middle with part of the file already on disk, and the final sync.
  const struct {
    os::Op op;
    std::uint64_t nth;
    os::FaultAction action;
  } cases[] = {
      {os::Op::Open, 1, os::FaultAction::NoPermission},
      {os::Op::Write, 1, os::FaultAction::NoSpace},
      {os::Op::Write, 20, os::FaultAction::IoError},
      {os::Op::Sync, 1, os::FaultAction::IoError},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.op));
    os::armFault(c.op, c.nth, c.action);
    EXPECT_EQ(testing::errorCodeOf([&] { createDatabase(path(), daybook::dayBookTables(), localNow()); }),
              ErrorCode::Io);
    // Shows that the error came from the armed fault. It also fails if creation ever needs fewer
    // than twenty writes, when the third case would no longer test anything.
    EXPECT_TRUE(os::faultFired());
    os::disarmFault();
    // The next round depends on this too: createDatabase refuses a path that exists, so a leftover
    // file would turn the expected Io into Invalid.
    EXPECT_FALSE(fs::exists(path()));
    EXPECT_FALSE(fs::exists(path() + "-journal"));
  }
  // After all the failures the same path can still be used, with no fault armed.
  createDatabase(path(), daybook::dayBookTables(), localNow());
  EXPECT_TRUE(fs::exists(path()));
}

// The list first holds its first table twice; then the copy is renamed to "msysobjects", which
// clashes with the engine's MSysObjects although the case differs. Both are refused with Invalid,
// and no file is left at the path.
TEST_F(NewBase, RefusesATableNamedLikeAnotherOrLikeTheEngineOwn) {
  auto tables = daybook::dayBookTables();
  tables.push_back(tables[0]);
  EXPECT_EQ(testing::errorCodeOf([&] { createDatabase(path(), tables, localNow()); }),
            ErrorCode::Invalid);
  tables.back().name = "msysobjects";
  EXPECT_EQ(testing::errorCodeOf([&] { createDatabase(path(), tables, localNow()); }),
            ErrorCode::Invalid);
  EXPECT_FALSE(fs::exists(path()));
}

// Rows given to a new base land on data pages and in the index, which
// keeps them in General text order; a duplicate key is refused.
TEST(BaseImageRows, StoresRowsAndTheirIndexKeys) {
  NewTable newTable{"Words", kUserTable, false,
                 {{"n", ColumnType::Long, 0, true}, {"word", ColumnType::Text, 50, false, true}},
                 {{"word", {"word"}, kIndexTypeNormal, kIndexJet4Flag | kIndexUnique}}};
  const std::vector<std::string> words = {"pear", "Apple", "banana", "apple tart", "Cherry"};
  // Builds the image in a fixed order: the map page is started before the definition page is
  // reserved, which puts the definition on page 3, and the table must be placed before its rows
  // can be made from its definition. The auto-number column gets its values here, counting from 1.
  auto build = [&](const std::vector<std::string>& list) {
    BaseImage image;
    image.startMapPage();
    const TableDef& t = image.placeTable(layoutTable(newTable), image.reserveDefinitionPage());
    std::vector<Row> rows;
    for (std::size_t i = 0; i < list.size(); ++i)
      rows.push_back(rowOf(t, {{"n", static_cast<std::int32_t>(i + 1)}, {"word", list[i]}}));
    image.setRows(t, rows);
    return image.finish({});
  };
  TempFolder dir;
  const std::string file = dir.path() + "/words.mdb";
  std::vector<std::uint8_t> bytes;
  const std::uint32_t tdefPage = 3;  // after the header, the page maps and the map page
  // The pages are joined in order, so each one lands at its number times the page size.
  for (const auto& page : build(words)) bytes.insert(bytes.end(), page.begin(), page.end());
  writeFileBytes(file, bytes);

  // No catalog here: read the definition, the rows and the index root straight from their pages.
  auto store = PageStore::open(file, PageStore::Mode::ReadOnly);
  // Database::open is not used here, so the page size has to be set by hand before the cache reads
  // any page.
  store->setPageSize(kPage);
  PageCache cache(*store);
  const TextCodec codec(JetVersion::Jet4, 1252);
  const TableDef t = readTableDef(cache, Format::jet4(), codec, tdefPage, "Words");
  EXPECT_EQ(t.rowCount, words.size());
  // Five rows numbered 1 to 5 leave 5 here: the field holds the last number given, not the next
  // one to give.
  EXPECT_EQ(t.nextAutoNumber, words.size());
  RowReader rows(cache, Format::jet4(), codec);
  const std::uint32_t root = t.realIndexes[0].rootPage;
  // The five short keys fit on one page, so the root is itself the leaf and its entries can be
  // read without going down a tree.
  const IndexPage leaf = parseIndexPage(Format::jet4(), root, cache.get(root)->bytes());
  EXPECT_EQ(leaf.tdefPage, tdefPage);
  std::vector<std::string> inOrder;
  for (const IndexEntry& entry : leaf.entries)
    inOrder.push_back(std::get<std::string>(rows.read(t, entry.row).value().at(1)));
  // Sorted by bytes, "Cherry" would come before "apple tart", as capitals precede small letters.
  // The text order ignores case, so the two apples stand together and "banana" comes before
  // "Cherry".
  EXPECT_EQ(inOrder, (std::vector<std::string>{"Apple", "apple tart", "banana", "Cherry", "pear"}));

  // "one" and "One" differ in case alone and so give the same key, which the unique index refuses
  // with Constraint.
  EXPECT_EQ(testing::errorCodeOf([&] { build({"one", "One"}); }), ErrorCode::Constraint);
}

}  // namespace
}  // namespace jet
