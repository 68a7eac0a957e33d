// Memo and OLE value reading (see long_value.h).
#include "jet/table/long_value.h"

#include <set>

#include "jet/page/data_page.h"

namespace jet {
namespace {

// Turns the header stored in a table row back into the full bytes of a Memo or OLE value.
// readLongValue() splits the first word into length and kind, then copies the data from the row
// itself, from one row elsewhere or from a chain of rows. lvalRow() fetches and checks each
// outside row. The result is a copy of exactly the stated length; anything shorter throws.
struct LvalRow {
  PagePtr page;
  Bytes bytes;
};

LvalRow lvalRow(PageCache& pages, const Format& format, RowLocation at) {
  if (at.page == 0) throwCorrupt("a long value points to page 0");
  LvalRow r{pages.get(at.page), {}};
  Bytes page = r.page->bytes();
  requireDataPage(page, at.page, "a long value");
  const RowSlot slot = dataPageSlot(page, format, at.row);
  if (slot.deleted())
    throwCorrupt("a long value points to deleted row " + std::to_string(at.row) + " of page " +
                 std::to_string(at.page));
  // A view into the page, not a copy, which is why the page is returned beside it.
  r.bytes = page.subspan(slot.start, slot.length());
  return r;
}

}  // namespace

Binary readLongValue(PageCache& pages, const Format& format, Bytes stored) {
  const std::uint32_t word = u32(stored, 0, "long value header");
  const std::uint32_t length = word & ~kLongValueKindMask;
  const std::uint32_t kind = word & kLongValueKindMask;

  if (kind == kLongValueInline) {
    // The offset is clamped so that a value shorter than its header gives an empty span, which the
    // length check then judges.
    Bytes data = stored.subspan(std::min<std::size_t>(format.longValueHeaderSize, stored.size()));
    if (data.size() < length)
      throwCorrupt("an inline long value of " + std::to_string(length) + " bytes has only " +
                   std::to_string(data.size()));
    return Binary(data.begin(), data.begin() + length);
  }
  if (stored.size() < format.longValueHeaderSize)
    throwCorrupt("a long value header is only " + std::to_string(stored.size()) + " bytes");
  RowLocation at = RowLocation::fromPointer(u32(stored, 4, "long value pointer"));

  if (kind == kLongValueOneRow) {
    LvalRow row = lvalRow(pages, format, at);
    if (row.bytes.size() < length)
      throwCorrupt("a long value of " + std::to_string(length) + " bytes has a row of only " +
                   std::to_string(row.bytes.size()));
    return Binary(row.bytes.begin(), row.bytes.begin() + length);
  }
  if (kind != kLongValueChain) throwCorrupt("a long value has an unknown storage kind");

  // Each chain row: a pointer to the next row, then a piece of the value.
  Binary out;
  // The length comes from the file, so a corrupt one must not reserve more than the whole file
  // could hold.
  out.reserve(std::min<std::size_t>(length, std::size_t{pages.pageCount()} * format.pageSize));
  std::set<RowLocation> visited;
  while (out.size() < length) {
    if (at.page == 0)
      throwCorrupt("a long value chain ends after " + std::to_string(out.size()) + " of " +
                   std::to_string(length) + " bytes");
    // A row holding only its pointer adds no bytes, so the length alone would not end a loop of
    // such rows.
    if (!visited.insert(at).second) throwCorrupt("a long value chain loops");
    LvalRow row = lvalRow(pages, format, at);
    const RowLocation next = RowLocation::fromPointer(u32(row.bytes, 0, "long value chain pointer"));
    Bytes piece = row.bytes.subspan(4);
    // The last row may hold more than is needed: for length 10 and pieces of 6, it takes 6 and
    // then 4.
    const std::size_t wanted = std::min<std::size_t>(piece.size(), length - out.size());
    out.insert(out.end(), piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(wanted));
    at = next;
  }
  return out;
}

}  // namespace jet
