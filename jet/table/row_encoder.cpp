// Row layout for the writer (see row_encoder.h).
#include "jet/table/row_encoder.h"

#include <algorithm>
#include <span>
#include <stdexcept>
#include <string>

#include "jet/base/bytes.h"
#include "jet/page/data_page_editor.h"
#include "jet/table/row.h"

namespace jet {
namespace {

// Fills a jump entry whose multiple of 256 no offset reaches, the end of the data included.
constexpr std::uint8_t kUnusedJump = 0xFF;

// Jet 3: the number of jump entries follows from the size of the row, which
// depends on that number; the smallest consistent one is what Access writes.
std::size_t jet3Jumps(std::size_t withoutJumps) {
  // Counting up from zero finds the smallest count that agrees with the (row size - 1) / 256 the
  // reader works out. 256 bytes need no entry; 512 need two, since the first entry makes the row
  // 513 bytes long and that calls for a second.
  std::size_t jumps = 0;
  while ((withoutJumps + jumps - 1) / kJet3JumpSpan > jumps) ++jumps;
  return jumps;
}

}  // namespace

// Works out the layout shared by all rows of the table. The slot counts start from the table's own
// counters and are raised where a column's number or index lies beyond them, so each placement
// falls inside the mask and the offset table.
RowEncoder::RowEncoder(const TableDef& table, const Format& format)
    : table_(table), format_(format), columnSlots_(table.maxColumns),
      varSlots_(table.varColumnSlots), fixedAreaSize_(0) {
  for (const ColumnDef& c : table.columns) {
    columnSlots_ = std::max<std::uint32_t>(columnSlots_, c.number + 1u);
    if (c.isFixedLength())
      fixedAreaSize_ = std::max<std::uint32_t>(fixedAreaSize_, c.fixedOffset + fixedWidth(c));
    else
      varSlots_ = std::max<std::uint32_t>(varSlots_, c.varIndex + 1u);
  }
  // Placements run parallel to table.columns; encode() pairs them with the stored columns by
  // index.
  placements_.reserve(table.columns.size());
  for (const ColumnDef& c : table.columns) {
    Placement p;
    // Column number 10 gets byte 1, bit 0x04, matching the test in columns().
    p.maskByte = static_cast<std::uint16_t>(c.number / 8);
    p.maskBit = static_cast<std::uint8_t>(1u << (c.number % 8));
    if (c.type() != ColumnType::Boolean) {
      p.kind = c.isFixedLength() ? Placement::Kind::Fixed : Placement::Kind::Variable;
      // A fixed column's place counts from the start of the row, column count included; a variable
      // one's is its slot in the offset table.
      p.at = c.isFixedLength() ? format.rowColumnCountSize + std::uint32_t{c.fixedOffset} : c.varIndex;
      p.width = c.isFixedLength() ? fixedWidth(c) : 0;
    }
    placements_.push_back(p);
  }
}

std::uint32_t RowEncoder::fixedWidth(const ColumnDef& column) const {
  if (column.type() == ColumnType::Boolean) return 0;
  const std::uint32_t size = fixedTypeSize(column.typeCode);
  // A type without a size of its own takes the column's length, the same choice
  // RowReader::decodeInto makes.
  return size != 0 ? size : column.length;
}

// Size of what follows the data: offset table, variable count and null mask. With two-byte
// offsets, 3 variable slots and 10 columns it is 2 + 6 + 2 + 2 = 12 bytes. Only the one-byte form
// depends on dataEnd, through its jump entries.
std::size_t RowEncoder::trailerSize(std::size_t dataEnd) const {
  const std::size_t mask = (columnSlots_ + 7) / 8;
  if (varSlots_ == 0) return mask;
  if (format_.rowVarOffsetSize == 2) return 2 + 2 * std::size_t{varSlots_} + 2 + mask;
  const std::size_t withoutJumps = dataEnd + (varSlots_ + 1) + 1 + mask;
  return withoutJumps - dataEnd + jet3Jumps(withoutJumps);
}

std::size_t RowEncoder::sizeWith(std::size_t variableBytes) const {
  const std::size_t dataEnd = format_.rowColumnCountSize + fixedAreaSize_ + variableBytes;
  return dataEnd + trailerSize(dataEnd);
}

// Null variable columns still have their offset entries, so these count even in an empty row.
std::size_t RowEncoder::minimumSize() const { return sizeWith(0); }

std::vector<std::uint8_t> RowEncoder::encode(const StoredColumns& columns) const {
  std::vector<std::uint8_t> row;
  encode(columns, row);
  return row;
}

// Expects the columns in the order of the table's columns. Although const, it works in bySlot_ and
// offsets_, so two threads must not encode through the same encoder at once.
void RowEncoder::encode(const StoredColumns& columns, std::vector<std::uint8_t>& row) const {
  // First the checks and the sizes, so that the row is sized once and each
  // of its bytes written once (its room holds the last row's bytes).
  // Spans rather than the vectors themselves: the row's bytes are written
  // through a byte pointer, which could alias a vector's own fields, so
  // the vectors' sizes would be read and divided again at every step.
  const std::span<const Placement> placements(placements_);
  if (columns.size() < placements.size())
    throw std::out_of_range("a row of table " + table_.name + " is given " + std::to_string(columns.size()) +
                            " stored columns, not " + std::to_string(placements.size()));
  const std::span<const StoredColumn> given(columns.data(), placements.size());
  std::vector<const StoredColumn*>& bySlot = bySlot_;
  bySlot.assign(varSlots_, nullptr);
  std::size_t variableBytes = 0;
  for (std::size_t i = 0; i < placements.size(); ++i) {
    const Placement& p = placements[i];
    const StoredColumn& stored = given[i];
    if (!stored.present || p.kind == Placement::Kind::MaskOnly) continue;
    if (p.kind == Placement::Kind::Fixed) {
      // The copy below uses the value's own length, so another length would run into the
      // neighbouring column or leave part of this one zero.
      JET_CHECK(stored.bytes.size() == p.width, "column " + table_.columns[i].name + " takes " +
                                                    std::to_string(p.width) + " bytes, not " +
                                                    std::to_string(stored.bytes.size()));
    } else {
      // Points into the caller's columns, so the entry is good during this call only.
      bySlot[p.at] = &stored;
      variableBytes += stored.bytes.size();
    }
  }
  const std::size_t countSize = format_.rowColumnCountSize;
  const std::size_t dataEnd = countSize + fixedAreaSize_ + variableBytes;
  const std::size_t maskSize = (columnSlots_ + 7) / 8;
  // With 255 variable slots, a 32-byte mask and data ending at 250, the row needs two jump entries
  // while no offset reaches 256; the reader drops just one, so such a row is refused.
  if (varSlots_ != 0 && format_.rowVarOffsetSize != 2) {
    if (varSlots_ > 255) throw Error(ErrorCode::Unsupported, "a Jet 3 row cannot have over 255 variable columns");
    // The reader leaves out at most one entry that no offset reaches.
    if (jet3Jumps(dataEnd + varSlots_ + 1 + 1 + maskSize) > dataEnd / kJet3JumpSpan + 1)
      throw Error(ErrorCode::Unsupported, "a Jet 3 row's offset table would not read back");
  }
  row.resize(sizeWith(variableBytes));
  const std::span<std::uint8_t> bytes(row);

  // The count covers all column slots, not just the columns present, because readers derive the
  // mask's size from it.
  if (countSize == 2) put16(bytes, 0, static_cast<std::uint16_t>(columnSlots_));
  else bytes[0] = static_cast<std::uint8_t>(columnSlots_);
  // A null fixed-length column keeps zeros in its place.
  std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(countSize), fixedAreaSize_, 0);
  // The null mask closes the row.
  const std::span<std::uint8_t> mask = bytes.last(maskSize);
  // Bits are OR-ed in below, so the previous row's bits must go first.
  std::fill(mask.begin(), mask.end(), 0);
  for (std::size_t i = 0; i < placements.size(); ++i) {
    const Placement& p = placements[i];
    const StoredColumn& stored = given[i];
    if (!stored.present) continue;
    mask[p.maskByte] |= p.maskBit;
    if (p.kind == Placement::Kind::Fixed)
      std::copy(stored.bytes.begin(), stored.bytes.end(), bytes.begin() + static_cast<std::ptrdiff_t>(p.at));
  }
  if (varSlots_ == 0) return;

