// Laying out and encoding table definitions (see table_def_writer.h).
#include "jet/table/table_def_writer.h"

#include <algorithm>
#include <cctype>
#include <set>

#include "jet/page/data_page_editor.h"
#include "jet/base/error.h"
#include "jet/table/text_decoder.h"
#include "jet/table/text_encoder.h"

namespace jet {
namespace {

// Turns the description of a new table into the bytes of its definition page, in two steps.
// layoutTable() checks the request and resolves names into column numbers, row offsets and index
// numbers, leaving the page locations for the caller to set. encodeTableDef() then appends the
// fields front to back to a DefinitionBuffer, whose at() compares the position reached with the
// offsets in Format. Free space and definition length are known only at the end, so they start as
// zeros and are patched once the page is complete.
constexpr std::uint32_t kDefinitionConstant = 0x0659;  // header, column and logical blocks
constexpr std::uint32_t kRealIndexConstant = 0x0783;
// What Access puts in the two cascade bytes of an index that is no foreign key.
constexpr std::uint8_t kNotForeignMarker = 0x04;
constexpr std::size_t kHeaderAutoNumberFlag = 24;  // 1: the table hands out auto-numbers
constexpr std::size_t kFreeSpaceMargin = 8;
constexpr std::size_t kDefinitionLengthOffset = 8;
constexpr std::uint8_t kAscending = 0x01;

// Must not return: callers go on without a branch of their own, as layoutTable() does when it
// dereferences the column it has just tested for null.
[[noreturn]] void invalid(const std::string& table, const std::string& what) {
  throw Error(ErrorCode::Invalid, "table " + table + ": " + what);
}

// Compares byte by byte, and a name sorts before any longer one it begins. The casts matter
// because tolower() is undefined for a negative char, which a UTF-8 byte above 0x7F can be.
bool lessIgnoreCase(const std::string& a, const std::string& b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) < std::tolower(static_cast<unsigned char>(y));
  });
}

// Appends little-endian numbers and names to a growing definition.
class DefinitionBuffer {
 public:
  void u8(std::uint8_t v) { bytes_.push_back(v); }
  // Low byte first, so 0x0659 is stored as 59 06; u32() builds on this by writing its low half
  // first.
  void u16(std::uint16_t v) {
    u8(static_cast<std::uint8_t>(v));
    u8(static_cast<std::uint8_t>(v >> 8));
  }
  void u32(std::uint32_t v) {
    u16(static_cast<std::uint16_t>(v));
    u16(static_cast<std::uint16_t>(v >> 16));
  }
  void zeros(std::size_t n) { bytes_.insert(bytes_.end(), n, 0); }
  void pointer(RowLocation at) { u32(rowPointer(at)); }
  // Jet 4 names: a 2-byte length, then plain UTF-16LE.
  void name(const std::string& utf8) {
    // The length prefix counts bytes, not characters: "Id" is stored as 04 00, then 49 00 64 00.
    const Binary encoded = utf16leBytes(utf8ToUtf16(utf8));
    u16(static_cast<std::uint16_t>(encoded.size()));
    bytes_.insert(bytes_.end(), encoded.begin(), encoded.end());
  }
  std::size_t size() const { return bytes_.size(); }
  std::vector<std::uint8_t>& bytes() { return bytes_; }
  // The next field goes at `offset`, the one the reader reads it from.
  void at(std::size_t offset) {
    JET_CHECK(bytes_.size() == offset, "a table definition field written at " + std::to_string(bytes_.size()) +
                                           " instead of " + std::to_string(offset));
  }

 private:
  std::vector<std::uint8_t> bytes_;
};

// The most digits Access lets a Decimal column hold.
constexpr std::uint16_t kMaxDecimalPrecision = 28;

// Ignores ASCII case, so "id" in a descending list matches a key column given as "ID".
bool namesColumn(const std::vector<std::string>& names, const std::string& column) {
  return std::ranges::any_of(names, [&](const std::string& n) { return equalsIgnoreCaseAscii(n, column); });
}

