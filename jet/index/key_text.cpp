// Text index keys in Access's "General" sort order (see key_text.h).
#include "jet/index/key_text.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>

#include "jet/index/key_text_jet4.h"
#include "jet/table/text_decoder.h"

namespace jet {
namespace {

// --- Jet 3 (Access 97) "General" ------------------------------------------
//
// One entry per Windows-1252 byte: its code bytes (one or two; 0 = no code
// known) and, for an accented letter, the accent that follows the text in
// the key. Learned from the index entries Access 97 wrote in
// testIndexCodesV1997.mdb, whose tables hold each byte between letters
// ("AA?AA", "a?a"); checked against every text index of the Access 97
// samples by the tests. 0x00 cannot occur in text and 0x1A does not occur in
// those files, so neither has a code.
struct General97Code {
  // Zero here makes textKeyKnows() refuse the character, so appendGeneral97() is never handed a
  // byte whose code would put a stray 00 into the middle of a key.
  std::uint8_t first;
  std::uint8_t second;  // 0: a one-byte code
  // Must stay below 16, since appendGeneral97() writes it as a single nibble; the largest in the
  // table is 10.
  std::uint8_t accent;  // 0: no accent
};

constexpr std::array<General97Code, 256> kGeneral97 = {{
    {0x00, 0x00, 0}, {0x10, 0x00, 0}, {0x10, 0x00, 0}, {0x10, 0x00, 0}, {0x10, 0x00, 0}, {0x10, 0x00, 0}, {0x10, 0x00, 0}, {0x10, 0x00, 0},  // 00
    {0x10, 0x00, 0}, {0x11, 0x00, 0}, {0x10, 0x00, 0}, {0x10, 0x00, 0}, {0x10, 0x00, 0}, {0x10, 0x00, 0}, {0x10, 0x00, 0}, {0x10, 0x00, 0},  // 08
    {0x10, 0x00, 0}, {0x10, 0x00, 0}, {0x10, 0x00, 0}, {0x10, 0x00, 0}, {0x10, 0x00, 0}, {0x10, 0x00, 0}, {0x10, 0x00, 0}, {0x10, 0x00, 0},  // 10
    {0x10, 0x00, 0}, {0x10, 0x00, 0}, {0x00, 0x00, 0}, {0x10, 0x00, 0}, {0x10, 0x00, 0}, {0x10, 0x00, 0}, {0x10, 0x00, 0}, {0x10, 0x00, 0},  // 18
    {0x11, 0x00, 0}, {0x12, 0x00, 0}, {0x13, 0x00, 0}, {0x14, 0x00, 0}, {0x15, 0x00, 0}, {0x16, 0x00, 0}, {0x17, 0x00, 0}, {0x18, 0x00, 0},  // 20
    {0x19, 0x00, 0}, {0x1A, 0x00, 0}, {0x1B, 0x00, 0}, {0x1C, 0x00, 0}, {0x1D, 0x00, 0}, {0x1E, 0x00, 0}, {0x1F, 0x00, 0}, {0x20, 0x00, 0},  // 28
    {0x56, 0x00, 0}, {0x57, 0x00, 0}, {0x58, 0x00, 0}, {0x59, 0x00, 0}, {0x5A, 0x00, 0}, {0x5B, 0x00, 0}, {0x5C, 0x00, 0}, {0x5D, 0x00, 0},  // 30
    {0x5E, 0x00, 0}, {0x5F, 0x00, 0}, {0x21, 0x00, 0}, {0x22, 0x00, 0}, {0x23, 0x00, 0}, {0x24, 0x00, 0}, {0x25, 0x00, 0}, {0x26, 0x00, 0},  // 38
    {0x27, 0x00, 0}, {0x60, 0x00, 0}, {0x61, 0x00, 0}, {0x62, 0x00, 0}, {0x64, 0x00, 0}, {0x66, 0x00, 0}, {0x67, 0x00, 0}, {0x68, 0x00, 0},  // 40
    {0x69, 0x00, 0}, {0x6A, 0x00, 0}, {0x6B, 0x00, 0}, {0x6C, 0x00, 0}, {0x6D, 0x00, 0}, {0x6F, 0x00, 0}, {0x70, 0x00, 0}, {0x72, 0x00, 0},  // 48
    {0x73, 0x00, 0}, {0x74, 0x00, 0}, {0x75, 0x00, 0}, {0x76, 0x00, 0}, {0x77, 0x00, 0}, {0x78, 0x00, 0}, {0x7A, 0x00, 0}, {0x7B, 0x00, 0},  // 50
    {0x7C, 0x00, 0}, {0x7D, 0x00, 0}, {0x7E, 0x00, 0}, {0x28, 0x00, 0}, {0x29, 0x00, 0}, {0x2A, 0x00, 0}, {0x2B, 0x00, 0}, {0x2C, 0x00, 0},  // 58
    {0x2D, 0x00, 0}, {0x60, 0x00, 0}, {0x61, 0x00, 0}, {0x62, 0x00, 0}, {0x64, 0x00, 0}, {0x66, 0x00, 0}, {0x67, 0x00, 0}, {0x68, 0x00, 0},  // 60
    {0x69, 0x00, 0}, {0x6A, 0x00, 0}, {0x6B, 0x00, 0}, {0x6C, 0x00, 0}, {0x6D, 0x00, 0}, {0x6F, 0x00, 0}, {0x70, 0x00, 0}, {0x72, 0x00, 0},  // 68
    {0x73, 0x00, 0}, {0x74, 0x00, 0}, {0x75, 0x00, 0}, {0x76, 0x00, 0}, {0x77, 0x00, 0}, {0x78, 0x00, 0}, {0x7A, 0x00, 0}, {0x7B, 0x00, 0},  // 70
    {0x7C, 0x00, 0}, {0x7D, 0x00, 0}, {0x7E, 0x00, 0}, {0x2E, 0x00, 0}, {0x2F, 0x00, 0}, {0x30, 0x00, 0}, {0x31, 0x00, 0}, {0x10, 0x00, 0},  // 78
    {0x10, 0x00, 0}, {0x10, 0x00, 0}, {0x18, 0x00, 0}, {0x32, 0x00, 0}, {0x13, 0x00, 0}, {0x33, 0x00, 0}, {0x34, 0x00, 0}, {0x35, 0x00, 0},  // 80
    {0x36, 0x00, 0}, {0x37, 0x00, 0}, {0x76, 0x00, 10}, {0x18, 0x00, 0}, {0x72, 0x66, 0}, {0x10, 0x00, 0}, {0x10, 0x00, 0}, {0x10, 0x00, 0},  // 88
    {0x10, 0x00, 0}, {0x18, 0x00, 0}, {0x18, 0x00, 0}, {0x13, 0x00, 0}, {0x13, 0x00, 0}, {0x38, 0x00, 0}, {0x1E, 0x00, 0}, {0x1E, 0x00, 0},  // 90
    {0x39, 0x00, 0}, {0x3A, 0x00, 0}, {0x76, 0x00, 10}, {0x18, 0x00, 0}, {0x72, 0x66, 0}, {0x10, 0x00, 0}, {0x10, 0x00, 0}, {0x7D, 0x00, 6},  // 98
    {0x11, 0x00, 0}, {0x3B, 0x00, 0}, {0x3C, 0x00, 0}, {0x3D, 0x00, 0}, {0x3E, 0x00, 0}, {0x3F, 0x00, 0}, {0x40, 0x00, 0}, {0x41, 0x00, 0},  // A0
    {0x42, 0x00, 0}, {0x43, 0x00, 0}, {0x44, 0x00, 0}, {0x13, 0x00, 0}, {0x45, 0x00, 0}, {0x1E, 0x00, 0}, {0x46, 0x00, 0}, {0x47, 0x00, 0},  // A8
    {0x48, 0x00, 0}, {0x49, 0x00, 0}, {0x58, 0x00, 0}, {0x59, 0x00, 0}, {0x4A, 0x00, 0}, {0x4B, 0x00, 0}, {0x4C, 0x00, 0}, {0x4D, 0x00, 0},  // B0
    {0x4E, 0x00, 0}, {0x57, 0x00, 0}, {0x4F, 0x00, 0}, {0x13, 0x00, 0}, {0x50, 0x00, 0}, {0x51, 0x00, 0}, {0x52, 0x00, 0}, {0x53, 0x00, 0},  // B8
    {0x60, 0x00, 3}, {0x60, 0x00, 4}, {0x60, 0x00, 5}, {0x60, 0x00, 7}, {0x60, 0x00, 6}, {0x60, 0x00, 8}, {0x60, 0x66, 0}, {0x62, 0x00, 9},  // C0
    {0x66, 0x00, 3}, {0x66, 0x00, 4}, {0x66, 0x00, 5}, {0x66, 0x00, 6}, {0x6A, 0x00, 3}, {0x6A, 0x00, 4}, {0x6A, 0x00, 5}, {0x6A, 0x00, 6},  // C8
    {0x65, 0x00, 0}, {0x70, 0x00, 7}, {0x72, 0x00, 3}, {0x72, 0x00, 4}, {0x72, 0x00, 5}, {0x72, 0x00, 7}, {0x72, 0x00, 6}, {0x54, 0x00, 0},  // D0
    {0x81, 0x00, 0}, {0x78, 0x00, 3}, {0x78, 0x00, 4}, {0x78, 0x00, 5}, {0x78, 0x00, 6}, {0x7D, 0x00, 4}, {0x7F, 0x00, 0}, {0x76, 0x76, 0},  // D8
    {0x60, 0x00, 3}, {0x60, 0x00, 4}, {0x60, 0x00, 5}, {0x60, 0x00, 7}, {0x60, 0x00, 6}, {0x60, 0x00, 8}, {0x60, 0x66, 0}, {0x62, 0x00, 9},  // E0
    {0x66, 0x00, 3}, {0x66, 0x00, 4}, {0x66, 0x00, 5}, {0x66, 0x00, 6}, {0x6A, 0x00, 3}, {0x6A, 0x00, 4}, {0x6A, 0x00, 5}, {0x6A, 0x00, 6},  // E8
    {0x65, 0x00, 0}, {0x70, 0x00, 7}, {0x72, 0x00, 3}, {0x72, 0x00, 4}, {0x72, 0x00, 5}, {0x72, 0x00, 7}, {0x72, 0x00, 6}, {0x55, 0x00, 0},  // F0
    {0x81, 0x00, 0}, {0x78, 0x00, 3}, {0x78, 0x00, 4}, {0x78, 0x00, 5}, {0x78, 0x00, 6}, {0x7D, 0x00, 4}, {0x7F, 0x00, 0}, {0x7D, 0x00, 6},  // F8
}};

// The accents of a Jet 3 key are 4-bit values after the text, introduced and
// closed by a 0 nibble. Before each accent stands one placeholder nibble for
// every letter since the previous accent that has accented forms (a, c, e,
// i, n, o, s, u, y: letters whose code is that of an accented letter); other
// characters get none. Access 97 wrote "AAA-\xC1" as codes then 02 22 40.
constexpr std::uint8_t kAccentPlaceholder = 0x2;

// Worked out from kGeneral97 at compile time, so it follows any change to the table. The byte 41
// has code 60, which C1 shares with accent 4, so it is true; 2D has code 1E, which no accented
// entry shares, so it is false.
constexpr std::array<bool, 256> kHasAccentedForms = [] {
  std::array<bool, 256> result{};
  for (std::size_t b = 0; b < 256; ++b) {
    const General97Code& code = kGeneral97[b];
    // Two-code characters and accented ones stay false. C6 begins with 60 like a plain A, yet its
    // second code 66 keeps it from earning a placeholder.
    if (code.second != 0 || code.accent != 0) continue;
    for (const General97Code& other : kGeneral97)
      if (other.accent != 0 && other.second == 0 && other.first == code.first) result[b] = true;
  }
  return result;
}();

// Packs nibbles into bytes, the high half first. After an odd number of them the low half of the
// last byte is 0.
class NibbleWriter {
 public:
  void put(std::uint8_t nibble) {
    // The first put() must push a byte, because the other branch writes into bytes_.back(); high_
    // starting as true sees to that. A nibble above 15 would spill into its neighbour in that
    // branch.
    if (high_) bytes_.push_back(static_cast<std::uint8_t>(nibble << 4));
    else bytes_.back() |= nibble;
    high_ = !high_;
  }
  const std::vector<std::uint8_t>& bytes() const { return bytes_; }

