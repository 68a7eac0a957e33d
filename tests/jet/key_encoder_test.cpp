// Key parts of every indexable type: byte order equals value order, nulls
// and Yes/No where Access puts them, and whole keys of a table's index.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <numeric>
#include <random>

#include "jet/base/error.h"
#include "jet/index/key_encoder.h"

namespace jet {
namespace {

// Turns values into index key bytes and checks them in two ways: by sorting values on their keys
// and looking at the order that results, and by comparing single keys with exact bytes. Both go
// through column(), which describes a key column, and part(), which encodes one value into an
// empty buffer. The last tests build an IndexKeyEncoder from a small table and hold its keys
// against the same parts appended by hand. Random samples come from a generator with a constant
// seed.
KeyColumn column(ColumnType type, bool ascending = true) {
  KeyColumn c;
  c.typeCode = static_cast<std::uint8_t>(type);
  c.ascending = ascending;
  c.collation = TextCollation::General97;
  return c;
}

// A failure is recorded but doesn't stop the test, since ASSERT macros can't be used in a function
// that returns a value. Values that should be refused have to call appendKeyPart() directly.
KeyBytes part(const KeyColumn& c, const Value& v) {
  KeyBytes out;
  EXPECT_TRUE(appendKeyPart(c, v, out));
  return out;
}

// Sorting values by their keys gives the values' own order going up, and
// the reverse going down.
template <class T, class Make>
void expectKeyOrderIsValueOrder(ColumnType type, std::vector<T> values, Make make) {
  // Duplicates must go, because equal values share a key and would trip the check for distinct
  // keys below; std::unique removes only neighbours, hence the sort first.
  std::sort(values.begin(), values.end());
  values.erase(std::unique(values.begin(), values.end()), values.end());
  for (bool ascending : {true, false}) {
    const KeyColumn c = column(type, ascending);
    std::vector<std::pair<KeyBytes, T>> keyed;
    for (const T& v : values) keyed.emplace_back(part(c, make(v)), v);
    // Pairs compare by key first and by value only on equal keys. The distinct-key check in the
    // loop rules out such ties, so the order seen comes from the key bytes alone.
    std::sort(keyed.begin(), keyed.end());
    for (std::size_t i = 0; i < keyed.size(); ++i) {
      if (i > 0) {
        ASSERT_NE(keyed[i - 1].first, keyed[i].first) << "two values share a key";
      }
      const T& expected = ascending ? values[i] : values[values.size() - 1 - i];
      ASSERT_EQ(keyed[i].second, expected) << columnTypeName(c.typeCode) << " at " << i
                                           << (ascending ? " going up" : " going down");
    }
  }
}

// The extremes and the neighbours -1, 0 and 1 test the crossing of the sign. Random values are
// drawn as long long, wide enough for the 64-bit case too, and the bounds of T keep the cast
// lossless.
template <class T>
std::vector<T> sampleIntegers(std::mt19937_64& random) {
  std::vector<T> values = {std::numeric_limits<T>::min(), std::numeric_limits<T>::max(), 0, 1, -1};
  std::uniform_int_distribution<long long> any(std::numeric_limits<T>::min(),
                                               std::numeric_limits<T>::max());
  for (int i = 0; i < 300; ++i) values.push_back(static_cast<T>(any(random)));
  return values;
}

// Scaling a mantissa by a power of two from -40 to 40 spreads the samples over many magnitudes,
// where a uniform draw over the whole range would give almost only huge ones. NaN has to stay out:
// it has no place in the order std::sort needs.
template <class T>
std::vector<T> sampleFloats(std::mt19937_64& random) {
  std::vector<T> values = {std::numeric_limits<T>::lowest(), std::numeric_limits<T>::max(),
                           std::numeric_limits<T>::denorm_min(), -std::numeric_limits<T>::denorm_min(),
                           0, 1, -1, std::numeric_limits<T>::infinity(),
                           -std::numeric_limits<T>::infinity()};
  std::uniform_real_distribution<double> mantissa(-1, 1);
  std::uniform_int_distribution<int> exponent(-40, 40);
  for (int i = 0; i < 300; ++i)
    values.push_back(static_cast<T>(std::ldexp(mantissa(random), exponent(random))));
  return values;
}

TEST(KeyOrder, NumbersSortByValueInBothDirections) {
  std::mt19937_64 random(20240611);
  // Bytes are kept as int and narrowed when the Value is made; all 256 are tested.
  std::vector<int> bytes;
  for (int b = 0; b < 256; ++b) bytes.push_back(b);
  expectKeyOrderIsValueOrder(ColumnType::Byte, bytes,
                             [](int v) { return Value(static_cast<std::uint8_t>(v)); });
  expectKeyOrderIsValueOrder(ColumnType::Integer, sampleIntegers<std::int16_t>(random),
                             [](std::int16_t v) { return Value(v); });
  expectKeyOrderIsValueOrder(ColumnType::Long, sampleIntegers<std::int32_t>(random),
                             [](std::int32_t v) { return Value(v); });
  expectKeyOrderIsValueOrder(ColumnType::Currency, sampleIntegers<std::int64_t>(random),
                             [](std::int64_t v) { return Value(Currency{v}); });
  expectKeyOrderIsValueOrder(ColumnType::Single, sampleFloats<float>(random),
                             [](float v) { return Value(v); });
  expectKeyOrderIsValueOrder(ColumnType::Double, sampleFloats<double>(random),
                             [](double v) { return Value(v); });
  // Dates are ordered by their raw day count. Before day 0 this is not the order of time within a
  // day: -1.75 (18:00 on 1899-12-29) sorts before -1.25 (06:00 that day).
  expectKeyOrderIsValueOrder(ColumnType::DateTime, sampleFloats<double>(random),
                             [](double v) { return Value(DateTime{v}); });
}

Decimal decimal(long long value, std::uint8_t scale) {
  Decimal d;
  d.negative = value < 0;
  // Subtracting in unsigned arithmetic gives the magnitude of the lowest long long too, where
  // negating the signed value would overflow. The limbs run from the most significant down:
  // -4294967300 becomes a negative sign and {0, 0, 1, 4}.
  const unsigned long long magnitude = value < 0 ? 0ULL - static_cast<unsigned long long>(value)
                                                 : static_cast<unsigned long long>(value);
  d.limbs = {0, 0, static_cast<std::uint32_t>(magnitude >> 32),
             static_cast<std::uint32_t>(magnitude)};
  d.scale = scale;
  return d;
}

// A Decimal of the given sign and 32-bit limbs (most significant first).
Decimal wide(bool negative, std::array<std::uint32_t, 4> limbs, std::uint8_t scale) {
  return Decimal{negative, limbs, scale};
}

// Decimals of every width (one limb to all four), both signs and zero, in
// the order of their values.
std::vector<Decimal> decimalsInOrder(std::uint8_t scale) {
  // The list must stay in ascending order, because the values built from it are taken as sorted
  // and are never sorted here.
  const std::array<std::uint32_t, 4> magnitudes[] = {
      {0, 0, 0, 1},          {0, 0, 0, 99},          {0, 0, 0, 0xFFFFFFFF}, {0, 0, 1, 0},
      {0, 0, 0x7FFFFFFF, 5}, {0, 1, 0, 0},           {0, 0xFFFF, 0, 7},
      {0, 0x204FCE5E, 0x3E250261, 0x0FFFFFFF},  // 10^28 - 1, the most 28 digits hold
  };
  std::vector<Decimal> values;
  // Among negatives the largest magnitude is the lowest value, so the list is walked backwards.
  for (auto it = std::rbegin(magnitudes); it != std::rend(magnitudes); ++it)
    values.push_back(wide(true, *it, scale));
  values.push_back(wide(false, {}, scale));
  for (const auto& m : magnitudes) values.push_back(wide(false, m, scale));
  return values;
}

// Sorting Decimals by their keys gives their values' order going up, in
// both kinds of file; going down, Access 2007 and later files give the
// reverse, Jet 4 files the reverse within each sign with negatives first.
TEST(KeyOrder, DecimalsSortByValue) {
  const std::vector<Decimal> values = decimalsInOrder(2);
  // As many negatives as positives surround a single zero, so integer division gives the count of
  // negatives: 17 / 2 = 8, with zero at position 8.
  const std::size_t negatives = values.size() / 2;
  for (bool ace : {false, true}) {
    for (bool ascending : {true, false}) {
      SCOPED_TRACE(std::string(ace ? "2007 and later" : "Jet 4") + (ascending ? " going up" : " going down"));
      KeyColumn c = column(ColumnType::Numeric, ascending);
      c.scale = 2;
      c.decimalSignInverts = ace;
      std::vector<std::pair<KeyBytes, std::size_t>> keyed;
      // Each key carries its value's position, so the order after sorting can be compared with a
      // list of positions.
      for (std::size_t i = 0; i < values.size(); ++i) keyed.emplace_back(part(c, values[i]), i);
      std::sort(keyed.begin(), keyed.end());
      std::vector<std::size_t> order;
      for (const auto& k : keyed) order.push_back(k.second);
      std::vector<std::size_t> expected(values.size());
      std::iota(expected.begin(), expected.end(), 0);
      if (!ascending && ace) std::reverse(expected.begin(), expected.end());
      if (!ascending && !ace) {
        // With 17 values the expected positions are 7 down to 0, then 16 down to 8: negatives from
        // the one nearest zero to the lowest, then positives from the largest down to zero.
        std::reverse(expected.begin(), expected.begin() + static_cast<std::ptrdiff_t>(negatives));
        std::reverse(expected.begin() + static_cast<std::ptrdiff_t>(negatives), expected.end());
      }
      EXPECT_EQ(order, expected);
      for (std::size_t i = 1; i < keyed.size(); ++i) ASSERT_NE(keyed[i - 1].first, keyed[i].first);
    }
  }
}

// The bytes of one value in each layout: a sign byte and the magnitude's
// 16 bytes big-endian, inverted as key_encoder.h says.
TEST(KeyOrder, DecimalPartsHoldSignAndMagnitude) {
  const Decimal plus = wide(false, {0, 0, 0, 0x1234}, 0);
  const Decimal minus = wide(true, {0, 0, 0, 0x1234}, 0);
  // Builds the 18 bytes of a part: the flag, the sign, then a magnitude of 14 equal bytes and the
  // two that differ. Inverting 0x1234 gives ED CB and turns the 00 fill into FF.
  const auto bytes = [](std::uint8_t flag, std::uint8_t sign, std::uint8_t fill, std::uint8_t high,
                        std::uint8_t low) {
    KeyBytes k{flag, sign};
    k.insert(k.end(), 14, fill);
    k.push_back(high);
    k.push_back(low);
    return k;
  };
  // The flag is 7F going up and 80 going down. The magnitude is inverted when just one of
  // "negative" and "descending" holds, so a negative value going down keeps 12 34. The sign byte
  // is FF for plus and 00 for minus, and swaps going down only if decimalSignInverts is set.
  const struct {
    bool ace, ascending;
    const Decimal& value;
    KeyBytes key;
  } cases[] = {
      {false, true, plus, bytes(0x7F, 0xFF, 0x00, 0x12, 0x34)},
      {false, true, minus, bytes(0x7F, 0x00, 0xFF, 0xED, 0xCB)},
      {false, false, plus, bytes(0x80, 0xFF, 0xFF, 0xED, 0xCB)},
      {false, false, minus, bytes(0x80, 0x00, 0x00, 0x12, 0x34)},
      {true, true, plus, bytes(0x7F, 0xFF, 0x00, 0x12, 0x34)},
      {true, true, minus, bytes(0x7F, 0x00, 0xFF, 0xED, 0xCB)},
      {true, false, plus, bytes(0x80, 0x00, 0xFF, 0xED, 0xCB)},
      {true, false, minus, bytes(0x80, 0xFF, 0x00, 0x12, 0x34)},
  };
  for (const auto& c : cases) {
    KeyColumn k = column(ColumnType::Numeric, c.ascending);
    k.decimalSignInverts = c.ace;
    EXPECT_EQ(part(k, c.value), c.key) << c.ace << c.ascending << c.value.negative;
  }
  // A stored "negative zero" is zero.
  KeyColumn up = column(ColumnType::Numeric);
  // Otherwise zero would have two keys, one with each sign byte, and equal values would not meet
  // in the index.
  EXPECT_EQ(part(up, wide(true, {}, 0)), part(up, wide(false, {}, 0)));
}

TEST(KeyOrder, NullsFirstGoingUpAndLastGoingDown) {
  for (ColumnType type : {ColumnType::Long, ColumnType::Text, ColumnType::Double}) {
    // Each value is at or near the bottom of its type, so a null has to sort before even the
    // lowest Long and the empty string.
    const Value some = type == ColumnType::Long   ? Value(std::int32_t{-2147483647 - 1})
                       : type == ColumnType::Text ? Value(std::string(""))
                                                  : Value(-1e308);
    EXPECT_LT(part(column(type), Null{}), part(column(type), some));
    EXPECT_GT(part(column(type, false), Null{}), part(column(type, false), some));
    // A null is one byte with nothing after it. 00 lies below the 7F that starts an ascending
    // value, and FF above the 80 that starts a descending one.
    EXPECT_EQ(part(column(type), Null{}), KeyBytes{0x00});
    EXPECT_EQ(part(column(type, false), Null{}), KeyBytes{0xFF});
  }
}

TEST(KeyOrder, YesBeforeNoAndNeverNull) {
  const KeyColumn up = column(ColumnType::Boolean);
  // Yes is 00 and No is FF after the flag, which puts Yes first in a byte comparison. Going down
  // inverts both bytes, so Yes becomes 80 FF.
  EXPECT_EQ(part(up, true), (KeyBytes{0x7F, 0x00}));
  EXPECT_EQ(part(up, false), (KeyBytes{0x7F, 0xFF}));
  EXPECT_EQ(part(up, Null{}), part(up, false));
  EXPECT_EQ(part(column(ColumnType::Boolean, false), true), (KeyBytes{0x80, 0xFF}));
}

// A GUID key holds the GUID in the order it is written, in groups of 8
// bytes each followed by a length byte.
TEST(KeyLayout, GuidInReadingOrderWithGroupLengths) {
  Guid g;
  // Sixteen different bytes, so a byte in the wrong place shows.
  for (std::uint8_t i = 0; i < 16; ++i) g.bytes[i] = static_cast<std::uint8_t>(0x10 + i);
  const KeyBytes key = part(column(ColumnType::Guid), g);
  // One flag byte and two groups of 8 bytes with a length byte each: 1 + 9 + 9.
  ASSERT_EQ(key.size(), 19u);
  std::string digits;
  // Skips the flag at 0 and the length bytes at 9 and 18. The stored bytes 10 11 12 13 appear in
  // the key as 13 12 11 10, as the GUID's first group is written.
  for (std::size_t i : {1, 2, 3, 4, 5, 6, 7, 8, 10, 11, 12, 13, 14, 15, 16, 17}) {
    char two[3];
    std::snprintf(two, sizeof two, "%02X", key[i]);
    digits += two;
  }
  std::string shown = guidToString(g);
  shown.erase(std::remove_if(shown.begin(), shown.end(),
                             [](char c) { return c == '{' || c == '}' || c == '-'; }),
              shown.end());
  EXPECT_EQ(digits, shown);
  // A value that ends after 8 bytes has 8 here, so one that goes on sorts after it when the first
  // 8 bytes agree.
  EXPECT_EQ(key[9], 9);    // more follows
  EXPECT_EQ(key[18], 8);   // 8 bytes in the last group
  // Going down, the bytes and the final length are inverted but not the 9.
  const KeyBytes down = part(column(ColumnType::Guid, false), g);
  EXPECT_EQ(down[9], 9);
  EXPECT_EQ(down[18], static_cast<std::uint8_t>(~8));
}

TEST(KeyLayout, BinaryPadsItsLastGroup) {
  const KeyBytes key = part(column(ColumnType::Binary), Binary{1, 2, 3});
  // Five zeros fill the group and the last byte gives the 3 bytes in use. The count keeps the
  // value apart from Binary{1, 2, 3, 0}, whose group has the same bytes.
  EXPECT_EQ(key, (KeyBytes{0x7F, 1, 2, 3, 0, 0, 0, 0, 0, 3}));
}

TEST(KeyParts, ValuesThatDoNotFitTheColumnAreRefused) {
  struct Case {
    ColumnType type;
    Value value;
  };
  // Nothing is widened to fit: an std::int16_t is refused by a Long column, although the number
  // would fit.
  const Case cases[] = {
      {ColumnType::Long, std::int16_t{5}},
      {ColumnType::Text, std::int32_t{5}},
      {ColumnType::Ole, Binary{1}},
      {ColumnType::Numeric, decimal(5, 3)},  // column scale is 0
      {ColumnType::Boolean, std::string("yes")},
      {ColumnType::Memo, std::string("\u4E2D")},  // no code for it
  };
  for (const Case& c : cases) {
    // A refused value must leave the buffer as it was, because the parts of a key are appended to
    // the same bytes; AA stands for an earlier part.
    KeyBytes out = {0xAA};
    EXPECT_FALSE(appendKeyPart(column(c.type), c.value, out)) << columnTypeName(
        static_cast<std::uint8_t>(c.type));
    EXPECT_EQ(out, KeyBytes{0xAA});
  }
}

// --- Whole keys of a table's index ------------------------------------------

TableDef twoColumnTable() {
  TableDef t;
  t.name = "T";
  ColumnDef name;
  name.name = "name";
  name.typeCode = static_cast<std::uint8_t>(ColumnType::Text);
  // The numbers 3 and 5 differ from the positions 0 and 1, so code that took a column's number for
  // its place in the row would fail these tests.
  name.number = 3;
  name.sortOrder = kGeneralSortOrder;
  ColumnDef id;
  id.name = "id";
  id.typeCode = static_cast<std::uint8_t>(ColumnType::Long);
  id.number = 5;
  t.columns = {name, id};
  return t;
}

TEST(IndexKeys, ConcatenatesTheColumnsInIndexOrder) {
  const TableDef table = twoColumnTable();
  RealIndexDef index;
  index.columns = {{5, false}, {3, true}};  // id descending, then name
  const IndexKeyEncoder keys(table, index, JetVersion::Jet4, 0);
  const Row row = {std::string("ab"), std::int32_t{1}};
  KeyBytes expected;
  // The parts follow the index while the row follows the table: columns()[0] is id, whose value is
  // row[1].
  ASSERT_TRUE(appendKeyPart(keys.columns()[0], row[1], expected));
  ASSERT_TRUE(appendKeyPart(keys.columns()[1], row[0], expected));
  EXPECT_EQ(keys.encode(row), expected);
  EXPECT_EQ(keys.columns()[1].collation, TextCollation::GeneralLegacy);

  // encodeValues() takes values in index order, so a single value belongs to id. Its bytes must
  // begin the full key.
  const Value first[] = {std::int32_t{1}};
  const auto prefix = keys.encodeValues(first);
  ASSERT_TRUE(prefix.has_value());
  EXPECT_TRUE(std::equal(prefix->begin(), prefix->end(), expected.begin()));

  EXPECT_FALSE(keys.encode(Row{std::string("\xF0\x9F\x98\x80"), std::int32_t{1}}).has_value());  // outside the BMP
  // A row has a key exactly when every column has its part, and then the key
  // is the parts in index order: whichever characters have known codes.
  for (const char* text : {"zz", "a\xE2\x82\xAC", "\xE4\xB8\xAD", "Oslo"}) {
    SCOPED_TRACE(text);
    const Row other = {std::string(text), std::int32_t{7}};
    KeyBytes parts;
    // The && stops at the first part refused, which leaves parts incomplete; it is compared only
    // when both succeeded.
    const bool keyable = appendKeyPart(keys.columns()[0], other[1], parts) &&
                         appendKeyPart(keys.columns()[1], other[0], parts);
    const auto key = keys.encode(other);
    // Has to be an ASSERT, since the key is dereferenced below when keyable is true.
    ASSERT_EQ(key.has_value(), keyable);
    if (keyable) {
      EXPECT_EQ(*key, parts);
    }
  }
  // One value that isn't null is enough for false, and an id of 0 counts as a value.
  EXPECT_TRUE(keys.allKeyColumnsNull(Row{Null{}, Null{}}));
  EXPECT_FALSE(keys.allKeyColumnsNull(Row{Null{}, std::int32_t{0}}));
}

TEST(IndexKeys, IndexOnAMissingColumnIsCorrupt) {
  RealIndexDef index;
  // The table has only the columns numbered 3 and 5. The error is expected from the constructor,
  // before any row is encoded, and must name the number it could not find.
  index.columns = {{9, true}};
  try {
    IndexKeyEncoder keys(twoColumnTable(), index, JetVersion::Jet3, 1252);
    FAIL() << "no error";
  } catch (const Error& e) {
    EXPECT_EQ(e.code(), ErrorCode::Corrupt);
    EXPECT_NE(std::string(e.what()).find("column number 9"), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace jet
