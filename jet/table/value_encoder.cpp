// Values to stored column bytes (see value_encoder.h).
#include "jet/table/value_encoder.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include "jet/page/data_page_editor.h"

namespace jet {
namespace {

// Widens whichever of the four integer alternatives the value holds to 64 bits, so a caller need
// not match the column's width. A bool, a floating-point number or a Currency gives nothing, which
// integerFor() reports as the wrong kind.
std::optional<std::int64_t> integerOf(const Value& v) {
  if (auto p = std::get_if<std::uint8_t>(&v)) return *p;
  if (auto p = std::get_if<std::int16_t>(&v)) return *p;
  if (auto p = std::get_if<std::int32_t>(&v)) return *p;
  if (auto p = std::get_if<std::int64_t>(&v)) return *p;
  return std::nullopt;
}

[[noreturn]] void wrongKind(const ColumnDef& c) {
  throw Error(ErrorCode::Invalid, "column " + c.name + " (" + columnTypeName(c.typeCode) +
                                      ") cannot hold a value of that kind");
}

[[noreturn]] void outOfRange(const ColumnDef& c) {
  throw Error(ErrorCode::Invalid, "the value is out of range for column " + c.name + " (" +
                                      columnTypeName(c.typeCode) + ")");
}

// The result holds exactly the alternative T, whatever width came in, because encode() later takes
// it out with std::get<T>. An int32 of 200 for a Byte column comes back as a uint8; 300 is refused
// as above 255.
template <class T>
Value integerFor(const ColumnDef& c, const Value& v) {
  const auto n = integerOf(v);
  if (!n) wrongKind(c);
  if (*n < std::numeric_limits<T>::min() || *n > std::numeric_limits<T>::max()) outOfRange(c);
  return static_cast<T>(*n);
}

// Converts nothing. The reference points into `v`, so it is good only as long as `v` is.
template <class T>
const T& require(const ColumnDef& c, const Value& v) {
  if (auto p = std::get_if<T>(&v)) return *p;
  wrongKind(c);
}

// Whether a Decimal's magnitude has at most `digits` decimal digits: the
// four 32-bit limbs (most significant first) are divided by ten until zero.
bool fitsPrecision(const Decimal& d, std::uint8_t digits) {
  std::array<std::uint32_t, 4> limbs = d.limbs;
  int count = 0;
  auto isZero = [&] { return limbs[0] == 0 && limbs[1] == 0 && limbs[2] == 0 && limbs[3] == 0; };
  while (!isZero()) {
    std::uint64_t remainder = 0;
    for (auto& limb : limbs) {
      // The remainder of one limb becomes the high half of the next dividend. Limbs {0, 0, 1, 0},
      // which is 4294967296, leave remainder 1 at the third limb, and the fourth then becomes
      // 4294967296 / 10 = 429496729. The remainder is below ten, so the quotient fits in 32 bits.
      const std::uint64_t part = (remainder << 32) | limb;
      limb = static_cast<std::uint32_t>(part / 10);
      remainder = part % 10;
    }
    ++count;
  }
  return count <= digits;
}

// Into `out`'s room: the resize is no change when it held a value of the
// same column before.
template <class T>
void putLittleEndian(T value, Binary& out) {
  out.resize(sizeof(T));
  if constexpr (sizeof(T) == 1) {
    out[0] = static_cast<std::uint8_t>(value);
  } else {
    using U = std::conditional_t<sizeof(T) == 2, std::uint16_t,
                                 std::conditional_t<sizeof(T) == 4, std::uint32_t, std::uint64_t>>;
    // Taking the bit pattern lets floating-point and negative values share one loop, and the
    // shifts give the low byte first on a machine of either byte order: the int16 -2 is FFFE and
    // is written FE FF.
    U bits = std::bit_cast<U>(value);
    // Through a pointer of its own: a byte stored through out[i] might
    // change the vector's fields, which would be read again for each byte.
    std::uint8_t* to = out.data();
    for (std::size_t i = 0; i < sizeof(T); ++i) to[i] = static_cast<std::uint8_t>(bits >> (8 * i));
  }
}

}  // namespace

ValueEncoder::ValueEncoder(const Format& format, const TextEncoder& text) : format_(format), text_(text) {}

// A Boolean has no null here, just as normalize() turns a null Boolean into false.
Value ValueEncoder::emptyValue(const ColumnDef& column) {
  if (column.type() == ColumnType::Boolean) return false;
  return Null{};
}

Value ValueEncoder::normalize(const ColumnDef& c, const Value& v) const {
  std::optional<Binary> stored;
  return normalize(c, v, stored);
}

// Checks a value against its column and brings it to the one form encode() expects. After a normal
// return `storedText` has a value only for non-null text in a variable-length Text column;
// otherwise it is empty, so bytes of an earlier value are not taken for this one's.
Value ValueEncoder::normalize(const ColumnDef& c, const Value& v, std::optional<Binary>& storedText) const {
  // A Text value is encoded into the room `storedText` has.
  if (c.type() != ColumnType::Text || isNull(v)) storedText.reset();
  if (c.type() == ColumnType::Boolean) {
    if (isNull(v)) return false;
    return require<bool>(c, v);
  }
  if (isNull(v)) return Null{};
  switch (c.type()) {
    case ColumnType::Byte: return integerFor<std::uint8_t>(c, v);
    case ColumnType::Integer: return integerFor<std::int16_t>(c, v);
    case ColumnType::Long: return integerFor<std::int32_t>(c, v);
    case ColumnType::BigInt: return integerFor<std::int64_t>(c, v);
    case ColumnType::Currency: return require<Currency>(c, v);
    case ColumnType::DateTime: return require<DateTime>(c, v);
    case ColumnType::Guid: return require<Guid>(c, v);
    case ColumnType::Single:
      // A double is accepted only when a float holds it exactly: 0.5 passes, 0.1 is refused
      // because it changes on the way. NaN differs even from itself, so it needs its own
      // exemption.
      if (auto d = std::get_if<double>(&v)) {
        const auto f = static_cast<float>(*d);
        if (static_cast<double>(f) != *d && !std::isnan(*d)) outOfRange(c);
        return f;
      }
      return require<float>(c, v);
    case ColumnType::Double:
      if (auto f = std::get_if<float>(&v)) return static_cast<double>(*f);
      return require<double>(c, v);
    case ColumnType::Numeric: {
      const Decimal& d = require<Decimal>(c, v);
      // The scale is not stored with the value (see encode()), so a decimal with another scale
      // would read back as a different number. It is refused, not rescaled.
      if (d.scale != c.scale)
        throw Error(ErrorCode::Invalid, "column " + c.name + " holds decimals with " +
                                            std::to_string(c.scale) + " places, not " +
                                            std::to_string(d.scale));
      if (!fitsPrecision(d, c.precision)) outOfRange(c);
      return d;
    }
    case ColumnType::Text: {
      const std::string& text = require<std::string>(c, v);
      Binary& stored = storedText ? *storedText : storedText.emplace();
      std::size_t units = 0;
      // A failed encoding may leave the previous value's bytes in `stored`, so they are dropped
      // before the error goes on.
      try {
        units = textBytes(c, text, stored);
      } catch (...) {
        storedText.reset();
        throw;
      }
      // In Jet 4 the column length is in bytes at two a UTF-16 unit, so a length of 100 admits 50
      // units. Units are compared, not stored bytes, so compression does not make room for longer
      // text. In Jet 3 a character is one byte and the stored size is the count.
      const std::size_t limit = format_.isJet4() ? c.length / 2u : c.length;
      const std::size_t used = format_.isJet4() ? units : stored.size();
      if (used > limit) {
        storedText.reset();
        throw Error(ErrorCode::Invalid, "the text is too long for column " + c.name + " (" +
                                            std::to_string(limit) + " characters at most)");
      }
      if (c.isFixedLength()) {
        // `stored` was made from the text before padding, so it no longer matches what is
        // returned. With a limit of 10, a text of 3 units gets 7 spaces.
        storedText.reset();
        return text + std::string(limit - used, ' ');
      }
      return text;  // `stored` holds what encode() makes of it
    }
    case ColumnType::Memo: {
      const std::string& text = require<std::string>(c, v);
      (void)textBytes(c, text);  // refuses text the column cannot store
      return text;
    }
    case ColumnType::Binary: {
      Binary bytes = require<Binary>(c, v);
      if (bytes.size() > c.length)
        throw Error(ErrorCode::Invalid, "the value is too long for column " + c.name + " (" +
                                            std::to_string(c.length) + " bytes at most)");
      // Longer values were refused above, so this can only add zero bytes, not cut any off.
      if (c.isFixedLength()) bytes.resize(c.length, 0);
      return bytes;
    }
    case ColumnType::Ole: return require<Binary>(c, v);
    case ColumnType::ExtDateTime: {
      const auto stored = extDateTimeFromIso(require<std::string>(c, v));
      if (!stored)
        throw Error(ErrorCode::Invalid, "column " + c.name + " holds dates and times of years 1 to 9999 "
                                        "to 100 ns (\"YYYY-MM-DDTHH:MM:SS.fffffff\"), not \"" +
                                            std::get<std::string>(v) + "\"");
      // Returns the text made from the stored form, not the caller's own spelling, so the value
      // kept agrees with what a later read of those bytes gives.
      return *extDateTimeToIso(*stored);
    }
    default:
      throw Error(ErrorCode::Unsupported, "column " + c.name + " is of a type (" +
                                              columnTypeName(c.typeCode) +
                                              ") this program cannot write");
  }
}

Binary ValueEncoder::textBytes(const ColumnDef& c, const std::string& text) const {
  Binary out;
  textBytes(c, text, out);
  return out;
}

// Returns the UTF-16 units of the text in Jet 4, which normalize() holds against the column's
// limit. Fixed-length Jet 4 text is written plain whatever the column's flag says, since
// compression would make its size vary.
std::size_t ValueEncoder::textBytes(const ColumnDef& c, const std::string& text, Binary& out) const {
  const bool compressible = (c.extFlags & kColumnCompressedUnicode) != 0;
  if (format_.isJet4() && (c.type() == ColumnType::Memo || c.isFixedLength())) {
    const std::u16string units = utf8ToUtf16(text);
    // The units are counted first because the limit decides whether compression is tried: a memo
    // of 1024 units may be compressed, one of 1025 is not.
    if (c.type() == ColumnType::Memo) out = jet4TextBytes(units, compressible && units.size() <= kMaxCompressedMemoUnits);
    else out = utf16leBytes(units);
    return units.size();
  }
  return text_.encode(text, compressible, c.codePage, out);
}

StoredColumn ValueEncoder::encode(const ColumnDef& c, const Value& v) const {
  StoredColumn out;
  encode(c, v, out);
  return out;
}

// Expects a value that normalize() returned for the same column. There is no range or length check
// here, and std::get throws when the value holds another alternative, such as an int32 for a Byte
// column.
void ValueEncoder::encode(const ColumnDef& c, const Value& v, StoredColumn& out) const {
  // Every way below sets all of out.bytes.
  if (c.type() == ColumnType::Boolean) {
    out.bytes.clear();
    // The value of a Boolean is carried by `present` itself, with no bytes.
    out.present = std::get<bool>(v);
    return;
  }
  out.present = !isNull(v);
  if (!out.present) {
    out.bytes.clear();
    return;
  }
  switch (c.type()) {
    case ColumnType::Byte: return putLittleEndian(std::get<std::uint8_t>(v), out.bytes);
    case ColumnType::Integer: return putLittleEndian(std::get<std::int16_t>(v), out.bytes);
    case ColumnType::Long: return putLittleEndian(std::get<std::int32_t>(v), out.bytes);
    case ColumnType::BigInt: return putLittleEndian(std::get<std::int64_t>(v), out.bytes);
    case ColumnType::Currency: return putLittleEndian(std::get<Currency>(v).units, out.bytes);
    case ColumnType::Single: return putLittleEndian(std::get<float>(v), out.bytes);
    case ColumnType::Double: return putLittleEndian(std::get<double>(v), out.bytes);
    case ColumnType::DateTime: return putLittleEndian(std::get<DateTime>(v).days, out.bytes);
    case ColumnType::Guid: {
      const auto& g = std::get<Guid>(v).bytes;
      out.bytes.assign(g.begin(), g.end());
      return;
    }
    case ColumnType::Numeric: {
      const Decimal& d = std::get<Decimal>(v);
      // One sign byte, then the four limbs, most significant first, at offsets 1, 5, 9 and 13,
      // which fills the 17 bytes. Neither scale nor precision is written.
      out.bytes.assign(17, 0);
      out.bytes[0] = d.negative ? 0x80 : 0x00;
      for (std::size_t i = 0; i < 4; ++i) put32(out.bytes, 1 + 4 * i, d.limbs[i]);
      return;
    }
    case ColumnType::Text: out.bytes = textBytes(c, std::get<std::string>(v)); return;
    case ColumnType::ExtDateTime: {
      // value() relies on normalize() having accepted the text, and throws for text that does not
      // parse.
      const ExtDateTimeBytes stored = extDateTimeFromIso(std::get<std::string>(v)).value();
      out.bytes.assign(stored.begin(), stored.end());
      return;
    }
    case ColumnType::Binary: {
      const Binary& bytes = std::get<Binary>(v);
      out.bytes.assign(bytes.begin(), bytes.end());
      return;
    }
    // Memo and Ole values that are not null end here; their content comes from longValueContent().
    // Null ones have already returned above with `present` false.
    default:
      throw Error(ErrorCode::Unsupported, "column " + c.name + " is not stored in the row itself");
  }
}

// Null and empty stay apart: null gives no content, while an empty memo gives an empty Binary,
// since the two marker bytes of the compressed form are not shorter than nothing.
std::optional<Binary> ValueEncoder::longValueContent(const ColumnDef& c, const Value& v) const {
  if (isNull(v)) return std::nullopt;
  if (c.type() == ColumnType::Memo) return textBytes(c, std::get<std::string>(v));
  return std::get<Binary>(v);
}

}  // namespace jet
