// Text keys in the General order of Access 2010 and later, against
// index-codes2010.accdb (every BMP character alone, and 6000 words of mixed
// scripts in an ascending and a compound descending index, by an
// independent writer): every entry the engine can key is byte for byte its
// row's key, and the characters it leaves unknown are few and refused.
#include <gtest/gtest.h>

#include "jet/db/database.h"
#include "jet/index/key_text.h"
#include "tests/jet/index_samples.h"

namespace jet {
namespace {

using testing::entriesOf;
using testing::rowsOf;

std::string sample2010() { return std::string(DOVEK_TEXT_KEYS) + "/index-codes2010.accdb"; }

struct Compared {
  std::size_t equal = 0;
  std::size_t notEncodable = 0;
};

// U+FEFF alone is stored as the two bytes that mark compressed text, so its
// row reads back empty; the sample's writer keyed it otherwise (its README
// leaves it out), and so does this comparison.
Compared compareEveryEntry(Database& db, const TableDef& table) {
  Compared result;
  const auto rows = rowsOf(db, table);
  for (const RealIndexDef& index : table.realIndexes) {
    const IndexReader reader(db, table, index);
    SCOPED_TRACE(reader.label());
    const auto entries = entriesOf(reader);
    EXPECT_EQ(entries.size(), rows.size());
    for (const IndexEntry& entry : entries) {
      const Row& row = rows.at(entry.row);
      const auto key = reader.keys().encode(row);
      if (!key) {
        ++result.notEncodable;
        continue;
      }
      const bool readsEmpty = std::ranges::any_of(row, [](const Value& v) {
        const auto* text = std::get_if<std::string>(&v);
        return text && text->empty();
      });
      if (readsEmpty && table.name == "Codes") continue;
      EXPECT_EQ(*key, entry.key) << "row at page " << entry.row.page << " slot " << int(entry.row.row);
      result.equal += *key == entry.key;
    }
  }
  return result;
}

TEST(TextKeys2010, EveryCharacterAloneKeysAsTheSampleHasIt) {
  auto db = Database::open(sample2010());
  const TableDef& codes = db->table("Codes");
  EXPECT_EQ(codes.findColumn("t")->sortOrderVersion, 1);
  const Compared c = compareEveryEntry(*db, codes);
  // Two indexes (the key and the text) over 63 484 characters; 69 of them
  // have keys of shapes no other character shows, and stay unknown.
  EXPECT_EQ(c.notEncodable, 69u);
  EXPECT_GE(c.equal, 63484u + 63484u - 69u - 2u);
}

TEST(TextKeys2010, EveryWordKeysAsTheSampleHasIt) {
  auto db = Database::open(sample2010());
  const Compared c = compareEveryEntry(*db, db->table("Words"));
  EXPECT_EQ(c.notEncodable, 0u);
  EXPECT_EQ(c.equal, 3u * 6000);
}

TEST(TextKeys2010, TheOrdersDifferAndEachKnowsItsOwnCodes) {
  const struct {
    const char* text;
    bool known;
  } cases[] = {{"Straße", true}, {"Ελλάδα", true}, {"東京", true}, {"a\u0385", false}};
  for (const auto& c : cases) {
    KeyBytes legacy, newer;
    EXPECT_TRUE(appendTextKey(TextCollation::GeneralLegacy, c.text, true, legacy)) << c.text;
    EXPECT_EQ(appendTextKey(TextCollation::General2010, c.text, true, newer), c.known) << c.text;
    if (c.known) {
      EXPECT_NE(legacy, newer) << c.text;
    }
  }
  EXPECT_EQ(textCollationFor(JetVersion::Jet4, 1033, 0, 1), TextCollation::General2010);
  EXPECT_EQ(textCollationFor(JetVersion::Jet4, 1033, 0, 0), TextCollation::GeneralLegacy);
  EXPECT_EQ(textCollationFor(JetVersion::Jet4, 1033, 0, 7), TextCollation::Unsupported);
}

}  // namespace
}  // namespace jet