// Gives the column's length in bytes and refuses sizes outside the type's range. A Text column of
// 50 characters yields 100, and the largest, 255, yields 510.
std::uint16_t storedLength(const std::string& table, const NewColumn& c) {
  const auto code = static_cast<std::uint8_t>(c.type);
  switch (c.type) {
    case ColumnType::Boolean: return 1;
    case ColumnType::Text:
      if (c.size < 1 || c.size > 255)
        invalid(table, "Text column " + c.name + " must hold 1 to 255 characters");
      return static_cast<std::uint16_t>(c.size * 2);
    case ColumnType::Binary:
      if (c.size < 1 || c.size > 510)
        invalid(table, "Binary column " + c.name + " must hold 1 to 510 bytes");
      return c.size;
    case ColumnType::Memo:
    case ColumnType::Ole: return 0;
    case ColumnType::Numeric:
      // Precision 10 with scale 4 passes, scale 11 does not. The length returned depends on the
      // type alone; the digits travel separately in the precision and scale of the ColumnDef.
      if (c.size < 1 || c.size > kMaxDecimalPrecision || c.scale > c.size)
        invalid(table, "Decimal column " + c.name + " must have a precision of 1 to " +
                           std::to_string(kMaxDecimalPrecision) + " and a scale no larger");
      return static_cast<std::uint16_t>(fixedTypeSize(code));
    default:
      if (!isKnownColumnType(code) || fixedTypeSize(code) == 0)
        invalid(table, "column " + c.name + " has a type that cannot be laid out");
      return static_cast<std::uint16_t>(fixedTypeSize(code));
  }
}

bool isFixedType(ColumnType type) {
  const auto code = static_cast<std::uint8_t>(type);
  return type == ColumnType::Boolean || fixedTypeSize(code) != 0;
}

// One pass with two running counters, fixedOffset and varSlots. For Long, Text, Boolean, Long the
// offsets of the fixed columns are 0, 0 and 4, and the varIndex values are 0, 0, 1, 1: only the
// Text column uses up a slot, and the Boolean leaves the next offset alone.
std::vector<ColumnDef> layoutColumns(const NewTable& newTable) {
  std::vector<ColumnDef> columns;
  std::uint16_t fixedOffset = 0;
  std::uint16_t varSlots = 0;
  for (const NewColumn& c : newTable.columns) {
    for (const ColumnDef& earlier : columns)
      if (equalsIgnoreCaseAscii(earlier.name, c.name))
        invalid(newTable.name, "two columns are named " + c.name);
    if (c.autoNumber && c.type != ColumnType::Long)
      invalid(newTable.name, "auto-number column " + c.name + " must be Long Integer");
    ColumnDef d;
    d.name = c.name;
    d.typeCode = static_cast<std::uint8_t>(c.type);
    // Taken before the push, so the number is the column's position in the request. Index keys and
    // usage-map entries refer to the column by it, whatever order the blocks are written in.
    d.number = static_cast<std::uint16_t>(columns.size());
    // With all ids zero, the sort in encodeTableDef() falls through to the names.
    d.id = newTable.systemColumnIds ? 0 : d.number;
    d.length = storedLength(newTable.name, c);
    d.flags = static_cast<std::uint8_t>(kColumnUpdatable | c.extraFlags);
    if (c.autoNumber) d.flags |= kColumnAutoNumber;
    if (c.type == ColumnType::Numeric) {
      // storedLength() has already held the precision to 28, so narrowing it to a byte loses
      // nothing.
      d.precision = static_cast<std::uint8_t>(c.size);
      d.scale = c.scale;
    }
    if (isTextType(d.typeCode)) {
      d.sortOrder = kGeneralSortOrder;
      if (c.compressedUnicode) d.extFlags = kColumnCompressedUnicode;
    }
    if (isFixedType(c.type)) {
      d.flags |= kColumnFixedLength;
      // A Yes/No value lives in the null mask; Access gives it offset 0.
      d.fixedOffset = c.type == ColumnType::Boolean ? 0 : fixedOffset;
      d.varIndex = varSlots;
      fixedOffset = static_cast<std::uint16_t>(fixedOffset + fixedTypeSize(d.typeCode));
    } else {
      d.varIndex = varSlots++;
    }
    columns.push_back(std::move(d));
  }
  return columns;
}

}  // namespace

