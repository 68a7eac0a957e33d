// Text encoding for the writer (see text_encoder.h).
#include "jet/table/text_encoder.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <map>
#include <mutex>
#include <optional>

#include "jet/base/error.h"
#include "jet/table/text_decoder.h"

namespace jet {
namespace {

std::string hexCodePoint(char32_t c) {
  static const char* digits = "0123456789ABCDEF";
  std::string out = "U+";
  const int width = c > 0xFFFF ? 6 : 4;
  for (int shift = 4 * (width - 1); shift >= 0; shift -= 4) out.push_back(digits[(c >> shift) & 0xF]);
  return out;
}

// Walks the code points of a UTF-8 text, refusing anything that is not
// well-formed UTF-8 (overlong forms, surrogates, values past U+10FFFF).
template <class Fn>
void forEachCodePoint(std::string_view text, Fn&& fn) {
  std::size_t i = 0;
  auto bad = [&] {
    throw Error(ErrorCode::Invalid,
                "the text is not valid UTF-8 (at byte " + std::to_string(i) + ")");
  };
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    int extra = 0;
    char32_t c = 0;
    if (lead < 0x80) {
      c = lead;
    } else if ((lead & 0xE0) == 0xC0) {
      extra = 1;
      c = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
      extra = 2;
      c = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
      extra = 3;
      c = lead & 0x07;
    } else {
      bad();
    }
    if (i + static_cast<std::size_t>(extra) >= text.size()) bad();
    for (int k = 1; k <= extra; ++k) {
      const auto next = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
      if ((next & 0xC0) != 0x80) bad();
      c = (c << 6) | (next & 0x3F);
    }
    static constexpr std::array<char32_t, 4> kSmallest = {0, 0x80, 0x800, 0x10000};
    if (c < kSmallest[static_cast<std::size_t>(extra)] || c > 0x10FFFF || (c >= 0xD800 && c < 0xE000))
      bad();
    fn(c);
    i += static_cast<std::size_t>(extra) + 1;
  }
}

// The shortest compressed form, or nothing when a character cannot be
// carried by either kind of run. Each character is written in the run it
// is in; changing runs costs one 00 byte. A two-byte run carries only
// characters with no zero byte at all: some readers switch runs at every
// 00 byte, wherever it falls, and would read the high byte of U+00F3 in a
// two-byte run as a switch. Cost of ending a character in a one-byte run
// (state 0) or a two-byte run (state 1), chosen by dynamic programming so
// that the result is the shortest possible.
std::optional<Binary> compressJet4(const std::u16string& units) {
  constexpr std::size_t kNever = std::numeric_limits<std::size_t>::max() / 4;
  const std::size_t n = units.size();
  std::vector<std::array<std::uint8_t, 2>> cameFrom(n);
  std::array<std::size_t, 2> cost = {0, kNever};  // the value starts in a one-byte run
  for (std::size_t i = 0; i < n; ++i) {
    const char16_t u = units[i];
    std::array<std::size_t, 2> next = {kNever, kNever};
    if (u >= 0x01 && u <= 0xFF) {
      const bool stay = cost[0] <= cost[1] + 1;
      next[0] = (stay ? cost[0] : cost[1] + 1) + 1;
      cameFrom[i][0] = stay ? 0 : 1;
    }
    if ((u & 0xFF) != 0 && (u >> 8) != 0) {
      const bool stay = cost[1] <= cost[0] + 1;
      next[1] = (stay ? cost[1] : cost[0] + 1) + 2;
      cameFrom[i][1] = stay ? 1 : 0;
    }
    if (next[0] >= kNever && next[1] >= kNever) return std::nullopt;
    cost = next;
  }
  // Walk back to find each character's run, then write forward.
  std::vector<std::uint8_t> run(n);
  std::uint8_t state = cost[0] <= cost[1] ? 0 : 1;
  for (std::size_t i = n; i-- > 0;) {
    run[i] = state;
    state = cameFrom[i][state];
  }
  Binary out = {0xFF, 0xFE};
  std::uint8_t current = 0;
  for (std::size_t i = 0; i < n; ++i) {
    if (run[i] != current) {
      out.push_back(0x00);
      current = run[i];
    }
    out.push_back(static_cast<std::uint8_t>(units[i] & 0xFF));
    if (current == 1) out.push_back(static_cast<std::uint8_t>(units[i] >> 8));
  }
  return out;
}

// Code point -> byte for one single-byte code page, learned from the
// decoder so that encoding is exactly its inverse.
const std::map<char32_t, std::uint8_t>& reverseCodePage(std::uint16_t codePage) {
  static std::mutex mutex;
  static std::map<std::uint16_t, std::map<char32_t, std::uint8_t>> tables;
  const std::lock_guard lock(mutex);
  auto [it, added] = tables.try_emplace(codePage);
  if (added) {
    for (unsigned b = 1; b < 256; ++b) {
      const std::uint8_t byte = static_cast<std::uint8_t>(b);
      const std::string utf8 = codePageToUtf8(Bytes(&byte, 1), codePage);
      std::vector<char32_t> points;
      forEachCodePoint(utf8, [&](char32_t c) { points.push_back(c); });
      if (points.size() == 1 && points[0] != 0xFFFD) it->second.try_emplace(points[0], byte);
    }
    it->second[0] = 0;
  }
  return it->second;
}

}  // namespace

