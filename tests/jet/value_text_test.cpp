// Text forms of values and the decoding of stored text.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "jet/table/text_decoder.h"
#include "jet/base/value.h"

namespace jet {
namespace {

Bytes bytesOf(const std::vector<std::uint8_t>& v) { return Bytes(v); }

struct DateCase {
  double days;
  const char* iso;
};

TEST(DateTimeToIso, FollowsAccessDayCountIncludingNegativeDays) {
  // Access keeps the time of days before 1899-12-30 as a positive fraction
  // of a negative day count: -1.25 is 29 Dec 1899, 06:00.
  const DateCase cases[] = {
      {0.0, "1899-12-30T00:00:00"},
      {1.5, "1899-12-31T12:00:00"},
      {-1.25, "1899-12-29T06:00:00"},
      {-0.5, "1899-12-30T12:00:00"},
      {36526.0, "2000-01-01T00:00:00"},
      {36526.99999, "2000-01-01T23:59:59"},   // 0.86 s before midnight: 23:59:59
      {36526.999999, "2000-01-02T00:00:00"},  // 0.09 s before midnight: the next day
      {-693593.0, "0001-01-01T00:00:00"},
      {2958465.0, "9999-12-31T00:00:00"},
      {1.0 / 86400 * 1.5, "1899-12-30T00:00:02"},  // 1.5 s rounds to 2
  };
  for (const auto& c : cases) EXPECT_EQ(dateTimeToIso(DateTime{c.days}), c.iso) << c.days;
}

TEST(DateTimeToIso, GivesNothingForValuesThatAreNoDate) {
  for (double d : {std::nan(""), std::numeric_limits<double>::infinity(), 1e300, -693594.0,
                   2958466.0})
    EXPECT_EQ(dateTimeToIso(DateTime{d}), "") << d;
}

TEST(NumberText, CurrencyAndDecimalAreExact) {
  EXPECT_EQ(currencyToString(Currency{35000}), "3.5000");
  EXPECT_EQ(currencyToString(Currency{-1}), "-0.0001");
  EXPECT_EQ(currencyToString(Currency{std::numeric_limits<std::int64_t>::min()}),
            "-922337203685477.5808");
  Decimal d;
  d.limbs = {0, 0, 0, 5};
  d.scale = 3;
  d.negative = true;
  EXPECT_EQ(decimalToString(d), "-0.005");
  d.limbs = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};  // 2^128 - 1
  d.scale = 0;
  d.negative = false;
  EXPECT_EQ(decimalToString(d), "340282366920938463463374607431768211455");
  d.limbs = {0, 1, 0, 0};  // 2^64
  d.scale = 10;
  EXPECT_EQ(decimalToString(d), "1844674407.3709551616");
  d.limbs = {};
  d.negative = true;  // a negative zero is shown as zero
  d.scale = 2;
  EXPECT_EQ(decimalToString(d), "0.00");
}

template <class T>
T parse(const std::string& text) {
  T value{};
  auto r = std::from_chars(text.data(), text.data() + text.size(), value);
  EXPECT_EQ(r.ptr, text.data() + text.size()) << text;
  return value;
}

TEST(NumberText, FloatingPointTextReadsBackTheSameValue) {
  for (float f : {0.1f, -3.4028235e38f, 1.4e-45f, 804983.38f, -0.00035133999f})
    EXPECT_EQ(parse<float>(floatToString(f)), f);
  for (double d : {0.1, 444.555, -1.7976931348623157e308, 5e-324, 1.0 / 3})
    EXPECT_EQ(parse<double>(doubleToString(d)), d);
  EXPECT_EQ(doubleToString(0.1), "0.1");
}

TEST(GuidText, FirstThreeGroupsAreLittleEndian) {
  Guid g;
  for (int i = 0; i < 16; ++i) g.bytes[i] = static_cast<std::uint8_t>(i * 17);
  EXPECT_EQ(guidToString(g), "{33221100-5544-7766-8899-AABBCCDDEEFF}");
}

TEST(Base64, MatchesTheStandardTestVectors) {
  const std::pair<const char*, const char*> vectors[] = {
      {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}};
  for (auto [in, out] : vectors) EXPECT_EQ(base64(Binary(in, in + std::strlen(in))), out);
  EXPECT_EQ(base64(Binary{0xFF, 0xFE, 0x00}), "//4A");
}

TEST(TextCodec, Jet4DecodesPlainAndCompressedUnicode) {
  const TextCodec codec(JetVersion::Jet4, 1252);
  // "Aé€" as UTF-16LE.
  EXPECT_EQ(codec.decode(bytesOf({0x41, 0x00, 0xE9, 0x00, 0xAC, 0x20})), "A\xC3\xA9\xE2\x82\xAC");
  // Compressed: "ab", switch to two-byte run for "€", switch back for "c".
  EXPECT_EQ(codec.decode(bytesOf({0xFF, 0xFE, 'a', 'b', 0x00, 0xAC, 0x20, 0x00, 'c'})),
            "ab\xE2\x82\xAC" "c");
  EXPECT_EQ(codec.decode(bytesOf({0xFF, 0xFE})), "");
  // A surrogate pair (U+1F600) and a lone surrogate.
  EXPECT_EQ(codec.decode(bytesOf({0x3D, 0xD8, 0x00, 0xDE})), "\xF0\x9F\x98\x80");
  EXPECT_EQ(codec.decode(bytesOf({0x3D, 0xD8, 0x41, 0x00})), "\xEF\xBF\xBD" "A");
}

TEST(TextCodec, Jet3UsesTheCodePage) {
  const TextCodec codec(JetVersion::Jet3, 1252);
  EXPECT_EQ(codec.decode(bytesOf({'a', 0x80, 0xE9, 0x81})), "a\xE2\x82\xAC\xC3\xA9\xC2\x81");
  // A column may carry its own code page; 1251 is Cyrillic.
  // (The systems this program is built for all have iconv, which the other
  // code pages go through; a fallback to 1252 would read "\xC3\x80\xC3\xA1".)
  EXPECT_EQ(codec.decode(bytesOf({0xC0, 0xE1}), 1251), "\xD0\x90\xD0\xB1");  // А, б
}

TEST(TextCodec, NamesCompareWithoutCase) {
  EXPECT_TRUE(equalsIgnoreCaseAscii("MSysObjects", "msysobjects"));
  EXPECT_FALSE(equalsIgnoreCaseAscii("Main", "Mains"));
}

}  // namespace
}  // namespace jet
