// Editing the rows of a data page (see data_page_editor.h).
#include "jet/page/data_page_editor.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "jet/base/write_limits.h"

namespace jet {

// Edits the rows of one data page in place, either in a buffer the editor owns or in one lent to
// it. Rows are packed without gaps from the page end downwards while the offset table grows
// upwards, and the free space is what lies between them. Adding, replacing and removing rows keep
// that packing, and each ends by storing the new free space in the page header. They rely on the
// slot bounds that checkRows() establishes on construction.
std::uint32_t rowPointer(RowLocation at) { return (at.page << 8) | at.row; }

DataPageEditor::DataPageEditor(std::vector<std::uint8_t> page, const Format& format,
                               std::uint32_t number)
    : owned_(std::move(page)), page_(owned_), format_(format), number_(number) {
  checkRows();
}

DataPageEditor::DataPageEditor(std::span<std::uint8_t> page, const Format& format, std::uint32_t number)
    : page_(page), format_(format), number_(number) {
  checkRows();
}

// Skips checkRows(), so the caller must already know that the page's row table is sound.
DataPageEditor::DataPageEditor(std::span<std::uint8_t> page, const Format& format, std::uint32_t number, Checked)
    : page_(page), format_(format), number_(number) {}

std::vector<std::uint8_t> DataPageEditor::takeBytes() && {
  // Only an editor that owns its buffer can give it up; for a lent page the two pointers differ
  // and the check fails.
  JET_CHECK(owned_.data() == page_.data(), "the bytes of page " + std::to_string(number_) + " are lent");
  page_ = {};
  return std::move(owned_);
}

void DataPageEditor::checkRows() const {
  requireDataPage(page_, number_, "the writer");
  // Every slot, deleted ones too, must lie between the row table and the end
  // of the row before it; only then can rows be moved safely. One pass over
  // the row table, as dataPageSlot() would check each slot.
  const std::uint32_t count = dataPageSlotCount(page_, format_);
  const std::uint32_t end = tableEnd(count);
  std::uint32_t rowEnd = static_cast<std::uint32_t>(page_.size());
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint32_t start = rawOffset(i) & kRowOffsetMask;
    // A start equal to the previous row's start is accepted: that is an empty row, as remove()
    // leaves behind.
    if (start < end || start > rowEnd)
      throwCorrupt("row " + std::to_string(i) + " has impossible bounds (" + std::to_string(start) +
                   " to " + std::to_string(rowEnd) + ")");
    rowEnd = start;
  }
}

std::vector<std::uint8_t> DataPageEditor::blank(const Format& format, std::uint32_t owner) {
  std::vector<std::uint8_t> page(format.pageSize, 0);
  page[0] = static_cast<std::uint8_t>(PageType::Data);
  page[1] = 0x01;
  put32(page, format.dataTdefOffset, owner);
  put16(page, format.dataRowCountOffset, 0);
  put16(page, kPageFreeSpaceOffset, static_cast<std::uint16_t>(format.pageSize - format.dataRowTableOffset));
  return page;
}

std::uint32_t DataPageEditor::owner() const { return u32(page_, format_.dataTdefOffset, "page owner"); }

std::uint32_t DataPageEditor::slotCount() const { return u16(page_, format_.dataRowCountOffset, "row count"); }

std::uint16_t DataPageEditor::rawOffset(std::uint32_t index) const {
  return u16(page_, format_.dataRowTableOffset + 2 * index, "row offset");
}

void DataPageEditor::setRawOffset(std::uint32_t index, std::uint16_t raw) {
  put16(page_, format_.dataRowTableOffset + 2 * index, raw);
}

// Deleted slots have their bounds checked as well, because their bytes still take part in the
// packing.
RowSlot DataPageEditor::slot(std::uint32_t index) const { return dataPageSlot(page_, format_, index, true); }

Bytes DataPageEditor::row(std::uint32_t index) const {
  const RowSlot s = slot(index);
  return Bytes(page_).subspan(s.start, s.length());
}

std::uint32_t DataPageEditor::rowEnd(std::uint32_t index) const {
  return index == 0 ? static_cast<std::uint32_t>(page_.size()) : (rawOffset(index - 1) & kRowOffsetMask);
}

