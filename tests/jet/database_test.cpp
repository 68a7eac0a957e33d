// Opening databases, the header, the catalog, table definitions and rows,
// on the sample files and on damaged copies of them.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <span>
#include <utility>

#include "tests/support/temp_folder.h"
#include "jet/db/database.h"
#include "jet/page/header.h"
#include "jet/util/json_export.h"

namespace jet {
namespace {

namespace fs = std::filesystem;

// Exercises the read path against the files under DOVEK_SAMPLES, from raw header bytes through
// Database::open and the table definitions to the rows a TableCursor yields. Tests that need
// altered input load a sample into a string, change or cut it in memory and write it out through
// the TempFiles fixture, so the change lands in a temporary copy and not in the sample. Expected
// names, counts and messages are constants in the tests, so replacing or adding a sample can mean
// revising them.
std::string sample(const std::string& relative) { return std::string(DOVEK_SAMPLES) + "/" + relative; }

// Looks in the folder itself, not in subfolders, and takes names ending in exactly ".mdb", so an
// .accdb file is passed over. A missing folder makes directory_iterator throw.
std::vector<std::string> samplesIn(const std::string& folder) {
  std::vector<std::string> files;
  for (const auto& e : fs::directory_iterator(sample(folder)))
    if (e.path().extension() == ".mdb") files.push_back(e.path().string());
  // A directory is listed in no specified order; sorting makes every run visit the files in the
  // same one.
  std::sort(files.begin(), files.end());
  return files;
}

// A file that cannot be opened gives an empty string and no error, so a wrong path shows up only
// in the checks that follow.
std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

class TempFiles : public ::testing::Test {
 protected:
  // The unnamed stream is destroyed at the end of its statement, which flushes and closes the file
  // before the path is handed out. The whole string is written, zero bytes included, and an
  // existing file of that name is replaced.
  std::string file(const std::string& name, const std::string& bytes) {
    const fs::path p = folder_.file(name);
    std::ofstream(p, std::ios::binary) << bytes;
    return p.string();
  }
  dovek::testing::TempFolder folder_;
};

// Reads every row of every user table; returns the number of rows.
std::uint64_t readEverything(Database& db) {
  std::uint64_t rows = 0;
  for (const auto& name : db.tableNames()) {
    const TableDef& t = db.table(name);
    // Damage met while scanning leaves this function as a thrown Error; the bad-file test relies
    // on that for files that open but cannot be read through.
    TableCursor cursor = db.scan(t);
    while (cursor.next()) ++rows;
  }
  return rows;
}

TEST(Header, MaskIsTheRc4KeyStreamAccessUses) {
  // The first bytes of the mask as published with the format's description.
  const std::vector<std::uint8_t> expected = {0xB5, 0x6F, 0x03, 0x62, 0x61, 0x08, 0xC2, 0x55};
  const auto mask = headerMask(128);
  // Fatal on failure, because the checks below read the mask up to index 127.
  ASSERT_EQ(mask.size(), 128u);
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), mask.begin()));
  EXPECT_EQ(mask[127], 0xD4);
}

TEST(Header, TellsTheFormatAndSettingsOfEverySample) {
  for (const auto& [folder, version] :
       {std::pair{"access97", JetVersion::Jet3}, std::pair{"access2000", JetVersion::Jet4}}) {
    for (const auto& path : samplesIn(folder)) {
      // Only the first kHeaderBytes are passed on, so decoding has to manage without the rest of
      // the file.
      const std::string bytes = slurp(path).substr(0, kHeaderBytes);
      const Header h = decodeHeader(Bytes(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                          bytes.size()));
      EXPECT_EQ(h.version, version) << path;
      EXPECT_FALSE(h.hasPassword) << path;
      EXPECT_EQ(h.encodingKey, 0u) << path;
      if (version == JetVersion::Jet3) {
        EXPECT_EQ(h.codePage, 1252) << path;
        EXPECT_EQ(h.sortOrder, 0x409u) << path;  // General
      } else {
        // Dates count days from 30 December 1899, which puts day 35000 in late October 1995.
        EXPECT_GT(h.creationDate, 35000.0) << path;  // created after 1995
      }
    }
  }
  // The positive case: without it, a decoder that reported no password for any file would pass the
  // loop above.
  const std::string bytes = slurp(sample("protected/with-password2000.mdb")).substr(0, kHeaderBytes);
  EXPECT_TRUE(decodeHeader(Bytes(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()))
                  .hasPassword);
}

