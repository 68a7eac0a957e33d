// The tables the Jet engine keeps for itself in every database, and the
// rows a new database starts with.
//
// MSysObjects lists every object: the containers ("Tables", "Databases",
// "Relationships", children of the root 0x0F000000), the database object
// "MSysDb", and every table (its Id is its TDEF page). MSysACEs holds the
// permissions of each object for the built-in security ids (the engine,
// the Admin user, the Users group, the creator of an object); a new table
// grants Admin and Users what the "Tables" container grants them, as Access
// does. MSysQueries and MSysRelationships start empty.
//
// The columns, their flags and the indexes are those Access 2000 gives
// these tables. Two things of an Access-made file are left out on purpose:
// the containers and table of the Access program itself (Forms, Reports,
// Modules, ..., MSysAccessObjects with its project storage), which Access
// adds the first time it opens a file made by the engine alone, and the
// permissions of the "Admins" group, whose security id belongs to one
// workgroup file and means nothing elsewhere.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "jet/table/row.h"
#include "jet/table/table_def.h"
#include "jet/table/table_def_writer.h"
#include "jet/base/value.h"

namespace jet {

// The definitions of MSysObjects, MSysACEs, MSysQueries and
// MSysRelationships, in the order their TDEF pages follow page 2.
std::vector<NewTable> systemTables();

// A table as the catalog lists it: a user table, or, with `engineFlags`
// set, one the engine keeps hidden beside the four above (the tables of
// complex columns in an .accdb: complex_system_tables.h), which has no
// owner and is readable by Admin and Users as MSysQueries is.
struct CatalogTable {
  std::string name;
  std::uint32_t tdefPage = 0;
  std::uint32_t engineFlags = 0;
};

// The rows of MSysObjects and MSysACEs of a new database whose system
// tables have TDEF pages `systemPages` (in systemTables() order) and
// whose user tables are `tables`; every object dated `created`. Each row is
// in the column order of `objects` / `aces` (laid out from their descriptions).
std::vector<Row> catalogRows(const TableDef& objects, const std::vector<std::uint32_t>& systemPages,
                             const std::vector<CatalogTable>& tables, DateTime created);
std::vector<Row> permissionRows(const TableDef& aces, const std::vector<std::uint32_t>& systemPages,
                                const std::vector<CatalogTable>& tables);

// A row of `table` holding `values` by column name; the other columns null
// (No for Yes/No). Throws Error(NotFound) for an unknown column.
Row rowOf(const TableDef& table, const std::vector<std::pair<std::string, Value>>& values);

}  // namespace jet
