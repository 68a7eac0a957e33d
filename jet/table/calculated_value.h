// The stored form of a calculated column's value (Access 2010 and later).
//
// Access keeps the last result of a calculated column's expression in the
// row, in the row's variable part whatever the result's type, wrapped in 23
// bytes: 16 bytes Access leaves zero, the 4-byte length of the value, the
// value, and 3 bytes more. A Memo result is a long value whose data is so
// wrapped; a Yes/No result is one byte (non-zero for Yes) rather than a bit
// of the null mask; a Decimal result has a form of its own (see
// decodeCalculatedDecimal()). Other results are stored as in a column of
// their type.
#pragma once

#include <cstdint>

#include "jet/base/bytes.h"
#include "jet/base/value.h"

namespace jet {

// Bytes the wrapper adds around a calculated value.
inline constexpr std::size_t kCalculatedWrapperSize = 23;

// The value inside the wrapper: the bytes after the length, no more than
// the length says. Bytes too short to hold a wrapper are taken as the
// value itself, as other readers take them.
Bytes unwrapCalculatedValue(Bytes stored);

// A calculated Decimal, 16 bytes laid out as the Windows DECIMAL: 2 bytes
// Access leaves alone, the scale (at most 28), the sign (0x80 negative),
// the high 32 bits of the 96-bit magnitude and then its low 64 bits, all
// little-endian. Throws Error(Corrupt) for bytes not of that form.
Decimal decodeCalculatedDecimal(Bytes value);

}  // namespace jet
