// The JSON form of values and rows.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "jet/util/json_export.h"

namespace jet {
namespace {

TEST(JsonString, EscapesWhatJsonRequiresAndKeepsUtf8) {
  // The explicit length 5 keeps the NUL inside the string, where the literal alone would end at
  // it. 0x7f is escaped although JSON allows it raw, while multi-byte UTF-8 passes through
  // unchanged.
  const std::pair<std::string, std::string> cases[] = {
      {"plain", "\"plain\""},
      {"say \"hi\"", "\"say \\\"hi\\\"\""},
      {"back\\slash", "\"back\\\\slash\""},
      {"tab\tnew\nline\rfeed\fbs\b", "\"tab\\tnew\\nline\\rfeed\\fbs\\b\""},
      {std::string("nul\0x", 5), "\"nul\\u0000x\""},
      {"\x1f\x7f", "\"\\u001f\\u007f\""},
      {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", "\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(jsonString(in), out);
}

TEST(JsonValue, EachTypeHasItsForm) {
  Guid g;
  // The first group is stored low byte first, so byte 0 becomes its last two digits, 00000001.
  g.bytes[0] = 0x01;
  Decimal d;
  // The last limb is the least significant: 12345 at scale 2, negated, is -123.45.
  d.limbs = {0, 0, 0, 12345};
  d.scale = 2;
  d.negative = true;
  // Currency counts ten-thousandths, so -12345 is -1.2345. NaN and infinity have no JSON number
  // form and go out as strings.
  const std::pair<Value, std::string> cases[] = {
      {Null{}, "null"},
      {true, "true"},
      {false, "false"},
      {std::uint8_t{255}, "255"},
      {std::int16_t{-32768}, "-32768"},
      {std::int32_t{-2147483647 - 1}, "-2147483648"},
      {Currency{-12345}, "-1.2345"},
      {0.1f, "0.1"},
      {444.555, "444.555"},
      {1e300, "1e+300"},
      {std::nan(""), "\"NaN\""},
      {-std::numeric_limits<double>::infinity(), "\"-Infinity\""},
      {DateTime{36526.75}, "\"2000-01-01T18:00:00\""},
      {DateTime{1e9}, "1e+09"},  // no date: the stored day count
      {std::string("x\"y"), "\"x\\\"y\""},
      {Binary{0x01, 0x02, 0x03, 0xFF}, "{\"$binary\": \"AQID/w==\"}"},
      {Binary{}, "{\"$binary\": \"\"}"},
      {g, "\"{00000001-0000-0000-0000-000000000000}\""},
      {d, "-123.45"},
  };
  for (const auto& [value, json] : cases) EXPECT_EQ(jsonValue(value), json);
}

TEST(JsonRow, KeysAreTheColumnNamesInColumnOrder) {
  TableDef t;
  // Only names are set, so the form of each value has to come from the value itself, not from a
  // column type.
  for (const char* name : {"id", "na\"me", "when"}) {
    ColumnDef c;
    c.name = name;
    t.columns.push_back(c);
  }
  const Row row = {std::int32_t{7}, Null{}, DateTime{0.5}};
  EXPECT_EQ(jsonRow(t, row), "{\"id\":7,\"na\\\"me\":null,\"when\":\"1899-12-30T12:00:00\"}");
}

}  // namespace
}  // namespace jet
