// The database header (page 0): which format the file is in, and the
// settings stored in its masked part.
//
// Access 2007 and later (.accdb, "Standard ACE DB") keep the Jet 4 layout
// throughout: the same header, pages, rows and indexes, with a few column
// types more. Their version byte says which Access made the format; it
// decides what those files may hold (see FileFormat), never their layout.
//
// From offset 0x18 on, 126 (Jet 3) or 128 (Jet 4 and ACE) bytes of the header are
// XOR-ed with the key stream of RC4 under a fixed key; decodeHeader() removes
// that mask and reads the code page, sort order, encoding key and whether a
// database password is set. The password itself is never kept or returned.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "jet/base/bytes.h"
#include "jet/base/format.h"

namespace jet {

// Which Access's format a file is in, from the version byte at 0x14.
enum class FileFormat : std::uint8_t {
  Jet3 = 0x00,   // Access 97
  Jet4 = 0x01,   // Access 2000-2003
  Ace12 = 0x02,  // Access 2007 (.accdb)
  Ace14 = 0x03,  // Access 2010 (.accdb): calculated columns, the newer General order
  Ace16 = 0x05,  // Access 2016 (.accdb): a file holding a Large Number column
  Ace17 = 0x06,  // Access 2019 and later (.accdb)
};

// Whether the format is one of Access 2007 and later (.accdb).
inline bool isAce(FileFormat f) { return static_cast<std::uint8_t>(f) >= 0x02; }
// "Access 2000" ... "Access 2019": the Access whose format it is.
std::string_view fileFormatName(FileFormat f);

struct Header {
  JetVersion version = JetVersion::Jet4;  // the layout: Jet 3, or Jet 4 (also ACE)
  FileFormat fileFormat = FileFormat::Jet4;
  std::uint16_t codePage = 0;     // Windows code page of Jet 3 text
  std::uint32_t sortOrder = 0;    // database collation (LCID, Jet 4 with version)
  std::uint32_t encodingKey = 0;  // non-zero: pages are RC4-encoded
  bool hasPassword = false;
  double creationDate = 0;        // Jet 4 only

  const Format& format() const { return Format::of(version); }
  bool isAce() const { return jet::isAce(fileFormat); }
};

// Bytes every Jet header starts with, where the engine's name follows
// ("Standard Jet DB", or "Standard ACE DB" for Access 2007 and later files)
// and where the version byte (FileFormat) lies.
inline constexpr std::uint8_t kHeaderSignature[4] = {0x00, 0x01, 0x00, 0x00};
inline constexpr std::size_t kEngineNameOffset = 0x04;
inline constexpr std::size_t kVersionOffset = 0x14;

// The number of header bytes decodeHeader() needs.
inline constexpr std::size_t kHeaderBytes = 0x100;

// Tells the format from the first bytes of a file and decodes the header.
// Throws Error(NotAccess) for a file that is no Jet database,
// Error(Unsupported) for other Jet variants and unknown version bytes.
// Messages do not name the file; the caller adds that.
Header decodeHeader(Bytes first);

// The RC4 key stream that masks the header (first `length` bytes).
std::vector<std::uint8_t> headerMask(std::size_t length);

// RC4: XORs `data` with the key stream of `key`.
void rc4(std::span<const std::uint8_t> key, std::span<std::uint8_t> data);

}  // namespace jet