 private:
  std::vector<std::uint8_t> bytes_;
  bool high_ = true;
};

// Writes the codes straight to `out` and gathers the accents aside, as they may only follow the
// last code. The bytes 6E E9 give codes 70 66 and nibbles 0, 2 (the placeholder for 6E), 4, 0, so
// the key is 70 66 02 40.
void appendGeneral97(const std::string& cp1252, std::vector<std::uint8_t>& out) {
  std::optional<NibbleWriter> accents;
  unsigned pendingLetters = 0;
  // The loop variable is unsigned because plain char may be signed, and a byte from 80 up would
  // then index before the start of the table.
  for (unsigned char b : cp1252) {
    const General97Code& code = kGeneral97[b];
    out.push_back(code.first);
    if (code.second != 0) out.push_back(code.second);
    // Letters are only counted here. Their placeholders are written when an accent follows, so
    // those after the last accent leave nothing in the key.
    if (code.accent == 0) {
      if (kHasAccentedForms[b]) ++pendingLetters;
      continue;
    }
    // The opening 0 nibble is written once, at the first accent; that the writer exists at all
    // later tells whether the text had one.
    if (!accents) {
      accents.emplace();
      accents->put(0);
    }
    // Counting down to zero also resets the count, so the next accent's placeholders start from
    // this letter.
    for (; pendingLetters > 0; --pendingLetters) accents->put(kAccentPlaceholder);
    accents->put(code.accent);
  }
  // Without accents the key ends in a lone 00, which sorts before any accented twin: 61 gives 60
  // 00 and E1 gives 60 04 00.
  if (!accents) {
    out.push_back(0x00);
    return;
  }
  accents->put(0);
  out.insert(out.end(), accents->bytes().begin(), accents->bytes().end());
}

// --- Shared ----------------------------------------------------------------

// Access keys at most this many characters of a text.
constexpr std::size_t kMaxKeyCharacters = 255;

// The lead byte's top bits give the length of each sequence. A continuation byte in lead position,
// or a lead of F8 and up, matches no length and fails the whole text.
std::optional<std::u32string> decodeUtf8(std::string_view utf8) {
  std::u32string out;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    const std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3
                             : (lead >> 3) == 0x1E ? 4 : 0;
    // The bounds test must come before the inner loop, which reads up to length - 1 bytes past the
    // lead.
    if (length == 0 || i + length > utf8.size()) return std::nullopt;
    // The shift leaves just the lead's payload bits: 1F for two bytes, 0F for three, 07 for four.
    // A single byte is taken whole, as the mask would cost it bit 6. C3 81 gives 3, then 3 << 6 |
    // 1 = C1.
    char32_t c = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(utf8[i + k]);
      if ((next & 0xC0) != 0x80) return std::nullopt;
      c = (c << 6) | (next & 0x3F);
    }
    out.push_back(c);
    i += length;
  }
  return out;
}

