// The hidden tables every Access 2007 and later base (.accdb) carries for
// complex columns, as a new base made here starts with them.
//
// MSysComplexColumns lists the base's complex columns (see
// complex_columns.h); it starts empty. Beside it Access keeps nine template
// tables, MSysComplexType_UnsignedByte, _Short, _Long, _IEEESingle,
// _IEEEDouble, _GUID, _Decimal, _Text and _Attachment, which never hold rows:
// their columns are the ones a new multi-value or attachment column's own
// hidden table is given. Access looks them up by name when such a column is
// made, so a base without them is one Access cannot add such a column to.
//
// They are laid out as Access lays them out (every Access-made .accdb the
// project has seen agrees): definitions of type "user table" (0x4E) with
// the columns, flags and indexes below, listed in the catalog as the
// engine's own (flag 0x80000000; the templates also 0x00030000), with no
// owner, and readable by Admin and Users as MSysQueries is. Two things are
// Access's own and left out: the fixed-area offset it leaves in the block of
// a variable-length column (a leftover, different in every file; readers
// ignore it), and the permissions of the "Admins" group of its workgroup
// (see system_catalog.h).
#pragma once

#include <cstdint>
#include <vector>

#include "jet/table/table_def.h"

namespace jet {

// The catalog flags Access gives these tables.
inline constexpr std::uint32_t kEngineTableFlags = 0x80000000u;
inline constexpr std::uint32_t kComplexTemplateFlags = 0x80030000u;

struct ComplexSystemTable {
  TableDef definition;  // laid out, its pages still to be placed
  std::uint32_t catalogFlags = kEngineTableFlags;
};

// MSysComplexColumns, then the nine templates in the order above.
std::vector<ComplexSystemTable> complexSystemTables();

}  // namespace jet
