// Decoding the text Access stores into UTF-8.
//
// Jet 4 stores text as UCS-2 (UTF-16LE), optionally in Access's compressed
// form: a value starting FF FE switches, at each 00 byte, between runs of
// one-byte characters (U+0001..U+00FF) and runs of plain two-byte ones.
// Jet 3 stores text in a Windows code page (the database's, or a column's
// own); Windows-1252 is built in, other code pages go through iconv where the
// platform has it and otherwise fall back to 1252.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "jet/base/bytes.h"
#include "jet/base/format.h"

namespace jet {

class TextCodec {
 public:
  // `codePage` is the database's code page (header), used by Jet 3.
  TextCodec(JetVersion version, std::uint16_t codePage);

  JetVersion version() const { return version_; }
  std::uint16_t codePage() const { return codePage_; }

  // Decodes a stored Text/Memo value or a name. `columnCodePage` (Jet 3)
  // overrides the database's when non-zero.
  std::string decode(Bytes stored, std::uint16_t columnCodePage = 0) const;

 private:
  JetVersion version_;
  std::uint16_t codePage_;
};

// Compares names as Access does for ASCII letters: without regard to case.
bool equalsIgnoreCaseAscii(std::string_view a, std::string_view b);

// Appends the UTF-8 form of a code point (U+FFFD for invalid ones).
void appendUtf8(std::string& out, char32_t codePoint);
// Plain UTF-16LE (an odd last byte is ignored; lone surrogates become U+FFFD).
std::string utf16leToUtf8(Bytes bytes);
// Access's compressed Unicode form, without the FF FE marker.
std::string decompressJet4Text(Bytes bytes);
// A single-byte Windows code page.
std::string codePageToUtf8(Bytes bytes, std::uint16_t codePage);

}  // namespace jet
