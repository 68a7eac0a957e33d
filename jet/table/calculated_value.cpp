// Unwrapping calculated values (see calculated_value.h).
#include "jet/table/calculated_value.h"

#include <algorithm>

namespace jet {
namespace {

// Strips the wrapper from a calculated column's stored bytes and decodes a Decimal result, which
// must already be unwrapped.
constexpr std::size_t kLengthOffset = 16;
constexpr std::size_t kValueOffset = kLengthOffset + 4;
constexpr std::size_t kDecimalSize = 16;

}  // namespace

Bytes unwrapCalculatedValue(Bytes stored) {
  if (stored.size() < kValueOffset) return stored;
  const std::uint32_t length = u32(stored, kLengthOffset, "calculated value length");
  // A length larger than the data is cut to the bytes present; 31 stored bytes with length 8 give
  // min(8, 11) = 8, dropping the last 3.
  return stored.subspan(kValueOffset, std::min<std::size_t>(length, stored.size() - kValueOffset));
}

Decimal decodeCalculatedDecimal(Bytes value) {
  if (value.size() != kDecimalSize)
    throwCorrupt("a calculated Decimal value holds " + std::to_string(value.size()) + " bytes, not " +
                 std::to_string(kDecimalSize));
  Decimal d;
  d.scale = value[2];
  d.negative = value[3] != 0;
  if (d.scale > 28) throwCorrupt("a calculated Decimal value has a scale of " + std::to_string(d.scale));
  d.limbs[1] = u32(value, 4, "calculated Decimal value");   // bits 64-95
  // The low 64 bits are one little-endian number, so their upper half lies at 12, after the lower
  // at 8.
  d.limbs[2] = u32(value, 12, "calculated Decimal value");  // bits 32-63
  d.limbs[3] = u32(value, 8, "calculated Decimal value");   // bits 0-31
  return d;
}

}  // namespace jet
