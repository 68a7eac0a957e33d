// Memo and OLE values ("long values").
//
// In the row such a value is a 12-byte header: a 30-bit length with a 2-bit
// kind, a row pointer and a stamp. Kind 0x80: the data follows the header in
// the row. Kind 0x40: the data is one row of an LVAL page. Kind 0x00: the
// data is a chain of LVAL rows, each starting with a pointer to the next.
#pragma once

#include <cstddef>
#include <cstdint>

#include "jet/base/bytes.h"
#include "jet/base/format.h"
#include "jet/pager/page_cache.h"
#include "jet/base/value.h"

namespace jet {

// The kind bits of the header's first 32-bit word; the rest is the length.
inline constexpr std::uint32_t kLongValueKindMask = 0xC0000000u;
inline constexpr std::uint32_t kLongValueInline = 0x80000000u;  // data in the row
inline constexpr std::uint32_t kLongValueOneRow = 0x40000000u;  // one LVAL row
inline constexpr std::uint32_t kLongValueChain = 0x00000000u;   // a chain of LVAL rows
// The header a long value has in its row: length and kind, row pointer, 4 more bytes.
inline constexpr std::size_t kLongValueHeaderSize = 12;

// Reads the whole value described by `stored` (header + any inline data).
// Throws Error(Corrupt) for a bad header, a pointer to a page that is not a
// data page, a row past its page, a chain that loops or ends early.
Binary readLongValue(PageCache& pages, const Format& format, Bytes stored);

}  // namespace jet
