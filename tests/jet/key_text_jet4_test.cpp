// Jet 4 "General" text keys against index-codes2000.mdb (every BMP
// character alone, and 6000 words of mixed scripts in an ascending and a
// compound descending index), and the parts of the layout only longer texts
// show.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "jet/db/check.h"
#include "jet/index/general_legacy_codes.h"
#include "jet/index/key_text.h"
#include "tests/jet/index_samples.h"

namespace jet {
namespace {

using testing::entriesOf;
using testing::hex;
using testing::rowsOf;
using testing::textKeysSample;

KeyBytes jet4Key(std::string_view text, bool ascending = true) {
  KeyBytes out;
  EXPECT_TRUE(appendTextKey(TextCollation::GeneralLegacy, text, ascending, out)) << text;
  return out;
}

class TextKeysSample : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { db_ = Database::open(textKeysSample()).release(); }
  static void TearDownTestSuite() {
    delete db_;
    db_ = nullptr;
  }
  static const TableDef& table(const char* name) { return db_->table(name); }
  static Database* db_;
};
Database* TextKeysSample::db_ = nullptr;

// The whole-file check: each index holds one entry per row, in order, and
// each entry's key is the engine's encoding of its row; none is left out
// as not encodable.
TEST_F(TextKeysSample, CheckComparesEveryEntryWithItsRowsKey) {
  const CheckResult result = checkDatabase(*db_);
  std::string problems;
  for (const std::string& p : result.problems) problems += p + "\n";
  EXPECT_TRUE(result.ok()) << problems;
  EXPECT_EQ(result.keysNotEncodable, 0u);
  // Codes: 63 485 rows in two indexes; Words: 6000 rows in three.
  EXPECT_GE(result.keysCompared, 2u * 63485 + 3u * 6000);
}

// Every entry of every index of a user table, compared here directly, and a
// seek for each row's text (a prefix of a compound key): the entries that
// start with it hold every row of that text. Rows of one key (the 19 000
// ignorable characters share one) are sought together.
void expectEntriesAreRowKeysAndSeeksFindRows(Database& db, const TableDef& t) {
  const auto rows = rowsOf(db, t);
  for (const RealIndexDef& index : t.realIndexes) {
    const IndexReader reader(db, t, index);
    SCOPED_TRACE(reader.label());
    const auto entries = entriesOf(reader);
    ASSERT_EQ(entries.size(), rows.size());
    for (const IndexEntry& entry : entries) {
      const auto key = reader.keys().encode(rows.at(entry.row));
      ASSERT_TRUE(key.has_value());
      ASSERT_EQ(*key, entry.key) << "row at page " << entry.row.page << " slot " << int(entry.row.row);
    }
    const KeyColumn& first = reader.keys().columns().front();
    if (!isTextType(first.typeCode)) continue;
    std::map<KeyBytes, std::set<RowLocation>> rowsByText;
    for (const auto& [location, row] : rows) {
      const auto prefix = reader.keys().encodeValues({&row[static_cast<std::size_t>(first.position)], 1});
      ASSERT_TRUE(prefix.has_value());
      rowsByText[*prefix].insert(location);
    }
    for (const auto& [prefix, wanted] : rowsByText) {
      std::set<RowLocation> found;
      IndexCursor cursor = reader.seek(prefix);
      while (cursor.next() && cursor.entry().key.size() >= prefix.size() &&
             std::equal(prefix.begin(), prefix.end(), cursor.entry().key.begin()))
        found.insert(cursor.entry().row);
      ASSERT_EQ(found, wanted) << "a seek finds other rows than those of its text";
    }
  }
}

TEST_F(TextKeysSample, EveryCharacterEntryIsItsRowsKeyAndSeeksFindRows) {
  expectEntriesAreRowKeysAndSeeksFindRows(*db_, table("Codes"));
}

TEST_F(TextKeysSample, EveryWordEntryIsItsRowsKeyAndSeeksFindRows) {
  expectEntriesAreRowKeysAndSeeksFindRows(*db_, table("Words"));
}

// The sample shows each character alone; these show what only longer texts
// do. A combining accent adds to the extra byte of the letter before it, so
// a letter and its accent key like the precomposed letter; an unprintable
// character's position counts extra bytes once there are any (two for Ǆ).
TEST(Jet4TextKeyLayout, CombiningAccentsKanaFlagsAndUnprintablePositions) {
  EXPECT_EQ(jet4Key("a\u0301"), jet4Key("\u00E1"));
  EXPECT_EQ(jet4Key("Ce\u0301sar"), jet4Key("C\u00E9sar"));
  EXPECT_EQ(jet4Key("\u0301a"), hex("4a 01 0c 00"));  // an accent with nothing before it

  struct Case {
    const char* text;
    const char* key;
  };
  const Case cases[] = {
      // Small kana carry flag 2, the others 3; three flags to a byte under
      // a leading 10, trailing 3s dropped.
      {"\u3041\u3043", "7f 02 7f 03 01 01 01 a8 ff 02 80 ff 80 00"},
      {"\u3041\u3041\u3041\u3041", "7f 02 7f 02 7f 02 7f 02 01 01 01 aa a0 ff 02 80 ff 80 00"},
      {"\u30A2\u3043", "7f 02 7f 03 01 01 01 b8 ff 02 80 ff 80 00"},
      {"\u3042-", "7f 02 01 01 01 ff 02 80 ff 80 ff 01 80 0b 06 82 00"},
      {"\u01C4-", "4f 78 01 02 14 01 01 01 80 0f 06 82 00"},
      {"\u00E9-", "51 01 0e 01 01 01 80 0b 06 82 00"},
      {"x\u00C5-b", "75 4a 4c 01 02 1a 01 01 01 80 0f 06 82 00"},
  };
  for (const Case& c : cases) EXPECT_EQ(jet4Key(c.text), hex(c.key)) << c.text;
}

TEST(Jet4TextKeyLayout, DescendingKeysInvertEverySectionAndEndInOneZero) {
  for (const char* text : {"\u3041\u3044-\u00E9", "Z\u00FCrich", "\u0416\u03A9\u4E2D"}) {
    const auto up = jet4Key(text);
    auto down = jet4Key(text, false);
    ASSERT_EQ(down.size(), up.size() + 1);
    EXPECT_EQ(down.back(), 0x00);
    down.pop_back();
    for (auto& b : down) b = static_cast<std::uint8_t>(~b);
    EXPECT_EQ(down, up) << text;
  }
}

// The run list round-trips, and a damaged one is refused rather than read
// as wrong codes.
TEST(Jet4TextKeyCodes, RunListReadsBackAndRefusesDamage) {
  const auto runs = parseLegacyCodeRuns(generalLegacyCodeRuns());
  const auto bytes = serializeLegacyCodeRuns(runs);
  EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), generalLegacyCodeRuns().begin(),
                         generalLegacyCodeRuns().end()));
  std::vector<std::uint8_t> cut(bytes.begin(), bytes.end() - 1);
  EXPECT_THROW(parseLegacyCodeRuns(cut), Error);
  std::vector<std::uint8_t> longer = bytes;
  longer.insert(longer.end(), {0x01, 0x01});  // one more Ignored character
  EXPECT_THROW(parseLegacyCodeRuns(longer), Error);
  EXPECT_EQ(generalLegacyCode(char32_t{0xD800}).kind, LegacyCharKind::Unknown);
  EXPECT_EQ(generalLegacyCode(U'\U00010000').kind, LegacyCharKind::Unknown);
  EXPECT_EQ(generalLegacyCode(U'\u4E2D').kind, LegacyCharKind::Simple);
}

}  // namespace
}  // namespace jet