TEST(Database, OpensEverySampleAndReadsEveryRow) {
  std::vector<std::string> files = samplesIn("access97");
  for (const auto& f : samplesIn("access2000")) files.push_back(f);
  files.push_back(sample("dovek-sample2000.mdb"));
  // Guards the loop against samples that were not found. A new .mdb file in either folder changes
  // this number and probably the row total at the end.
  ASSERT_EQ(files.size(), 27u);
  std::uint64_t total = 0;
  for (const auto& path : files) {
    SCOPED_TRACE(path);
    auto db = Database::open(path);
    for (const auto& name : db->tableNames()) {
      const TableDef& t = db->table(name);
      EXPECT_FALSE(t.isSystem());
      std::uint64_t rows = 0;
      TableCursor cursor = db->scan(t);
      while (cursor.next()) {
        ++rows;
        // Each row must carry one value per defined column, so that a position in values() can be
        // matched to the same position in columns.
        ASSERT_EQ(cursor.values().size(), t.columns.size());
      }
      EXPECT_EQ(rows, t.rowCount) << name;  // the definition's count agrees
      total += rows;
    }
  }
  // Catches what the comparison per table cannot: a table left out of tableNames() altogether
  // would lower the sum without failing any other check here.
  EXPECT_EQ(total, 2790u);  // as many rows as mdb-json reads from these files
}

TEST(Database, CatalogHoldsTheTablesAndTheirDefinitions) {
  auto db = Database::open(sample("dovek-sample2000.mdb"));
  EXPECT_EQ(db->format().version, JetVersion::Jet4);
  // Vectors compare element by element, so the order of the names is part of what is tested.
  EXPECT_EQ(db->tableNames(),
            (std::vector<std::string>{"Main", "Expenses", "Milage", "Location", "Payment", "Vehicle"}));
  // The table is stored as "Main"; finding it as "main" shows that lookup ignores case, as
  // findColumn does further down.
  const TableDef& main = db->table("main");
  ASSERT_EQ(main.columns.size(), 4u);
  const std::pair<const char*, ColumnType> expected[] = {{"Date", ColumnType::DateTime},
                                                         {"Meal", ColumnType::Boolean},
                                                         {"Lodging", ColumnType::Boolean},
                                                         {"Location", ColumnType::Long}};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(main.columns[i].name, expected[i].first);
    EXPECT_EQ(main.columns[i].type(), expected[i].second);
  }
  // Compares addresses: findColumn returns a pointer into the definition's own columns, not to a
  // copy.
  EXPECT_EQ(main.findColumn("LOCATION"), &main.columns[3]);
  EXPECT_THROW(db->table("Nope"), Error);
  // System tables are in the catalog but not among the user tables.
  EXPECT_EQ(db->table("MSysObjects").tdefPage, kCatalogTdefPage);
  EXPECT_TRUE(db->table("MSysObjects").isSystem());
}

TEST(Database, DefinitionsSpanningSeveralPagesAreReadWhole) {
  for (const char* file : {"access97/test2V1997.mdb", "access2000/test2V2000.mdb"}) {
    auto db = Database::open(sample(file));
    const TableDef& t = db->table("MSP_PROJECTS");
    // Proves that the sample really exercises the case; a definition fitting on one page would
    // make the remaining checks say little.
    EXPECT_FALSE(t.continuationPages.empty()) << file;
    EXPECT_EQ(t.columns.size(), 74u) << file;
    int longValueColumns = 0;
    for (const auto& c : t.columns) longValueColumns += isLongValueType(c.typeCode);
    // The definition holds one column map for each long-value column. The loop above counts these
    // by adding a bool, 0 or 1, per column.
    EXPECT_EQ(t.columnMaps.size(), static_cast<std::size_t>(longValueColumns)) << file;
    EXPECT_EQ(t.columns.back().name, "RESERVED_BINARY_DATA") << file;
  }
}

TEST_F(TempFiles, OpensReadWriteAndReadsTheSame) {
  const std::string path = file("copy.mdb", slurp(sample("dovek-sample2000.mdb")));
  auto db = Database::open(path, PageStore::Mode::ReadWrite);
  EXPECT_EQ(db->store().mode(), PageStore::Mode::ReadWrite);
  auto readOnly = Database::open(sample("dovek-sample2000.mdb"));
  // Both sides are row counts; the values themselves are not compared here.
  EXPECT_EQ(readEverything(*db), readEverything(*readOnly));
}

