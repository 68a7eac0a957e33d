// Tests of the text encoder: Access's compressed Unicode (when it is used,
// its exact bytes, and that the reader's decoder gives every text back) and
// Jet 3 code pages.
#include "jet/table/text_encoder.h"

#include <gtest/gtest.h>

#include <random>

#include "jet/table/text_decoder.h"
#include "jet/table/value_encoder.h"

namespace {

using jet::Binary;
using jet::ErrorCode;

Binary bytes(std::initializer_list<int> list) {
  Binary out;
  for (int b : list) out.push_back(static_cast<std::uint8_t>(b));
  return out;
}

// Compressed text as readers read it that switch runs at every 00 byte,
// wherever it falls (not only where a character starts), as UTF-8; plain
// text as UTF-16LE. Stored text must read the same this way too.
std::string readSwitchingAtEveryZero(const Binary& stored) {
  std::u16string units;
  if (stored.size() >= 2 && stored[0] == 0xFF && stored[1] == 0xFE) {
    bool oneByte = true;
    Binary run;
    auto flush = [&] {
      if (oneByte) {
        for (std::uint8_t b : run) units.push_back(b);
      } else {
        for (std::size_t i = 0; i + 1 < run.size(); i += 2)
          units.push_back(static_cast<char16_t>(run[i] | (run[i + 1] << 8)));
        if (run.size() % 2) units.push_back(0xFFFD);  // a run cut inside a character
      }
      run.clear();
    };
    for (std::size_t i = 2; i < stored.size(); ++i) {
      if (stored[i] == 0x00) {
        flush();
        oneByte = !oneByte;
      } else {
        run.push_back(stored[i]);
      }
    }
    flush();
  } else {
    for (std::size_t i = 0; i + 1 < stored.size(); i += 2)
      units.push_back(static_cast<char16_t>(stored[i] | (stored[i + 1] << 8)));
  }
  std::string text;
  for (std::size_t i = 0; i < units.size(); ++i) {
    char32_t c = units[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] < 0xE000)
      c = 0x10000 + ((c - 0xD800) << 10) + (units[++i] - 0xDC00);
    jet::appendUtf8(text, c);
  }
  return text;
}

struct Jet4Case {
  const char* name;
  std::string text;
  bool compressible;
  Binary expected;
};

class Jet4Text : public ::testing::TestWithParam<Jet4Case> {};

