// Row reading and decoding (see row.h).
#include "jet/table/row.h"

#include <bit>

#include "jet/page/data_page.h"
#include "jet/table/calculated_value.h"
#include "jet/table/long_value.h"

namespace jet {
namespace {

// Access moves a row at most once; a longer chain means a corrupt page.
constexpr int kMaxOverflowHops = 4;

class NullMask {
 public:
  NullMask(Bytes mask, std::uint32_t rowColumns) : mask_(mask), rowColumns_(rowColumns) {}
  // Set = the value is present (or, for Yes/No, true). Columns added after
  // the row was written are past its mask and read as null / false.
  bool isSet(std::uint16_t number) const {
    return number < rowColumns_ && (mask_[number / 8] & (1u << (number % 8))) != 0;
  }

 private:
  Bytes mask_;
  std::uint32_t rowColumns_;
};

// Start offsets of the variable-length values of a row, plus the end offset
// of the last one: entry i and i + 1 bound value i.
// They are read into `room`, whose memory is reused from row to row.
class VarOffsets {
 public:
  VarOffsets(Bytes row, const Format& format, std::size_t nullMaskSize,
             std::vector<std::uint32_t>& room)
      : offsets_(room) {
    readVarOffsets(row, format, nullMaskSize, offsets_);
  }

  std::size_t count() const { return offsets_.empty() ? 0 : offsets_.size() - 1; }
  std::uint32_t start(std::size_t i) const { return offsets_[i]; }
  std::uint32_t end(std::size_t i) const { return offsets_[i + 1]; }

