// Table definition (TDEF) parsing (see table_def.h).
#include "jet/table/table_def.h"

#include <algorithm>
#include <set>

#include "jet/base/bytes.h"
#include "jet/table/text_decoder.h"
#include "jet/pager/page_cache.h"

namespace jet {
namespace {


// The definition's bytes: the first page whole, then each continuation page
// without its 8-byte header.
std::vector<std::uint8_t> loadDefinition(PageCache& pages, const Format& format,
                                         std::uint32_t tdefPage,
                                         std::vector<std::uint32_t>& continuation) {
  // Joining the pages into one buffer lets a field or name run across a page boundary, and lets
  // the parser use plain offsets. With 4096-byte pages, buffer offset 4096 is byte 8 of the second
  // page.
  std::vector<std::uint8_t> buffer;
  std::set<std::uint32_t> seen;
  std::uint32_t current = tdefPage;
  bool first = true;
  while (current != 0) {
    // Recording the number before the page is fetched ends a chain that leads back to an earlier
    // page, which would otherwise grow the buffer without end.
    if (!seen.insert(current).second)
      throwCorrupt("its definition pages form a loop at page " + std::to_string(current));
    PagePtr page = pages.get(current);
    if (page->type() != static_cast<std::uint8_t>(PageType::TableDef))
      throwCorrupt("page " + std::to_string(current) + " is not a table definition page");
    Bytes bytes = page->bytes();
    const std::size_t skip = first ? 0 : format.tdefContinuationSkip;
    buffer.insert(buffer.end(), bytes.begin() + static_cast<std::ptrdiff_t>(skip), bytes.end());
    if (!first) continuation.push_back(current);
    first = false;
    // The link comes from this page's own header, not from the buffer, where the headers of
    // continuation pages are missing. Zero ends the chain.
    current = u32(bytes, format.tdefNextPageOffset, "next definition page");
  }
  return buffer;
}

// A forward reader over the joined definition. Each read moves the position past its field, so the
// order of calls must match the order of the stored fields.
class DefinitionParser {
 public:
  DefinitionParser(Bytes data, const Format& format, const TextCodec& text)
      : data_(data), format_(format), text_(text) {}

  std::size_t position() const { return pos_; }
  // Neither seek() nor skip() checks the new position; the range is left to the next read, or to a
  // requireRange() or atLeast() call before it.
  void seek(std::size_t pos) { pos_ = pos; }
  void skip(std::size_t n) { pos_ += n; }
  // The position is compared first because skip() may have moved it past the end, and the unsigned
  // subtraction would then wrap to a huge count.
  bool atLeast(std::size_t n) const { return pos_ <= data_.size() && data_.size() - pos_ >= n; }

  std::uint8_t byte(std::string_view what) { return u8(data_, pos_++, what); }
  std::uint16_t word(std::string_view what) {
    auto v = u16(data_, pos_, what);
    pos_ += 2;
    return v;
  }
  std::uint32_t dword(std::string_view what) {
    auto v = u32(data_, pos_, what);
    pos_ += 4;
    return v;
  }
  RowLocation pointer(std::string_view what) { return RowLocation::fromPointer(dword(what)); }

  // The stored length counts bytes, not characters. With a 2-byte length, the UTF-16 name "Id" is
  // stored as length 4 and four bytes, and moves the position by 6.
  std::string name(std::string_view what) {
    const std::uint32_t length = uN(data_, pos_, format_.nameLengthSize, what);
    pos_ += format_.nameLengthSize;
    Bytes bytes = slice(data_, pos_, length, what);
    pos_ += length;
    return text_.decode(bytes);
  }

