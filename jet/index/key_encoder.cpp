// Index key layout of every indexable column type (see key_encoder.h).
#include "jet/index/key_encoder.h"

#include <array>
#include <bit>
#include <type_traits>

namespace jet {
namespace {

constexpr std::uint8_t kAscendingFlag = 0x7F;
constexpr std::uint8_t kAscendingNull = 0x00;
constexpr std::uint8_t kYes = 0x00;
constexpr std::uint8_t kNo = 0xFF;
constexpr std::uint8_t kDecimalSignUp = 0xFF;  // zero and above; inverted below zero

// Binary and GUID keys: 8-byte groups, each followed by 9 when more data
// follows or by the count of real bytes in the (zero-padded) last group.
constexpr std::size_t kBinaryGroup = 8;
// One above the largest real count, 8, so a longer value sorts after one that ends at the same
// group.
constexpr std::uint8_t kBinaryMoreFollows = 9;

void invert(KeyBytes& bytes, std::size_t from, std::size_t to) {
  for (std::size_t i = from; i < to; ++i) bytes[i] = static_cast<std::uint8_t>(~bytes[i]);
}

template <class UInt>
void appendBigEndian(KeyBytes& out, UInt value) {
  // The shift must be signed: the loop ends when it drops below zero. A 16-bit value uses shifts 8
  // and 0.
  for (int shift = static_cast<int>(sizeof(UInt) * 8) - 8; shift >= 0; shift -= 8)
    out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// Two's complement integers: sign bit flipped so negatives sort first.
template <class Int>
void appendInteger(KeyBytes& out, Int value) {
  using UInt = std::make_unsigned_t<Int>;
  const std::size_t start = out.size();
  appendBigEndian(out, static_cast<UInt>(value));
  // Big-endian order puts the sign bit in the first byte. As 16-bit keys, -1 (FF FF) becomes 7F
  // FF, 0 becomes 80 00 and 1 becomes 80 01.
  out[start] ^= 0x80;
}

// IEEE numbers: positives get the sign bit set, negatives are inverted
// whole, so that larger magnitudes of negatives sort first.
template <class Float, class UInt>
void appendFloating(KeyBytes& out, Float value) {
  const auto bits = std::bit_cast<UInt>(value);
  const std::size_t start = out.size();
  appendBigEndian(out, bits);
  // As floats, -2 (C0 00 00 00) becomes 3F FF FF FF, -1 (BF 80 00 00) becomes 40 7F FF FF, and 1
  // (3F 80 00 00) becomes BF 80 00 00.
  if (out[start] & 0x80) invert(out, start, out.size());
  else out[start] ^= 0x80;
}

// `ascending` matters inside: a descending key leaves the "more follows"
// bytes as they are and inverts everything else.
void appendBinary(KeyBytes& out, std::span<const std::uint8_t> data, bool ascending) {
  std::size_t pos = 0;
  // Strictly greater, so a full last group is left for the code below: 8 bytes end with count 8,
  // and 16 bytes give one group with 9 and one with 8.
  while (data.size() - pos > kBinaryGroup) {
    const std::size_t start = out.size();
    out.insert(out.end(), data.begin() + pos, data.begin() + pos + kBinaryGroup);
    // Inverted before the 9 is pushed. Inverted counts run from F7 to FE, so the plain 9 stays
    // below them and longer values come first going down.
    if (!ascending) invert(out, start, out.size());
    out.push_back(kBinaryMoreFollows);
    pos += kBinaryGroup;
  }
  // Reached only for empty data, since the loop otherwise leaves 1 to 8 bytes. The part is then
  // the flag byte alone.
  if (pos == data.size()) return;
  const std::size_t start = out.size();
  const std::size_t rest = data.size() - pos;
  out.insert(out.end(), data.begin() + pos, data.end());
  out.insert(out.end(), kBinaryGroup - rest, 0);
  out.push_back(static_cast<std::uint8_t>(rest));
  if (!ascending) invert(out, start, out.size());
}

// A GUID is stored with its first three groups little-endian; its key is
// the GUID in reading order.
std::array<std::uint8_t, 16> guidInReadingOrder(const Guid& guid) {
  const auto& b = guid.bytes;
  return {b[3], b[2], b[1], b[0], b[5], b[4], b[7], b[6],
          b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]};
}

bool isZero(const Decimal& d) {
  for (std::uint32_t limb : d.limbs)
    if (limb != 0) return false;
  return true;
}

// The part going up; a descending column inverts it after, as a whole or
// all but the sign byte (see key_encoder.h).
void appendDecimal(KeyBytes& out, const Decimal& d) {
  const bool negative = d.negative && !isZero(d);
  const std::size_t start = out.size();
  out.push_back(kDecimalSignUp);
  for (std::uint32_t limb : d.limbs) appendBigEndian(out, limb);
  if (negative) invert(out, start, out.size());
}

// The value part of a fixed-size number, before any inversion for a
// descending column. Returns false for a value that does not fit the column.
bool appendNumber(ColumnType type, const Value& value, KeyBytes& out) {
  if (type == ColumnType::Byte) {
    const auto* v = std::get_if<std::uint8_t>(&value);
    if (v) out.push_back(*v);
    return v != nullptr;
  }
  if (type == ColumnType::Integer) {
    const auto* v = std::get_if<std::int16_t>(&value);
    if (v) appendInteger(out, *v);
    return v != nullptr;
  }
  if (type == ColumnType::Long) {
    const auto* v = std::get_if<std::int32_t>(&value);
    if (v) appendInteger(out, *v);
    return v != nullptr;
  }
  if (type == ColumnType::BigInt) {  // as Long, 8 bytes
    const auto* v = std::get_if<std::int64_t>(&value);
    if (v) appendInteger(out, *v);
    return v != nullptr;
  }
  if (type == ColumnType::Currency) {
    const auto* v = std::get_if<Currency>(&value);
    if (v) appendInteger(out, v->units);
    return v != nullptr;
  }
  if (type == ColumnType::Single) {
    const auto* v = std::get_if<float>(&value);
    if (v) appendFloating<float, std::uint32_t>(out, *v);
    return v != nullptr;
  }
  if (type == ColumnType::Double) {
    const auto* v = std::get_if<double>(&value);
    if (v) appendFloating<double, std::uint64_t>(out, *v);
    return v != nullptr;
  }
  if (type == ColumnType::DateTime) {
    const auto* v = std::get_if<DateTime>(&value);
    if (v) appendFloating<double, std::uint64_t>(out, v->days);
    return v != nullptr;
  }
  return false;
}

std::uint8_t inverted(std::uint8_t b) { return static_cast<std::uint8_t>(~b); }

// A Date/Time Extended key: the 42 stored bytes in groups of 8, each group
// followed by a tab, then the last 2 and a fixed tail. Going down every byte
// but the tabs is inverted.
constexpr std::size_t kExtDateGroup = 8;
constexpr std::uint8_t kExtDateSeparator = 0x09;
constexpr std::array<std::uint8_t, 7> kExtDateTail{0, 0, 0, 0, 0, 0, 0x02};

void appendExtDateTime(KeyBytes& out, const ExtDateTimeBytes& stored, bool ascending) {
  const auto put = [&](std::uint8_t b) { out.push_back(ascending ? b : inverted(b)); };
  for (std::size_t i = 0; i < stored.size(); ++i) {
    put(stored[i]);
    if (i % kExtDateGroup == kExtDateGroup - 1) out.push_back(kExtDateSeparator);
  }
  for (std::uint8_t b : kExtDateTail) put(b);
}

}  // namespace

bool appendKeyPart(const KeyColumn& column, const Value& value, KeyBytes& out) {
  const auto type = static_cast<ColumnType>(column.typeCode);
  const std::uint8_t flag = column.ascending ? kAscendingFlag : inverted(kAscendingFlag);

  if (type == ColumnType::Boolean) {
    // Yes/No is never null in a key; a missing value counts as No.
    const auto* yes = std::get_if<bool>(&value);
    if (!yes && !isNull(value)) return false;
    const std::uint8_t stored = (yes && *yes) ? kYes : kNo;
    out.push_back(flag);
    out.push_back(column.ascending ? stored : inverted(stored));
    return true;
  }
  if (isNull(value)) {
    out.push_back(column.ascending ? kAscendingNull : inverted(kAscendingNull));
    return true;
  }

  const std::size_t start = out.size();
  out.push_back(flag);
  bool ok = false;
  switch (type) {
    case ColumnType::Text:
    case ColumnType::Memo:
      if (auto text = std::get_if<std::string>(&value))
        ok = appendTextKey(column.collation, *text, column.ascending, out);
      break;
    case ColumnType::Guid:
      if (auto guid = std::get_if<Guid>(&value)) {
        const auto ordered = guidInReadingOrder(*guid);
        appendBinary(out, ordered, column.ascending);
        ok = true;
      }
      break;
    case ColumnType::Binary:
      if (auto bytes = std::get_if<Binary>(&value)) {
        appendBinary(out, *bytes, column.ascending);
        ok = true;
      }
      break;
    case ColumnType::Numeric:
      if (auto d = std::get_if<Decimal>(&value); d && d->scale == column.scale) {
        const std::size_t sign = out.size();
        appendDecimal(out, *d);
        if (!column.ascending) invert(out, column.decimalSignInverts ? sign : sign + 1, out.size());
        ok = true;
      }
      break;
    case ColumnType::ExtDateTime:
      if (auto text = std::get_if<std::string>(&value))
        if (auto stored = extDateTimeFromIso(*text)) {
          appendExtDateTime(out, *stored, column.ascending);
          ok = true;
        }
      break;
    default:
      ok = appendNumber(type, value, out);
      if (ok && !column.ascending) invert(out, start + 1, out.size());
      break;
  }
  if (!ok) out.resize(start);
  return ok;
}

IndexKeyEncoder::IndexKeyEncoder(const TableDef& table, const RealIndexDef& index,
                                 JetVersion version, std::uint16_t databaseCodePage,
                                 bool accdb) {
  for (const IndexColumnDef& indexColumn : index.columns) {
    const int position = table.columnPosition(indexColumn.columnNumber);
    if (position < 0)
      throwCorrupt("table " + table.name + ": index " + std::to_string(index.number) +
                   " names column number " + std::to_string(indexColumn.columnNumber) +
                   ", which the table does not have");
    const ColumnDef& def = table.columns[static_cast<std::size_t>(position)];
    KeyColumn column;
    column.typeCode = def.typeCode;
    column.ascending = indexColumn.ascending;
    column.scale = def.scale;
    column.position = position;
    column.decimalSignInverts = accdb;
    if (isTextType(def.typeCode))
      column.collation = textCollationFor(version, def.sortOrder,
                                          def.codePage != 0 ? def.codePage : databaseCodePage,
                                          def.sortOrderVersion);
    columns_.push_back(column);
  }
}

// Room for a key of numbers, dates and short texts at once, so that a key is
// not moved as it grows by a byte or two at a time.
constexpr std::size_t kKeyRoomPerColumn = 16;

std::optional<KeyBytes> IndexKeyEncoder::encode(const Row& row) const {
  KeyBytes key;
  key.reserve(kKeyRoomPerColumn * columns_.size());
  for (const KeyColumn& column : columns_) {
    const auto position = static_cast<std::size_t>(column.position);
    if (position >= row.size() || !appendKeyPart(column, row[position], key)) return std::nullopt;
  }
  return key;
}

std::optional<KeyBytes> IndexKeyEncoder::encodeValues(std::span<const Value> values) const {
  if (values.size() > columns_.size()) return std::nullopt;
  KeyBytes key;
  key.reserve(kKeyRoomPerColumn * values.size());
  for (std::size_t i = 0; i < values.size(); ++i)
    if (!appendKeyPart(columns_[i], values[i], key)) return std::nullopt;
  return key;
}

bool IndexKeyEncoder::allKeyColumnsNull(const Row& row) const {
  for (const KeyColumn& column : columns_) {
    const auto position = static_cast<std::size_t>(column.position);
    // A Yes/No column always has a key value, so an index containing one never counts as all null.
    if (column.typeCode == static_cast<std::uint8_t>(ColumnType::Boolean)) return false;
    // Unlike in encode(), a column beyond the end of the row counts as null here.
    if (position < row.size() && !isNull(row[position])) return false;
  }
  return true;
}

}  // namespace jet
