// The export's fast writers of text against the general forms they stand in
// for: Date/Time values against dateTimeToIso() (through jsonValue()),
// compressed text against the reader's decoding, strings against an escape
// done a character at a time.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "jet/table/text_decoder.h"
#include "jet/util/json_export.h"
#include "jet/util/json_text.h"

namespace jet {
namespace {

std::string written(json::DateTimeWriter& writer, double days) {
  char text[json::kMaxScalarChars];
  return std::string(text, writer.put(text, DateTime{days}));
}

// Days whose second lies `offset` seconds from a half second, so that the
// rounding goes either way.
double nearHalfSecond(double day, int second, double offset) { return day + (second + 0.5 + offset) / 86400.0; }

TEST(JsonDateTimeWriter, WritesWhatTheGeneralFormWrites) {
  const double inf = std::numeric_limits<double>::infinity();
  std::vector<double> cases = {
      0.0, -0.0, 0.5, -0.5, -1.0, -1.5, -1.25, -0.999999, -1.999999,  // around and before 1899-12-30
      1.0, 59.0, 60.0, 61.0, 60.75,           // February 1900, which has no 29th day here
      36585.0, 36585.5, 45351.25, 45352.0,    // 2000-02-29, 2024-02-29
      36525.999999, 36525.99999, 36526.75,    // the last second of 1999 rounding up to 2000, or not
      36525.0 + 86399.4999 / 86400.0,
      -657434.0, -693593.0, -693593.5, -693594.0, -693594.0000001,  // years 100 and 1, year 0
      2958465.0, 2958465.99999, 2958465.999999, 2958466.0,          // 9999-12-31, and past it
      3.0e6, -3.0e6, 3.0e6 + 1, 1e9, -1e9, inf, -inf, std::nan(""),
      36526.0 + 16384.0, 36526.0,  // days that share a place in the writer's table
  };
  for (const double day : {0.0, 36526.0, -2.0, 40000.0})
    for (const int second : {0, 1, 59, 3599, 43199, 86398, 86399})
      for (const double offset : {-1e-6, -1e-9, 0.0, 1e-9, 1e-6}) cases.push_back(nearHalfSecond(day, second, offset));
  std::mt19937_64 random(20261217);
  std::uniform_real_distribution<double> anyDay(-700000.0, 2960000.0);
  for (int i = 0; i < 20000; ++i) cases.push_back(anyDay(random));
  for (int i = 0; i < 2000; ++i)  // on the second, as a day book keeps its times
    cases.push_back(std::floor(anyDay(random)) + static_cast<double>(random() % 86400) / 86400.0);

  json::DateTimeWriter writer;
  for (const double days : cases) EXPECT_EQ(written(writer, days), jsonValue(DateTime{days})) << days;
  // Again, each day's text now found in the table.
  for (const double days : cases) EXPECT_EQ(written(writer, days), jsonValue(DateTime{days})) << days;
}

TEST(JsonCompressedText, WritesWhatTheReaderDecodes) {
  const TextCodec codec(JetVersion::Jet4, 1252);
  std::vector<std::string> texts = {
      "", "Caf\xE9 Central", "plain ascii text longer than eight", "\xA0\xFF\x80\x7F\x01 x", "quote\" and \\ here",
      std::string(17, '\xE9'), "tab\there and a newline\n at the end of a long run",
  };
  // Each character to escape at every place of up to three words.
  for (const char special : {'"', '\\', '\n', '\x01', '\x7f'})
    for (std::size_t size = 1; size <= 24; ++size)
      for (std::size_t at = 0; at < size; ++at) {
        std::string body(size, 'a');
        body[at] = special;
        texts.push_back(body);
      }
  for (const std::string& body : texts) {
    std::vector<std::uint8_t> stored(2 + body.size());
    stored[0] = 0xFF;
    stored[1] = 0xFE;
    std::copy(body.begin(), body.end(), stored.begin() + 2);
    std::string out(json::stringRoom(body.size()), '\0');
    char* const end = json::putCompressedText(out.data(), Bytes(stored).subspan(2));
    ASSERT_NE(end, nullptr) << body;
    out.resize(static_cast<std::size_t>(end - out.data()));
    EXPECT_EQ(out, jsonString(codec.decode(stored))) << body;
  }
  // A 00 byte switches to two-byte characters: left to the reader.
  const std::uint8_t switched[] = {'a', 'b', 0x00, 0x41, 0x04};
  char room[json::stringRoom(sizeof switched)];
  EXPECT_EQ(json::putCompressedText(room, Bytes(switched)), nullptr);
}

TEST(JsonTwoByteText, WritesWhatTheReaderDecodes) {
  using namespace std::string_literals;
  const TextCodec codec(JetVersion::Jet4, 1252);
  const std::vector<std::u16string> texts = {
      u""s, u"Taxi"s, u"Caf\u00e9 Central"s, u"quote\" and \\ here"s, u"tab\there\n"s, u"\u0001\u007f\u0000x"s,
      u"\u0080\u00ff\u0100\u07ff"s, u"Z\u00fcrich, S\u00e3o Paulo, \u041c\u043e\u0441\u043a\u0432\u0430"s,
  };
  const auto stored = [](const std::u16string& text) {
    std::vector<std::uint8_t> bytes;
    for (const char16_t unit : text) {
      bytes.push_back(static_cast<std::uint8_t>(unit & 0xFF));
      bytes.push_back(static_cast<std::uint8_t>(unit >> 8));
    }
    return bytes;
  };
  for (const std::u16string& text : texts) {
    const std::vector<std::uint8_t> bytes = stored(text);
    std::string out(json::stringRoom(bytes.size()), '\0');
    char* const end = json::putTwoByteText(out.data(), Bytes(bytes));
    ASSERT_NE(end, nullptr) << bytes.size();
    out.resize(static_cast<std::size_t>(end - out.data()));
    EXPECT_EQ(out, jsonString(codec.decode(bytes)));
  }
  // Characters of three bytes of UTF-8 and more, and a stray byte: left to the reader.
  for (const std::u16string& text : {std::u16string(u"a\u0800"), std::u16string(u"\u4e2d"), std::u16string(u"\U0001F600")}) {
    const std::vector<std::uint8_t> bytes = stored(text);
    std::string out(json::stringRoom(bytes.size()), '\0');
    EXPECT_EQ(json::putTwoByteText(out.data(), Bytes(bytes)), nullptr);
  }
  const std::uint8_t odd[] = {'a', 0, 'b'};
  char room[json::stringRoom(sizeof odd)];
  EXPECT_EQ(json::putTwoByteText(room, Bytes(odd)), nullptr);
}

// Each character that needs an escape, at every place of strings of up to
// three words of eight bytes: the escape is found whichever word it is in.
TEST(JsonString, FindsTheCharacterToEscapeAtAnyPlace) {
  auto escapedOne = [](char c) -> std::string {
    switch (c) {
      case '"': return "\\\"";
      case '\\': return "\\\\";
      case '\n': return "\\n";
      case '\x01': return "\\u0001";
      case '\x1f': return "\\u001f";
      case '\x7f': return "\\u007f";
      default: return std::string(1, c);
    }
  };
  for (const char special : {'"', '\\', '\n', '\x01', '\x1f', '\x7f'})
    for (std::size_t size = 1; size <= 24; ++size)
      for (std::size_t at = 0; at < size; ++at) {
        std::string text(size, 'a');
        text[at] = special;
        if (at > 0) text[at - 1] = '\xC3';  // bytes from 0x80 stay as they are beside it
        std::string expected = "\"";
        for (const char c : text) expected += escapedOne(c);
        expected += "\"";
        EXPECT_EQ(jsonString(text), expected) << size << " " << at;
        EXPECT_EQ(json::stringSize(text), expected.size()) << size << " " << at;
      }
}

}  // namespace
}  // namespace jet