std::u16string utf8ToUtf16(std::string_view text) {
  std::u16string units;
  units.reserve(text.size());
  forEachCodePoint(text, [&](char32_t c) {
    if (c < 0x10000) {
      units.push_back(static_cast<char16_t>(c));
    } else {
      c -= 0x10000;
      units.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
      units.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    }
  });
  return units;
}

namespace {

// The number of characters of `text` when every one is U+0001..U+00FF, which
// a single one-byte run of the compressed form carries: plain ASCII, or
// Latin-1 as UTF-8 writes it (C2 or C3, then a byte 80..BF). Most text is
// such, and then skips the UTF-16 form. std::nullopt otherwise, leaving any
// other text (and text that is not UTF-8) to the general way.
std::optional<std::size_t> oneByteLength(std::string_view text) {
  // Eight characters at a time while they are plain ASCII: no byte with its
  // top bit set, and (the usual test for a zero byte in a word) no zero.
  constexpr std::uint64_t kOnes = 0x0101010101010101, kTops = 0x8080808080808080;
  std::size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, text.data() + i, 8);
    if (((word | ((word - kOnes) & ~word)) & kTops) != 0) break;
  }
  std::size_t characters = i;
  for (; i < text.size(); ++i, ++characters) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte >= 0x01 && byte <= 0x7F) continue;
    if (byte != 0xC2 && byte != 0xC3) return std::nullopt;
    if (i + 1 == text.size() || (static_cast<unsigned char>(text[i + 1]) & 0xC0) != 0x80) return std::nullopt;
    ++i;
  }
  return characters;
}

// Gives `fn` the low byte of each character of a text oneByteLength()
// accepted, in order.
template <class Fn>
void forEachOneByteCharacter(std::string_view text, Fn&& fn) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x80) {
      fn(byte);
    } else {
      fn(static_cast<std::uint8_t>(((byte & 0x03) << 6) | (static_cast<unsigned char>(text[++i]) & 0x3F)));
    }
  }
}

// jet4TextBytes(utf8ToUtf16(text), mayCompress) for a text of `characters`
// characters that oneByteLength() accepted, into `out`: compressed it is
// FF FE and a byte a character, shorter than the plain form from three
// characters on. Every byte of `out` is written, whatever it held before.
void oneByteJet4Bytes(std::string_view text, std::size_t characters, bool mayCompress, Binary& out) {
  if (mayCompress && characters > 2) {
    out.resize(characters + 2);
    out[0] = 0xFF;
    out[1] = 0xFE;
    std::uint8_t* to = out.data() + 2;
    if (characters == text.size()) std::memcpy(to, text.data(), characters);  // plain ASCII
    else forEachOneByteCharacter(text, [&](std::uint8_t low) { *to++ = low; });
    return;
  }
  // Plain UTF-16LE: each low byte, then a zero high byte.
  out.resize(2 * characters);
  std::uint8_t* to = out.data();
  forEachOneByteCharacter(text, [&](std::uint8_t low) {
    *to++ = low;
    *to++ = 0x00;
  });
}

}  // namespace

std::size_t utf16Length(std::string_view text) {
  if (const auto characters = oneByteLength(text)) return *characters;
  std::size_t units = 0;
  forEachCodePoint(text, [&](char32_t c) { units += c < 0x10000 ? 1 : 2; });
  return units;
}

Binary utf16leBytes(const std::u16string& units) {
  Binary out;
  out.reserve(units.size() * 2);
  for (char16_t u : units) {
    out.push_back(static_cast<std::uint8_t>(u & 0xFF));
    out.push_back(static_cast<std::uint8_t>(u >> 8));
  }
  return out;
}

Binary jet4TextBytes(const std::u16string& units, bool mayCompress) {
  if (mayCompress) {
    if (auto compressed = compressJet4(units); compressed && compressed->size() < 2 * units.size())
      return *compressed;
  }
  return utf16leBytes(units);
}

Binary codePageBytes(std::string_view text, std::uint16_t codePage) {
  const auto& table = reverseCodePage(codePage == 0 ? 1252 : codePage);
  Binary out;
  out.reserve(text.size());
  forEachCodePoint(text, [&](char32_t c) {
    auto it = table.find(c);
    if (it == table.end())
      throw Error(ErrorCode::Invalid, "the character " + hexCodePoint(c) +
                                          " cannot be stored in code page " +
                                          std::to_string(codePage == 0 ? 1252 : codePage));
    out.push_back(it->second);
  });
  return out;
}

TextEncoder::TextEncoder(JetVersion version, std::uint16_t databaseCodePage)
    : version_(version), codePage_(databaseCodePage) {}

Binary TextEncoder::encode(std::string_view text, bool compressible,
                           std::uint16_t columnCodePage) const {
  Binary out;
  encode(text, compressible, columnCodePage, out);
  return out;
}

std::size_t TextEncoder::encode(std::string_view text, bool compressible, std::uint16_t columnCodePage,
                                Binary& out) const {
  if (version_ == JetVersion::Jet3) {
    // A single-byte code page holds no character outside the BMP: a byte a unit.
    out = codePageBytes(text, columnCodePage != 0 ? columnCodePage : codePage_);
    return out.size();
  }
  if (const auto characters = oneByteLength(text)) {
    oneByteJet4Bytes(text, *characters, compressible, out);
    return *characters;
  }
  const std::u16string units = utf8ToUtf16(text);
  out = jet4TextBytes(units, compressible);
  return units.size();
}

}  // namespace jet
