// Bounds-checked little-endian reads from a byte span, and the stores that
// are their inverse.
//
// Every number the engine takes from a file goes through these helpers, so a
// structure that points outside its page or buffer becomes a jet::Error
// (Corrupt) naming what was being read, never an out-of-bounds access. The
// engine writes only where its own layout says, so a store out of bounds is
// an engine fault (Error(Internal)).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "jet/base/error.h"

namespace jet {

using Bytes = std::span<const std::uint8_t>;

[[noreturn]] inline void throwCorrupt(std::string_view what) {
  throw Error(ErrorCode::Corrupt, std::string(what));
}

// The refusal of requireRange(), out of its callers' way: every number read
// is checked, and the check is all that most reads should cost.
[[noreturn, gnu::cold, gnu::noinline]] inline void throwOutsideBuffer(Bytes data, std::size_t offset,
                                                                    std::size_t length, std::string_view what) {
  throwCorrupt(std::string(what) + " lies outside its buffer (offset " + std::to_string(offset) + ", length " +
               std::to_string(length) + ", buffer " + std::to_string(data.size()) + ")");
}

// Throws Corrupt unless [offset, offset + length) lies inside `data`.
inline void requireRange(Bytes data, std::size_t offset, std::size_t length,
                         std::string_view what) {
  if (offset > data.size() || length > data.size() - offset) [[unlikely]]
    throwOutsideBuffer(data, offset, length, what);
}

inline Bytes slice(Bytes data, std::size_t offset, std::size_t length, std::string_view what) {
  requireRange(data, offset, length, what);
  return data.subspan(offset, length);
}

inline std::uint8_t u8(Bytes data, std::size_t offset, std::string_view what) {
  requireRange(data, offset, 1, what);
  return data[offset];
}

inline std::uint16_t u16(Bytes data, std::size_t offset, std::string_view what) {
  requireRange(data, offset, 2, what);
  return static_cast<std::uint16_t>(data[offset] | (data[offset + 1] << 8));
}

inline std::uint32_t u24(Bytes data, std::size_t offset, std::string_view what) {
  requireRange(data, offset, 3, what);
  return static_cast<std::uint32_t>(data[offset]) |
         (static_cast<std::uint32_t>(data[offset + 1]) << 8) |
         (static_cast<std::uint32_t>(data[offset + 2]) << 16);
}

inline std::uint32_t u32(Bytes data, std::size_t offset, std::string_view what) {
  requireRange(data, offset, 4, what);
  return static_cast<std::uint32_t>(data[offset]) |
         (static_cast<std::uint32_t>(data[offset + 1]) << 8) |
         (static_cast<std::uint32_t>(data[offset + 2]) << 16) |
         (static_cast<std::uint32_t>(data[offset + 3]) << 24);
}

inline std::uint64_t u64(Bytes data, std::size_t offset, std::string_view what) {
  return static_cast<std::uint64_t>(u32(data, offset, what)) |
         (static_cast<std::uint64_t>(u32(data, offset + 4, what)) << 32);
}

inline void put16(std::span<std::uint8_t> out, std::size_t offset, std::uint16_t value) {
  JET_CHECK(offset <= out.size() && out.size() - offset >= 2, "a 2-byte store past the end of its bytes");
  out[offset] = static_cast<std::uint8_t>(value & 0xFF);
  out[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}

inline void put32(std::span<std::uint8_t> out, std::size_t offset, std::uint32_t value) {
  JET_CHECK(offset <= out.size() && out.size() - offset >= 4, "a 4-byte store past the end of its bytes");
  for (std::size_t i = 0; i < 4; ++i) out[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// Reads `width` (1, 2 or 4) bytes as an unsigned number.
inline std::uint32_t uN(Bytes data, std::size_t offset, std::size_t width, std::string_view what) {
  switch (width) {
    case 1: return u8(data, offset, what);
    case 2: return u16(data, offset, what);
    default: return u32(data, offset, what);
  }
}

}  // namespace jet