TableDef layoutTable(const NewTable& newTable) {
  if (newTable.columns.empty()) invalid(newTable.name, "a table needs at least one column");
  TableDef t;
  t.name = newTable.name;
  t.tableType = newTable.tableType;
  // Columns come first because the index loop below looks its keys up in t.columns.
  t.columns = layoutColumns(newTable);
  t.maxColumns = static_cast<std::uint16_t>(t.columns.size());
  t.varColumnSlots = static_cast<std::uint16_t>(
      std::count_if(t.columns.begin(), t.columns.end(),
                    [](const ColumnDef& c) { return !c.isFixedLength(); }));

  for (const NewIndex& x : newTable.indexes) {
    // Searches only the indexes added so far, so the second of two equal names is the one refused.
    if (t.findIndex(x.name)) invalid(newTable.name, "two indexes are named " + x.name);
    if (x.columns.empty() || x.columns.size() > kIndexColumnSlots)
      invalid(newTable.name, "index " + x.name + " must have 1 to 10 columns");
    RealIndexDef real;
    // The number equals the position in realIndexes. This has to stay so: encodeTableDef() writes
    // the statistics in vector order, while refreshCounts() finds them by multiplying the number
    // by the block size.
    real.number = static_cast<std::uint32_t>(t.realIndexes.size());
    real.flags = x.flags;
    for (const std::string& name : x.columns) {
      const ColumnDef* c = t.findColumn(name);
      if (!c) invalid(newTable.name, "index " + x.name + " names no column " + name);
      // For columns {A, B} with descending {b}, A is stored as ascending and B is not.
      real.columns.push_back({c->number, !namesColumn(x.descending, name)});
    }
    // Without this check a misspelt descending name would go unnoticed and its column would be
    // keyed upwards.
    for (const std::string& name : x.descending)
      if (!namesColumn(x.columns, name))
        invalid(newTable.name, "index " + x.name + " keys no column " + name + " to go down on");
    IndexDef logical;
    logical.name = x.name;
    logical.number = real.number;
    logical.realIndex = real.number;
    logical.indexType = x.indexType;
    t.realIndexes.push_back(std::move(real));
    t.indexes.push_back(std::move(logical));
  }
  // Each long-value column gets an entry with empty map locations, which the caller fills in
  // before encoding.
  for (const ColumnDef& c : t.columns)
    if (isLongValueType(c.typeCode)) t.columnMaps.push_back({c.number, {}, {}});
  return t;
}

