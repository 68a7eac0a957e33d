// Access 2007 and later (.accdb) files: the format each version byte names,
// the column types and calculated values only these files have, and the
// writes refused where the writer cannot do exactly what Access does.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <iterator>

#include "jet/db/check.h"
#include "jet/db/complex_columns.h"
#include "jet/db/database.h"
#include "jet/db/new_base.h"
#include "jet/db/table_writer.h"
#include "jet/db/transaction.h"
#include "jet/index/index_reader.h"
#include "jet/index/key_encoder.h"
#include "jet/util/json_export.h"
#include "jet/util/json_plain_rows.h"
#include "tests/support/temp_folder.h"

namespace jet {
namespace {

using dovek::testing::samplePath;
using dovek::testing::TempFolder;

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

std::vector<std::string> exportLines(Database& db, const std::string& table) {
  std::vector<std::string> lines;
  TableCursor cursor = db.scan(db.table(table));
  while (cursor.next()) lines.push_back(jsonRow(db.table(table), cursor.values()));
  return lines;
}

TEST(AccdbFormat, EachVersionByteNamesItsAccess) {
  const struct {
    const char* sample;
    FileFormat format;
    const char* name;
  } cases[] = {
      {"access2007/testV2007.accdb", FileFormat::Ace12, "Access 2007"},
      {"access2010/testV2010.accdb", FileFormat::Ace14, "Access 2010"},
      {"access2016/bigint2016.accdb", FileFormat::Ace16, "Access 2016"},
      // Long text alone does not raise the version.
      {"access2016/longtext2016.accdb", FileFormat::Ace12, "Access 2007"},
      {"access2000/testV2000.mdb", FileFormat::Jet4, "Access 2000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sample);
    auto db = Database::open(samplePath(c.sample));
    EXPECT_EQ(db->header().fileFormat, c.format);
    EXPECT_EQ(db->header().isAce(), c.format != FileFormat::Jet4);
    EXPECT_EQ(fileFormatName(db->header().fileFormat), c.name);
    EXPECT_EQ(db->format().pageSize, 4096u);
  }
}

TEST(AccdbFormat, AnAccess2019FileReadsLikeItsOlderSelf) {
  // No Access 2019 sample is at hand; its layout is that of 2010, so a
  // 2010 file stamped 0x06 must read row for row the same.
  TempFolder folder;
  const std::string original = samplePath("access2010/testV2010.accdb");
  std::string bytes = slurp(original);
  bytes[0x14] = 0x06;
  const std::string stamped = folder.file("v2019.accdb");
  std::ofstream(stamped, std::ios::binary) << bytes;
  auto older = Database::open(original);
  auto newer = Database::open(stamped);
  EXPECT_EQ(newer->header().fileFormat, FileFormat::Ace17);
  ASSERT_EQ(newer->tableNames(), older->tableNames());
  for (const std::string& table : older->tableNames())
    EXPECT_EQ(exportLines(*newer, table), exportLines(*older, table)) << table;
}

TEST(AccdbTypes, LargeNumberReadsAsItsSixtyFourBits) {
  auto db = Database::open(samplePath("access2016/bigint2016.accdb"));
  const TableDef& table = db->table("Table");
  EXPECT_EQ(columnTypeName(table.findColumn("Numeric")->typeCode), "Large Number");
  EXPECT_EQ(exportLines(*db, "Table"), std::vector<std::string>{R"({"ID":1,"Numeric":42})"});
}

// Large Numbers go in across their whole range, their index (whose one
// entry Access wrote, for 42, the check compares with the engine's key)
// ordering them as numbers.
TEST(AccdbWrites, LargeNumbersGoInAndSortAsNumbers) {
  {
    // Access's own entry (the row holding 42) is the engine's key.
    auto sample = Database::open(samplePath("access2016/bigint2016.accdb"));
    const TableDef& table = sample->table("Table");
    const IndexReader reader(*sample, table, table.realIndexes.at(table.findIndex("Numeric")->realIndex));
    IndexCursor entry = reader.begin();
    ASSERT_TRUE(entry.next());
    const auto row = sample->readRow(table, entry.entry().row);
    ASSERT_TRUE(row.has_value());
    EXPECT_EQ(reader.keys().encode(*row), entry.entry().key);
    EXPECT_EQ(entry.entry().key, (KeyBytes{0x7F, 0x80, 0, 0, 0, 0, 0, 0, 42}));
  }
  TempFolder folder;
  const std::string path = folder.copySample("access2016/bigint2016.accdb", "big.accdb");
  const CheckResult before = checkDatabase(*Database::open(path));
  const std::int64_t values[] = {INT64_MAX, -1, INT64_MIN, 0, 1LL << 40};
  {
    auto db = Database::open(path, PageStore::Mode::ReadWrite);
    Transaction tx(*db);
    TableWriter writer(tx, "Table");
    for (std::int64_t v : values) writer.insert({{"Numeric", v}});
    // A smaller integer is taken as the Large Number it stands for.
    writer.insert({{"Numeric", std::int32_t{-7}}});
    tx.commit();
  }
  auto db = Database::open(path);
  const CheckResult check = checkDatabase(*db);
  EXPECT_TRUE(check.ok()) << (check.problems.empty() ? "" : check.problems[0]);
  EXPECT_EQ(check.keysNotEncodable, before.keysNotEncodable);  // one system table's, as before
  EXPECT_EQ(check.keysCompared, before.keysCompared + 2 * 6);
  const TableDef& table = db->table("Table");
  const IndexReader reader(*db, table, table.realIndexes.at(table.findIndex("Numeric")->realIndex));
  std::vector<std::int64_t> inOrder;
  IndexCursor cursor = reader.begin();
  while (cursor.next()) {
    const auto row = db->readRow(table, cursor.entry().row);
    ASSERT_TRUE(row.has_value());
    inOrder.push_back(std::get<std::int64_t>((*row)[1]));
  }
  EXPECT_EQ(inOrder, (std::vector<std::int64_t>{INT64_MIN, -7, -1, 0, 42, 1LL << 40, INT64_MAX}));
}

TEST(AccdbTypes, ComplexColumnsReadAsTheirKeys) {
  auto db = Database::open(samplePath("access2010/complexDataTestV2010.accdb"));
  const TableDef& table = db->table("Table1");
  EXPECT_EQ(table.findColumn("attach-data")->type(), ColumnType::Complex);
  const auto lines = exportLines(*db, "Table1");
  ASSERT_FALSE(lines.empty());
  EXPECT_NE(lines[0].find(R"("attach-data":1)"), std::string::npos) << lines[0];
}

// MSysComplexColumns names what each complex column holds, in both the
// 2007 and the 2010 sample; a Jet 4 file has none.
TEST(AccdbTypes, ComplexColumnsAreNamedByTheirTemplates) {
  for (const char* sample : {"access2007/complexDataTestV2007.accdb", "access2010/complexDataTestV2010.accdb"}) {
    SCOPED_TRACE(sample);
    auto db = Database::open(samplePath(sample));
    const std::uint32_t table = db->table("Table1").tdefPage;
    std::map<std::string, std::string> kinds;
    for (const ComplexColumnInfo& info : readComplexColumns(*db))
      if (info.tablePage == table) kinds[info.column] = info.kind;
    EXPECT_EQ(kinds, (std::map<std::string, std::string>{
                         {"VersionHistory_F5F8918F-0A3F-4DA9-AE71-184EE5012880", "version history"},
                         {"multi-value-data", "multi-value of Text"},
                         {"attach-data", "attachment"}}));
  }
  EXPECT_TRUE(readComplexColumns(*Database::open(samplePath("access2000/testV2000.mdb"))).empty());
  EXPECT_EQ(complexKindOf("MSysComplexType_Long"), "multi-value of Long");
  EXPECT_EQ(complexKindOf("Elsewhere"), "complex (Elsewhere)");
}

// The values Access shows for the sample's calculated columns: texts, a
// Long, a Currency and a Yes/No kept in Double and Integer columns, a
// Decimal, a Single and a memo.
TEST(AccdbTypes, CalculatedColumnsReadAsTheirStoredResults) {
  auto db = Database::open(samplePath("access2010/calcFieldTestV2010.accdb"));
  const auto lines = exportLines(*db, "Table1");
  ASSERT_EQ(lines.size(), 4u);
  const std::string expected[] = {
      R"("LastFirst":"Wayne, Bruce")", R"("LastFirstLen":12)", R"("MonthlySalary":83333.3333)",
      R"("IsRich":true)", R"("AllNames":"Wayne, Bruce=Wayne, Bruce")",
      R"("WeeklySalary":19230.7692307692)", R"("BoolTest":true)", R"("DecimalTest":50.325000)",
      R"("FloatTest":2583.2092)", R"("BigNumTest":56505085819.424791296572280180)"};
  for (const std::string& part : expected) EXPECT_NE(lines[0].find(part), std::string::npos) << part;
  EXPECT_NE(lines[1].find(R"("BigNumTest":-0.0784734499180612994241100748)"), std::string::npos) << lines[1];
  EXPECT_NE(lines[1].find(R"("IsRich":false)"), std::string::npos) << lines[1];
  EXPECT_NE(lines[3].find(R"("BigNumTest":0.0000002787019289824216980830)"), std::string::npos) << lines[3];
}

// The export's fast path takes rows of texts and numbers from their bytes;
// a calculated text or number is wrapped, so it is left to the reader.
TEST(AccdbTypes, TheExportsFastPathLeavesCalculatedColumnsAlone) {
  auto db = Database::open(samplePath("access2010/calcFieldTestV2010.accdb"));
  TableDef plain = db->table("Table1");
  std::erase_if(plain.columns, [](const ColumnDef& c) {
    return c.type() != ColumnType::Text && c.type() != ColumnType::Long;
  });
  ASSERT_TRUE(std::ranges::any_of(plain.columns, [](const ColumnDef& c) { return c.isCalculated(); }));
  EXPECT_FALSE(PlainRowWriter::handles(plain, db->format()));
  std::erase_if(plain.columns, [](const ColumnDef& c) { return c.isCalculated(); });
  EXPECT_TRUE(PlainRowWriter::handles(plain, db->format()));
}

TEST(AccdbTypes, ExtendedDatesReadToTheirHundredNanoseconds) {
  auto stored = [](std::string text) {
    text.push_back('\0');
    return std::vector<std::uint8_t>(text.begin(), text.end());
  };
  const struct {
    std::string text;
    std::optional<std::string> iso;
  } cases[] = {
      {"0000000000000000000:0000000000000000000:7", "0001-01-01T00:00:00.000000000"},
      // 2020-06-17 is day 737 592 from 0001-01-01; 13:14:15.1234567.
      {"0000000000000737592:0000000476551234567:7", "2020-06-17T13:14:15.123456700"},
      {"0000000000003652058:0000000863999999999:7", "9999-12-31T23:59:59.999999900"},
      {"0000000000003652059:0000000000000000000:7", std::nullopt},  // past 9999
      {"0000000000000737592:0000000864000000000:7", std::nullopt},  // a day's seconds or more
      {"000000000000073759x:0000000476551234567:7", std::nullopt},
      {"0000000000000737592-0000000476551234567:7", std::nullopt},
      {"0000000000000737592:0000000476551234567:8", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(extDateTimeToIso(stored(c.text)), c.iso) << c.text;
  EXPECT_EQ(extDateTimeToIso(stored("0000")), std::nullopt);
}

// Writes the writer cannot make exactly are refused before anything is
// written: the file keeps every byte.
TEST(AccdbWrites, TablesWithValuesTheWriterCannotMakeAreRefusedWithTheFileUnchanged) {
  const struct {
    const char* sample;
    const char* table;
    const char* says;
  } cases[] = {
      {"access2010/calcFieldTestV2010.accdb", "Table1", "calculated from an expression"},
      {"access2010/complexDataTestV2010.accdb", "Table1", "complex column"},
      {"access2007/complexDataTestV2007.accdb", "Table1", "complex column"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sample);
    TempFolder folder;
    const std::string path = folder.copySample(c.sample, "copy.accdb");
    const std::string before = slurp(path);
    {
      auto db = Database::open(path, PageStore::Mode::ReadWrite);
      Transaction tx(*db);
      try {
        TableWriter writer(tx, c.table);
        ADD_FAILURE() << "the writer took the table";
      } catch (const Error& e) {
        EXPECT_EQ(e.code(), ErrorCode::Unsupported);
        EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("copy.accdb"), std::string::npos) << e.what();
      }
    }
    EXPECT_EQ(slurp(path), before);
  }
}

Decimal decimalOf(long long value, std::uint8_t scale) {
  const unsigned long long magnitude = value < 0 ? 0ULL - static_cast<unsigned long long>(value)
                                                 : static_cast<unsigned long long>(value);
  return Decimal{value < 0, {0, 0, static_cast<std::uint32_t>(magnitude >> 32), static_cast<std::uint32_t>(magnitude)}, scale};
}

// The values of one index's column, in the index's order.
std::vector<std::string> inIndexOrder(Database& db, const TableDef& table, const std::string& index,
                                      const std::string& column) {
  const IndexReader reader(db, table, table.realIndexes.at(table.findIndex(index)->realIndex));
  const auto position = static_cast<std::size_t>(table.columnPosition(table.findColumn(column)->number));
  std::vector<std::string> values;
  IndexCursor cursor = reader.begin();
  while (cursor.next()) {
    const auto row = db.readRow(table, cursor.entry().row);
    if (!row) return {"no row"};
    const Value& v = (*row)[position];
    values.push_back(isNull(v) ? "null" : decimalToString(std::get<Decimal>(v)));
  }
  return values;
}

// Rows go into, change in and leave tables indexed on Decimal columns, of
// several precisions and scales, going up and down, alone and after a text;
// the check, which keys every row again, finds every index sound, and the
// indexes order the values as numbers (going down, Jet 4's negatives first).
TEST(AccdbWrites, DecimalIndexesTakeRowsInBothKindsOfFile) {
  const NewTable amounts{"Amounts",
                         kUserTable,
                         false,
                         {{"id", ColumnType::Long, 0, true},
                          {"price", ColumnType::Numeric, 18, false, false, 0, 2},
                          {"big", ColumnType::Numeric, 28},
                          {"rate", ColumnType::Numeric, 10, false, false, 0, 5},
                          {"note", ColumnType::Text, 20}},
                         {{"PrimaryKey", {"id"}, kIndexTypePrimary, kIndexJet4Flag | kIndexUnique | kIndexRequired},
                          {"price", {"price"}},
                          {"big_down", {"big"}, kIndexTypeNormal, kIndexJet4Flag, {"big"}},
                          {"note_rate", {"note", "rate"}, kIndexTypeNormal, kIndexJet4Flag, {"rate"}}}};
  const long long prices[] = {12345, -12345, 0, 99, -1, 999999999999999999LL, -999999999999999999LL, 7};
  // 10^28 - 1, the largest Decimal, and its negative.
  const Decimal largest{false, {0, 0x204FCE5E, 0x3E250261, 0x0FFFFFFF}, 0};
  Decimal smallest = largest;
  smallest.negative = true;
  for (FileFormat format : {FileFormat::Jet4, FileFormat::Ace12, FileFormat::Ace14}) {
    SCOPED_TRACE(fileFormatName(format));
    TempFolder folder;
    const std::string path = folder.file(format == FileFormat::Jet4 ? "amounts.mdb" : "amounts.accdb");
    createDatabase(path, {amounts}, DateTime{46000.5}, format);
    const std::size_t systemKeys = checkDatabase(*Database::open(path)).keysCompared;
    {
      auto db = Database::open(path, PageStore::Mode::ReadWrite);
      Transaction tx(*db);
      TableWriter writer(tx, "Amounts");
      std::vector<RowLocation> rows;
      for (long long p : prices)
        rows.push_back(writer.insert({{"price", decimalOf(p, 2)}, {"big", decimalOf(p, 0)},
                                      {"rate", decimalOf(p % 10000000000LL, 5)}, {"note", std::string("n")}}).location);
      rows.push_back(writer.insert({{"big", largest}, {"note", std::string("n")}}).location);
      rows.push_back(writer.insert({{"big", smallest}, {"rate", decimalOf(-3, 5)}}).location);
      writer.update(rows[0], {{"price", decimalOf(-50, 2)}, {"big", decimalOf(5, 0)}});
      writer.update(rows[3], {{"rate", Null{}}});
      writer.remove(rows[7]);
      tx.commit();
    }
    auto db = Database::open(path);
    const CheckResult check = checkDatabase(*db);
    EXPECT_TRUE(check.ok()) << (check.problems.empty() ? "" : check.problems[0]);
    EXPECT_EQ(check.keysNotEncodable, 0u);
    EXPECT_EQ(check.keysCompared, systemKeys + 4u * 9u);  // four indexes, nine rows
    const TableDef& table = db->table("Amounts");
    EXPECT_EQ(inIndexOrder(*db, table, "price", "price"),
              (std::vector<std::string>{"null", "null", "-9999999999999999.99", "-123.45", "-0.50", "-0.01", "0.00",
                                        "0.99", "9999999999999999.99"}));
    const std::vector<std::string> down{"9999999999999999999999999999", "999999999999999999", "99", "5", "0",
                                        "-1", "-12345", "-999999999999999999", "-9999999999999999999999999999"};
    const std::vector<std::string> jet4Down{"-1", "-12345", "-999999999999999999", "-9999999999999999999999999999",
                                            "9999999999999999999999999999", "999999999999999999", "99", "5", "0"};
    EXPECT_EQ(inIndexOrder(*db, table, "big_down", "big"), format == FileFormat::Jet4 ? jet4Down : down);
  }
}

// Text indexes of the 2007 format keep the Jet 4 General order, those of
// 2010 and later the newer one: rows go in under both, and the check (which
// keys every row again) finds the indexes sound. A text holding a character
// the order has no code for is refused, the file unchanged.
TEST(AccdbWrites, TextIndexesTakeRowsInTheirFilesOrder) {
  for (const char* sample : {"access2007/testV2007.accdb", "access2010/testV2010.accdb"}) {
    SCOPED_TRACE(sample);
    TempFolder folder;
    const std::string path = folder.copySample(sample, "copy.accdb");
    {
      auto db = Database::open(path, PageStore::Mode::ReadWrite);
      Transaction tx(*db);
      TableWriter writer(tx, "Table1");
      for (const char* text : {"Ärger über Öl", "Ελλάδα", "東京", "zebra", "zebras"})
        writer.insert({{"A", std::string(text)}, {"B", std::string(text) + " B"}});
      tx.commit();
    }
    {
      auto written = Database::open(path);
      const CheckResult check = checkDatabase(*written);
      EXPECT_TRUE(check.ok()) << (check.problems.empty() ? "" : check.problems[0]);
      EXPECT_EQ(check.keysNotEncodable, 0u);
      const auto rows = exportLines(*written, "Table1");
      EXPECT_NE(std::find_if(rows.begin(), rows.end(),
                             [](const std::string& r) { return r.find("\"Ελλάδα B\"") != std::string::npos; }),
                rows.end());
    }
    if (std::string(sample).find("2010") == std::string::npos) continue;
    const std::string before = slurp(path);
    {
      auto db = Database::open(path, PageStore::Mode::ReadWrite);
      Transaction tx(*db);
      TableWriter writer(tx, "Table1");
      try {
        writer.insert({{"A", std::string("odd")}, {"B", std::string("a\u0385")}});
        ADD_FAILURE() << "the row went in";
      } catch (const Error& e) {
        EXPECT_EQ(e.code(), ErrorCode::Unsupported);
        EXPECT_NE(std::string(e.what()).find("no index code"), std::string::npos) << e.what();
      }
    }
    EXPECT_EQ(slurp(path), before);
  }
}

// A new .accdb's header is byte for byte that of a file Access (2007) or
// the independent writer (2010) made, but for what depends on the day it was
// made (the creation date and the password field masked with it) and the
// table of entries from 0xE00 on.
TEST(AccdbNewBase, HeadersAreThoseAccessWrites) {
  auto unmasked = [](std::vector<std::uint8_t> page) {
    const auto mask = headerMask(128);
    for (std::size_t i = 0; i < mask.size(); ++i) page[0x18 + i] ^= mask[i];
    return page;
  };
  const struct {
    FileFormat format;
    const char* sample;
  } cases[] = {{FileFormat::Ace12, "access2007/testV2007.accdb"},
               {FileFormat::Ace14, "dovek-sample2010.accdb"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sample);
    const auto page = newDatabasePages({}, DateTime{46000.5}, c.format).at(0);
    const auto ours = unmasked(page);
    const std::string sample = slurp(samplePath(c.sample)).substr(0, 4096);
    const auto theirs = unmasked(std::vector<std::uint8_t>(sample.begin(), sample.end()));
    for (std::size_t i = 0; i < 0xE00; ++i) {
      const bool dated = (i >= 0x42 && i < 0x6A) || (i >= 0x72 && i < 0x7A);
      if (!dated) {
        EXPECT_EQ(ours[i], theirs[i]) << "at 0x" << std::hex << i;
      }
    }
    const Header decoded = decodeHeader(page);
    EXPECT_EQ(decoded.fileFormat, c.format);
    EXPECT_FALSE(decoded.hasPassword);
  }
  EXPECT_THROW(newDatabasePages({}, DateTime{46000.5}, FileFormat::Ace16), Error);
}

// Every column of a new 2010 base sorts in the newer General order.
TEST(AccdbNewBase, Access2010BasesSortTheirColumnsInTheNewerOrder) {
  TempFolder folder;
  const std::string path = folder.file("new.accdb");
  NewTable places;
  places.name = "Places";
  places.columns = {{"id", ColumnType::Long}, {"name", ColumnType::Text, 100}};
  createDatabase(path, {places}, DateTime{46000.5}, FileFormat::Ace14);
  auto db = Database::open(path);
  EXPECT_EQ(db->header().sortOrder >> 24, 1u);
  for (const char* table : {"MSysObjects", "Places"})
    for (const ColumnDef& c : db->table(table).columns)
      if (isTextType(c.typeCode)) {
        EXPECT_EQ(c.sortOrderVersion, 1) << table << "." << c.name;
      }
}

}  // namespace
}  // namespace jet
