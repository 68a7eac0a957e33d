// Usage map changes (see usage_map_writer.h).
#include "jet/page/usage_map_writer.h"

#include <algorithm>

#include "jet/page/usage_map.h"
#include "jet/base/write_limits.h"

namespace jet {
namespace {

// The global map's row grows by whole steps of this many bytes, and one step covers 32 * 8 = 256
// more pages.
constexpr std::size_t kGlobalMapGrowth = 32;    // bytes added at a time
constexpr MapName kGlobalMapName = "the database's page map";

// One bit stands for one page, so a 4096-byte map page with a 4-byte header covers 4092 * 8 =
// 32736 pages. By-reference maps divide a page number by this to pick the pointer, and the
// remainder is the bit.
std::uint32_t pagesPerMapPage(const Format& format) {
  return (format.pageSize - format.usageMapPageDataOffset) * 8;
}

// Bits count from the lowest of each byte: bit 11 is mask 0x08 in byte 1. There is no bounds
// check, so the caller must have made sure that the bitmap reaches `bit`.
void setBit(std::uint8_t* bitmap, std::uint32_t bit, bool on) {
  const auto mask = static_cast<std::uint8_t>(1u << (bit % 8));
  if (on) bitmap[bit / 8] |= mask;
  else bitmap[bit / 8] &= static_cast<std::uint8_t>(~mask);
}

// `fill` decides what a new bitmap says about its pages. A table's map starts with 0x00 (no page
// belongs to it), the global map with 0xFF (every page unused). The fill also runs over the
// header, so all four header bytes are set afterwards.
std::vector<std::uint8_t> newMapPage(const Format& format, std::uint8_t fill) {
  std::vector<std::uint8_t> page(format.pageSize, fill);
  page[0] = static_cast<std::uint8_t>(PageType::UsageMap);
  page[1] = 0x01;
  page[2] = page[3] = 0x00;
  return page;
}

// A by-reference map's bitmap page `number`, checked.
void requireMapPage(PageWriter& writer, std::uint32_t number) {
  // The number is checked before the page is fetched, since it comes from a pointer stored in the
  // file.
  if (number >= writer.pageCount())
    throwCorrupt("a usage map names map page " + std::to_string(number) + ", outside the file");
  if (writer.page(number)->type() != static_cast<std::uint8_t>(PageType::UsageMap))
    throwCorrupt("usage map page " + std::to_string(number) + " has the wrong page type");
}

// Sets or clears bit `bit` of by-reference map page `mapPage`.
void setMapPageBit(PageWriter& writer, std::uint32_t mapPage, std::uint32_t bit, bool on) {
  // Checked on every change, so that a wrong pointer raises an error instead of flipping a bit in
  // a page of another kind. `bit` counts from the first page this map page covers, not from page
  // 0.
  requireMapPage(writer, mapPage);
  const std::uint32_t offset = writer.format().usageMapPageDataOffset;
  writer.update(mapPage, [&](std::span<std::uint8_t> bytes) { setBit(bytes.data() + offset, bit, on); });
}

// A map row taken out for a change: the editor of its whole page, the flag bits of its slot and a
// copy of its bytes. Changes to `bytes` reach the file only after page.replace() with the same
// flags and a save of the page.
struct MapRow {
  DataPageEditor page;
  std::uint16_t flags;
  Binary bytes;
};

// The bits of a map row as stored, read in place: the row of an inline map,
// or the pointers of a by-reference one, with the page that holds them.
struct MapBits {
  // `row` points into this page's bytes, so the holder must live as long as the row is read.
  PagePtr holder;
  Bytes row;
};

// Finds the row without copying it, for lookups and single-bit changes. It throws for a missing or
// deleted row, and for one shorter than 5 bytes, so callers may read the type byte and the 4-byte
// start page without checking the length again.
MapBits viewMapRow(PageWriter& writer, RowLocation where, const MapName& what) {
  MapBits view{writer.page(where.page), {}};
  Bytes page = view.holder->bytes();
  // The test comes first so that the text naming the map is built only when the check is going to
  // fail.
  if (!isDataPage(page)) requireDataPage(page, where.page, what.text());
  if (where.row >= dataPageSlotCount(page, writer.format())) throwCorrupt(what.text() + " is missing");
  const RowSlot slot = dataPageSlot(page, writer.format(), where.row);
  if (slot.deleted() || slot.length() < kInlineBitmapOffset) throwCorrupt(what.text() + " is missing");
  view.row = page.subspan(slot.start, slot.length());
  if (view.row[0] != kInlineMap && view.row[0] != kReferenceMap)
    throwCorrupt(what.text() + " has unknown type " + std::to_string(view.row[0]));
  return view;
}

// A bit past the end of the bitmap reads as clear, so callers need not check the upper bound
// themselves.
bool bitAt(Bytes bitmap, std::uint64_t bit) {
  return bit / 8 < bitmap.size() && (bitmap[bit / 8] & (1u << (bit % 8))) != 0;
}

// The highest set bit of `bitmap` below `limit`.
std::optional<std::uint32_t> highestBitBelow(Bytes bitmap, std::uint64_t limit) {
  limit = std::min<std::uint64_t>(limit, std::uint64_t{bitmap.size()} * 8);
  // Starts at the byte that holds bit limit - 1 and goes down, skipping zero bytes whole. With
  // limit 13 it starts at byte 1, where the test on `at` passes over bits 13 to 15. A limit of 0
  // gives no round at all.
  for (std::uint64_t byte = (limit + 7) / 8; byte-- > 0;) {
    if (bitmap[byte] == 0) continue;
    for (int bit = 7; bit >= 0; --bit) {
      const std::uint64_t at = byte * 8 + static_cast<unsigned>(bit);
      if (at < limit && (bitmap[byte] & (1u << bit)) != 0) return static_cast<std::uint32_t>(at);
    }
  }
  return std::nullopt;
}

// The lowest set bit of `bitmap` from `from` on, below `limit`.
std::optional<std::uint32_t> lowestBitFrom(Bytes bitmap, std::uint64_t from, std::uint64_t limit) {
  limit = std::min<std::uint64_t>(limit, std::uint64_t{bitmap.size()} * 8);
  // Starts at the byte that holds `from`; its earlier bits are passed over by the test on `at`.
  // With from 13 that is byte 1, where bits 8 to 12 are ignored.
  for (std::uint64_t byte = from / 8; byte * 8 < limit; ++byte) {
    if (bitmap[byte] == 0) continue;
    for (int bit = 0; bit < 8; ++bit) {
      const std::uint64_t at = byte * 8 + static_cast<unsigned>(bit);
      if (at >= from && at < limit && (bitmap[byte] & (1u << bit)) != 0)
        return static_cast<std::uint32_t>(at);
    }
  }
  return std::nullopt;
}

// The bitmap of by-reference map page `index` (none when the pointer is 0).
std::optional<Bytes> referencedBitmap(PageWriter& writer, const MapBits& map, std::uint32_t index,
                                      PagePtr& holder) {
  // Pointer `index` takes the 4 bytes at 1 + 4 * index. A row too short to hold it is treated like
  // a pointer of 0: there is no bitmap for those pages.
  if (1 + 4 * (std::size_t{index} + 1) > map.row.size()) return std::nullopt;
  const std::uint32_t mapPage = u32(map.row, 1 + 4 * std::size_t{index}, "usage map page pointer");
  if (mapPage == 0) return std::nullopt;
  if (mapPage >= writer.pageCount())
    throwCorrupt("a usage map names map page " + std::to_string(mapPage) + ", outside the file");
  // The returned bitmap is a view into this page, so the page is handed to the caller's `holder`
  // to keep it alive.
  holder = writer.page(mapPage);
  if (holder->type() != static_cast<std::uint8_t>(PageType::UsageMap))
    throwCorrupt("usage map page " + std::to_string(mapPage) + " has the wrong page type");
  return holder->bytes().subspan(writer.format().usageMapPageDataOffset);
}

// Whether the bit of `page` is set in the map at `where`.
bool mapBit(PageWriter& writer, RowLocation where, const MapName& what, std::uint32_t page) {
  const MapBits map = viewMapRow(writer, where, what);
  if (map.row[0] == kInlineMap) {
    const std::uint32_t start = u32(map.row, 1, "usage map start page");
    return page >= start && bitAt(map.row.subspan(kInlineBitmapOffset), page - start);
  }
  const std::uint32_t perPage = pagesPerMapPage(writer.format());
  PagePtr holder;
  // With 32736 pages to a map page, page 40000 is bit 7264 of the bitmap behind pointer 1.
  const auto bitmap = referencedBitmap(writer, map, page / perPage, holder);
  return bitmap && bitAt(*bitmap, page % perPage);
}

// Sets (`on`) or clears the bit of `page` in the inline map at `where`, in
// place. Returns false, changing nothing, for a by-reference map or a page
// outside the bitmap.
bool setInlineBit(PageWriter& writer, RowLocation where, const MapName& what,
                  std::uint32_t page, bool on) {
  std::size_t bitmapAt = 0;
  {
    // The view lives only in this block. Were its PagePtr still held below, update() would find
    // the page shared and would have to change a copy instead of the page itself.
    const MapBits map = viewMapRow(writer, where, what);
    if (map.row[0] != kInlineMap) return false;
    const std::uint32_t start = u32(map.row, 1, "usage map start page");
    // The lower bound is tested first, because page - start would wrap around for a page before
    // the start.
    if (page < start || (page - start) / 8 >= map.row.size() - kInlineBitmapOffset) return false;
    // Kept as an offset into the page, not a pointer, because update() may pass the bytes of a
    // copy. From here on `page` is the bit number within the bitmap.
    bitmapAt = static_cast<std::size_t>(map.row.data() - map.holder->bytes().data()) + kInlineBitmapOffset;
    page -= start;
  }
  writer.update(where.page, [&](std::span<std::uint8_t> bytes) { setBit(bytes.data() + bitmapAt, page, on); });
  return true;
}

MapRow loadMapRow(PageWriter& writer, RowLocation where, const MapName& what) {
  DataPageEditor page = writer.editData(where.page);
  if (where.row >= page.slotCount()) throwCorrupt(what.text() + " is missing");
  const RowSlot slot = page.slot(where.row);
  if (slot.deleted() || slot.length() < kInlineBitmapOffset) throwCorrupt(what.text() + " is missing");
  Bytes row = page.row(where.row);
  // The bits of the slot that are not the row's offset. They are handed back to replace(), so that
  // rewriting the row does not lose them.
  const auto flags = static_cast<std::uint16_t>(slot.raw & ~kRowOffsetMask);
  return {std::move(page), flags, Binary(row.begin(), row.end())};
}

// Moves the start of the global map's inline bitmap `row` forward so that it
// reaches `page`, keeping its length: halfway, so that the pages written
// next fit too. The pages it leaves behind count as used from then on, as
// every page outside the bitmap does (a free one among them is not handed
// out again: a small loss of room, never a page given twice). The pages it
// comes to are used inside the file of `pageCount` pages, unused past it.
std::uint32_t slideGlobalBitmap(Binary& row, std::uint32_t page, std::uint32_t pageCount) {
  // Called only for a page past the end of the bitmap, so page - bits / 2 cannot wrap and the new
  // start is never before the old one, which keeps at - start below from wrapping too.
  const std::uint32_t start = u32(row, 1, "usage map start page");
  const auto bits = static_cast<std::uint32_t>((row.size() - kInlineBitmapOffset) * 8);
  if (bits < 64) {
    // Appended piece by piece: gcc 12 warns falsely of overlapping copies in
    // the chained operator+ form at -O3.
    std::string message = kGlobalMapName.text();
    message.append(" cannot record page ").append(std::to_string(page));
    throw Error(ErrorCode::Unsupported, message);
  }
  // Rounded down to a multiple of 8. With 512 bits and page 1000 the new start is 744, so the
  // bitmap covers pages 744 to 1255 and leaves 255 places after the page.
  const std::uint32_t newStart = (page - bits / 2) / 8 * 8;
  const Binary old(row.begin() + kInlineBitmapOffset, row.end());
  for (std::uint32_t bit = 0; bit < bits; ++bit) {
    const std::uint64_t at = std::uint64_t{newStart} + bit;
    // Where the old bitmap reached, its bit is carried over; beyond it the file's length decides.
    const bool unused = at < std::uint64_t{start} + bits ? bitAt(old, at - start) : at >= pageCount;
    setBit(row.data() + kInlineBitmapOffset, bit, unused);
  }
  put32(row, 1, newStart);
  // The caller needs the new start to work out the bit of its page.
  return newStart;
}

}  // namespace

// Called only where an error is about to be thrown, so lookups that succeed build no string.
std::string MapName::text() const {
  std::string text(what);
  text += whose;
  return text;
}

UsageMapWriter::UsageMapWriter(PageWriter& pages, RowLocation where, MapName what)
    : writer_(pages), where_(where), what_(what) {}

Binary UsageMapWriter::loadRow() {
  Binary row = loadMapRow(writer_, where_, what_).bytes;
  if (row[0] != kInlineMap && row[0] != kReferenceMap)
    throwCorrupt(what_.text() + " has unknown type " + std::to_string(row[0]));
  return row;
}

// Loads the page afresh, so other rows changed on it since the caller's loadRow() are kept, and
// puts the row back under its present flags.
void UsageMapWriter::storeRow(const Binary& row) {
  MapRow current = loadMapRow(writer_, where_, what_);
  current.page.replace(where_.row, row, current.flags);
  writer_.save(current.page);
}

std::vector<std::uint32_t> UsageMapWriter::pages() {
  return UsageMap::read(writer_.file().pages(), writer_.format(), where_).pages();
}

bool UsageMapWriter::contains(std::uint32_t page) { return mapBit(writer_, where_, what_, page); }

std::optional<std::uint32_t> UsageMapWriter::lastPageBelow(std::uint32_t limit) {
  // Bits past the end of the file are never returned, even if set.
  limit = std::min(limit, writer_.pageCount());
  const MapBits map = viewMapRow(writer_, where_, what_);
  if (map.row[0] == kInlineMap) {
    const std::uint32_t start = u32(map.row, 1, "usage map start page");
    if (limit <= start) return std::nullopt;
    const auto bit = highestBitBelow(map.row.subspan(kInlineBitmapOffset), limit - start);
    return bit ? std::optional<std::uint32_t>(start + *bit) : std::nullopt;
  }
  const std::uint32_t perPage = pagesPerMapPage(writer_.format());
  // Without this, limit - 1 would wrap around below.
  if (limit == 0) return std::nullopt;
  // Goes down from the map page that covers limit - 1: a limit of 32736 starts at index 0, one of
  // 32737 at index 1. For lower map pages limit - first exceeds the bitmap, and highestBitBelow()
  // cuts it to the bitmap's size.
  for (std::uint32_t index = (limit - 1) / perPage + 1; index-- > 0;) {
    PagePtr holder;
    const auto bitmap = referencedBitmap(writer_, map, index, holder);
    if (!bitmap) continue;
    const std::uint64_t first = std::uint64_t{index} * perPage;
    if (const auto bit = highestBitBelow(*bitmap, limit - first))
      return static_cast<std::uint32_t>(first + *bit);
  }
  return std::nullopt;
}

// Notes what an answer about the pages from `page` on depends on: the file's page count, the page
// holding the map row and, for a by-reference map, the bitmap pages from that of `page` to the end
// of the file. unchanged() later compares the same marks.
std::optional<MapMarks> UsageMapWriter::marksFrom(std::uint32_t page) {
  PageCache& cache = writer_.file().pages();
  MapMarks marks;
  marks.pageCount = writer_.pageCount();
  marks.pages[marks.count++] = {where_.page, cache.mark(where_.page)};
  const MapBits map = viewMapRow(writer_, where_, what_);
  if (map.row[0] == kInlineMap) return marks;
  const std::uint32_t perPage = pagesPerMapPage(writer_.format());
  // A pointer still 0 is part of the row, marked above.
  for (std::uint64_t index = page / perPage; index * perPage < marks.pageCount; ++index) {
    if (1 + 4 * (index + 1) > map.row.size()) break;
    const std::uint32_t mapPage = u32(map.row, 1 + 4 * index, "usage map page pointer");
    if (mapPage == 0) continue;
    // Too many bitmap pages to note. A partial set would let unchanged() miss a change in the
    // rest, so none is given.
    if (marks.count == MapMarks::kMost) return std::nullopt;
    marks.pages[marks.count++] = {mapPage, cache.mark(mapPage)};
  }
  return marks;
}

bool UsageMapWriter::unchanged(const MapMarks& marks) {
  // A longer file can bring in bitmap pages that marksFrom() did not look at, so a new page count
  // alone counts as a change.
  if (marks.pageCount != writer_.pageCount()) return false;
  PageCache& cache = writer_.file().pages();
  for (std::size_t i = 0; i < marks.count; ++i)
    if (cache.mark(marks.pages[i].first) != marks.pages[i].second) return false;
  return true;
}

void UsageMapWriter::add(std::uint32_t page) {
  // A page already in the map causes no write. Setting the bit in place is tried next, and what
  // remains is a by-reference map or a page outside the inline bitmap.
  if (contains(page) || setInlineBit(writer_, where_, what_, page, true)) return;
  Binary row = loadRow();
  if (row[0] == kInlineMap) addInline(std::move(row), page);
  else addByReference(page);
}

void UsageMapWriter::addInline(Binary row, std::uint32_t page) {
  const std::uint32_t start = u32(row, 1, "usage map start page");
  const auto bits = static_cast<std::uint32_t>((row.size() - kInlineBitmapOffset) * 8);
  if (page >= start && page - start < bits) {
    setBit(row.data() + kInlineBitmapOffset, page - start, true);
    storeRow(row);
    return;
  }
  // The page lies outside the bitmap, so the start may have to move. The list includes the new
  // page and so is never empty.
  std::vector<std::uint32_t> all = pages();
  all.push_back(page);
  std::sort(all.begin(), all.end());
  const std::uint32_t newStart = all.front() / 8 * 8;
  // Whether one bitmap of the row's present length can span all the pages. With 512 bits, pages
  // 100 and 600 fit (start 96, distance 504), while 100 and 700 do not (distance 604) and the map
  // becomes a by-reference one.
  if (all.back() - newStart >= bits) {
    promote(std::move(all));
    return;
  }
  std::fill(row.begin() + 1, row.end(), 0);
  put32(row, 1, newStart);
  for (std::uint32_t p : all) setBit(row.data() + kInlineBitmapOffset, p - newStart, true);
  storeRow(row);
}

// Turns the inline row into a by-reference one of the same length. `all` must have been collected
// beforehand, as the old bitmap is wiped here. A 69-byte row, for instance, gets room for 17
// pointers.
void UsageMapWriter::promote(std::vector<std::uint32_t> all) {
  Binary row = loadRow();
  std::fill(row.begin(), row.end(), 0);
  row[0] = kReferenceMap;
  // Stored before the pages are added, because addByReference() loads the row again for each page.
  // The zeroed pointers mean that no bitmap page exists yet.
  storeRow(row);
  for (std::uint32_t p : all) addByReference(p);
}

void UsageMapWriter::addByReference(std::uint32_t page) {
  const Format& format = writer_.format();
  const std::uint32_t perPage = pagesPerMapPage(format);
  const std::uint32_t index = page / perPage;
  Binary row = loadRow();
  // The row is not lengthened here, so its size sets the highest page the map can record.
  if (std::size_t{index} >= (row.size() - 1) / 4)
    throw Error(ErrorCode::Unsupported, what_.text() + " cannot record page " + std::to_string(page));
  std::uint32_t mapPage = u32(row, 1 + 4 * std::size_t{index}, "usage map page pointer");
  if (mapPage == 0) {
    mapPage = writer_.allocate();
    // allocate() gives a zero-filled page. It needs its type byte before setMapPageBit(), which
    // refuses any other kind of page.
    writer_.write(mapPage, newMapPage(format, 0x00));
    // Read again because allocate() changes pages itself, the global map's among them; the pointer
    // goes into the row as it now stands.
    row = loadRow();
    put32(row, 1 + 4 * std::size_t{index}, mapPage);
    storeRow(row);
  }
  setMapPageBit(writer_, mapPage, page - index * perPage, true);
}

void UsageMapWriter::remove(std::uint32_t page) {
  if (!contains(page) || setInlineBit(writer_, where_, what_, page, false)) return;
  // Only a by-reference map gets here: contains() has shown that the page's pointer exists and is
  // not 0, and an inline bit would have been cleared above. A bitmap page left empty stays in
  // place for later additions.
  Binary row = loadRow();
  const std::uint32_t perPage = pagesPerMapPage(writer_.format());
  const std::uint32_t index = page / perPage;
  const std::uint32_t mapPage = u32(row, 1 + 4 * std::size_t{index}, "usage map page pointer");
  setMapPageBit(writer_, mapPage, page - index * perPage, false);
}

// In the global map a set bit means unused, the reverse of membership in a table's map, so marking
// a page used clears its bit.
void markPageUsed(PageWriter& writer, std::uint32_t page) {
  const Format& format = writer.format();
  const MapName what = kGlobalMapName;
  if (setInlineBit(writer, kGlobalUsageMap, what, page, false)) return;
  MapRow map = loadMapRow(writer, kGlobalUsageMap, what);
  Binary& row = map.bytes;
  if (row[0] == kInlineMap) {
    std::uint32_t start = u32(row, 1, "usage map start page");
    // Pages before the bitmap count as used already.
    if (page < start) return;
    // Position in the row, the 5 bytes before the bitmap included, so that it compares directly
    // with row.size().
    const std::size_t byte = (page - start) / 8 + kInlineBitmapOffset;
    if (byte >= row.size()) {
      // The row grows as Access grows it while its page has room; a file
      // past what the longest row reaches moves the bitmap along instead.
      const std::size_t bitmap = row.size() - kInlineBitmapOffset;
      const std::size_t needed = byte + 1 - kInlineBitmapOffset;
      // Rounds the missing bytes up to whole steps. With a 64-byte bitmap and page - start = 600,
      // 76 bytes are needed; 12 are missing, so one step is added and the bitmap becomes 96 bytes
      // long.
      const std::size_t grown = bitmap + (needed - bitmap + kGlobalMapGrowth - 1) / kGlobalMapGrowth * kGlobalMapGrowth;
      if (map.page.canReplace(kGlobalUsageMap.row, kInlineBitmapOffset + grown))
        row.resize(kInlineBitmapOffset + grown, 0xFF);
      else
        start = slideGlobalBitmap(row, page, writer.pageCount());
    }
    // `start` may have moved in slideGlobalBitmap(), so the bit is worked out only now.
    setBit(row.data() + kInlineBitmapOffset, page - start, false);
    map.page.replace(kGlobalUsageMap.row, row, map.flags);
    writer.save(map.page);
    return;
  }
  if (row[0] != kReferenceMap) throwCorrupt(what.text() + " has unknown type " + std::to_string(row[0]));
  const std::uint32_t perPage = pagesPerMapPage(format);
  const std::uint32_t index = page / perPage;
  if (std::size_t{index} >= (row.size() - 1) / 4)
    throw Error(ErrorCode::Unsupported, what.text() + " cannot record page " + std::to_string(page));
  std::uint32_t mapPage = u32(row, 1 + 4 * std::size_t{index}, "usage map page pointer");
  const bool created = mapPage == 0;
  if (created) {
    // A new bitmap page starts with every page unused, as the pages past the
    // end of the file are; then this page and the bitmap page itself are
    // marked used.
    mapPage = writer.appendUnmarked();
    writer.write(mapPage, newMapPage(format, 0xFF));
    put32(row, 1 + 4 * std::size_t{index}, mapPage);
    map.page.replace(kGlobalUsageMap.row, row, map.flags);
    writer.save(map.page);
  }
  setMapPageBit(writer, mapPage, page - index * perPage, false);
  // The bitmap page may belong to another map page's range, which may need creating in turn. This
  // runs after the pointer is stored, so a call for the same range finds it and the recursion
  // ends.
  if (created) markPageUsed(writer, mapPage);
}

// Unlike markPageUsed(), this never extends the map or creates a bitmap page.
void markPageUnused(PageWriter& writer, std::uint32_t page) {
  const MapName what = kGlobalMapName;
  if (setInlineBit(writer, kGlobalUsageMap, what, page, true)) return;
  MapRow map = loadMapRow(writer, kGlobalUsageMap, what);
  Binary& row = map.bytes;
  if (row[0] == kInlineMap) {
    const std::uint32_t start = u32(row, 1, "usage map start page");
    // A page the bitmap does not reach stays counted as used.
    if (page < start || (page - start) / 8 + kInlineBitmapOffset >= row.size()) return;
    setBit(row.data() + kInlineBitmapOffset, page - start, true);
    map.page.replace(kGlobalUsageMap.row, row, map.flags);
    writer.save(map.page);
    return;
  }
  if (row[0] != kReferenceMap) throwCorrupt(what.text() + " has unknown type " + std::to_string(row[0]));
  const std::uint32_t perPage = pagesPerMapPage(writer.format());
  const std::uint32_t index = page / perPage;
  // A page beyond the last pointer is left counted as used, without an error: its room is lost,
  // but it cannot be given out twice.
  if (std::size_t{index} >= (row.size() - 1) / 4) return;
  const std::uint32_t mapPage = u32(row, 1 + 4 * std::size_t{index}, "usage map page pointer");
  // With no bitmap page for this range there is no bit to set, and the page stays counted as used.
  if (mapPage != 0) setMapPageBit(writer, mapPage, page - index * perPage, true);
}

// Gives the lowest page at or after `from` marked unused. allocate() calls it again with the last
// answer plus 1 when it refuses a page, so a refused page is not offered twice in one search.
std::optional<std::uint32_t> firstUnusedPage(PageWriter& writer, std::uint32_t from) {
  const MapName what = kGlobalMapName;
  const std::uint32_t pageCount = writer.pageCount();
  // Pages 0 (the header) and 1 (this map) are never handed out.
  from = std::max<std::uint32_t>(from, 2);
  const MapBits map = viewMapRow(writer, kGlobalUsageMap, what);
  if (map.row[0] == kInlineMap) {
    const std::uint32_t start = u32(map.row, 1, "usage map start page");
    // The map marks pages past the end of the file unused as well, so the search is limited to the
    // file's length; otherwise it could return a page that does not exist.
    if (pageCount <= start) return std::nullopt;
    const auto bit = lowestBitFrom(map.row.subspan(kInlineBitmapOffset),
                                   start >= from ? 0 : from - start, pageCount - start);
    return bit ? std::optional<std::uint32_t>(start + *bit) : std::nullopt;
  }
  const std::uint32_t perPage = pagesPerMapPage(writer.format());
  for (std::uint32_t index = from / perPage; std::uint64_t{index} * perPage < pageCount; ++index) {
    PagePtr holder;
    const auto bitmap = referencedBitmap(writer, map, index, holder);
    // Pages whose pointer is 0 or lies past the row count as used, so the whole range is passed
    // over.
    if (!bitmap) continue;
    const std::uint64_t first = std::uint64_t{index} * perPage;
    // Only the first map page is entered part of the way in. From page 40000 the search starts at
    // index 1, whose first page is 32736, and skips 7264 bits; at index 2 it skips none.
    const std::uint64_t skip = first >= from ? 0 : from - first;
    if (const auto bit = lowestBitFrom(*bitmap, skip, pageCount - first))
      return static_cast<std::uint32_t>(first + *bit);
  }
  return std::nullopt;
}

}  // namespace jet
