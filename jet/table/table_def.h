// A table's definition (TDEF): its columns, its indexes and where its pages
// are recorded.
//
// readTableDef() parses the definition from its first page and any
// continuation pages; every count, length and offset is checked against the
// bytes actually present. The result is a plain value: the row reader, the
// table cursor and the index reader all work from it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "jet/base/format.h"
#include "jet/base/value.h"

namespace jet {

class PageCache;
class TextCodec;

// Column flag bits (ColumnDef::flags).
// A real index block has this many column slots; unused ones hold kNoColumn.
inline constexpr std::size_t kIndexColumnSlots = 10;
inline constexpr std::uint16_t kNoColumn = 0xFFFF;

inline constexpr std::uint8_t kColumnFixedLength = 0x01;
inline constexpr std::uint8_t kColumnAutoNumber = 0x04;   // auto-increment Long
inline constexpr std::uint8_t kColumnAutoGuid = 0x40;     // auto-generated Replication ID
inline constexpr std::uint8_t kColumnHyperlink = 0x80;
// Jet 4 extended flag bits (ColumnDef::extFlags).
inline constexpr std::uint8_t kColumnCompressedUnicode = 0x01;
// Access 2010 and later: the column's value is calculated from an
// expression and kept in the row (see ColumnDef::resultType).
inline constexpr std::uint8_t kColumnCalculated = 0xC0;

struct ColumnDef {
  std::string name;
  std::uint8_t typeCode = 0;  // a ColumnType value, or an unknown code
  // Position of the column in every row's null mask. Counts deleted columns,
  // so numbers may have gaps.
  std::uint16_t number = 0;
  std::uint16_t id = 0;        // given when the column was created; never reused
  std::uint16_t varIndex = 0;  // slot in the row's variable-offset table
  std::uint16_t fixedOffset = 0;  // offset in the row's fixed-length area
  std::uint16_t length = 0;    // declared length in bytes (Text: 1 or 2 per char)
  std::uint8_t flags = 0;
  std::uint8_t extFlags = 0;   // Jet 4 only
  std::uint8_t precision = 0;  // Decimal only
  std::uint8_t scale = 0;      // Decimal only
  std::uint16_t sortOrder = 0; // Text/Memo: collation LCID
  std::uint16_t codePage = 0;  // Jet 3 Text/Memo: the column's code page (0 = database's)
  // Jet 4 and ACE Text/Memo: the version of the sort order (0 the General
  // order of Access 2000-2007, 1 the newer one of Access 2010 and later).
  std::uint8_t sortOrderVersion = 0;
  // A calculated column: the type of its value (the "ResultType" property
  // the catalog keeps for it), which may differ from typeCode; 0 while not
  // known. Every calculated value lies in the row's variable part, wrapped
  // (see row.h), whatever the type.
  std::uint8_t resultType = 0;

  ColumnType type() const { return static_cast<ColumnType>(typeCode); }
  bool isFixedLength() const { return (flags & kColumnFixedLength) != 0; }
  bool isAutoNumber() const { return (flags & (kColumnAutoNumber | kColumnAutoGuid)) != 0; }
  bool isHyperlink() const { return (flags & kColumnHyperlink) != 0; }
  bool isCalculated() const { return (extFlags & kColumnCalculated) != 0; }
  // Declared size in the units Access shows: characters for Text, bytes otherwise.
  std::uint32_t displaySize(JetVersion version) const;
};

// Index flag bits (RealIndexDef::flags).
inline constexpr std::uint8_t kIndexUnique = 0x01;
inline constexpr std::uint8_t kIndexIgnoreNulls = 0x02;
inline constexpr std::uint8_t kIndexRequired = 0x08;

struct IndexColumnDef {
  std::uint16_t columnNumber = 0;  // ColumnDef::number
  bool ascending = true;
};

// A physical index: one B-tree of keys. Several logical indexes may share one.
struct RealIndexDef {
  std::uint32_t number = 0;          // position among the table's real indexes
  std::vector<IndexColumnDef> columns;  // up to ten, in key order
  RowLocation usedPagesMap;          // usage map of the index's pages
  std::uint32_t rootPage = 0;        // first (root) page of the tree
  std::uint8_t flags = 0;
  std::uint32_t rowCountStat = 0;    // a loosely kept row count