TEST(Database, IndexDefinitionsNameTheirColumnsAndKind) {
  auto db = Database::open(sample("access2000/indexTestV2000.mdb"));
  const TableDef& t = db->table("Table1");
  const IndexDef* pk = t.primaryKey();
  ASSERT_NE(pk, nullptr);
  EXPECT_EQ(pk->name, "PrimaryKey");
  // An index entry refers to its real index by position in realIndexes; at() throws if that
  // position is out of range.
  const RealIndexDef& real = t.realIndexes.at(pk->realIndex);
  ASSERT_EQ(real.columns.size(), 1u);
  // columnNumber is a number stored in the definition, not a position in columns, so it has to go
  // through findColumnByNumber.
  EXPECT_EQ(t.findColumnByNumber(real.columns[0].columnNumber)->name, "id");
  EXPECT_TRUE(real.columns[0].ascending);
  EXPECT_TRUE(real.isUnique());
  // Page 0 starts with the file header and page 2 holds the catalog's definition, so the root is
  // expected at 3 or above. The next check sets the upper bound: pages count from 0, so
  // pageCount() itself is already outside.
  EXPECT_GE(real.rootPage, 3u);
  EXPECT_LT(real.rootPage, db->pages().pageCount());
  int foreign = 0;
  for (const auto& x : t.indexes) foreign += x.isForeign();
  EXPECT_EQ(foreign, 2);
}

TEST(Database, RowsReadByLocationEqualTheScan) {
  auto db = Database::open(sample("access2000/overflowTestV2000.mdb"));
  const TableDef& t = db->table("Table1");
  TableCursor cursor = db->scan(t);
  int rows = 0;
  while (cursor.next()) {
    // Reads by location in the middle of the scan, so the cursor must also keep its place and
    // values while other reads use the same Database.
    const auto again = db->readRow(t, cursor.location());
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(jsonRow(t, *again), jsonRow(t, cursor.values()));
    ++rows;
  }
  EXPECT_GT(rows, 0);
}

// Rows read by location through a cache of one page (so that every read
// may drop the page read before it, memo values' pages included), each after
// the hint that the next rows and some that are no rows at all come next,
// equal the scan of a normal cache; the hint alone reads no page.
TEST(Database, RowsReadThroughAOnePageCacheAfterHintsEqualTheScan) {
  for (const auto& [file, name] : {std::pair{"access2000/overflowTestV2000.mdb", "Table1"},
                                   {"access2000/test2V2000.mdb", "MSP_PROJECTS"},
                                   {"access2000/delTestV2000.mdb", "Table"},
                                   {"access97/test2V1997.mdb", "MSP_PROJECTS"}}) {
    SCOPED_TRACE(file);
    auto db = Database::open(sample(file));
    const TableDef& t = db->table(name);
    // Filled in step: rows[i] holds the values found at places[i]. The values are kept because the
    // cursor moves on.
    std::vector<RowLocation> places;
    std::vector<Row> rows;
    TableCursor cursor = db->scan(t);
    while (cursor.next()) {
      places.push_back(cursor.location());
      rows.push_back(cursor.values());
    }
    ASSERT_FALSE(places.empty());
    auto tiny = Database::open(sample(file), PageStore::Mode::ReadOnly, 1);
    const TableDef& same = tiny->table(name);
    const ColumnMask firstOnly{true};
    for (std::size_t i = 0; i < places.size(); ++i) {
      // A window of up to three locations starting at the row about to be read. With 5 rows, i = 3
      // gives rows 3 and 4, the min() stopping it at the end.
      std::vector<RowLocation> next(places.begin() + static_cast<std::ptrdiff_t>(i),
                                    places.begin() + static_cast<std::ptrdiff_t>(std::min(i + 3, places.size())));
      // Puts two impossible locations in front: a page beyond the end of the file, and slot 255 of
      // page 0. A hint must tolerate both without throwing.
      next.insert(next.begin(), {RowLocation{tiny->pages().pageCount() + 5, 3}, RowLocation{0, 255}});
      const std::size_t kept = tiny->pages().size();
      tiny->prefetchRows(next);
      // Repeats the hint without its first entry, so that the page 0 location now leads the list.
      tiny->prefetchRows(std::span(next).subspan(1));
      ASSERT_EQ(tiny->pages().size(), kept);
      const auto again = tiny->readRow(same, places[i]);
      ASSERT_TRUE(again.has_value());
      EXPECT_EQ(jsonRow(same, *again), jsonRow(t, rows[i])) << "row " << i;
      // Reads the row again with the mask, asking for the first column only; accordingly just
      // at(0) is compared.
      const auto first = tiny->readRow(same, places[i], &firstOnly);
      ASSERT_TRUE(first.has_value());
      EXPECT_EQ(first->at(0), rows[i].at(0)) << "row " << i;
    }
  }
}