// The text Access keys: the first 255 characters as stored (UTF-16 units
// in Jet 4, bytes in Jet 3), without trailing spaces.
void trimForKey(std::u32string& text, bool countUtf16Units) {
  // `units` measures stored length and `keep` counts whole characters; they differ once a
  // character takes two UTF-16 units.
  std::size_t units = 0, keep = 0;
  for (; keep < text.size(); ++keep) {
    // A surrogate pair is never split: with 254 units used, a character above FFFF would make 256
    // and is left out whole.
    units += (countUtf16Units && text[keep] > 0xFFFF) ? 2 : 1;
    if (units > kMaxKeyCharacters) break;
  }
  // The cut comes before the spaces are dropped, so spaces that only become trailing through the
  // cut go too: 250 letters, 10 spaces and a word key as the 250 letters.
  text.resize(keep);
  while (!text.empty() && text.back() == U' ') text.pop_back();
}

// Windows-1252 byte of a character, as Windows maps it (the five unassigned
// bytes stand for U+0081, U+008D, U+008F, U+0090, U+009D).
std::optional<std::uint8_t> toCp1252(char32_t c) {
  // U+0080 to U+009F are left to the table below, since Windows-1252 gives most of those bytes to
  // other characters.
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<std::uint8_t>(c);
  // Built once, on the first call that gets this far, by decoding each byte from 80 to 9F.
  static const std::array<char32_t, 32> high = [] {
    std::array<char32_t, 32> table{};
    for (std::uint8_t b = 0x80; b < 0xA0; ++b) {
      const std::uint8_t byte[1] = {b};
      const auto decoded = decodeUtf8(codePageToUtf8(Bytes(byte, 1), 1252));
      const char32_t c = decoded && decoded->size() == 1 ? (*decoded)[0] : 0xFFFD;
      // A byte that does not decode to one proper character stands for the code point of its own
      // number. No entry is therefore U+FFFD, and that character has no byte.
      table[b - 0x80] = c == 0xFFFD ? char32_t{b} : c;
    }
    return table;
  }();
  for (std::size_t i = 0; i < high.size(); ++i)
    if (high[i] == c) return static_cast<std::uint8_t>(0x80 + i);
  return std::nullopt;
}

}  // namespace