 private:
  Bytes data_;
  const Format& format_;
  const TextCodec& text_;
  std::size_t pos_ = 0;
};

ColumnDef readColumn(Bytes block, const Format& f) {
  ColumnDef c;
  c.typeCode = u8(block, f.columnTypeOffset, "column type");
  c.number = u16(block, f.columnNumberOffset, "column number");
  c.varIndex = u16(block, f.columnVarIndexOffset, "column variable index");
  c.id = u16(block, f.columnIdOffset, "column id");
  c.flags = u8(block, f.columnFlagsOffset, "column flags");
  if (f.columnExtFlagsOffset != 0) c.extFlags = u8(block, f.columnExtFlagsOffset, "column flags");
  c.fixedOffset = u16(block, f.columnFixedOffsetOffset, "column fixed offset");
  c.length = u16(block, f.columnLengthOffset, "column length");
  if (c.typeCode == static_cast<std::uint8_t>(ColumnType::Numeric)) {
    c.precision = u8(block, f.columnMiscOffset, "column precision");
    c.scale = u8(block, f.columnMiscOffset + 1, "column scale");
  } else if (isTextType(c.typeCode)) {
    c.sortOrder = u16(block, f.columnSortOrderOffset, "column sort order");
    if (f.columnCodePageOffset != 0)
      c.codePage = u16(block, f.columnCodePageOffset, "column code page");
    if (f.sortOrderLength == 4)  // the sort order's fourth byte
      c.sortOrderVersion = u8(block, f.columnSortOrderOffset + 3, "column sort order version");
  }
  return c;
}

// Runs once the names are read, so that its messages can name the column. A Yes/No column must be
// marked fixed-length because its value is a null mask bit and it has no variable slot.
void checkColumn(const ColumnDef& c) {
  if (c.isFixedLength()) {
    if (c.typeCode == static_cast<std::uint8_t>(ColumnType::Numeric) && c.scale > 38)
      throwCorrupt("column " + c.name + " has a scale of " + std::to_string(c.scale));
  } else if (c.typeCode == static_cast<std::uint8_t>(ColumnType::Boolean)) {
    throwCorrupt("Yes/No column " + c.name + " is marked variable-length");
  }
}

}  // namespace

// Jet 4 declares Text at two bytes per character, so a length of 100 gives 50 there and 100 in Jet
// 3.
std::uint32_t ColumnDef::displaySize(JetVersion version) const {
  if (typeCode == static_cast<std::uint8_t>(ColumnType::Text))
    return version == JetVersion::Jet4 ? length / 2u : length;
  return length;
}

// The result points into `columns`, so it is valid only while that vector is neither changed nor
// destroyed. The index lookups below return pointers into `indexes` under the same rule.
const ColumnDef* TableDef::findColumn(std::string_view wanted) const {
  for (const auto& c : columns)
    if (equalsIgnoreCaseAscii(c.name, wanted)) return &c;
  return nullptr;
}

const ColumnDef* TableDef::findColumnByNumber(std::uint16_t number) const {
  const int pos = columnPosition(number);
  return pos < 0 ? nullptr : &columns[static_cast<std::size_t>(pos)];
}

// Position and number differ once a column has been deleted: with columns numbered 0, 2 and 3,
// number 2 is at position 1 and number 1 gives -1.
int TableDef::columnPosition(std::uint16_t number) const {
  for (std::size_t i = 0; i < columns.size(); ++i)
    if (columns[i].number == number) return static_cast<int>(i);
  return -1;
}

const IndexDef* TableDef::findIndex(std::string_view wanted) const {
  for (const auto& i : indexes)
    if (equalsIgnoreCaseAscii(i.name, wanted)) return &i;
  return nullptr;
}

const IndexDef* TableDef::primaryKey() const {
  for (const auto& i : indexes)
    if (i.isPrimary()) return &i;
  return nullptr;
}

// Reads the sections in their stored order: header, index statistics, column blocks, column names,
// real indexes, logical indexes, index names, column usage maps. The names have variable length,
// so each section after them can be found only by parsing what comes before it.
TableDef readTableDef(PageCache& pages, const Format& format, const TextCodec& text,
                      std::uint32_t tdefPage, std::string name) {
  // Taken before `name` is moved into the result, since the handler at the end still needs it.
  const std::string label = name.empty() ? "at page " + std::to_string(tdefPage) : name;
  try {
    TableDef t;
    t.name = std::move(name);
    t.tdefPage = tdefPage;
    const std::vector<std::uint8_t> buffer =
        loadDefinition(pages, format, tdefPage, t.continuationPages);
    const Bytes data(buffer);

    t.rowCount = u32(data, format.tdefRowCountOffset, "row count");
    t.nextAutoNumber = u32(data, format.tdefAutoNumberOffset, "next auto-number");
    t.tableType = u8(data, format.tdefTableTypeOffset, "table type");
    t.maxColumns = u16(data, format.tdefMaxColumnsOffset, "column count");
    t.varColumnSlots = u16(data, format.tdefVarColumnsOffset, "variable column count");
    const std::uint16_t columnCount = u16(data, format.tdefColumnCountOffset, "column count");
    const std::uint32_t logicalCount =
        u32(data, format.tdefLogicalIndexCountOffset, "index count");
    const std::uint32_t realCount = u32(data, format.tdefRealIndexCountOffset, "index count");
    t.ownedPagesMap = RowLocation::fromPointer(u32(data, format.tdefOwnedPagesOffset, "usage map"));
    t.freePagesMap = RowLocation::fromPointer(u32(data, format.tdefFreePagesOffset, "usage map"));

    // Counts are checked against the bytes present before anything is sized by them.
    const std::size_t statsSize = std::size_t{realCount} * format.realIndexStatsSize;
    requireRange(data, format.tdefRealIndexStatsOffset, statsSize, "the index statistics");
    const std::size_t columnsAt = format.tdefRealIndexStatsOffset + statsSize;
    requireRange(data, columnsAt, std::size_t{columnCount} * format.columnBlockSize,
                 "the column definitions");
    if (columnCount > t.maxColumns)
      throwCorrupt(std::to_string(columnCount) + " columns but room for only " +
                   std::to_string(t.maxColumns));
    // A coarse bound that keeps the loops below from running on a wild count; each block still
    // gets its own range check when it is reached.
    if (logicalCount > data.size() / format.logicalIndexBlockSize ||
        realCount > data.size() / format.realIndexBlockSize)
      throwCorrupt("an impossible index count");

    DefinitionParser p(data, format, text);
    for (std::uint32_t i = 0; i < realCount; ++i) {
      RealIndexDef r;
      r.number = i;
      p.seek(format.tdefRealIndexStatsOffset + i * format.realIndexStatsSize);
      p.skip(4);
      r.rowCountStat = p.dword("index row count");
      t.realIndexes.push_back(std::move(r));
    }

    std::vector<ColumnDef> columns;
    for (std::uint16_t i = 0; i < columnCount; ++i)
      columns.push_back(readColumn(
          slice(data, columnsAt + std::size_t{i} * format.columnBlockSize, format.columnBlockSize,
                "column definition"),
          format));
    p.seek(columnsAt + std::size_t{columnCount} * format.columnBlockSize);
    // Names are stored in the order of the blocks, so they must be handed out before the sort
    // below changes that order.
    for (auto& c : columns) c.name = p.name("column name");
    for (const auto& c : columns) checkColumn(c);
    std::sort(columns.begin(), columns.end(),
              [](const ColumnDef& a, const ColumnDef& b) { return a.number < b.number; });
    // Sorting has put equal numbers next to each other, and the largest number last for the check
    // after this one.
    for (std::size_t i = 1; i < columns.size(); ++i)
      if (columns[i].number == columns[i - 1].number)
        throwCorrupt("two columns share number " + std::to_string(columns[i].number));
    if (!columns.empty() && columns.back().number >= t.maxColumns)
      throwCorrupt("column number " + std::to_string(columns.back().number) +
                   " is past the table's column count");
    t.columns = std::move(columns);

    for (auto& r : t.realIndexes) {
      const std::size_t start = p.position();
      requireRange(data, start, format.realIndexBlockSize, "index definition");
      p.skip(format.realIndexSkipBefore);
      for (std::size_t s = 0; s < kIndexColumnSlots; ++s) {
        // Number and order are both read before the slot is judged, so an unused slot still moves
        // the position by its 3 bytes. Unused slots are passed over rather than ending the loop,
        // so a used one behind them is kept.
        const std::uint16_t number = p.word("index column");
        const std::uint8_t order = p.byte("index column order");
        if (number == kNoColumn) continue;
        if (t.columnPosition(number) < 0)
          throwCorrupt("an index uses column number " + std::to_string(number) +
                       ", which the table does not have");
        r.columns.push_back({number, order != 0x00});
      }
      r.usedPagesMap = p.pointer("index usage map");
      r.rootPage = p.dword("index root page");
      p.skip(format.realIndexFlagsSkip);
      r.flags = p.byte("index flags");
      // Goes to the end of the block by its size, whatever the fields above consumed, so the next
      // block starts at the right place.
      p.seek(start + format.realIndexBlockSize);
    }

    for (std::uint32_t i = 0; i < logicalCount; ++i) {
      const std::size_t start = p.position();
      requireRange(data, start, format.logicalIndexBlockSize, "index definition");
      p.skip(format.logicalIndexSkipBefore);
      IndexDef x;
      x.number = p.dword("index number");
      x.realIndex = p.dword("index data number");
      x.relatedSide = p.byte("related side");
      x.relatedIndex = p.dword("related index");
      x.relatedTable = p.dword("related table");
      x.cascadeUpdates = (p.byte("cascade flag") & 0x01) != 0;
      const std::uint8_t onDelete = p.byte("cascade flag");
      x.cascadeDeletes = (onDelete & 0x01) != 0;
      x.cascadeNull = (onDelete & 0x02) != 0;
      x.indexType = p.byte("index type");
      // Guarantees that realIndex can be used directly as an index into realIndexes.
      if (x.realIndex >= realCount)
        throwCorrupt("index " + std::to_string(i) + " refers to index data " +
                     std::to_string(x.realIndex) + " of " + std::to_string(realCount));
      t.indexes.push_back(x);
      p.seek(start + format.logicalIndexBlockSize);
    }
    for (auto& x : t.indexes) x.name = p.name("index name");

    // Usage maps of long-value columns, up to a 0xFFFF column number.
    while (p.atLeast(2)) {
      const std::uint16_t number = p.word("column usage map");
      // An entry is 10 bytes: the column number and two 4-byte pointers. The list also ends
      // quietly where the bytes run out, so the end marker is not required.
      if (number == kNoColumn || !p.atLeast(8)) break;
      ColumnUsageMaps m;
      m.columnNumber = number;
      m.usedPagesMap = p.pointer("column usage map");
      m.freePagesMap = p.pointer("column usage map");
      t.columnMaps.push_back(m);
    }
    return t;
  } catch (const Error& e) {
    // Only Corrupt errors gain the table's name; others are rethrown unchanged.
    if (e.code() != ErrorCode::Corrupt) throw;
    throw e.within("table " + label);
  }
}

}  // namespace jet
