// Index scans and seeks over every index of the Access sample files.
#include <gtest/gtest.h>

#include <set>
#include <variant>

#include "jet/base/error_context.h"
#include "tests/jet/index_samples.h"

namespace jet {
namespace {

using testing::accessSampleFiles;
using testing::allTables;
using testing::entriesOf;
using testing::rowsOf;

class IndexScanOfSample : public ::testing::TestWithParam<std::string> {};

// The index of every table gives each live row exactly once, in strictly
// increasing key order, and every key is what the engine encodes for its
// row wherever the engine can encode it. Rows left out are exactly those
// whose key columns are all null in an index that ignores nulls.
TEST_P(IndexScanOfSample, GivesEveryRowOnceInKeyOrderWithItsOwnKey) {
  auto db = Database::open(GetParam());
  std::size_t indexes = 0, encoded = 0;
  for (const TableDef* table : allTables(*db)) {
    const auto rows = rowsOf(*db, *table);
    for (const RealIndexDef& index : table->realIndexes) {
      const IndexReader reader(*db, *table, index);
      SCOPED_TRACE(reader.label());
      ++indexes;
      const std::vector<IndexEntry> entries = entriesOf(reader);
      std::set<RowLocation> seen;
      for (std::size_t i = 0; i < entries.size(); ++i) {
        const IndexEntry& e = entries[i];
        if (i > 0) {
          const IndexEntry& p = entries[i - 1];
          ASSERT_LT(compareEntries(p.key, p.row, e.key, e.row), 0) << "entry " << i;
        }
        ASSERT_TRUE(seen.insert(e.row).second) << "row listed twice, entry " << i;
        const auto row = rows.find(e.row);
        ASSERT_NE(row, rows.end()) << "entry " << i << " points at no live row";
        if (auto key = reader.keys().encode(row->second)) {
          EXPECT_EQ(*key, e.key) << "entry " << i;
          ++encoded;
        }
      }
      for (const auto& [location, values] : rows) {
        const bool skipped = index.ignoresNulls() && reader.keys().allKeyColumnsNull(values);
        EXPECT_EQ(seen.count(location) == 0, skipped)
            << "row on page " << location.page << " slot " << int(location.row);
      }
    }
  }
  if (indexes > 0) {
    EXPECT_GT(encoded, 0u) << "no key of this file could be encoded";
  }
}

// Numbers read through an ascending index come out in numeric order, and
// through a descending one in reverse: an oracle that does not depend on
// how keys are encoded.
TEST_P(IndexScanOfSample, NumericIndexesOrderTheirValues) {
  auto db = Database::open(GetParam());
  for (const TableDef* table : allTables(*db)) {
    const auto rows = rowsOf(*db, *table);
    for (const RealIndexDef& index : table->realIndexes) {
      const IndexReader reader(*db, *table, index);
      const KeyColumn& first = reader.keys().columns().front();
      const auto type = static_cast<ColumnType>(first.typeCode);
      if (type != ColumnType::Long && type != ColumnType::Integer && type != ColumnType::Double &&
          type != ColumnType::DateTime)
        continue;
      SCOPED_TRACE(reader.label());
      std::vector<double> values;
      for (const IndexEntry& e : entriesOf(reader)) {
        const Value& v = rows.at(e.row)[static_cast<std::size_t>(first.position)];
        if (isNull(v)) continue;
        values.push_back(std::visit(
            [](const auto& x) -> double {
              using T = std::decay_t<decltype(x)>;
              if constexpr (std::is_arithmetic_v<T>) return static_cast<double>(x);
              else if constexpr (std::is_same_v<T, DateTime>) return x.days;
              else return 0.0;
            },
            v));
      }
      if (first.ascending) EXPECT_TRUE(std::is_sorted(values.begin(), values.end()));
      else EXPECT_TRUE(std::is_sorted(values.rbegin(), values.rend()));
    }
  }
}

// A seek to every key present lands on the first entry with that key; a
// seek between keys lands on the next larger one; find() sees only equal
// keys.
TEST_P(IndexScanOfSample, SeekFindsFirstEntryNotBelowTheKey) {
  auto db = Database::open(GetParam());
  for (const TableDef* table : allTables(*db)) {
    for (const RealIndexDef& index : table->realIndexes) {
      const IndexReader reader(*db, *table, index);
      SCOPED_TRACE(reader.label());
      const std::vector<IndexEntry> entries = entriesOf(reader);
      for (std::size_t i = 0; i < entries.size(); ++i) {
        const KeyBytes& key = entries[i].key;
        const std::size_t firstEqual = static_cast<std::size_t>(
            std::find_if(entries.begin(), entries.end(),
                         [&](const IndexEntry& e) { return e.key == key; }) -
            entries.begin());
        IndexCursor at = reader.seek(key);
        ASSERT_TRUE(at.next());
        EXPECT_EQ(at.entry().row, entries[firstEqual].row) << "seek to entry " << i;
        const auto found = reader.find(key);
        ASSERT_TRUE(found.has_value());
        EXPECT_EQ(found->row, entries[firstEqual].row);

        // Just above this key (and all its entries) comes the next larger key.
        KeyBytes above = key;
        above.insert(above.end(), {0xFF, 0xFF});
        const auto expected = std::find_if(entries.begin(), entries.end(), [&](const IndexEntry& e) {
          return !std::lexicographical_compare(e.key.begin(), e.key.end(), above.begin(), above.end());
        });
        IndexCursor after = reader.seek(above);
        if (expected == entries.end()) {
          EXPECT_FALSE(after.next());
        } else {
          ASSERT_TRUE(after.next());
          EXPECT_EQ(after.entry().row, expected->row);
        }
        EXPECT_FALSE(reader.find(above).has_value());
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Samples, IndexScanOfSample, ::testing::ValuesIn(accessSampleFiles()),
                         testing::SampleTestName());

// A seek with a prefix of a compound key finds the first entry that starts
// with it.
TEST(IndexSeek, PrefixOfCompoundKeyFindsFirstEntryStartingWithIt) {
  auto db = Database::open(testing::samplesDir() + "/access97/testIndexCodesV1997.mdb");
  const TableDef& table = db->table("Table12");
  const RealIndexDef* compound = nullptr;
  for (const RealIndexDef& index : table.realIndexes)
    if (index.columns.size() == 2) compound = &index;
  ASSERT_NE(compound, nullptr);
  const IndexReader reader(*db, table, *compound);
  const std::vector<IndexEntry> entries = entriesOf(reader);
  ASSERT_GE(entries.size(), 4u);
  const Value text = std::string("stuff");
  const auto prefix = reader.keys().encodeValues(std::span(&text, 1));
  ASSERT_TRUE(prefix.has_value());
  IndexCursor cursor = reader.seek(*prefix);
  ASSERT_TRUE(cursor.next());
  EXPECT_TRUE(std::equal(prefix->begin(), prefix->end(), cursor.entry().key.begin()));
  const auto row = db->readRow(table, cursor.entry().row);
  ASSERT_TRUE(row.has_value());
  EXPECT_EQ(std::get<std::string>((*row)[1]), "stuff");
}

// A seek past every key ends at once; a seek below every key starts at the
// first entry.
TEST(IndexSeek, BeyondEitherEndOfTheIndex) {
  auto db = Database::open(testing::samplesDir() + "/access2000/compIndexTestV2000.mdb");
  const TableDef& table = db->table("Table1");
  const IndexReader reader(*db, table, table.realIndexes.front());
  const std::vector<IndexEntry> entries = entriesOf(reader);
  ASSERT_GT(entries.size(), 500u);  // spans several leaf pages
  IndexCursor high = reader.seek(KeyBytes{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
  EXPECT_FALSE(high.next());
  IndexCursor low = reader.seek(KeyBytes{});
  ASSERT_TRUE(low.next());
  EXPECT_EQ(low.entry().row, entries.front().row);
}

}  // namespace
}  // namespace jet