  offsets_.resize(std::size_t{varSlots_} + 1);
  const std::span<std::size_t> offsets(offsets_);  // each slot's start, then the end of the data
  std::size_t at = countSize + fixedAreaSize_;
  for (std::size_t slot = 0; slot < varSlots_; ++slot) {
    // A null or unused slot starts where the next one does and so has length zero; the mask tells
    // null from an empty value.
    offsets[slot] = at;
    const StoredColumn* stored = bySlot_[slot];
    if (!stored) continue;
    std::copy(stored->bytes.begin(), stored->bytes.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
    at += stored->bytes.size();
  }
  offsets[varSlots_] = dataEnd;

  const std::span<std::uint8_t> trailer = bytes.subspan(dataEnd, bytes.size() - dataEnd - maskSize);
  // Values of 5 and 3 bytes starting at 6 give the offsets 6, 11, 14, stored as 14, 11, 6 and then
  // the count 2.
  if (format_.rowVarOffsetSize == 2) {
    for (std::size_t k = 0; k < offsets.size(); ++k)  // the end of data first, then last slot first
      put16(trailer, 2 * k, static_cast<std::uint16_t>(offsets[offsets.size() - 1 - k]));
    put16(trailer, 2 * offsets.size(), static_cast<std::uint16_t>(varSlots_));
    return;
  }
  // sizeWith() already fixed the number of jump entries; it is what remains beside the offsets and
  // the count byte.
  const std::size_t jumps = trailer.size() - offsets.size() - 1;
  std::size_t t = 0;
  for (std::size_t k = offsets.size(); k-- > 0;) trailer[t++] = static_cast<std::uint8_t>(offsets[k] & 0xFF);
  // The entry for 256 comes last, next to the count, where the reader starts. For offsets 2, 100,
  // 300, 310 it holds 2: from index 2 on the reader adds 256, turning the stored 44 and 54 back
  // into 300 and 310.
  for (std::size_t j = jumps; j-- > 0;) {
    std::uint8_t entry = kUnusedJump;
    for (std::size_t k = 0; k < offsets.size(); ++k)
      if (offsets[k] >= kJet3JumpSpan * (j + 1)) {
        entry = static_cast<std::uint8_t>(k);
        break;
      }
    trailer[t++] = entry;
  }
  trailer[t] = static_cast<std::uint8_t>(varSlots_);
}

// Copies the values out, so the result outlives the row and has the form encode() takes.
StoredColumns RowEncoder::split(Bytes row) const {
  RowColumns view;
  columns(row, view);
  StoredColumns out(table_.columns.size());
  for (std::size_t i = 0; i < out.size(); ++i)
    out[i] = {view.columns[i].present, Binary(view.columns[i].data.begin(), view.columns[i].data.end())};
  return out;
}

// Fills `out` with views into `row`, valid as long as its bytes are. The mask is sized by the
// row's own column count, as the row may be older than some columns.
void RowEncoder::columns(Bytes row, RowColumns& out) const {
  const std::size_t countSize = format_.rowColumnCountSize;
  const std::uint32_t rowColumns = uN(row, 0, countSize, "row column count");
  const std::size_t maskSize = (rowColumns + 7) / 8;
  if (row.size() < countSize + maskSize) throwCorrupt("the row is shorter than its null mask");
  const Bytes mask = row.last(maskSize);
  auto isSet = [&](std::uint16_t number) {
    return number < rowColumns && (mask[number / 8] & (1u << (number % 8))) != 0;
  };

  std::vector<std::uint32_t>& offsets = out.offsets;
  bool offsetsRead = false;
  out.columns.assign(table_.columns.size(), ColumnBytes{});
  for (std::size_t i = 0; i < table_.columns.size(); ++i) {
    const ColumnDef& c = table_.columns[i];
    // A Yes/No column that is false also stays not present.
    if (!isSet(c.number)) continue;
    if (c.type() == ColumnType::Boolean) {
      out.columns[i].present = true;
      continue;
    }
    if (c.isFixedLength()) {
      const std::size_t at = countSize + c.fixedOffset, width = fixedWidth(c);
      if (at > row.size() || width > row.size() - at) slice(row, at, width, "column " + c.name);  // throws
      out.columns[i] = {true, row.subspan(at, width)};
      continue;
    }
    // The offset table is read once, at the first variable column present, and not at all for a
    // row without one.
    if (!offsetsRead) {
      readVarOffsets(row, format_, maskSize, offsets);
      offsetsRead = true;
    }
    if (std::size_t{c.varIndex} + 1 >= offsets.size()) continue;  // added after the row was written
    // readVarOffsets() has checked that the offsets ascend and end before the table, so the length
    // cannot go negative.
    out.columns[i] = {true, row.subspan(offsets[c.varIndex], offsets[c.varIndex + 1u] - offsets[c.varIndex])};
  }
}

}  // namespace jet