std::vector<std::uint8_t> encodeTableDef(const Format& format, const TableDef& table) {
  if (!format.isJet4())
    throw Error(ErrorCode::Unsupported, "table definitions are written only in the Jet 4 format");

  std::vector<const ColumnDef*> byName;
  for (const ColumnDef& c : table.columns) byName.push_back(&c);
  // The id decides first and the name only breaks ties. Ordinary tables from layoutTable() have
  // ids 0, 1, 2 and so on, so their columns keep the order given; with systemColumnIds every id is
  // 0 and the names decide.
  std::stable_sort(byName.begin(), byName.end(), [](const ColumnDef* a, const ColumnDef* b) {
    if (a->id != b->id) return a->id < b->id;
    return lessIgnoreCase(a->name, b->name);
  });
  std::vector<const IndexDef*> indexesByName;
  for (const IndexDef& x : table.indexes) indexesByName.push_back(&x);
  std::stable_sort(indexesByName.begin(), indexesByName.end(),
                   [](const IndexDef* a, const IndexDef* b) { return lessIgnoreCase(a->name, b->name); });

  DefinitionBuffer out;
  out.u8(static_cast<std::uint8_t>(PageType::TableDef));
  out.u8(0x01);
  out.at(kPageFreeSpaceOffset);
  out.zeros(2);  // free space, filled in below
  out.at(format.tdefNextPageOffset);
  out.u32(0);    // no continuation page
  out.at(kDefinitionLengthOffset);
  out.u32(0);    // definition length, filled in below
  out.u32(kDefinitionConstant);
  out.at(format.tdefRowCountOffset);
  out.u32(table.rowCount);
  out.at(format.tdefAutoNumberOffset);
  out.u32(table.nextAutoNumber);
  out.at(kHeaderAutoNumberFlag);
  out.u8(1);  // Access hands out auto-numbers only when this is set
  // Pads from the byte after the flag up to the table type; the 1 subtracted is the flag byte
  // itself.
  out.zeros(format.tdefTableTypeOffset - kHeaderAutoNumberFlag - 1);
  out.at(format.tdefTableTypeOffset);
  out.u8(table.tableType);
  out.at(format.tdefMaxColumnsOffset);
  out.u16(table.maxColumns);
  out.at(format.tdefVarColumnsOffset);
  out.u16(table.varColumnSlots);
  out.at(format.tdefColumnCountOffset);
  out.u16(static_cast<std::uint16_t>(table.columns.size()));
  out.at(format.tdefLogicalIndexCountOffset);
  out.u32(static_cast<std::uint32_t>(table.indexes.size()));
  out.at(format.tdefRealIndexCountOffset);
  out.u32(static_cast<std::uint32_t>(table.realIndexes.size()));
  out.at(format.tdefOwnedPagesOffset);
  out.pointer(table.ownedPagesMap);
  out.at(format.tdefFreePagesOffset);
  out.pointer(table.freePagesMap);

  out.at(format.tdefRealIndexStatsOffset);
  for (const RealIndexDef& r : table.realIndexes) {
    const std::size_t start = out.size();
    out.u32(0);
    out.at(start + kRealIndexStatOffset);
    out.u32(r.rowCountStat);
    // The 8 covers the two four-byte numbers just written.
    out.zeros(format.realIndexStatsSize - 8);
  }

  for (const ColumnDef* c : byName) {
    // The column offsets in Format count from the start of the block, so each check adds this
    // position.
    const std::size_t start = out.size();
    out.at(start + format.columnTypeOffset);
    out.u8(c->typeCode);
    out.u32(kDefinitionConstant);
    out.at(start + format.columnNumberOffset);
    out.u16(c->number);
    out.at(start + format.columnVarIndexOffset);
    out.u16(c->varIndex);
    out.at(start + format.columnIdOffset);
    out.u16(c->id);
    out.at(start + format.columnMiscOffset);
    // Both branches write four bytes, so the fields after them stay at the same offsets.
    if (c->type() == ColumnType::Numeric) {
      out.u8(c->precision);
      out.u8(c->scale);
      out.u16(0);
    } else {
      // Access records the sort order, and its version, on every column,
      // text or not.
      out.u16(isTextType(c->typeCode) ? c->sortOrder : kGeneralSortOrder);
      out.u8(0);
      out.u8(c->sortOrderVersion);
    }
    out.at(start + format.columnFlagsOffset);
    out.u8(c->flags);
    out.at(start + format.columnExtFlagsOffset);
    out.u8(c->extFlags);
    out.u32(0);
    out.at(start + format.columnFixedOffsetOffset);
    out.u16(c->isFixedLength() ? c->fixedOffset : 0);
    out.at(start + format.columnLengthOffset);
    out.u16(c->length);
    JET_CHECK(out.size() - start == format.columnBlockSize, "column block of the wrong size");
  }
  // Names carry no column number; they belong to the blocks by order alone, so both loops must
  // walk byName.
  for (const ColumnDef* c : byName) out.name(c->name);

  for (const RealIndexDef& r : table.realIndexes) {
    out.u32(kRealIndexConstant);
    // Every slot is written, three bytes each, used or not. An index on two columns fills the
    // first two and marks the rest with kNoColumn.
    for (std::size_t s = 0; s < kIndexColumnSlots; ++s) {
      if (s < r.columns.size()) {
        out.u16(r.columns[s].columnNumber);
        out.u8(r.columns[s].ascending ? kAscending : 0x00);
      } else {
        out.u16(kNoColumn);
        out.u8(0);
      }
    }
    out.pointer(r.usedPagesMap);
    out.u32(r.rootPage);
    out.u32(0);
    out.u8(r.flags);
    // Pads the block to its full size. The terms are the constant, the key slots, the map pointer,
    // the root page, the zero field and the flags; a field added above must be subtracted here
    // too, as no at() guards this block.
    out.zeros(format.realIndexBlockSize - 4 - kIndexColumnSlots * 3 - 4 - 4 - 4 - 1);
  }

  for (const IndexDef* x : indexesByName) {
    // The fields of one logical index block add up to 28 bytes whichever branch is taken.
    out.u32(kDefinitionConstant);
    out.u32(x->number);
    out.u32(x->realIndex);
    out.u8(x->isForeign() ? x->relatedSide : 0);
    out.u32(x->isForeign() ? x->relatedIndex : kNoRelatedIndex);
    out.u32(x->isForeign() ? x->relatedTable : 0);
    if (x->isForeign()) {
      out.u8(x->cascadeUpdates ? 1 : 0);
      // Two independent bits: deletes alone gives 1, null alone 2, both 3.
      out.u8((x->cascadeDeletes ? 0x01 : 0) | (x->cascadeNull ? 0x02 : 0));
    } else {
      out.u8(kNotForeignMarker);
      out.u8(kNotForeignMarker);
    }
    out.u8(x->indexType);
    out.u32(0);
  }
  // Same order as the blocks above, since a name is matched to its index only by position.
  for (const IndexDef* x : indexesByName) out.name(x->name);

  for (const ColumnDef* c : byName) {
    // Looked up by column number, so the entries follow the order of the column blocks rather than
    // that of columnMaps. A column without maps writes nothing; one with maps takes 10 bytes.
    auto maps = std::find_if(table.columnMaps.begin(), table.columnMaps.end(),
                             [&](const ColumnUsageMaps& m) { return m.columnNumber == c->number; });
    if (maps == table.columnMaps.end()) continue;
    out.u16(maps->columnNumber);
    out.pointer(maps->usedPagesMap);
    out.pointer(maps->freePagesMap);
  }
  // No count precedes the entries, so this marker is what ends the list.
  out.u16(kNoColumn);

  // Measured before the bytes are moved out and padded, and it includes the end marker. A
  // definition of exactly one page is still accepted.
  const std::size_t length = out.size();
  if (length > format.pageSize)
    throw Error(ErrorCode::Invalid, "the definition of table " + table.name +
                                        " does not fit on one page (" + std::to_string(length) +
                                        " bytes)");
  std::vector<std::uint8_t> page = std::move(out.bytes());
  page.resize(format.pageSize, 0);
  put32(page, kDefinitionLengthOffset, static_cast<std::uint32_t>(length));
  // Access counts the free space of a definition page past an 8-byte margin.
  const std::size_t used = std::min<std::size_t>(format.pageSize, length + kFreeSpaceMargin);
  // On a 4096-byte page a length of 1000 leaves 3088 free. At 4090 the margin would pass the page
  // end, so used is capped at 4096 and the result is 0 instead of wrapping round.
  put16(page, kPageFreeSpaceOffset, static_cast<std::uint16_t>(format.pageSize - used));
  return page;
}

}  // namespace jet