 private:
  std::vector<std::uint32_t>& offsets_;
};

template <class T>
T readLe(Bytes b) {
  if constexpr (sizeof(T) == 1) {
    return static_cast<T>(b[0]);
  } else if constexpr (sizeof(T) == 2) {
    return static_cast<T>(u16(b, 0, "value"));
  } else if constexpr (sizeof(T) == 4) {
    return std::bit_cast<T>(u32(b, 0, "value"));
  } else {
    return std::bit_cast<T>(u64(b, 0, "value"));
  }
}

Decimal readDecimal(Bytes b, std::uint8_t scale) {
  Decimal d;
  d.negative = b[0] != 0;
  // Four little-endian 32-bit groups, the most significant first.
  for (std::size_t i = 0; i < 4; ++i) d.limbs[i] = u32(b, 1 + 4 * i, "decimal value");
  d.scale = scale;
  return d;
}

Value decodeFixedType(const ColumnDef& c, Bytes b, const TextCodec& text) {
  const std::uint32_t size = fixedTypeSize(c.typeCode);
  if (size != 0 && b.size() != size)
    throwCorrupt("column " + c.name + " holds " + std::to_string(b.size()) + " bytes, not " +
                 std::to_string(size));
  switch (c.type()) {
    case ColumnType::Byte: return readLe<std::uint8_t>(b);
    case ColumnType::Integer: return readLe<std::int16_t>(b);
    case ColumnType::Long: return readLe<std::int32_t>(b);
    case ColumnType::Currency: return Currency{readLe<std::int64_t>(b)};
    case ColumnType::Single: return readLe<float>(b);
    case ColumnType::Double: return readLe<double>(b);
    case ColumnType::DateTime: return DateTime{readLe<double>(b)};
    case ColumnType::Guid: {
      Guid g;
      std::copy(b.begin(), b.end(), g.bytes.begin());
      return g;
    }
    case ColumnType::Numeric: return readDecimal(b, c.scale);
    case ColumnType::Text: return text.decode(b, c.codePage);
    case ColumnType::Complex: return readLe<std::int32_t>(b);
    case ColumnType::BigInt: return readLe<std::int64_t>(b);
    case ColumnType::ExtDateTime: {
      std::optional<std::string> iso = extDateTimeToIso(b);
      if (!iso) throwCorrupt("column " + c.name + " holds no Date/Time Extended value");
      return std::move(*iso);
    }
    default: return Binary(b.begin(), b.end());
  }
}

// A calculated column's value from its stored bytes (see calculated_value.h);
// `longValue` reads a long value's data.
template <class ReadLong>
Value decodeCalculated(const ColumnDef& c, Bytes stored, const TextCodec& text, ReadLong&& longValue) {
  const std::uint8_t type = c.resultType != 0 ? c.resultType : c.typeCode;
  if (isLongValueType(type)) {
    const Binary data = longValue(stored);
    const Bytes value = unwrapCalculatedValue(data);
    if (type == static_cast<std::uint8_t>(ColumnType::Ole)) return Binary(value.begin(), value.end());
    return text.decode(value, c.codePage);
  }
  const Bytes value = unwrapCalculatedValue(stored);
  switch (static_cast<ColumnType>(type)) {
    case ColumnType::Boolean: return !value.empty() && value[0] != 0;
    case ColumnType::Text: return text.decode(value, c.codePage);
    case ColumnType::Numeric:
      if (value.empty()) return Null{};
      return decodeCalculatedDecimal(value);
    default: break;
  }
  // A fixed-size result may be stored empty: no value.
  if (fixedTypeSize(type) != 0 && value.empty()) return Null{};
  ColumnDef asResult = c;
  asResult.typeCode = type;
  return decodeFixedType(asResult, value, text);
}

}  // namespace

std::vector<std::uint32_t> readVarOffsets(Bytes row, const Format& format, std::size_t nullMaskSize) {
  std::vector<std::uint32_t> offsets;
  readVarOffsets(row, format, nullMaskSize, offsets);
  return offsets;
}

void readVarOffsets(Bytes row, const Format& format, std::size_t nullMaskSize,
                    std::vector<std::uint32_t>& offsets) {
  offsets.clear();
  std::size_t tableStart = 0;  // where the offset table begins
  if (format.rowVarOffsetSize == 2) {
    if (row.size() < nullMaskSize + 2 + 2) throwCorrupt("the row is too short for its offset table");
    const std::size_t countAt = row.size() - nullMaskSize - 2;
    const std::uint32_t count = u16(row, countAt, "variable column count");
    if (std::size_t{count} * 2 + 2 > countAt) throwCorrupt("the row's variable offset table does not fit");
    tableStart = countAt - 2 * (std::size_t{count} + 1);
    for (std::uint32_t i = 0; i <= count; ++i)
      offsets.push_back(u16(row, countAt - 2 - 2 * std::size_t{i}, "variable column offset"));
  } else {
    // One-byte offsets; each jump table entry names the first value whose
    // offset lies another 256 bytes further on.
    if (row.size() < nullMaskSize + 2) throwCorrupt("the row is too short for its offset table");
    const std::size_t countAt = row.size() - nullMaskSize - 1;
    const std::uint32_t count = row[countAt];
    std::size_t jumps = (row.size() - 1) / kJet3JumpSpan;
    if (jumps + count + 1 > countAt) throwCorrupt("the row's variable offset table does not fit");
    const std::size_t firstEntry = countAt - jumps - 1;
    tableStart = firstEntry - count;
    // The number of jumps follows from the row size, so the last may be a
    // filler that no value uses.
    if ((firstEntry - count) / kJet3JumpSpan < jumps) --jumps;
    std::size_t used = 0;
    for (std::uint32_t i = 0; i <= count; ++i) {
      while (used < jumps && row[countAt - 1 - used] == i) ++used;
      offsets.push_back(row[firstEntry - i] + kJet3JumpSpan * static_cast<std::uint32_t>(used));
    }
  }
  // The values lie between the column count and the offset table, in order.
  for (std::size_t i = 0; i + 1 < offsets.size(); ++i)
    if (offsets[i] < format.rowColumnCountSize || offsets[i] > offsets[i + 1] || offsets[i + 1] > tableStart)
      throwCorrupt("variable column " + std::to_string(i) + " has impossible offsets (" +
                   std::to_string(offsets[i]) + " to " + std::to_string(offsets[i + 1]) + ")");
}

RowReader::RowReader(PageCache& pages, const Format& format, const TextCodec& text)
    : pages_(pages), format_(format), text_(text) {}

std::uint32_t RowReader::slotCount(const Page& page) const {
  return dataPageSlotCount(page.bytes(), format_);
}

template <class Fetch>
std::optional<Bytes> RowReader::findRow(const TableDef& table, RowLocation location, Fetch&& fetch) {
  RowLocation at = location;
  for (int hop = 0;; ++hop) {
    const Bytes bytes = fetch(at.page);
    requireDataPage(bytes, at.page, "a row location");
    if (u32(bytes, format_.dataTdefOffset, "page owner") != table.tdefPage)
      throwCorrupt("page " + std::to_string(at.page) + " does not belong to table " + table.name);
    const RowSlot slot = dataPageSlot(bytes, format_, at.row, hop > 0);
    // A moved row's new copy is marked deleted so that scans skip it; it is
    // read only through the pointer left at the old place.
    if (hop == 0 && slot.deleted()) return std::nullopt;
    if (!slot.moved()) return bytes.subspan(slot.start, slot.length());
    if (hop == kMaxOverflowHops) throwCorrupt("a moved row's pointers form a chain or loop");
    if (slot.length() < 4) throwCorrupt("a moved row's pointer is cut short");
    at = RowLocation::fromPointer(u32(bytes, slot.start, "moved row pointer"));
  }
}

std::optional<StoredRow> RowReader::locate(const TableDef& table, RowLocation location) {
  PagePtr held;
  const std::optional<Bytes> row = findRow(table, location, [&](std::uint32_t number) {
    held = pages_.get(number);
    return held->bytes();
  });
  if (!row) return std::nullopt;
  const auto start = static_cast<std::uint16_t>(row->data() - held->bytes().data());
  return StoredRow{held, start, static_cast<std::uint16_t>(start + row->size())};
}

std::optional<Row> RowReader::read(const TableDef& table, RowLocation location,
                                   const ColumnMask* only) {
  Row values;
  if (!readInto(table, location, only, values)) return std::nullopt;
  return values;
}

bool RowReader::readInto(const TableDef& table, RowLocation location, const ColumnMask* only,
                         Row& values) {
  values.clear();
  // A row without long values asked for is decoded from its page's bytes
  // lent by the cache, which no other read touches meanwhile; a long value
  // reads other pages, so then the row's page is held.
  std::optional<StoredRow> stored;
  std::optional<Bytes> row;
  if (readsLongValues(table, only)) {
    stored = locate(table, location);
    if (stored) row = stored->bytes();
  } else {
    row = findRow(table, location, [&](std::uint32_t number) { return pages_.peek(number); });
  }
  if (!row) return false;
  try {
    decodeInto(table, *row, only, values);
    return true;
  } catch (const Error& e) {
    values.clear();
    if (e.code() != ErrorCode::Corrupt) throw;
    throw e.within("table " + table.name + ", row " + std::to_string(location.row) + " of page " +
                   std::to_string(location.page));
  }
}

void RowReader::prefetch(std::span<const RowLocation> next) const {
  const std::uint32_t pageSize = pages_.pageSize();
  // Three passes, each asking for what the one before it brought near:
  // within a pass the requests go out together, so a batch waits for memory
  // about three times, however many rows it holds.
  for (const RowLocation& location : next) pages_.prefetchEntry(location.page);
  for (const RowLocation& location : next)
    if (const std::uint8_t* page = pages_.keptBytes(location.page)) {
      __builtin_prefetch(page);
      const std::size_t slotAt = format_.dataRowTableOffset + 2 * std::size_t{location.row};
      if (slotAt < pageSize) __builtin_prefetch(page + slotAt);
    }
  for (const RowLocation& location : next)
    if (const std::uint8_t* page = pages_.keptBytes(location.page)) {
      const std::size_t slotAt = format_.dataRowTableOffset + 2 * std::size_t{location.row};
      if (slotAt + 2 > pageSize) continue;
      // The row runs from its offset up to where the one before it starts;
      // its end (null mask, offset table) is read first.
      const std::size_t start = (page[slotAt] | (page[slotAt + 1] << 8)) & kRowOffsetMask;
      const std::size_t end =
          location.row == 0 ? pageSize
                            : ((page[slotAt - 2] | (page[slotAt - 1] << 8)) & kRowOffsetMask);
      if (start < pageSize) __builtin_prefetch(page + start);
      if (end > start && end <= pageSize) __builtin_prefetch(page + end - 1);
    }
}

bool RowReader::readsLongValues(const TableDef& table, const ColumnMask* only) {
  for (std::size_t position = 0; position < table.columns.size(); ++position) {
    const ColumnDef& c = table.columns[position];
    const ColumnType type = static_cast<ColumnType>(c.resultType != 0 ? c.resultType : c.typeCode);
    if ((type == ColumnType::Memo || type == ColumnType::Ole) &&
        (!only || (position < only->size() && (*only)[position])))
      return true;
  }
  return false;
}

Row RowReader::decode(const TableDef& table, Bytes row, const ColumnMask* only) {
  Row values;
  decodeInto(table, row, only, values);
  return values;
}

void RowReader::decodeInto(const TableDef& table, Bytes row, const ColumnMask* only, Row& values) {
  values.clear();
  const std::uint32_t rowColumns = uN(row, 0, format_.rowColumnCountSize, "row column count");
  const std::size_t nullMaskSize = (rowColumns + 7) / 8;
  if (row.size() < format_.rowColumnCountSize + nullMaskSize)
    throwCorrupt("the row is shorter than its null mask");
  const NullMask nulls(row.last(nullMaskSize), rowColumns);

  std::optional<VarOffsets> varOffsets;
  auto variable = [&]() -> const VarOffsets& {
    // One decode at a time per thread uses it (decoding calls no decode).
    thread_local std::vector<std::uint32_t> room;
    if (!varOffsets) varOffsets.emplace(row, format_, nullMaskSize, room);
    return *varOffsets;
  };

  values.reserve(table.columns.size());
  for (std::size_t position = 0; position < table.columns.size(); ++position) {
    const ColumnDef& c = table.columns[position];
    if (only && (position >= only->size() || !(*only)[position])) {
      values.emplace_back(Null{});
      continue;
    }
    if (c.type() == ColumnType::Boolean && !c.isCalculated()) {
      values.emplace_back(nulls.isSet(c.number));
      continue;
    }
    if (!nulls.isSet(c.number)) {
      values.emplace_back(Null{});
      continue;
    }
    if (c.isFixedLength() && !c.isCalculated()) {
      const std::uint32_t size = fixedTypeSize(c.typeCode) != 0 ? fixedTypeSize(c.typeCode) : c.length;
      const std::size_t at = format_.rowColumnCountSize + std::size_t{c.fixedOffset};
      // The message is made only for a row that does not hold the value.
      if (at > row.size() || size > row.size() - at) requireRange(row, at, size, "column " + c.name);
      const Bytes data = row.subspan(at, size);
      values.push_back(decodeFixedType(c, data, text_));
      continue;
    }
    const VarOffsets& offsets = variable();
    if (c.varIndex >= offsets.count()) {  // column added after the row was written
      values.emplace_back(Null{});
      continue;
    }
    const Bytes data = row.subspan(offsets.start(c.varIndex),
                                   offsets.end(c.varIndex) - offsets.start(c.varIndex));
    if (c.isCalculated()) {
      values.push_back(decodeCalculated(c, data, text_, [&](Bytes stored) {
        return readLongValue(pages_, format_, stored);
      }));
      continue;
    }
    switch (c.type()) {
      case ColumnType::Text: values.emplace_back(text_.decode(data, c.codePage)); break;
      case ColumnType::Memo: {
        const Binary stored = readLongValue(pages_, format_, data);
        values.emplace_back(text_.decode(stored, c.codePage));
        break;
      }
      case ColumnType::Ole: values.emplace_back(readLongValue(pages_, format_, data)); break;
      default:
        if (fixedTypeSize(c.typeCode) != 0) values.push_back(decodeFixedType(c, data, text_));
        else values.emplace_back(Binary(data.begin(), data.end()));
    }
  }
}

}  // namespace jet
