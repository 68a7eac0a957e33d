// What each complex column of an Access 2007 and later file holds, from the
// hidden table MSysComplexColumns.
//
// A complex column's row value is a key into a hidden "flat" table that
// holds its items. MSysComplexColumns has a row per complex column: its name
// (ColumnName), the table it belongs to (ConceptualTableID, the table's
// catalog id: its TDEF page), that flat table (FlatTableID) and the template
// table its items take their columns from (ComplexTypeObjectID). The
// template's name says the kind: MSysComplexType_Attachment for
// attachments, MSysComplexTypeVH_... for the version history of an
// append-only memo, and MSysComplexType_<type> (UnsignedByte, Short, Long,
// IEEESingle, IEEEDouble, GUID, Decimal, Text) for multi-value lists.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "jet/db/database.h"

namespace jet {

struct ComplexColumnInfo {
  std::uint32_t tablePage = 0;  // the TDEF page of the column's table
  std::string column;
  std::uint32_t flatTablePage = 0;
  // "attachment", "version history", "multi-value of Long", ...; "complex
  // (NAME)" for a template of another name.
  std::string kind;
};

// Every row of MSysComplexColumns, in its order; none for a file without it
// (Jet 3 and Jet 4). Throws what reading the table throws.
std::vector<ComplexColumnInfo> readComplexColumns(Database& db);

// The kind a template table's name stands for (see above).
std::string complexKindOf(const std::string& templateName);

}  // namespace jet
