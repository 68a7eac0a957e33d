// Date/Time Extended (Access 2019) values: their stored digits from the ISO
// text and back, their index keys as Access writes them, and rows holding
// them written into a base with every index kept.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "jet/db/check.h"
#include "jet/db/database.h"
#include "jet/db/new_base.h"
#include "jet/db/table_writer.h"
#include "jet/db/transaction.h"
#include "jet/index/index_reader.h"
#include "jet/index/key_encoder.h"
#include "tests/support/temp_folder.h"

namespace jet {
namespace {

using dovek::testing::TempFolder;

// The digit texts below have 41 characters. The array starts zeroed, so whatever the text doesn't
// reach stays zero, and comparing whole arrays also checks that padding. The text must not be
// longer than the array, as the copy doesn't check.
ExtDateTimeBytes stored(std::string_view digits) {
  ExtDateTimeBytes bytes{};
  std::copy(digits.begin(), digits.end(), bytes.begin());
  return bytes;
}

KeyBytes fromHex(std::string_view hex) {
  KeyBytes bytes;
  // Each pair of hex digits makes one byte, so "7f30" gives 0x7F, 0x30. The bound i + 1 keeps
  // substr on whole pairs; an odd last digit would be left out.
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    bytes.push_back(static_cast<std::uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
  return bytes;
}

// The values an Access 2019 table holds, with the digits Access stored for
// them: the text the reader gives reads back to the same bytes, as does the
// shorter text a user types.
TEST(ExtDateTime, AccessStoredDigitsAndTheirTextGoBothWays) {
  const struct {
    // Two zero-padded numbers of 19 digits: days since 0001-01-01, then 100 ns steps since
    // midnight. 12:45:00 is 45,900 seconds, hence 459000000000, and the fraction .1234567 adds
    // 1234567 to it.
    const char* digits;
    // The reader's form always has nine fraction digits, so the last two are zeros: a stored step
    // is 100 ns.
    const char* iso;
    // Typed fractions may be missing or have fewer digits than nine; the cases cover none, one,
    // seven and eight.
    const char* typed;
  } cases[] = {
      {"0000000000000036323:0000000459001234567:7", "0100-06-14T12:45:00.123456700", "0100-06-14T12:45:00.1234567"},
      {"0000000000000461831:0000000459000000000:7", "1265-06-14T12:45:00.000000000", "1265-06-14T12:45:00"},
      {"0000000000000644452:0000000459000000000:7", "1765-06-14T12:45:00.000000000", "1765-06-14T12:45:00.0"},
      {"0000000000000737592:0000000000000000000:7", "2020-06-17T00:00:00.000000000", "2020-06-17T00:00:00"},
      {"0000000000000737954:0000000063000000000:7", "2021-06-14T01:45:00.000000000", "2021-06-14T01:45:00"},
      {"0000000000000737954:0000000819123456789:7", "2021-06-14T22:45:12.345678900", "2021-06-14T22:45:12.3456789"},
      {"0000000000000000000:0000000000000000000:7", "0001-01-01T00:00:00.000000000", "0001-01-01T00:00:00"},
      {"0000000000003652058:0000000863999999999:7", "9999-12-31T23:59:59.999999900", "9999-12-31T23:59:59.99999990"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.iso);
    const ExtDateTimeBytes bytes = stored(c.digits);
    EXPECT_EQ(extDateTimeToIso(bytes), c.iso);
    EXPECT_EQ(extDateTimeFromIso(c.iso), bytes);
    EXPECT_EQ(extDateTimeFromIso(c.typed), bytes);
  }
}

TEST(ExtDateTime, TextsNoValueMatchesAreRefused) {
  // Each text breaks one rule: a part missing, a space for the T, a point without digits, ten
  // fraction digits, a zone letter, a day, year, hour, minute or second out of range, a stray
  // letter, or a sign where a digit belongs.
  for (const char* text : {"", "2020-06-17", "2020-06-17 00:00:00", "2020-06-17T00:00:00.", "2020-06-17T00:00:00.1234567890",
                           "2020-06-17T00:00:00.12345678",  // finer than 100 ns
                           "2020-06-17T00:00:00Z", "2020-02-30T00:00:00", "0000-01-01T00:00:00", "2020-06-17T24:00:00",
                           "2020-06-17T00:60:00", "2020-06-17T00:00:60", "2020-06-17T00:00:00.1x", "+020-06-17T00:00:00"})
    EXPECT_EQ(extDateTimeFromIso(text), std::nullopt) << text;
  // Precision is judged by value, not by length: eight digits ending in zero are still a whole
  // number of 100 ns steps, while .12345678 above is not.
  EXPECT_TRUE(extDateTimeFromIso("2020-06-17T00:00:00.12345670").has_value());
}

KeyColumn extColumn(bool ascending) {
  KeyColumn c;
  c.typeCode = static_cast<std::uint8_t>(ColumnType::ExtDateTime);
  c.ascending = ascending;
  return c;
}

// Access's own entries for 0100-06-14 12:45:00.1234567, going up and going
// down, and keys that order the values as time does, both ways.
TEST(ExtDateTime, KeysAreAccessOwnAndSortAsTime) {
  const Value value = std::string("0100-06-14T12:45:00.123456700");
  KeyBytes up, down;
  ASSERT_TRUE(appendKeyPart(extColumn(true), value, up));
  ASSERT_TRUE(appendKeyPart(extColumn(false), value, down));
  // After the lead byte 7f come the stored bytes in groups of eight, with 09 after each group that
  // has more to follow. The last group holds "7" and one zero byte of the value, is filled with
  // zeros to eight, and ends in 02, the number of its bytes that count.
  EXPECT_EQ(up, fromHex("7f3030303030303030093030303030303336093332333a3030303009303030343539303009"
                        "313233343536373a09370000000000000002"));
  // Going down, the lead byte, the data, the filling and the final count are all inverted (7f to
  // 80, 30 to cf, 02 to fd), but the 09 between groups stays as it is.
  EXPECT_EQ(down, fromHex("80cfcfcfcfcfcfcfcf09cfcfcfcfcfcfccc909cccdccc5cfcfcfcf09cfcfcfcbcac6cfcf09"
                          "cecdcccbcac9c8c509c8fffffffffffffffd"));

  // The list must itself be in time order, since it is the expected result. Its first two values
  // are a single 100 ns step apart, and others differ only in the time of day.
  const std::vector<std::string> inOrder{
      "0001-01-01T00:00:00.000000000", "0001-01-01T00:00:00.000000100", "0099-12-31T23:59:59.999999900",
      "1899-12-30T00:00:00.000000000", "2020-06-17T00:00:00.000000000", "2020-06-17T00:00:01.000000000",
      "2020-06-17T10:00:00.000000000", "9999-12-31T23:59:59.999999900"};
  for (bool ascending : {true, false}) {
    std::vector<std::pair<KeyBytes, std::string>> keyed;
    for (const std::string& iso : inOrder) {
      KeyBytes key;
      ASSERT_TRUE(appendKeyPart(extColumn(ascending), iso, key));
      keyed.emplace_back(key, iso);
    }
    KeyBytes nullKey;
    ASSERT_TRUE(appendKeyPart(extColumn(ascending), Null{}, nullKey));
    keyed.emplace_back(nullKey, "null");
    // Pairs compare by key first, byte by byte as unsigned values; the text travels along only to
    // name the key afterwards.
    std::sort(keyed.begin(), keyed.end());
    std::vector<std::string> sorted;
    for (const auto& k : keyed) sorted.push_back(k.second);
    std::vector<std::string> expected = inOrder;
    if (ascending) expected.insert(expected.begin(), "null");
    else {
      // Going down, the whole order turns round, null included: it moves from the front to the
      // end.
      std::reverse(expected.begin(), expected.end());
      expected.push_back("null");
    }
    EXPECT_EQ(sorted, expected) << (ascending ? "going up" : "going down");
  }
  // The buffer starts with a byte of its own, so a refused value that had already added part of a
  // key would show.
  KeyBytes unchanged{0x7F};
  EXPECT_FALSE(appendKeyPart(extColumn(true), std::string("2020-06-17T00:00:00.000000001"), unchanged));
  EXPECT_EQ(unchanged, KeyBytes{0x7F});
}

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// An Access 2019 base: one made in the 2010 layout, which 2019 keeps,
// stamped with 2019's version byte.
void createBase2019(const std::string& path, const std::vector<NewTable>& tables) {
  createDatabase(path, tables, DateTime{46000.5}, FileFormat::Ace14);
  // Opening for both reading and writing keeps the content; with out alone the file would be
  // emptied.
  std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
  file.seekp(0x14);
  file.put(0x06);
}

// Gives the third column of each row in the order of the named index. It fits only tables laid out
// like Events below, where that column is the extended date. An entry whose row can't be read
// makes the whole result "no row", which no expected list equals.
std::vector<std::string> inIndexOrder(Database& db, const TableDef& table, const std::string& index) {
  const IndexReader reader(db, table, table.realIndexes.at(table.findIndex(index)->realIndex));
  std::vector<std::string> values;
  IndexCursor cursor = reader.begin();
  while (cursor.next()) {
    const auto row = db.readRow(table, cursor.entry().row);
    if (!row) return {"no row"};
    const Value& v = (*row)[2];
    values.push_back(isNull(v) ? "null" : std::get<std::string>(v));
  }
  return values;
}

// Rows holding Date/Time Extended values go in, change and leave, under
// indexes on the column going up, going down and after a text; the check
// (which keys every row again) finds the indexes sound. A value the column
// cannot hold is refused with the file unchanged.
TEST(ExtDateTime, RowsGoInWithEveryIndexKept) {
  // The last list of an index names its columns that go down, so title_at sorts titles upward and
  // dates downward within a title.
  const NewTable events{"Events",
                        kUserTable,
                        false,
                        {{"id", ColumnType::Long, 0, true}, {"title", ColumnType::Text, 40}, {"at", ColumnType::ExtDateTime}},
                        {{"PrimaryKey", {"id"}, kIndexTypePrimary, kIndexJet4Flag | kIndexUnique | kIndexRequired},
                         {"at_up", {"at"}},
                         {"at_down", {"at"}, kIndexTypeNormal, kIndexJet4Flag, {"at"}},
                         {"title_at", {"title", "at"}, kIndexTypeNormal, kIndexJet4Flag, {"at"}}}};
  TempFolder folder;
  const std::string path = folder.file("events.accdb");
  createBase2019(path, {events});
  // Counted while Events is still empty, so the count after the inserts can be split into system
  // keys and keys of the new rows.
  const std::size_t systemKeys = checkDatabase(*Database::open(path)).keysCompared;
  {
    // The block closes this database before the next one opens, so the check works on what the
    // commit left in the file.
    auto db = Database::open(path, PageStore::Mode::ReadWrite);
    ASSERT_EQ(db->header().fileFormat, FileFormat::Ace17);
    Transaction tx(*db);
    TableWriter writer(tx, "Events");
    // Locations are kept in insertion order for the calls below: rows[2] is the 2020 value and
    // rows[4] the 1765 one.
    std::vector<RowLocation> rows;
    for (const char* at : {"2021-06-14T22:45:12.3456789", "0100-06-14T12:45:00.1234567", "2020-06-17T00:00:00",
                           "9999-12-31T23:59:59.9999999", "1765-06-14T12:45:00"})
      rows.push_back(writer.insert({{"title", std::string("trip")}, {"at", std::string(at)}}).location);
    // Leaving out the date stores null, which still gets an entry in each index on the column.
    rows.push_back(writer.insert({{"title", std::string("no date")}}).location);
    // This moves the row from the middle of the date order to just after null, so its old keys
    // must go and new ones come in. The returned row has the reader's nine-digit text, not the
    // seven digits given.
    const Row changed = writer.update(rows[2], {{"at", std::string("0001-01-01T00:00:00.0000001")}});
    EXPECT_EQ(changed[2], Value(std::string("0001-01-01T00:00:00.000000100")));
    writer.remove(rows[4]);
    tx.commit();
  }
  {
    auto db = Database::open(path);
    const CheckResult check = checkDatabase(*db);
    EXPECT_TRUE(check.ok()) << (check.problems.empty() ? "" : check.problems[0]);
    EXPECT_EQ(check.keysNotEncodable, 0u);
    // Six inserts less one removal leave five rows, so 20 keys come on top of the system ones.
    EXPECT_EQ(check.keysCompared, systemKeys + 4u * 5u);  // four indexes, five rows
    const std::vector<std::string> up{"null", "0001-01-01T00:00:00.000000100", "0100-06-14T12:45:00.123456700",
                                      "2021-06-14T22:45:12.345678900", "9999-12-31T23:59:59.999999900"};
    EXPECT_EQ(inIndexOrder(*db, db->table("Events"), "at_up"), up);
    EXPECT_EQ(inIndexOrder(*db, db->table("Events"), "at_down"), std::vector<std::string>(up.rbegin(), up.rend()));
  }
  // Taken after the successful changes are committed and closed, as the state the refused insert
  // must leave behind.
  const std::string before = slurp(path);
  {
    auto db = Database::open(path, PageStore::Mode::ReadWrite);
    Transaction tx(*db);
    TableWriter writer(tx, "Events");
    try {
      // Eight fraction digits with the last not zero: 10 ns, a tenth of the smallest step.
      writer.insert({{"at", std::string("2020-06-17T00:00:00.00000001")}});
      ADD_FAILURE() << "a value finer than 100 ns went in";
    } catch (const Error& e) {
      EXPECT_EQ(e.code(), ErrorCode::Invalid);
      EXPECT_NE(std::string(e.what()).find("column at"), std::string::npos) << e.what();
    }
  }
  // The transaction above ended without a commit and its database is closed, so the comparison
  // covers every byte of the file at rest.
  EXPECT_EQ(slurp(path), before);
}

}  // namespace
}  // namespace jet
