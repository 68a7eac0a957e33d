// Comparing two table definitions field by field, as the tests of written
// definitions do against those Access wrote.
#pragma once

#include <gtest/gtest.h>

#include "jet/table/table_def.h"

namespace jet::testing {

// Where a column is and what it is, as a row sees it.
inline void expectSameColumnPlace(const ColumnDef& x, const ColumnDef& y) {
  EXPECT_EQ(x.name, y.name);
  EXPECT_EQ(x.typeCode, y.typeCode);
  EXPECT_EQ(x.number, y.number);
  EXPECT_EQ(x.varIndex, y.varIndex);
  if (x.isFixedLength()) {
    EXPECT_EQ(x.fixedOffset, y.fixedOffset);
  }
  EXPECT_EQ(x.length, y.length);
  EXPECT_EQ(x.flags, y.flags);
  EXPECT_EQ(x.sortOrder, y.sortOrder);
  EXPECT_EQ(x.sortOrderVersion, y.sortOrderVersion);
}

// What a definition records of where its table's pages are and how full
// it is: compared for two definitions of one table in one file, not for
// the same table in two files.
enum class Placement { Compared, Ignored };

// The fields a definition page holds, compared one by one so that a
// failure names the field. Access leaves junk in a few fields nobody reads
// (the fixed offset of variable columns, the cascade bytes of indexes that
// are no foreign keys); those are not compared.
inline void expectSameDefinition(const TableDef& a, const TableDef& b,
                                 Placement placement = Placement::Compared) {
  const bool placed = placement == Placement::Compared;
  if (placed) {
    EXPECT_EQ(a.rowCount, b.rowCount);
    EXPECT_EQ(a.nextAutoNumber, b.nextAutoNumber);
    EXPECT_EQ(a.ownedPagesMap, b.ownedPagesMap);
    EXPECT_EQ(a.freePagesMap, b.freePagesMap);
  }
  EXPECT_EQ(a.tableType, b.tableType);
  EXPECT_EQ(a.maxColumns, b.maxColumns);
  EXPECT_EQ(a.varColumnSlots, b.varColumnSlots);
  ASSERT_EQ(a.columns.size(), b.columns.size());
  for (std::size_t i = 0; i < a.columns.size(); ++i) {
    const ColumnDef &x = a.columns[i], &y = b.columns[i];
    SCOPED_TRACE(x.name);
    expectSameColumnPlace(x, y);
    EXPECT_EQ(x.id, y.id);
    EXPECT_EQ(x.extFlags, y.extFlags);
    EXPECT_EQ(x.precision, y.precision);
    EXPECT_EQ(x.scale, y.scale);
  }
  ASSERT_EQ(a.realIndexes.size(), b.realIndexes.size());
  for (std::size_t i = 0; i < a.realIndexes.size(); ++i) {
    const RealIndexDef &x = a.realIndexes[i], &y = b.realIndexes[i];
    ASSERT_EQ(x.columns.size(), y.columns.size());
    for (std::size_t c = 0; c < x.columns.size(); ++c) {
      EXPECT_EQ(x.columns[c].columnNumber, y.columns[c].columnNumber);
      EXPECT_EQ(x.columns[c].ascending, y.columns[c].ascending);
    }
    EXPECT_EQ(x.flags, y.flags);
    if (placed) {
      EXPECT_EQ(x.usedPagesMap, y.usedPagesMap);
      EXPECT_EQ(x.rootPage, y.rootPage);
      EXPECT_EQ(x.rowCountStat, y.rowCountStat);
    }
  }
  ASSERT_EQ(a.indexes.size(), b.indexes.size());
  // Logical indexes are written in name order, whatever order they had.
  for (const IndexDef& y : b.indexes) {
    SCOPED_TRACE(y.name);
    const IndexDef* found = a.findIndex(y.name);
    ASSERT_NE(found, nullptr);
    const IndexDef& x = *found;
    EXPECT_EQ(x.number, y.number);
    EXPECT_EQ(x.realIndex, y.realIndex);
    EXPECT_EQ(x.indexType, y.indexType);
    if (x.isForeign()) {
      EXPECT_EQ(x.relatedIndex, y.relatedIndex);
      EXPECT_EQ(x.relatedTable, y.relatedTable);
      EXPECT_EQ(x.cascadeUpdates, y.cascadeUpdates);
      EXPECT_EQ(x.cascadeDeletes, y.cascadeDeletes);
    }
  }
  ASSERT_EQ(a.columnMaps.size(), b.columnMaps.size());
  for (std::size_t i = 0; i < a.columnMaps.size(); ++i) {
    EXPECT_EQ(a.columnMaps[i].columnNumber, b.columnMaps[i].columnNumber);
    if (placed) {
      EXPECT_EQ(a.columnMaps[i].usedPagesMap, b.columnMaps[i].usedPagesMap);
      EXPECT_EQ(a.columnMaps[i].freePagesMap, b.columnMaps[i].freePagesMap);
    }
  }
}

}  // namespace jet::testing
