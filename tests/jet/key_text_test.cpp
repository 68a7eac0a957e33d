// Text keys in the General sort order: against the index pages Access wrote,
// and the rules around them (case, accents, unknown characters, limits).
#include <gtest/gtest.h>

#include <set>

#include "jet/index/key_text.h"
#include "jet/table/text_decoder.h"
#include "tests/jet/index_samples.h"

namespace jet {
namespace {

using testing::allTables;
using testing::entriesOf;
using testing::hex;
using testing::rowsOf;

KeyBytes textKey(TextCollation collation, std::string_view text, bool ascending = true) {
  KeyBytes out;
  EXPECT_TRUE(appendTextKey(collation, text, ascending, out)) << text;
  return out;
}

// Every entry of every index over a text column that Access wrote in the
// file equals the engine's key for the row's text. Adds the characters the
// checked keys covered (as UTF-8) to `characters`.
void expectTextKeysMatchAccess(const std::string& file, std::size_t minimumKeys,
                               std::set<std::string>& characters) {
  auto db = Database::open(file);
  std::size_t checked = 0;
  for (const TableDef* table : allTables(*db)) {
    const auto rows = rowsOf(*db, *table);
    for (const RealIndexDef& index : table->realIndexes) {
      const IndexReader reader(*db, *table, index);
      bool hasText = false;
      for (const KeyColumn& c : reader.keys().columns()) hasText |= isTextType(c.typeCode);
      if (!hasText) continue;
      for (const IndexEntry& entry : entriesOf(reader)) {
        const Row& row = rows.at(entry.row);
        const auto key = reader.keys().encode(row);
        ASSERT_TRUE(key.has_value()) << reader.label() << ": a row's text has no known key";
        ASSERT_EQ(*key, entry.key) << reader.label();
        ++checked;
        for (const KeyColumn& c : reader.keys().columns())
          if (auto text = std::get_if<std::string>(&row[static_cast<std::size_t>(c.position)]))
            for (std::size_t i = 0; i < text->size();) {
              std::size_t next = i + 1;
              while (next < text->size() && ((*text)[next] & 0xC0) == 0x80) ++next;
              characters.insert(text->substr(i, next - i));
              i = next;
            }
      }
    }
  }
  EXPECT_GE(checked, minimumKeys);
}

// testIndexCodesV1997 holds every Windows-1252 character between letters,
// in ascending and descending, single and compound text indexes.
// The keys checked cover every character of code page 1252 but the two no
// text of the file holds (00 ends a text; 1A the sample lacks).
TEST(TextKeysOfAccess, Access97IndexCodesSampleMatchesEveryEntry) {
  std::set<std::string> characters;
  expectTextKeysMatchAccess(testing::samplesDir() + "/access97/testIndexCodesV1997.mdb", 2500,
                            characters);
  for (unsigned b = 0x01; b <= 0xFF; ++b) {
    if (b == 0x1A) continue;
    const std::uint8_t byte[1] = {static_cast<std::uint8_t>(b)};
    EXPECT_EQ(characters.count(codePageToUtf8(Bytes(byte, 1), 1252)), 1u) << "byte " << b << " not checked";
  }
}

TEST(TextKeysOfAccess, Access2000SamplesMatchEveryEntry) {
  std::size_t files = 0;
  for (const std::string& file : testing::accessSampleFiles()) {
    if (file.find("access2000") == std::string::npos) continue;
    SCOPED_TRACE(file);
    std::set<std::string> characters;
    expectTextKeysMatchAccess(file, 1, characters);  // object names in MSysObjects at least
    ++files;
  }
  EXPECT_GT(files, 10u);
}

// A few keys as Access wrote them, to show the layout (from the samples
// named).
TEST(TextKeysOfAccess, LayoutAsAccessWroteIt) {
  struct Case {
    TextCollation collation;
    const char* text;
    bool ascending;
    const char* key;
  };
  const Case cases[] = {
      // testIndexCodesV1997 Table1: accents after a 0 nibble, one placeholder
      // per earlier letter that has accented forms, none for '-'.
      {TextCollation::General97, "AAA-\u00C1", true, "60 60 60 1e 60 02 22 40"},
      {TextCollation::General97, "\u00C1AA-\u00C1", true, "60 60 60 1e 60 04 22 40"},
      {TextCollation::General97, "AA\u00C6AA", true, "60 60 60 66 60 60 00"},
      // Table11 and its descending index.
      {TextCollation::General97, "q?q", true, "74 26 74 00"},
      {TextCollation::General97, "q?q", false, "8b d9 8b ff"},
      // fixedTextTestV2000 users: '-' is kept apart with its position.
      {TextCollation::GeneralLegacy, "-1", true, "38 01 01 01 01 80 07 06 82 00"},
      // testV2000 Table1 and testIndexPropertiesV2000.
      {TextCollation::GeneralLegacy, "abcdefg", true, "4a 4c 4d 4f 51 53 55 01 00"},
      {TextCollation::GeneralLegacy, "still more rows", true,
       "6b 6d 59 5e 5e 07 60 64 69 51 07 69 64 73 6b 01 00"},
  };
  for (const Case& c : cases) EXPECT_EQ(textKey(c.collation, c.text, c.ascending), hex(c.key)) << c.text;
}

TEST(TextKeyRules, LettersFoldCaseAndAccentsSortAfterTheirBaseLetter) {
  for (TextCollation collation : {TextCollation::General97, TextCollation::GeneralLegacy})
    EXPECT_EQ(textKey(collation, "Row One"), textKey(collation, "rOW oNE"));
  // a < à < ab in Access 97's order (accents weigh less than letters).
  const auto a = textKey(TextCollation::General97, "a");
  const auto aGrave = textKey(TextCollation::General97, "\u00E0");
  const auto ab = textKey(TextCollation::General97, "ab");
  EXPECT_LT(a, aGrave);
  EXPECT_LT(aGrave, ab);
}

TEST(TextKeyRules, TrailingSpacesAndCharactersAfterThe255thAreIgnored) {
  for (TextCollation collation : {TextCollation::General97, TextCollation::GeneralLegacy}) {
    EXPECT_EQ(textKey(collation, "ab   "), textKey(collation, "ab"));
    EXPECT_NE(textKey(collation, "a b"), textKey(collation, "ab"));
    const std::string first255(255, 'x');
    EXPECT_EQ(textKey(collation, first255 + "123"), textKey(collation, first255));
    EXPECT_NE(textKey(collation, first255.substr(1) + "1"), textKey(collation, first255));
  }
}

TEST(TextKeyRules, DescendingKeysInvertTheAscendingOnes) {
  const auto up97 = textKey(TextCollation::General97, "Caf\u00E9 cr\u00E8me");
  auto down97 = textKey(TextCollation::General97, "Caf\u00E9 cr\u00E8me", false);
  for (auto& b : down97) b = static_cast<std::uint8_t>(~b);
  EXPECT_EQ(down97, up97);

  // Jet 4 keeps one 00 at the end, after the inverted key and its 00.
  const auto up = textKey(TextCollation::GeneralLegacy, "x-ray 1");
  auto down = textKey(TextCollation::GeneralLegacy, "x-ray 1", false);
  ASSERT_EQ(down.size(), up.size() + 1);
  EXPECT_EQ(down.back(), 0x00);
  down.pop_back();
  for (auto& b : down) b = static_cast<std::uint8_t>(~b);
  EXPECT_EQ(down, up);
}

TEST(TextKeyRules, SpacingCharacterRecordsHowManyCodesCameBefore) {
  // Position 7 + 4 * codes before the '-': one code ("1") gives 0x800B.
  EXPECT_EQ(textKey(TextCollation::GeneralLegacy, "1-"),
            hex("38 01 01 01 01 80 0b 06 82 00"));
  EXPECT_EQ(textKey(TextCollation::GeneralLegacy, "-1-"),
            hex("38 01 01 01 01 80 07 06 82 80 0b 06 82 00"));
}

TEST(TextKeyRules, UnknownCharactersCannotBeEncodedExactly) {
  struct Case {
    TextCollation collation;
    const char* text;
  };
  const Case cases[] = {
      {TextCollation::GeneralLegacy, "\xF0\x9F\x98\x80"},  // outside the BMP: a surrogate pair
      {TextCollation::GeneralLegacy, "ab\uFFFF"},       // a noncharacter the sample lacks
      {TextCollation::General97, "a\x1A" "b"},          // the one byte no sample holds
      {TextCollation::General97, "\u4E2D"},             // not in Windows-1252
      {TextCollation::General97, "\xF0\x9F\x98\x80"},   // not in Windows-1252
      {TextCollation::General97Ascii, "caf\u00E9"},     // another code page: ASCII only
      {TextCollation::Unsupported, "abc"},
      {TextCollation::General97, "bad \xC3"},           // truncated UTF-8
      {TextCollation::GeneralLegacy, "bad \x80"},       // stray continuation byte
  };
  for (const Case& c : cases) {
    KeyBytes out = {0x7F};
    EXPECT_FALSE(appendTextKey(c.collation, c.text, true, out)) << c.text;
    EXPECT_EQ(out, KeyBytes{0x7F}) << "output changed for " << c.text;
  }
  EXPECT_TRUE(textKeyKnows(TextCollation::General97Ascii, U'a'));
  EXPECT_FALSE(textKeyKnows(TextCollation::GeneralLegacy, U'\U0001F600'));
  EXPECT_FALSE(textKeyKnows(TextCollation::GeneralLegacy, U'\uFFFE'));
  EXPECT_TRUE(textKeyKnows(TextCollation::GeneralLegacy, U'Z'));
  EXPECT_TRUE(textKeyKnows(TextCollation::GeneralLegacy, U'\u4E2D'));
  EXPECT_TRUE(textKeyKnows(TextCollation::General97, U'\u20AC'));  // € has a 97 code
}

TEST(TextKeyRules, CollationFollowsFormatSortOrderAndCodePage) {
  EXPECT_EQ(textCollationFor(JetVersion::Jet3, 1033, 1252), TextCollation::General97);
  EXPECT_EQ(textCollationFor(JetVersion::Jet3, 1033, 1251), TextCollation::General97Ascii);
  EXPECT_EQ(textCollationFor(JetVersion::Jet4, 1033, 0), TextCollation::GeneralLegacy);
  EXPECT_EQ(textCollationFor(JetVersion::Jet4, 1053, 0), TextCollation::Unsupported);
  EXPECT_EQ(textCollationFor(JetVersion::Jet3, 0, 1252), TextCollation::Unsupported);
}

}  // namespace
}  // namespace jet