// Keeps three outcomes apart: a live slot gives a row, a deleted slot gives an empty optional, and
// a location that is no row slot of a data page throws.
TEST(Database, DeletedSlotsReadAsAbsentAndForeignLocationsAreErrors) {
  auto db = Database::open(sample("access2000/delTestV2000.mdb"));
  const TableDef& t = db->table("Table");
  std::vector<RowLocation> live;
  TableCursor cursor = db->scan(t);
  while (cursor.next()) live.push_back(cursor.location());
  ASSERT_FALSE(live.empty());
  // Every slot of the table's first data page is either a live row or absent.
  const std::uint32_t page = live.front().page;
  const auto count = RowReader(db->pages(), db->format(), db->text()).slotCount(*db->pages().get(page));
  int absent = 0;
  for (std::uint32_t slot = 0; slot < count; ++slot) {
    // A slot number is kept in one byte, hence the cast and the 255 used below as a slot this page
    // does not have.
    const RowLocation at{page, static_cast<std::uint8_t>(slot)};
    const bool isLive = std::find(live.begin(), live.end(), at) != live.end();
    EXPECT_EQ(db->readRow(t, at).has_value(), isLive) << slot;
    absent += !isLive;
  }
  EXPECT_GT(absent, 0);  // the sample has deleted rows
  EXPECT_THROW(db->readRow(t, RowLocation{page, 255}), Error);
  EXPECT_THROW(db->readRow(t, RowLocation{kCatalogTdefPage, 0}), Error);  // a TDEF page
  // Written as try and catch instead of EXPECT_THROW because the error code matters too.
  // pageCount() is the first page number past the end.
  try {
    db->readRow(t, RowLocation{db->pages().pageCount(), 0});
    ADD_FAILURE() << "a row past the end of the file was read";
  } catch (const Error& e) {
    EXPECT_EQ(e.code(), ErrorCode::Truncated) << e.what();
  }
}

TEST(Database, PageCacheStaysWithinItsCapacity) {
  // The last argument is the cache's capacity in pages.
  auto db = Database::open(sample("access2000/testV2000.mdb"), PageStore::Mode::ReadOnly, 4);
  EXPECT_GT(readEverything(*db), 0u);
  EXPECT_LE(db->pages().size(), 4u);
  EXPECT_GT(db->pages().pageCount(), 100u);  // the file is much larger than the cache
}

// One expected failure: the file name to create, the exact error code, and a text that must occur
// somewhere in the message.
struct BadFileCase {
  const char* name;
  ErrorCode code;
  const char* message;
};

class BadFiles : public TempFiles {};

TEST_F(BadFiles, EachGivesOneErrorNamingTheFile) {
  const std::string jet4 = slurp(sample("access2000/testV2000.mdb"));
  const std::string jet3 = slurp(sample("access97/testV1997.mdb"));
  // An Access 2010 file encrypted under a password has a non-zero encoding key.
  std::string encrypted = slurp(sample("access2010/testV2010.accdb"));
  // XOR acts on the stored byte, yet flips the same bits of the decoded value even where the
  // header is masked: a key byte of 0 becomes 0x5A.
  encrypted[0x3E] = static_cast<char>(encrypted[0x3E] ^ 0x5A);
  // Keeps pages 0 to 2 whole, 6144 bytes. The case expects Unsupported, so the encoding key must
  // be reported and not the missing remainder.
  std::string encoded = jet3.substr(0, 3 * 2048);
  encoded[0x3E] = static_cast<char>(encoded[0x3E] ^ 0x5A);  // a non-zero encoding key
  std::string badCatalog = jet4;
  // Byte 8192 is the first of page 2, where the page's type is stored.
  badCatalog[2 * 4096] = 0x01;  // page 2 is no longer a table definition

  // The truncated cases end at different points: 200 bytes, less than a page; 2048 * 7 + 100 =
  // 14436 bytes, partway through a page; 8192 bytes, whole pages but without page 2; and 163840
  // bytes, where page 2 is present but later pages are gone.
  const std::pair<BadFileCase, std::string> cases[] = {
      {{"empty.mdb", ErrorCode::NotAccess, "not an Access database"}, ""},
      {{"text.mdb", ErrorCode::NotAccess, "not an Access database"}, std::string(5000, 'x')},
      {{"zip.mdb", ErrorCode::NotAccess, "not an Access database"}, "PK\x03\x04" + std::string(900, '\0')},
      {{"encrypted.accdb", ErrorCode::Password, "encrypted with a password"}, encrypted},
      {{"header-only.mdb", ErrorCode::Truncated, "truncated"}, jet4.substr(0, 200)},
      {{"mid-page.mdb", ErrorCode::Truncated, "truncated"}, jet3.substr(0, 2048 * 7 + 100)},
      {{"two-pages.mdb", ErrorCode::Truncated, "truncated"}, jet4.substr(0, 2 * 4096)},
      {{"cut.mdb", ErrorCode::Truncated, "truncated"}, jet4.substr(0, 40 * 4096)},
      {{"encoded.mdb", ErrorCode::Unsupported, "encoded"}, encoded},
      {{"bad-catalog.mdb", ErrorCode::Corrupt, "not a table definition"}, badCatalog},
  };
  for (const auto& [c, bytes] : cases) {
    const std::string path = file(c.name, bytes);
    try {
      auto db = Database::open(path);
      // Opening may succeed on a damaged file, so its rows are read as well; an error from either
      // step counts.
      readEverything(*db);
      ADD_FAILURE() << c.name << " opened and read without error";
    } catch (const Error& e) {
      EXPECT_EQ(e.code(), c.code) << c.name << ": " << e.what();
      const std::string message = e.what();
      // rfind with position 0 can match only at the start, which makes this a "begins with" test.
      EXPECT_EQ(message.rfind(path + ": ", 0), 0u) << message;
      EXPECT_NE(message.find(c.message), std::string::npos) << message;
    }
  }
}

