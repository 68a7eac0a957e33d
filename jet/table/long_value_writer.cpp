// Long value writing (see long_value_writer.h).
#include "jet/table/long_value_writer.h"

#include <algorithm>
#include <set>

#include "jet/page/usage_map_writer.h"
#include "jet/table/long_value.h"
#include "jet/base/write_limits.h"

namespace jet {
namespace {

// Stores long values and frees them again, keeping the column's two page maps in step. store()
// puts the data in one row or a chain of rows through addRow() and returns the 12-byte header for
// the table row; inlineLongValue() builds the form that needs no other page. release() takes such
// a header and deletes the rows it leads to through deleteRow(). After adding or deleting a row,
// keepFreeMap() decides whether the page stays listed as having room.
constexpr std::uint32_t kKindMask = 0xC0000000u;
constexpr std::uint32_t kKindInline = 0x80000000u;
constexpr std::uint32_t kKindOneRow = 0x40000000u;
constexpr std::uint32_t kKindChain = 0x00000000u;
constexpr std::size_t kHeaderSize = kLongValueHeaderSize;
constexpr std::size_t kChainPointerSize = 4;

// The length must fit in 30 bits, or it would spill into the kind bits. An inline value keeps a
// zero pointer, and the last four bytes are zero for every kind.
Binary header(std::uint32_t length, std::uint32_t kind, RowLocation at) {
  Binary out(kHeaderSize, 0);
  put32(out, 0, length | kind);
  if (kind != kKindInline) put32(out, 4, rowPointer(at));
  return out;
}

}  // namespace

Binary inlineLongValue(Bytes data) {
  Binary out = header(static_cast<std::uint32_t>(data.size()), kKindInline, {});
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

LongValueWriter::LongValueWriter(PageWriter& pages, const TableDef& table)
    : pages_(pages), table_(table) {}

const ColumnUsageMaps& LongValueWriter::mapsOf(const ColumnDef& column) const {
  for (const auto& maps : table_.columnMaps)
    if (maps.columnNumber == column.number) return maps;
  throw Error(ErrorCode::Unsupported, "table " + table_.name + " keeps no page maps for column " +
                                          column.name + ", so its long values cannot be stored");
}

Binary LongValueWriter::store(const ColumnDef& column, Bytes data) {
  // The limit is 0x3FFFFFFF, or 1,073,741,823 bytes, the largest length the header can hold beside
  // the kind.
  if (data.size() > ~kKindMask)
    throw Error(ErrorCode::Invalid, "a value of " + std::to_string(data.size()) +
                                        " bytes is too large for column " + column.name);
  // Looked up before any row is added, so a column without maps is refused with no page changed.
  const ColumnUsageMaps& maps = mapsOf(column);
  const auto length = static_cast<std::uint32_t>(data.size());
  const std::size_t rowSize = WriteLimits::of(pages_.format()).longValueRowSize;
  // Empty data takes this path too and gets an empty row of its own.
  if (data.size() <= rowSize) {
    const RowLocation at = addRow(maps, Binary(data.begin(), data.end()));
    return header(length, kKindOneRow, at);
  }
  // The chain is written from its end, so that each row can point at the
  // row that follows it.
  const std::size_t piece = rowSize - kChainPointerSize;
  // Rounds up, so the short piece is the last one: with 250 bytes and pieces of 100, (250 + 99) /
  // 100 gives 3, and piece 2 starts at 200 and holds 50.
  const std::size_t pieces = (data.size() + piece - 1) / piece;
  // Page 0 marks the end of the chain, so this goes into the row of the last piece, which is
  // written first.
  RowLocation next{0, 0};
  for (std::size_t i = pieces; i-- > 0;) {
    const Bytes part = data.subspan(i * piece, std::min(piece, data.size() - i * piece));
    Binary row(kChainPointerSize, 0);
    put32(row, 0, rowPointer(next));
    row.insert(row.end(), part.begin(), part.end());
    next = addRow(maps, row);
  }
  // After the loop, next is the row of the first piece, where reading starts.
  return header(length, kKindChain, next);
}

// Tries the pages listed as having room, the last listed first, and allocates a new page only when
// none of them can take the row.
RowLocation LongValueWriter::addRow(const ColumnUsageMaps& maps, const Binary& row) {
  const WriteLimits& limits = WriteLimits::of(pages_.format());
  UsageMapWriter withRoom(pages_, maps.freePagesMap, "the free-space map of a long-value column");
  std::vector<std::uint32_t> candidates = withRoom.pages();
  for (auto it = candidates.rbegin(); it != candidates.rend(); ++it) {
    DataPageEditor page = pages_.editData(*it);
    // The map is only a hint: a listed page may lack room for this particular row, so owner and
    // space are checked on the page itself.
    if (page.owner() != kLongValuePageOwner || !page.canAdd(row.size(), limits.maxRowsPerPage)) continue;
    const std::uint8_t slot = page.add(row, 0);
    pages_.save(page);
    keepFreeMap(maps, page);
    return {page.number(), slot};
  }
  const std::uint32_t number = pages_.allocate();
  DataPageEditor page(DataPageEditor::blank(pages_.format(), kLongValuePageOwner), pages_.format(), number);
  const std::uint8_t slot = page.add(row, 0);
  pages_.save(page);
  // Only a new page is entered here; reusing a listed page leaves this map alone.
  UsageMapWriter(pages_, maps.usedPagesMap, "the page map of a long-value column").add(number);
  keepFreeMap(maps, page);
  return {number, slot};
}

// A long-value page stays in the column's free-space map while a value too
// large for the row could still go on it.
void LongValueWriter::keepFreeMap(const ColumnUsageMaps& maps, const DataPageEditor& page) {
  const WriteLimits& limits = WriteLimits::of(pages_.format());
  UsageMapWriter withRoom(pages_, maps.freePagesMap, "the free-space map of a long-value column");
  if (page.canAdd(limits.maxInlineLongValue + 1, limits.maxRowsPerPage)) withRoom.add(page.number());
  else withRoom.remove(page.number());
}

void LongValueWriter::deleteRow(const ColumnUsageMaps& maps, RowLocation at, Binary* content) {
  if (at.page == 0 || at.page >= pages_.pageCount())
    throwCorrupt("a long value points to page " + std::to_string(at.page) + ", outside the file");
  DataPageEditor page = pages_.editData(at.page);
  if (page.owner() != kLongValuePageOwner || at.row >= page.slotCount() || page.slot(at.row).deleted())
    throwCorrupt("a long value points to row " + std::to_string(at.row) + " of page " +
                 std::to_string(at.page) + ", which is not a long-value row");
  // This is a view into the page being edited, so the content has to be copied out before the row
  // is removed.
  Bytes row = page.row(at.row);
  if (content) content->assign(row.begin(), row.end());
  page.remove(at.row);
  pages_.save(page);
  keepFreeMap(maps, page);
}

void LongValueWriter::release(const ColumnDef& column, Bytes stored) {
  const std::uint32_t word = u32(stored, 0, "long value header");
  const std::uint32_t kind = word & kKindMask;
  // Inline data lives in the table row itself, so there is nothing to free elsewhere.
  if (kind == kKindInline) return;
  const ColumnUsageMaps& maps = mapsOf(column);
  RowLocation at = RowLocation::fromPointer(u32(stored, 4, "long value pointer"));
  if (kind == kKindOneRow) {
    deleteRow(maps, at, nullptr);
    return;
  }
  if (kind != kKindChain) throwCorrupt("a long value of column " + column.name + " has an unknown kind");
  std::size_t remaining = word & ~kKindMask;
  std::set<RowLocation> visited;
  // A chain that reaches page 0 early is accepted here, unlike in readLongValue(), and the rows it
  // does have are freed. A length of zero frees nothing.
  while (remaining > 0 && at.page != 0) {
    if (!visited.insert(at).second) throwCorrupt("a long value chain of column " + column.name + " loops");
    Binary row;
    deleteRow(maps, at, &row);
    if (row.size() < kChainPointerSize) throwCorrupt("a long value chain row is cut short");
    // The subtraction is capped because the count is unsigned: with 4 bytes remaining and a piece
    // of 6, it must stop at 0 and not wrap round.
    remaining -= std::min(remaining, row.size() - kChainPointerSize);
    // The pointer is read from the copy, since the row itself is already deleted.
    at = RowLocation::fromPointer(u32(row, 0, "long value chain pointer"));
  }
}

}  // namespace jet
