// Text decoding: Jet 4 (compressed) UCS-2 and Jet 3 code pages to UTF-8.
#include "jet/table/text_decoder.h"

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

#include "jet/pager/os_file.h"

namespace jet {
namespace {

// Windows-1252 bytes 0x80..0x9F (the rest of the code page is Latin-1). The
// five bytes the code page leaves undefined map to the C1 controls of the
// same value, as Windows maps them, so no stored byte is lost.
constexpr std::array<char16_t, 32> kCp1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

std::string cp1252ToUtf8(Bytes bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::uint8_t b : bytes) {
    if (b >= 0x80 && b < 0xA0) appendUtf8(out, kCp1252High[b - 0x80]);
    else appendUtf8(out, b);
  }
  return out;
}

// The `count` UTF-16 code units that `unitAt` gives, as UTF-8: a surrogate
// pair as its one character, a lone surrogate as U+FFFD (see appendUtf8).
// Plain ASCII, most of most texts, is copied across a byte at a time.
template <class UnitAt>
void appendUtf16(std::string& out, std::size_t count, UnitAt unitAt) {
  for (std::size_t i = 0; i < count; ++i) {
    char32_t u = unitAt(i);
    if (u < 0x80) {
      out.push_back(static_cast<char>(u));
      continue;
    }
    if (u >= 0xD800 && u < 0xDC00 && i + 1 < count) {
      const char32_t low = unitAt(i + 1);
      if (low >= 0xDC00 && low < 0xE000) {
        u = 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00);
        ++i;
      }
    }
    appendUtf8(out, u);
  }
}

void appendUtf16Units(std::string& out, const std::vector<char16_t>& units) {
  appendUtf16(out, units.size(), [&](std::size_t i) { return char32_t{units[i]}; });
}


}  // namespace

bool equalsIgnoreCaseAscii(std::string_view a, std::string_view b) {
  auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [&](char x, char y) { return lower(x) == lower(y); });
}

void appendUtf8(std::string& out, char32_t c) {
  if (c > 0x10FFFF || (c >= 0xD800 && c < 0xE000)) c = 0xFFFD;
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

std::string utf16leToUtf8(Bytes bytes) {
  std::string out;
  out.reserve(bytes.size() / 2);
  appendUtf16(out, bytes.size() / 2,
              [&](std::size_t i) { return static_cast<char32_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8)); });
  return out;
}

std::string decompressJet4Text(Bytes bytes) {
  // Compressed text of ASCII characters alone (no run switch, no byte above
  // 0x7F) is its own UTF-8: most stored text is that.
  if (std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b != 0 && b < 0x80; }))
    return std::string(bytes.begin(), bytes.end());
  std::vector<char16_t> units;
  units.reserve(bytes.size());
  bool compressed = true;
  std::size_t i = 0;
  while (i < bytes.size()) {
    if (bytes[i] == 0x00) {  // switches between one-byte and two-byte runs
      compressed = !compressed;
      ++i;
    } else if (compressed) {
      units.push_back(bytes[i]);
      ++i;
    } else if (i + 1 < bytes.size()) {
      units.push_back(static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8)));
      i += 2;
    } else {
      break;  // a lone last byte of a two-byte run carries no character
    }
  }
  std::string out;
  appendUtf16Units(out, units);
  return out;
}

std::string codePageToUtf8(Bytes bytes, std::uint16_t codePage) {
  if (codePage == 0 || codePage == 1252) return cp1252ToUtf8(bytes);
  // Other code pages are the system's to convert; one it does not know is
  // read as the default.
  if (std::optional<std::string> text = os::codePageToUtf8(codePage, bytes)) return *std::move(text);
  return cp1252ToUtf8(bytes);
}

TextCodec::TextCodec(JetVersion version, std::uint16_t codePage)
    : version_(version), codePage_(codePage) {}

std::string TextCodec::decode(Bytes stored, std::uint16_t columnCodePage) const {
  if (version_ == JetVersion::Jet3)
    return codePageToUtf8(stored, columnCodePage != 0 ? columnCodePage : codePage_);
  if (stored.size() >= 2 && stored[0] == 0xFF && stored[1] == 0xFE)
    return decompressJet4Text(stored.subspan(2));
  return utf16leToUtf8(stored);
}

}  // namespace jet