TEST_P(Jet4Text, IsStoredAsAccessStoresItAndReadsBack) {
  const Jet4Case& c = GetParam();
  const jet::TextEncoder encoder(jet::JetVersion::Jet4, 1252);
  const Binary stored = encoder.encode(c.text, c.compressible, 0);
  EXPECT_EQ(stored, c.expected);
  EXPECT_EQ(jet::TextCodec(jet::JetVersion::Jet4, 1252).decode(stored), c.text);
  EXPECT_EQ(readSwitchingAtEveryZero(stored), c.text);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Jet4Text,
    ::testing::Values(
        // Latin-1 text is one byte a character after FF FE.
        Jet4Case{"latin", "Z\xC3\xBCrich", true, bytes({0xFF, 0xFE, 'Z', 0xFC, 'r', 'i', 'c', 'h'})},
        // A column not marked for compression keeps plain UCS-2.
        Jet4Case{"plain", "Zu", false, bytes({'Z', 0, 'u', 0})},
        // Two characters: the compressed form would be no shorter.
        Jet4Case{"short", "ab", true, bytes({'a', 0, 'b', 0})},
        // Three characters: compressed from here on.
        Jet4Case{"three", "ab~", true, bytes({0xFF, 0xFE, 'a', 'b', '~'})},
        Jet4Case{"empty", "", true, {}},
        // A two-byte run inside a one-byte one, switched by 00 bytes.
        Jet4Case{"mixed", "abc\xE2\x82\xAC" "def", true,
                 bytes({0xFF, 0xFE, 'a', 'b', 'c', 0x00, 0xAC, 0x20, 0x00, 'd', 'e', 'f'})},
        // Latin-1 letters between wide ones go in one-byte runs: in a two-byte
        // run the high byte of U+00F3 would be a 00.
        Jet4Case{"latinBetweenWide", "\xC5\x81\xC3\xB3" "d\xC5\xBA" " caf\xC3\xA9",  // "Łódź café"
                 true, bytes({0xFF, 0xFE, 0x00, 0x41, 0x01, 0x00, 0xF3, 'd', 0x00, 0x7A, 0x01, 0x00, ' ', 'c', 'a', 'f', 0xE9})},
        // Mostly wide characters: the compressed form is longer, so plain.
        Jet4Case{"wide", "\xE4\xB8\xAD\xE6\x96\x87\xE5\xAD\x97", true,
                 bytes({0x2D, 0x4E, 0x87, 0x65, 0x57, 0x5B})},
        // U+0100 has a zero low byte, which no run can carry: never compressed.
        Jet4Case{"zeroLowByte", "aaaa\xC4\x80" "bbbb", true,
                 bytes({'a', 0, 'a', 0, 'a', 0, 'a', 0, 0x00, 0x01, 'b', 0, 'b', 0, 'b', 0, 'b', 0})},
        // Outside the BMP: a surrogate pair in a two-byte run.
        Jet4Case{"astral", "ab\xF0\x9F\x98\x81" "cdefgh", true,
                 bytes({0xFF, 0xFE, 'a', 'b', 0x00, 0x3D, 0xD8, 0x01, 0xDE, 0x00, 'c', 'd', 'e', 'f', 'g', 'h'})}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Jet4Text, RandomTextsReadBackAndAreCompressedOnlyWhenShorter) {
  std::mt19937 random(20240611);
  const std::vector<char32_t> pool = {'a', 'Z', ' ', '0', 0xE9, 0xFF, 0x20AC, 0x4E2D, 0x0100, 0x1F600, 0x01, 0x7F};
  const jet::TextEncoder encoder(jet::JetVersion::Jet4, 1252);
  const jet::TextCodec decoder(jet::JetVersion::Jet4, 1252);
  for (int round = 0; round < 2000; ++round) {
    std::string text;
    const int length = std::uniform_int_distribution<int>(0, 40)(random);
    // Texts lean to one kind of character, so that both forms occur often.
    const int bias = std::uniform_int_distribution<int>(0, static_cast<int>(pool.size()) - 1)(random);
    for (int i = 0; i < length; ++i) {
      const bool usual = std::uniform_int_distribution<int>(0, 3)(random) != 0;
      const std::size_t pick =
          usual ? static_cast<std::size_t>(bias)
                : std::uniform_int_distribution<std::size_t>(0, pool.size() - 1)(random);
      jet::appendUtf8(text, pool[pick]);
    }
    const std::u16string units = jet::utf8ToUtf16(text);
    const Binary stored = encoder.encode(text, true, 0);
    ASSERT_EQ(decoder.decode(stored), text) << "round " << round;
    ASSERT_EQ(readSwitchingAtEveryZero(stored), text) << "round " << round;
    // Plain ASCII takes a shorter way to the same bytes.
    EXPECT_EQ(stored, jet::jet4TextBytes(units, true)) << "round " << round;
    EXPECT_EQ(encoder.encode(text, false, 0), jet::utf16leBytes(units)) << "round " << round;
    EXPECT_EQ(jet::utf16Length(text), units.size()) << "round " << round;
    const bool compressed = stored.size() >= 2 && stored[0] == 0xFF && stored[1] == 0xFE;
    if (compressed) EXPECT_LT(stored.size(), 2 * units.size());
    else EXPECT_EQ(stored, jet::utf16leBytes(units));
  }
}

// The writer encodes each row's text into the room the last row's took: no
// byte of a longer or differently formed text before may survive.
TEST(Jet4Text, TextEncodedIntoUsedRoomHoldsOnlyItsOwnBytes) {
  const jet::TextEncoder encoder(jet::JetVersion::Jet4, 1252);
  const jet::TextCodec decoder(jet::JetVersion::Jet4, 1252);
  const std::vector<std::string> texts = {
      "Caf\xC3\xA9 Central on the corner", "Shell", "\xC3\xA9t\xC3\xA9", "ab", "\xC3\xBF\xC2\x80",
      "\xE4\xB8\xAD\xE6\x96\x87", "Z\xC3\xBCrich", "x", "",
      // Across the eight-byte steps of the plain ASCII scan: a Latin-1
      // letter split by a step, one after a plain step, a zero and a DEL.
      "abcdefg\xC3\xA9", "abcdefgh\xC3\xA9xyz", std::string("abc\0defghijk", 12), "\x7F" "bcdefgh\x7Fjklmnopq\x01"};
  for (const bool compressible : {true, false}) {
    Binary room;
    for (const std::string& text : texts) {
      const std::u16string units = jet::utf8ToUtf16(text);
      EXPECT_EQ(encoder.encode(text, compressible, 0, room), units.size()) << text;
      EXPECT_EQ(room, jet::jet4TextBytes(units, compressible)) << text;
      EXPECT_EQ(decoder.decode(room), text) << text;
    }
  }
}

TEST(Jet3Text, IsStoredInTheCodePageAndReadsBack) {
  const jet::TextEncoder encoder(jet::JetVersion::Jet3, 1252);
  const std::string text = "Z\xC3\xBCrich \xE2\x82\xAC 5 \xE2\x80\x94 caf\xC3\xA9";
  const Binary stored = encoder.encode(text, true, 0);
  EXPECT_EQ(stored, bytes({'Z', 0xFC, 'r', 'i', 'c', 'h', ' ', 0x80, ' ', '5', ' ', 0x97, ' ', 'c',
                           'a', 'f', 0xE9}));
  EXPECT_EQ(jet::TextCodec(jet::JetVersion::Jet3, 1252).decode(stored), text);
}

TEST(Jet3Text, EveryByteOfCodePage1252ComesBackAsItself) {
  const jet::TextEncoder encoder(jet::JetVersion::Jet3, 1252);
  const jet::TextCodec decoder(jet::JetVersion::Jet3, 1252);
  for (int b = 1; b < 256; ++b) {
    const Binary one = {static_cast<std::uint8_t>(b)};
    EXPECT_EQ(encoder.encode(decoder.decode(one), false, 0), one) << "byte " << b;
  }
}

TEST(Jet3Text, ACharacterTheCodePageLacksIsRefusedNotReplaced) {
  const jet::TextEncoder encoder(jet::JetVersion::Jet3, 1252);
  try {
    encoder.encode("snow \xE2\x98\x83", false, 0);
    FAIL() << "U+2603 was stored in code page 1252";
  } catch (const jet::Error& e) {
    EXPECT_EQ(e.code(), ErrorCode::Invalid);
    EXPECT_NE(std::string(e.what()).find("U+2603"), std::string::npos);
  }
}

// Access compresses a Memo value only up to 1024 characters.
TEST(Jet4Text, MemosAreCompressedUpTo1024CharactersOnly) {
  const jet::TextEncoder text(jet::JetVersion::Jet4, 1252);
  const jet::ValueEncoder values(jet::Format::jet4(), text);
  jet::ColumnDef memo;
  memo.name = "notes";
  memo.typeCode = static_cast<std::uint8_t>(jet::ColumnType::Memo);
  memo.extFlags = jet::kColumnCompressedUnicode;
  for (const std::size_t length : {3u, 1024u, 1025u, 5000u}) {
    const std::string value(length, 'm');
    const Binary stored = *values.longValueContent(memo, values.normalize(memo, value));
    const bool compressed = stored[0] == 0xFF && stored[1] == 0xFE;
    EXPECT_EQ(compressed, length <= 1024) << length;
    EXPECT_EQ(stored.size(), compressed ? length + 2 : 2 * length);
    EXPECT_EQ(jet::TextCodec(jet::JetVersion::Jet4, 1252).decode(stored), value);
  }
}

TEST(TextEncoder, TextThatIsNotUtf8IsRefused) {
  for (const std::string bad : {"\xC3", "a\xFF", "\xC0\x80", "\xED\xA0\x80", "\xF4\x90\x80\x80"}) {
    for (auto version : {jet::JetVersion::Jet3, jet::JetVersion::Jet4}) {
      try {
        jet::TextEncoder(version, 1252).encode(bad, true, 0);
        ADD_FAILURE() << "accepted bytes that are not UTF-8";
      } catch (const jet::Error& e) {
        EXPECT_EQ(e.code(), ErrorCode::Invalid);
      }
    }
  }
}

// Uncompressed Jet 4 text (UTF-16LE), as other writers store it, read as
// UTF-8: ASCII runs and the characters between them, a surrogate pair as one
// character, a lone surrogate as U+FFFD, a stray last byte left out.
TEST(Jet4Text, TwoByteTextReadsAsUtf8) {
  const struct {
    const char* name;
    Binary stored;
    std::string text;
  } cases[] = {
      {"empty", {}, ""},
      {"ASCII", bytes({'T', 0, 'a', 0, 'x', 0, 'i', 0}), "Taxi"},
      {"accents between ASCII", bytes({'C', 0, 0xE9, 0, 'z', 0, 0x1A, 0x01}), "C\u00e9z\u011a"},
      {"CJK and the euro sign", bytes({0x2D, 0x4E, 0xAC, 0x20}), "\u4e2d\u20ac"},
      {"a surrogate pair", bytes({'a', 0, 0x3D, 0xD8, 0x00, 0xDE, 'b', 0}), "a\U0001F600b"},
      {"a lone high surrogate", bytes({0x3D, 0xD8, 'x', 0}), "\ufffdx"},
      {"a lone low surrogate", bytes({'x', 0, 0x00, 0xDE}), "x\ufffd"},
      {"a high surrogate at the end", bytes({'x', 0, 0x3D, 0xD8}), "x\ufffd"},
      {"a stray last byte", bytes({'o', 0, 'k', 0, 'z'}), "ok"},
  };
  for (const auto& c : cases) EXPECT_EQ(jet::utf16leToUtf8(c.stored), c.text) << c.name;
}

}  // namespace