  bool isUnique() const { return (flags & kIndexUnique) != 0; }
  bool ignoresNulls() const { return (flags & kIndexIgnoreNulls) != 0; }
  bool isRequired() const { return (flags & kIndexRequired) != 0; }
};

// Index types (IndexDef::indexType).
inline constexpr std::uint8_t kIndexTypeNormal = 0x00;
inline constexpr std::uint8_t kIndexTypePrimary = 0x01;
inline constexpr std::uint8_t kIndexTypeForeign = 0x02;

// Which end of a relationship a foreign-key index is (IndexDef::relatedSide).
inline constexpr std::uint8_t kRelatedSideOne = 0x01;   // this table is referred to
inline constexpr std::uint8_t kRelatedSideMany = 0x02;  // this table refers to the other
inline constexpr std::uint32_t kNoRelatedIndex = 0xFFFFFFFF;

// A logical index: a name and a kind, backed by a real index.
//
// Access gives each relationship that enforces integrity two foreign-key
// indexes, one in each table, each naming the other (table by TDEF page,
// index by IndexDef::number); relatedSide says which end this one is. The
// cascade flags are the relationship's and are kept on both ends.
struct IndexDef {
  std::string name;
  std::uint32_t number = 0;
  std::uint32_t realIndex = 0;  // index into TableDef::realIndexes
  std::uint8_t indexType = kIndexTypeNormal;
  std::uint8_t relatedSide = 0;                 // foreign keys: kRelatedSideOne or ...Many
  std::uint32_t relatedIndex = kNoRelatedIndex; // foreign keys: the other index's number
  std::uint32_t relatedTable = 0;               // foreign keys: the other TDEF page
  bool cascadeUpdates = false;
  bool cascadeDeletes = false;
  bool cascadeNull = false;  // deleting a referred-to row sets the references to null

  bool isPrimary() const { return indexType == kIndexTypePrimary; }
  bool isForeign() const { return indexType == kIndexTypeForeign; }
  // A foreign-key index that names the index at its other end.
  bool isRelationshipEnd() const { return isForeign() && relatedIndex != kNoRelatedIndex; }
};

// Usage maps of one long-value (Memo/OLE) column.
struct ColumnUsageMaps {
  std::uint16_t columnNumber = 0;
  RowLocation usedPagesMap;
  RowLocation freePagesMap;
};

struct TableDef {
  std::string name;
  std::uint32_t tdefPage = 0;
  std::vector<std::uint32_t> continuationPages;
  std::uint32_t rowCount = 0;
  std::uint32_t nextAutoNumber = 0;  // in fact the last auto-number given out
  std::uint8_t tableType = 0;       // 0x4E user, 0x53 system
  std::uint16_t maxColumns = 0;     // columns a row can hold, deleted ones included
  std::uint16_t varColumnSlots = 0;
  std::vector<ColumnDef> columns;   // ordered by ColumnDef::number
  std::vector<RealIndexDef> realIndexes;
  std::vector<IndexDef> indexes;    // in definition order
  RowLocation ownedPagesMap;        // usage map: the table's data pages
  RowLocation freePagesMap;         // usage map: its pages with free space
  std::vector<ColumnUsageMaps> columnMaps;

  bool isSystem() const { return tableType != 0x4E; }
  // Case-insensitive (ASCII) lookup, as Access compares names.
  const ColumnDef* findColumn(std::string_view name) const;
  const ColumnDef* findColumnByNumber(std::uint16_t number) const;
  const IndexDef* findIndex(std::string_view name) const;
  const IndexDef* primaryKey() const;
  // Position of a column in `columns` (and in a decoded row), or -1.
  int columnPosition(std::uint16_t number) const;
};

// Reads the table definition starting at `tdefPage`. `textCodec` decodes
// column and index names (and says how the database stores text).
// Throws Error(Corrupt) naming the table for any inconsistency.
TableDef readTableDef(PageCache& pages, const Format& format, const TextCodec& textCodec,
                      std::uint32_t tdefPage, std::string name);

}  // namespace jet