// Each row lies below the one before it, so the last slot has the lowest start. An empty page
// gives the page end.
std::uint32_t DataPageEditor::lowestRow() const {
  const std::uint32_t count = slotCount();
  return count == 0 ? static_cast<std::uint32_t>(page_.size()) : (rawOffset(count - 1) & kRowOffsetMask);
}

std::uint32_t DataPageEditor::tableEnd(std::uint32_t slots) const {
  return format_.dataRowTableOffset + 2 * slots;
}

std::uint32_t DataPageEditor::freeSpace() const { return lowestRow() - tableEnd(slotCount()); }

void DataPageEditor::updateFreeSpace() {
  put16(page_, kPageFreeSpaceOffset, static_cast<std::uint16_t>(freeSpace()));
}

bool DataPageEditor::canAdd(std::size_t size, std::uint32_t maxRows) const {
  // The 2 extra bytes are the new slot's offset: a row of 100 bytes needs 102 free.
  return slotCount() < std::min(maxRows, kMaxRowsPerPage) && size + 2 <= freeSpace();
}

std::uint8_t DataPageEditor::add(Bytes row, std::uint16_t flags) {
  if (!canAdd(row.size(), kMaxRowsPerPage))
    throw Error(ErrorCode::Invalid, "a row of " + std::to_string(row.size()) +
                                        " bytes does not fit on page " + std::to_string(number_));
  const std::uint32_t index = slotCount();
  // The position must be worked out before the row count is raised, since lowestRow() would then
  // read the new slot's offset, which is not yet set.
  const std::uint32_t start = lowestRow() - static_cast<std::uint32_t>(row.size());
  std::copy(row.begin(), row.end(), page_.begin() + start);
  put16(page_, format_.dataRowCountOffset, static_cast<std::uint16_t>(index + 1));
  setRawOffset(index, static_cast<std::uint16_t>(start | flags));
  updateFreeSpace();
  return static_cast<std::uint8_t>(index);
}

bool DataPageEditor::canReplace(std::uint32_t index, std::size_t size) const {
  const RowSlot s = slot(index);
  // The slot is already there, so no offset bytes are needed, and the old row's own bytes count as
  // room.
  return size <= std::size_t{s.length()} + freeSpace();
}

void DataPageEditor::replace(std::uint32_t index, Bytes row, std::uint16_t flags) {
  if (!canReplace(index, row.size()))
    throw Error(ErrorCode::Invalid, "a row of " + std::to_string(row.size()) +
                                        " bytes does not fit on page " + std::to_string(number_));
  const RowSlot s = slot(index);
  const std::uint32_t end = rowEnd(index);
  const std::uint32_t lowest = lowestRow();
  // The rows of the later slots lie between `lowest` and this row's start;
  // they move by the change in size.
  const std::ptrdiff_t growth = static_cast<std::ptrdiff_t>(row.size()) - s.length();
  // A row at 4000 to 4019 growing from 20 to 30 bytes has growth 10: with the lowest row at 3900,
  // bytes 3900 to 3999 move down to 3890, and the new row fills 3990 to 4019. Source and target
  // may overlap, hence memmove. `row` must not view this page, as its bytes could be shifted
  // before they are copied.
  std::memmove(page_.data() + lowest - growth, page_.data() + lowest, s.start - lowest);
  std::copy(row.begin(), row.end(), page_.begin() + (end - row.size()));
  setRawOffset(index, static_cast<std::uint16_t>((end - row.size()) | flags));
  for (std::uint32_t later = index + 1; later < slotCount(); ++later) {
    const std::uint16_t raw = rawOffset(later);
    const auto moved = static_cast<std::uint32_t>(static_cast<std::ptrdiff_t>(raw & kRowOffsetMask) - growth);
    // Later rows keep their own flags; only the offset part follows the move.
    setRawOffset(later, static_cast<std::uint16_t>((raw & ~kRowOffsetMask) | moved));
  }
  updateFreeSpace();
}

void DataPageEditor::remove(std::uint32_t index) {
  // The slot stays in the table with an empty row, so later rows keep their numbers while their
  // bytes move up to close the gap.
  replace(index, {}, kRowDeletedFlag | kRowOverflowFlag);
}

}  // namespace jet