// Jet 4 ignores `codePage`, and the other versions ignore `sortOrderVersion`.
TextCollation textCollationFor(JetVersion version, std::uint16_t sortOrder,
                               std::uint16_t codePage, std::uint8_t sortOrderVersion) {
  if (sortOrder != kGeneralSortOrder) return TextCollation::Unsupported;
  if (version == JetVersion::Jet4)
    return sortOrderVersion == 0   ? TextCollation::GeneralLegacy
           : sortOrderVersion == 1 ? TextCollation::General2010
                                   : TextCollation::Unsupported;
  return codePage == 1252 ? TextCollation::General97 : TextCollation::General97Ascii;
}

// Builds text for people only; a language named here does not mean keys can be made for it. Order
// 1033 with version 1 gives "sort order 1033 (General) of Access 2010 and later", and an LCID not
// in the list shows as its number alone.
std::string describeSortOrder(std::uint16_t sortOrder, std::uint8_t sortOrderVersion) {
  struct Named {
    std::uint16_t lcid;
    const char* language;
  };
  static constexpr Named kNames[] = {
      {1025, "Arabic"},     {1028, "Chinese, Taiwan"}, {1029, "Czech"},       {1030, "Danish"},
      {1032, "Greek"},      {1033, "General"},         {1034, "Spanish, traditional"},
      {1035, "Finnish"},    {1037, "Hebrew"},          {1038, "Hungarian"},   {1039, "Icelandic"},
      {1041, "Japanese"},   {1042, "Korean"},          {1043, "Dutch"},       {1044, "Norwegian"},
      {1045, "Polish"},     {1048, "Romanian"},        {1049, "Cyrillic"},    {1050, "Croatian"},
      {1051, "Slovak"},     {1053, "Swedish"},         {1054, "Thai"},        {1055, "Turkish"},
      {1058, "Ukrainian"},  {1060, "Slovenian"},       {1061, "Estonian"},    {1062, "Latvian"},
      {1063, "Lithuanian"}, {1066, "Vietnamese"},      {2052, "Chinese, PRC"},
      {3082, "Spanish, modern"},
  };
  std::string out = "sort order " + std::to_string(sortOrder);
  for (const Named& n : kNames)
    if (n.lcid == sortOrder) out = out + " (" + n.language + ")";
  if (sortOrderVersion != 0)
    out += sortOrderVersion == 1 ? " of Access 2010 and later"
                                 : ", version " + std::to_string(sortOrderVersion);
  return out;
}

