// Encoding UTF-8 text into the form Access stores: the inverse of TextCodec.
//
// Jet 4 stores text as UCS-2 (UTF-16LE). A column marked for compression may
// instead hold FF FE followed by runs that a 00 byte switches between
// one-byte characters (U+0001..U+00FF) and plain two-byte ones; Access uses
// that form only when it is shorter, and never for a text holding a
// character whose low byte is zero (U+0000, U+0100, U+4E00, ...), which
// neither run can carry. A two-byte run never holds a character of the
// one-byte range either (its high byte, 00, reads as a switch to readers
// that look for 00 at every byte). Memo values are compressed only up to 1024
// characters. Jet 3 stores text in a single-byte Windows code page (the
// database's or the column's own).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "jet/base/format.h"
#include "jet/base/value.h"

namespace jet {

// Memo values longer than this many UTF-16 units are stored uncompressed.
inline constexpr std::size_t kMaxCompressedMemoUnits = 1024;

// The UTF-16 code units of a UTF-8 text. Throws Error(Invalid) for bytes that
// are not UTF-8.
std::u16string utf8ToUtf16(std::string_view text);

// The number of UTF-16 code units of a UTF-8 text (as utf8ToUtf16(text).size()).
std::size_t utf16Length(std::string_view text);

// Plain UTF-16LE bytes.
Binary utf16leBytes(const std::u16string& units);

// The compressed form (FF FE + runs) when it exists and is shorter than the
// plain form; otherwise the plain UTF-16LE bytes.
Binary jet4TextBytes(const std::u16string& units, bool mayCompress);

// The bytes of `text` in single-byte code page `codePage` (0 = 1252). Throws
// Error(Invalid) naming the first character the code page cannot hold.
Binary codePageBytes(std::string_view text, std::uint16_t codePage);

class TextEncoder {
 public:
  // `databaseCodePage` is the header's code page, used by Jet 3.
  TextEncoder(JetVersion version, std::uint16_t databaseCodePage);

  // The stored bytes of a Text or Memo value. `compressible` is the column's
  // compressed-Unicode flag (Jet 4); `columnCodePage` overrides the
  // database's code page when non-zero (Jet 3).
  Binary encode(std::string_view text, bool compressible, std::uint16_t columnCodePage) const;
  // The same into `out`, reusing its room where every character is
  // U+0001..U+00FF (most text: plain ASCII, accented Latin letters).
  // Returns the number of UTF-16 units of the text (as utf16Length(text)),
  // known on the way, which is what limits a Jet 4 Text column.
  std::size_t encode(std::string_view text, bool compressible, std::uint16_t columnCodePage, Binary& out) const;

 private:
  JetVersion version_;
  std::uint16_t codePage_;
};

}  // namespace jet
