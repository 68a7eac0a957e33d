// Reading the export's JSON back: every value of every sample table comes
// back as the value it was exported from; malformed JSON and values a
// column cannot take are refused with a message.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <sstream>

#include "jet/db/database.h"
#include "jet/util/json_export.h"
#include "jet/util/json_import.h"

namespace jet {
namespace {

namespace fs = std::filesystem;

// Exports values to JSON, parses the text and converts it back, then compares the result with the
// original. A sample row goes through jsonRow(), parseJsonObject() and valueFromJson(), which
// needs the column's definition to choose the type. The hand-picked cases take a shorter path:
// columnOf() makes a column and fromText() parses and converts one JSON value for it. Refusals in
// either stage are expected as an Error with code Invalid.
std::vector<std::string> allSamples() {
  std::vector<std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(DOVEK_SAMPLES))
    if (entry.path().extension() == ".mdb" &&
        entry.path().parent_path().filename() != "protected")
      files.push_back(entry.path().string());
  // Directory iteration has no fixed order; sorting makes failures come in the same order on each
  // run.
  std::sort(files.begin(), files.end());
  return files;
}

ColumnDef columnOf(ColumnType type, std::uint8_t scale = 0) {
  ColumnDef c;
  c.name = "c";
  c.typeCode = static_cast<std::uint8_t>(type);
  c.scale = scale;
  c.precision = 18;
  return c;
}

// Text that is no JSON throws the same code as a value the column refuses, so a case for a refused
// value has to be well-formed JSON to test the conversion.
Value fromText(const ColumnDef& c, const std::string& json) {
  const auto parsed = parseJsonValue(json);
  if (!parsed) throw Error(ErrorCode::Invalid, "test input is no JSON: " + json);
  return valueFromJson(c, *parsed);
}

// Export every row of every table of every sample, read each line back
// with the table's columns and compare with the row itself. Dates compare
// as the export shows them (to the second).
TEST(JsonImport, ReadsBackEveryExportedValueOfEverySample) {
  std::size_t values = 0;
  for (const std::string& file : allSamples()) {
    auto db = Database::open(file);
    for (const CatalogEntry& entry : db->catalog()) {
      const TableDef& table = db->table(entry.name);
      TableCursor cursor = db->scan(table);
      while (cursor.next()) {
        const Row& row = cursor.values();
        const JsonMembers members = parseJsonObject(jsonRow(table, row));
        ASSERT_EQ(members.size(), table.columns.size());
        for (std::size_t i = 0; i < row.size(); ++i) {
          SCOPED_TRACE(file + ": " + table.name + "." + table.columns[i].name);
          EXPECT_EQ(members[i].name, table.columns[i].name);
          const Value back = valueFromJson(table.columns[i], members[i].value);
          // A date for which dateTimeToIso() gives an empty text fails this condition and reaches
          // the exact comparison in the last branch.
          if (const auto* d = std::get_if<DateTime>(&row[i]); d && !dateTimeToIso(*d).empty()) {
            EXPECT_EQ(dateTimeToIso(std::get<DateTime>(back)), dateTimeToIso(*d));
          } else if (const auto* f = std::get_if<double>(&row[i]); f && std::isnan(*f)) {
            // NaN is unequal to itself, so EXPECT_EQ would fail even on a right result.
            EXPECT_TRUE(std::isnan(std::get<double>(back)));
          } else if (std::holds_alternative<std::int16_t>(row[i]) ||
                     std::holds_alternative<std::uint8_t>(row[i])) {
            // The value read back may hold a wider integer type, which makes the variants unequal
            // although the numbers agree; their JSON text compares the number alone.
            EXPECT_EQ(jsonValue(back), jsonValue(row[i]));  // narrowed later by the writer
          } else {
            EXPECT_EQ(back, row[i]) << jsonValue(row[i]);
          }
          ++values;
        }
      }
    }
  }
  // Without this floor an empty sample folder would pass with nothing compared.
  EXPECT_GT(values, 10000u);
}

TEST(JsonImport, DatesRoundTripThroughTheExportForm) {
  const char* cases[] = {"1899-12-30T00:00:00", "1899-12-29T06:00:00", "1899-12-30T23:59:59",
                         "1800-02-28T12:00:01", "0100-01-01T00:00:00", "2000-02-29T00:00:00",
                         "2024-05-01T08:30:00", "9999-12-31T23:59:59", "0001-01-01T00:00:00"};
  for (const char* text : cases) {
    const auto d = dateTimeFromIso(text);
    ASSERT_TRUE(d.has_value()) << text;
    EXPECT_EQ(dateTimeToIso(*d), text);
  }
  // Before day 0 the fraction still counts forward within the day: 1899-12-29 is day -1, and 06:00
  // adds a quarter to the magnitude, giving -1.25 and not -0.75.
  EXPECT_EQ(dateTimeFromIso("1899-12-29T06:00:00")->days, -1.25);
  EXPECT_EQ(dateTimeFromIso("1900-01-01T12:00:00")->days, 2.5);
  for (const char* bad : {"2023-02-29T00:00:00", "2024-13-01T00:00:00", "2024-05-01T24:00:00",
                          "2024-05-01 08:30:00", "2024-05-01", "2024-05-01T08:30:00Z", "0000-01-01T00:00:00"})
    EXPECT_FALSE(dateTimeFromIso(bad).has_value()) << bad;
}

TEST(JsonImport, TakesEachTypeInTheExportForm) {
  using T = ColumnType;
  EXPECT_EQ(fromText(columnOf(T::Long), "-2147483648"), Value{std::int32_t{-2147483647 - 1}});
  EXPECT_EQ(fromText(columnOf(T::Currency), "-12.5"), Value{Currency{-125000}});
  // Currency counts ten-thousandths in 64 bits, so the largest amount is 9223372036854775807 /
  // 10000. Going through a double would lose the last digits.
  EXPECT_EQ(fromText(columnOf(T::Currency), "922337203685477.5807"),
            Value{Currency{std::numeric_limits<std::int64_t>::max()}});
  EXPECT_EQ(fromText(columnOf(T::Currency), "-922337203685477.5808"),
            Value{Currency{std::numeric_limits<std::int64_t>::min()}});
  Decimal big;
  big.limbs = {0, 0, 0x1, 0x4};  // 4294967300 = 2^32 + 4, two places
  big.scale = 2;
  // The text has one decimal place but the column's scale is 2, so the digits are scaled up to
  // 4294967300 and the result carries scale 2.
  EXPECT_EQ(fromText(columnOf(T::Numeric, 2), "42949673.0"), Value{big});
  EXPECT_EQ(std::get<double>(fromText(columnOf(T::Double), "\"-Infinity\"")),
            -std::numeric_limits<double>::infinity());
  EXPECT_EQ(fromText(columnOf(T::Single), "0.1"), Value{0.1f});
  // A DateTime column takes a bare number as its day count, besides the ISO text.
  EXPECT_EQ(fromText(columnOf(T::DateTime), "36526.5"), Value{DateTime{36526.5}});
  // Date/Time Extended in the reader's form, however many digits of a second are typed.
  EXPECT_EQ(fromText(columnOf(T::ExtDateTime), "\"2020-06-17T08:30:00\""),
            Value{std::string("2020-06-17T08:30:00.000000000")});
  EXPECT_EQ(fromText(columnOf(T::ExtDateTime), "\"2020-06-17T08:30:00.1234567\""),
            Value{std::string("2020-06-17T08:30:00.123456700")});
  const Binary bytes = {0x00, 0x01, 0xFF};
  // The four characters stand for 0, 0, 7 and 63, six bits each, which join to the bytes 00 01 FF.
  EXPECT_EQ(fromText(columnOf(T::Binary), R"({"$binary": "AAH/"})"), Value{bytes});
  EXPECT_EQ(fromText(columnOf(T::Text), R"("a\"b\\c\u00e9\ud83d\ude00")"),
            Value{std::string("a\"b\\c\xC3\xA9\xF0\x9F\x98\x80")});
  Guid g;
  // The first three groups are stored low byte first (01234567 as 67 45 23 01), the last eight
  // bytes in reading order.
  g.bytes = {0x67, 0x45, 0x23, 0x01, 0xAB, 0x89, 0xEF, 0xCD,
             0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
  const Value guid = fromText(columnOf(T::Guid), "\"{01234567-89AB-CDEF-0123-456789ABCDEF}\"");
  EXPECT_EQ(guid, Value{g});
  EXPECT_EQ(guidToString(std::get<Guid>(guid)), "{01234567-89AB-CDEF-0123-456789ABCDEF}");
  EXPECT_EQ(fromText(columnOf(T::Boolean), "null"), Value{Null{}});
}

TEST(JsonImport, RefusesValuesAColumnCannotTake) {
  using T = ColumnType;
  // Columns here have scale 2, so 1.234 has a digit too many for Numeric. For Currency, 0.00001
  // needs a fifth decimal place and 922337203685477.5808 is one ten-thousandth above the maximum.
  // No type converts from another JSON kind: a quoted 7 is no Long and 1 is no Boolean.
  const struct {
    T type;
    const char* json;
  } cases[] = {
      {T::Long, "1.5"},          {T::Long, "1e3"},       {T::Long, "\"7\""},
      {T::Long, "2147483648"},   {T::Long, "true"},      {T::Boolean, "1"},
      {T::Currency, "0.00001"},  {T::Currency, "922337203685477.5808"},  {T::Numeric, "1.234"},  {T::Double, "\"1\""},
      {T::Single, "1e999"},      {T::DateTime, "\"yesterday\""},
      {T::ExtDateTime, "\"2020-06-17T08:30:00.12345678\""},  {T::ExtDateTime, "738000"},
      {T::Text, "12"},           {T::Binary, "\"AAH/\""}, {T::Binary, R"({"$binary": "A"})"},
      {T::Guid, "\"{01234567-89AB-CDEF-0123-456789ABCDEG}\""},
      {T::Text, "[\"a\"]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    try {
      fromText(columnOf(c.type, 2), c.json);
      ADD_FAILURE() << "accepted";
    } catch (const Error& e) {
      EXPECT_EQ(e.code(), ErrorCode::Invalid);
    }
  }
}

TEST(JsonImport, RefusesMalformedJsonSayingWhere) {
  // "[1]" is well-formed JSON, but parseJsonObject() takes only an object. The last cases are an
  // unknown escape, a high surrogate without its low half, and a raw tab inside a string.
  const char* cases[] = {"",          "{",         "{\"a\":1,}",    "{\"a\" 1}",   "{'a':1}",
                         "{\"a\":01}", "{\"a\":-}", "{\"a\":\"x}",  "{\"a\":1} x", "[1]",
                         "{\"a\":\"\\x\"}", "{\"a\":\"\\ud800\"}", "{\"a\":\"tab\there\"}"};
  for (const char* text : cases) {
    SCOPED_TRACE(text);
    try {
      parseJsonObject(text);
      ADD_FAILURE() << "accepted";
    } catch (const Error& e) {
      EXPECT_EQ(e.code(), ErrorCode::Invalid);
      EXPECT_NE(std::string(e.what()).find("JSON"), std::string::npos);
    }
  }
  // The brackets balance, so it is the nesting depth that is refused; parseJsonValue() reports
  // this with an empty optional instead of throwing.
  std::string deep(100, '[');
  EXPECT_FALSE(parseJsonValue(deep + std::string(100, ']')).has_value());
  // Members keep the order of the text, b before a, which the round trip relies on when it matches
  // members to columns by position.
  const JsonMembers ok = parseJsonObject(" {\"b\" : [1, {\"c\": null}], \"a\":\"\"} ");
  ASSERT_EQ(ok.size(), 2u);
  EXPECT_EQ(ok[0].name, "b");
  EXPECT_EQ(ok[0].value.items.size(), 2u);
  EXPECT_EQ(ok[1].value.kind, JsonValue::Kind::String);
}

TEST(JsonImport, DecodesBase64WithOrWithoutPadding) {
  // Lengths 0 to 4 cover each remainder modulo 3, and so no, two and one padding characters:
  // Binary{1} gives "AQ==", then "AQ" once stripped.
  for (const auto& bytes : {Binary{}, Binary{1}, Binary{1, 2}, Binary{1, 2, 3}, Binary{0xFF, 0, 0xFE, 7}}) {
    std::string text = base64(bytes);
    EXPECT_EQ(fromBase64(text), bytes);
    while (!text.empty() && text.back() == '=') text.pop_back();
    EXPECT_EQ(fromBase64(text), bytes);
  }
  EXPECT_FALSE(fromBase64("AB=C").has_value());
  EXPECT_FALSE(fromBase64("A").has_value());
}

}  // namespace
}  // namespace jet
