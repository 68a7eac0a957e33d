// The two on-disk formats this engine reads: Jet 3 (Access 97) and Jet 4
// (Access 2000-2003).
//
// Every offset and size that differs between the two formats lives here, in
// one Format object per version, so that the readers (and later the writer)
// never compare version numbers themselves. Offsets inside a page are counted
// from the page start; offsets inside a table definition from the start of
// the definition's first page; offsets inside a column or index block from
// the start of that block.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace jet {

enum class JetVersion { Jet3, Jet4 };

// The first byte of every page says what the page holds.
enum class PageType : std::uint8_t {
  Database = 0x00,   // page 0: the database header
  Data = 0x01,       // table rows, and long-value (LVAL) rows
  TableDef = 0x02,   // a table definition (TDEF), possibly continued
  IndexNode = 0x03,  // an inner page of an index tree
  IndexLeaf = 0x04,  // a leaf page of an index tree
  UsageMap = 0x05,   // a page of a by-reference usage map
};

struct Format {
  JetVersion version;
  std::string_view name;  // "Jet 3" / "Jet 4"
  std::uint32_t pageSize;

  // --- Database header (page 0). The bytes from headerMaskOffset on, for
  // headerMaskLength bytes, are stored XOR-ed with a fixed RC4 key stream.
  std::uint32_t headerMaskOffset;
  std::uint32_t headerMaskLength;
  std::uint32_t passwordOffset;
  std::uint32_t passwordLength;
  std::uint32_t sortOrderOffset;
  std::uint32_t sortOrderLength;   // 2 (Jet 3) or 4 (Jet 4) bytes
  std::uint32_t codePageOffset;
  std::uint32_t encodingKeyOffset;
  std::uint32_t creationDateOffset;  // Jet 4 only; 0 when absent

  // --- Data pages.
  std::uint32_t dataRowCountOffset;  // 2-byte number of row slots
  std::uint32_t dataRowTableOffset;  // first 2-byte row offset entry
  std::uint32_t dataTdefOffset;      // 4-byte owning TDEF page (or "LVAL")

  // --- Rows.
  std::uint32_t rowColumnCountSize;  // 1 (Jet 3) or 2 (Jet 4)
  std::uint32_t rowVarOffsetSize;    // 1 (Jet 3, with jump table) or 2

  // --- Table definition header.
  std::uint32_t tdefNextPageOffset;  // 4-byte continuation page
  std::uint32_t tdefContinuationSkip;  // bytes of page header before the
                                       // continued definition on later pages
  std::uint32_t tdefRowCountOffset;
  std::uint32_t tdefAutoNumberOffset;
  std::uint32_t tdefTableTypeOffset;
  std::uint32_t tdefMaxColumnsOffset;
  std::uint32_t tdefVarColumnsOffset;
  std::uint32_t tdefColumnCountOffset;
  std::uint32_t tdefLogicalIndexCountOffset;
  std::uint32_t tdefRealIndexCountOffset;
  std::uint32_t tdefOwnedPagesOffset;
  std::uint32_t tdefFreePagesOffset;
  std::uint32_t tdefRealIndexStatsOffset;  // first per-real-index row count block
  std::uint32_t realIndexStatsSize;        // 8 (Jet 3) or 12 (Jet 4)

  // --- Column definition block.
  std::uint32_t columnBlockSize;      // 18 or 25
  std::uint32_t columnTypeOffset;
  std::uint32_t columnNumberOffset;
  std::uint32_t columnVarIndexOffset;
  std::uint32_t columnIdOffset;
  std::uint32_t columnMiscOffset;     // precision/scale, or text sort order / code page
  std::uint32_t columnSortOrderOffset;  // text sort order (LCID)
  std::uint32_t columnCodePageOffset;   // Jet 3 text code page; 0 when absent
  std::uint32_t columnFlagsOffset;
  std::uint32_t columnExtFlagsOffset;   // Jet 4 only; 0 when absent
  std::uint32_t columnFixedOffsetOffset;
  std::uint32_t columnLengthOffset;

  std::uint32_t nameLengthSize;  // 1-byte (Jet 3) or 2-byte (Jet 4) name lengths

  // --- Real (physical) index block and logical index block.
  std::uint32_t realIndexBlockSize;      // 39 or 52
  std::uint32_t realIndexSkipBefore;     // bytes before the ten column slots
  std::uint32_t realIndexFlagsSkip;      // bytes between first data page and flags
  std::uint32_t logicalIndexBlockSize;   // 20 or 28
  std::uint32_t logicalIndexSkipBefore;  // bytes before the index number

  // --- Usage maps.
  std::uint32_t usageMapPageDataOffset;  // bitmap start on a type-5 page

  // --- Long values.
  std::uint32_t longValueHeaderSize;  // 12 bytes before inline data

  // --- Index pages (read by the index reader).
  std::uint32_t indexPrevPageOffset;
  std::uint32_t indexNextPageOffset;
  std::uint32_t indexTailPageOffset;
  std::uint32_t indexPrefixLengthOffset;
  std::uint32_t indexEntryMaskOffset;
  std::uint32_t indexFirstEntryOffset;

  static const Format& jet3();
  static const Format& jet4();
  static const Format& of(JetVersion version);

  bool isJet4() const { return version == JetVersion::Jet4; }
};

// Row offset entries on data pages carry two flags in their top bits.
inline constexpr std::uint16_t kRowDeletedFlag = 0x8000;
inline constexpr std::uint16_t kRowOverflowFlag = 0x4000;
inline constexpr std::uint16_t kRowOffsetMask = 0x1FFF;

// The most row slots a data page can hold (row numbers are one byte).
inline constexpr std::uint32_t kMaxRowsPerPage = 256;

// Where a row lives: a data page and a slot in that page's row table. On
// disk a row pointer is 4 bytes: the row number in the low byte and the page
// number in the upper three.
struct RowLocation {
  std::uint32_t page = 0;
  std::uint8_t row = 0;
  bool operator==(const RowLocation&) const = default;
  auto operator<=>(const RowLocation&) const = default;
  static RowLocation fromPointer(std::uint32_t pointer) {
    return {pointer >> 8, static_cast<std::uint8_t>(pointer & 0xFF)};
  }
};

// LCID of the "General" sort order: the order of the database (header) and
// of every text column a new base gets, and the one text order whose keys
// the engine makes (key_text.h).
inline constexpr std::uint16_t kGeneralSortOrder = 1033;

// Layout facts that are the same in both versions.
// The 2-byte count of free bytes on data, table definition and index pages.
inline constexpr std::size_t kPageFreeSpaceOffset = 2;
// The 4-byte statistic (RealIndexDef::rowCountStat) inside each block of
// real index statistics that follows the table definition's header.
inline constexpr std::size_t kRealIndexStatOffset = 4;
// The code page Access 2000 writes into the header of a new database.
inline constexpr std::uint16_t kWesternCodePage = 1252;

// The system catalog's table definition is always on this page.
inline constexpr std::uint32_t kCatalogTdefPage = 2;

}  // namespace jet