// appendTextKey() relies on this answer: a true for either Jet 3 collation also means toCp1252()
// has a byte for the character.
bool textKeyKnows(TextCollation collation, char32_t c) {
  switch (collation) {
    case TextCollation::General97: {
      const auto b = toCp1252(c);
      return b && kGeneral97[*b].first != 0;
    }
    case TextCollation::General97Ascii:
      // The range test must come first, as `c` may be far beyond the table's 256 entries.
      return c < 0x80 && kGeneral97[c].first != 0;
    case TextCollation::GeneralLegacy:
      return generalLegacyKnows(c);
    case TextCollation::General2010:
      return general2010Knows(c);
    case TextCollation::Unsupported:
      break;
  }
  return false;
}

// Every check that can fail runs before the first byte is written, which is what keeps `out`
// unchanged on false.
bool appendTextKey(TextCollation collation, std::string_view utf8, bool ascending,
                   std::vector<std::uint8_t>& out) {
  if (collation == TextCollation::Unsupported) return false;
  auto text = decodeUtf8(utf8);
  if (!text) return false;
  const bool jet4 = collation == TextCollation::GeneralLegacy || collation == TextCollation::General2010;
  // Trimming precedes the check for known codes, so a character without one beyond the limit does
  // not stop the text from being keyed.
  trimForKey(*text, jet4);
  for (char32_t c : *text)
    if (!textKeyKnows(collation, c)) return false;

  if (jet4) {
    // The direction is passed down because a descending Jet 4 key also has a final 00 that is not
    // inverted.
    appendGeneralLegacyKey(*text, ascending, out, collation == TextCollation::General2010);
    return true;
  }
  std::string bytes;
  // Dereferencing is sound only because textKeyKnows() has accepted each character above.
  for (char32_t c : *text) bytes.push_back(static_cast<char>(*toCp1252(c)));
  // `out` may already hold the flag byte and earlier columns, so the inversion must begin here.
  // Descending, 60 00 becomes 9F FF.
  const std::size_t start = out.size();
  appendGeneral97(bytes, out);
  if (!ascending)
    for (std::size_t i = start; i < out.size(); ++i) out[i] = static_cast<std::uint8_t>(~out[i]);
  return true;
}

}  // namespace jet
