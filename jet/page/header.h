// The database header (page 0): which format the file is in, and the
// settings stored in its masked part.
//
// From offset 0x18 on, 126 (Jet 3) or 128 (Jet 4) bytes of the header are
// XOR-ed with the key stream of RC4 under a fixed key; decodeHeader() removes
// that mask and reads the code page, sort order, encoding key and whether a
// database password is set. The password itself is never kept or returned.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "jet/base/bytes.h"
#include "jet/base/format.h"

namespace jet {

struct Header {
  JetVersion version = JetVersion::Jet4;
  std::uint16_t codePage = 0;     // Windows code page of Jet 3 text
  std::uint32_t sortOrder = 0;    // database collation (LCID, Jet 4 with version)
  std::uint32_t encodingKey = 0;  // non-zero: pages are RC4-encoded
  bool hasPassword = false;
  double creationDate = 0;        // Jet 4 only

  const Format& format() const { return Format::of(version); }
};

// Bytes every Jet header starts with, where the engine's name follows
// ("Standard Jet DB", or "Standard ACE DB" for Access 2007 files) and where
// the version byte lies (0 Jet 3, 1 Jet 4, 2 and up ACE).
inline constexpr std::uint8_t kHeaderSignature[4] = {0x00, 0x01, 0x00, 0x00};
inline constexpr std::size_t kEngineNameOffset = 0x04;
inline constexpr std::size_t kVersionOffset = 0x14;

// The number of header bytes decodeHeader() needs.
inline constexpr std::size_t kHeaderBytes = 0x100;

// Tells the format from the first bytes of a file and decodes the header.
// Throws Error(NotAccess) for a file that is no Jet database, Error(Accdb)
// for an Access 2007+ file, Error(Unsupported) for other Jet variants.
// Messages do not name the file; the caller adds that.
Header decodeHeader(Bytes first);

// The RC4 key stream that masks the header (first `length` bytes).
std::vector<std::uint8_t> headerMask(std::size_t length);

// RC4: XORs `data` with the key stream of `key`.
void rc4(std::span<const std::uint8_t> key, std::span<std::uint8_t> data);

}  // namespace jet