TEST(PasswordProtection, FileIsRefusedAndThePasswordNeverShown) {
  const std::string path = sample("protected/with-password2000.mdb");
  try {
    Database::open(path);
    FAIL() << "a password-protected file was opened";
  } catch (const Error& e) {
    EXPECT_EQ(e.code(), ErrorCode::Password);
    // Compares the whole message, so any extra text, the password included, would fail the test.
    EXPECT_EQ(std::string(e.what()),
              path + ": the database is protected by a database password, which this program "
                     "cannot open");
  }
}

// Damaged copies of real files: whatever is damaged, reading gives a
// jet::Error or data, never a crash or a hang.
class Damage : public TempFiles {};

TEST_F(Damage, RandomlyDamagedFilesNeverCrashTheReader) {
  // The fixed seed makes every run damage the same bytes, so a failing round can be repeated.
  // Adding or removing a random() call changes all the damage after it.
  std::mt19937 random(20240611);
  const std::string originals[] = {slurp(sample("access97/test2V1997.mdb")),
                                   slurp(sample("access2000/test2V2000.mdb")),
                                   slurp(sample("dovek-sample2000.mdb"))};
  int errors = 0, readable = 0;
  for (int round = 0; round < 120; ++round) {
    // A fresh copy each round, so damage does not build up; the three originals take turns, 40
    // rounds each.
    std::string bytes = originals[round % 3];
    const std::size_t pageSize = (round % 3 == 0) ? 2048 : 4096;
    // Damage a few bytes in the structures most likely to matter: the first
    // pages (catalog, definitions) or a page header or row table.
    const int hits = 1 + static_cast<int>(random() % 8);
    for (int h = 0; h < hits; ++h) {
      // Never picks page 0, so the header stays intact and damage reaches the structures behind
      // it. With 10 pages, random() % 9 gives 0 to 8 and so pages 1 to 9.
      const std::size_t page = 1 + random() % (bytes.size() / pageSize - 1);
      // About half the hits fall in the first 64 bytes of a page, the rest anywhere in it.
      const std::size_t offset = (random() % 2) ? random() % 64 : random() % pageSize;
      bytes[page * pageSize + offset] = static_cast<char>(random());
    }
    const std::string path = file("damaged" + std::to_string(round) + ".mdb", bytes);
    try {
      auto db = Database::open(path);
      for (const auto& name : db->tableNames()) {
        std::ostringstream sink;
        // Exporting turns the values into text, which takes decoding further than stepping through
        // the rows; the text itself is discarded.
        exportJsonLines(*db, db->table(name), sink);
      }
      // Reached only when every table was exported, so one failing table makes the whole round an
      // error.
      ++readable;
    } catch (const Error& e) {
      EXPECT_EQ(std::string(e.what()).rfind(path + ": ", 0), 0u) << e.what();
      ++errors;
    }
  }
  // Both outcomes must occur: without errors the damage would be too slight to test anything, and
  // without readable files too heavy to get past opening.
  EXPECT_GT(errors, 0);
  EXPECT_GT(readable, 0);
}

}  // namespace
}  // namespace jet
