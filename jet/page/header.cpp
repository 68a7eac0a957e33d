// Database header decoding (see header.h).
#include "jet/page/header.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include "jet/base/error.h"

namespace jet {
namespace {

// Turns the first bytes of a database file into a Header, and supplies the RC4 key stream that
// masks part of them. decodeHeader() tests the signature, engine name and version byte while the
// data is still masked, since these lie before the masked area and the version picks the Format
// whose offsets the later steps need. It then unmasks a copy and reads the settings from that. No
// state is kept between calls, and a header that fails a test ends in an Error, not a partly
// filled result.
constexpr std::size_t kEngineNameLength = 15;
// The fixed RC4 key of the header mask, as stored (little-endian 0x6B39DAC7).
constexpr std::uint8_t kHeaderKey[4] = {0xC7, 0xDA, 0x39, 0x6B};

// Data too short to hold `text` counts as no match, so the comparison never reads past the end.
bool startsWith(Bytes data, std::size_t offset, std::string_view text) {
  if (data.size() < offset + text.size()) return false;
  return std::memcmp(data.data() + offset, text.data(), text.size()) == 0;
}

// Java-style double to int conversion, which Access's password mask uses:
// truncation, NaN as 0, out-of-range values clamped.
std::int32_t saturatingInt(double value) {
  if (std::isnan(value)) return 0;
  // Both limits are tested before the cast, because converting an out-of-range double to an
  // integer is undefined in C++.
  if (value >= static_cast<double>(std::numeric_limits<std::int32_t>::max()))
    return std::numeric_limits<std::int32_t>::max();
  if (value <= static_cast<double>(std::numeric_limits<std::int32_t>::min()))
    return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(value);
}

// Expects the header already unmasked. With no password the field holds just the repeated day
// count, or zeros in Jet 3, so any byte left after the XOR means one is set. For creation date
// 36526.5 the day count is 36526 (0x8EAE), and an empty field reads AE 8E 00 00 over and over.
bool passwordIsSet(Bytes header, const Format& format, double creationDate) {
  Bytes stored = slice(header, format.passwordOffset, format.passwordLength, "password field");
  std::uint8_t dateMask[4] = {0, 0, 0, 0};
  if (format.isJet4()) {
    // Jet 4 masks the password once more with the creation date's day count.
    auto days = static_cast<std::uint32_t>(saturatingInt(creationDate));
    for (int i = 0; i < 4; ++i) dateMask[i] = static_cast<std::uint8_t>(days >> (8 * i));
  }
  for (std::size_t i = 0; i < stored.size(); ++i)
    if ((stored[i] ^ dateMask[i % 4]) != 0) return true;
  return false;
}

}  // namespace

// `key` must not be empty, as its size is a divisor. XOR undoes itself, so the same call both
// masks and unmasks.
void rc4(std::span<const std::uint8_t> key, std::span<std::uint8_t> data) {
  std::uint8_t s[256];
  for (int i = 0; i < 256; ++i) s[i] = static_cast<std::uint8_t>(i);
  std::uint8_t j = 0;
  for (int i = 0; i < 256; ++i) {
    // The casts to one byte keep each index modulo 256, inside `s`.
    j = static_cast<std::uint8_t>(j + s[i] + key[i % key.size()]);
    std::swap(s[i], s[j]);
  }
  std::uint8_t a = 0, b = 0;
  for (auto& byte : data) {
    a = static_cast<std::uint8_t>(a + 1);
    b = static_cast<std::uint8_t>(b + s[a]);
    std::swap(s[a], s[b]);
    byte ^= s[static_cast<std::uint8_t>(s[a] + s[b])];
  }
}

std::vector<std::uint8_t> headerMask(std::size_t length) {
  std::vector<std::uint8_t> mask(length, 0);
  // XOR over zeros leaves the key stream itself.
  rc4(kHeaderKey, mask);
  return mask;
}

std::string_view fileFormatName(FileFormat f) {
  switch (f) {
    case FileFormat::Jet3: return "Access 97";
    case FileFormat::Jet4: return "Access 2000";
    case FileFormat::Ace12: return "Access 2007";
    case FileFormat::Ace14: return "Access 2010";
    case FileFormat::Ace16: return "Access 2016";
    case FileFormat::Ace17: return "Access 2019";
  }
  return "Access";
}

Header decodeHeader(Bytes first) {
  const std::size_t signatureBytes = std::min(first.size(), sizeof kHeaderSignature);
  if (signatureBytes < sizeof kHeaderSignature ||
      std::memcmp(first.data(), kHeaderSignature, signatureBytes) != 0)
    throw Error(ErrorCode::NotAccess, "not an Access database (no Jet header signature)");
  if (startsWith(first, kEngineNameOffset, "MSISAM Database"))
    throw Error(ErrorCode::Unsupported, "a Microsoft Money (MSISAM) file, not an Access database");
  // Comes before the engine name test, so that a file cut inside the name is reported as
  // truncated, not as foreign.
  if (first.size() < kEngineNameOffset + kEngineNameLength)
    throw Error(ErrorCode::Truncated, "the file ends inside the database header (truncated)");
  // The version byte alone decides the format, as for other readers: the
  // name is checked only to tell an Access file from another.
  const bool ace = startsWith(first, kEngineNameOffset, "Standard ACE DB");
  if (!ace && !startsWith(first, kEngineNameOffset, "Standard Jet DB"))
    throw Error(ErrorCode::NotAccess, "not an Access database (unknown engine name)");
  if (first.size() < kHeaderBytes)
    throw Error(ErrorCode::Truncated, "the file ends inside the database header (truncated)");

  Header h;
  const std::uint8_t versionByte = first[kVersionOffset];
  switch (versionByte) {
    case 0x00: h.fileFormat = FileFormat::Jet3; break;
    case 0x01: h.fileFormat = FileFormat::Jet4; break;
    case 0x02: h.fileFormat = FileFormat::Ace12; break;
    case 0x03: h.fileFormat = FileFormat::Ace14; break;
    case 0x05: h.fileFormat = FileFormat::Ace16; break;
    case 0x06: h.fileFormat = FileFormat::Ace17; break;
    default:
      // 0x04 was never used by an Access release; a later one may change
      // more than this engine knows.
      throw Error(ErrorCode::Unsupported, std::string("an unknown ") + (ace ? "ACE" : "Jet") +
                                              " format version (" + std::to_string(versionByte) +
                                              ")");
  }
  h.version = h.fileFormat == FileFormat::Jet3 ? JetVersion::Jet3 : JetVersion::Jet4;
  const Format& format = h.format();

  // `first` is a read-only view, so the mask is removed in a copy.
  std::vector<std::uint8_t> plain(first.begin(), first.begin() + kHeaderBytes);
  const auto mask = headerMask(format.headerMaskLength);
  for (std::size_t i = 0; i < mask.size(); ++i) plain[format.headerMaskOffset + i] ^= mask[i];
  Bytes header(plain);

  h.codePage = u16(header, format.codePageOffset, "code page");
  h.sortOrder = format.sortOrderLength == 2 ? u16(header, format.sortOrderOffset, "sort order")
                                            : u32(header, format.sortOrderOffset, "sort order");
  h.encodingKey = u32(header, format.encodingKeyOffset, "encoding key");
  // Offset 0 marks a format without a creation date; the field then stays 0.
  if (format.creationDateOffset != 0)
    h.creationDate = std::bit_cast<double>(u64(header, format.creationDateOffset, "creation date"));
  // Must follow the creation date, which the Jet 4 password mask is built from.
  h.hasPassword = passwordIsSet(header, format, h.creationDate);
  return h;
}

}  // namespace jet
