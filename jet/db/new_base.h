// Creating a new, empty Access 2000 (Jet 4) database file, or an Access
// 2007 or 2010 (.accdb) one: the same layout, with the header those name
// and, for 2010, every column in the newer General order (sort order
// version 1). The system tables are the four of Jet 4 in all three, and an
// .accdb also carries the hidden tables Access 2007 and later keep for
// complex columns (MSysComplexColumns and its type templates: see
// complex_system_tables.h); the tables of the Access program are left to
// Access.
//
// createDatabase() lays out the whole file in memory (see base_image.h):
// the header, the engine's own tables with their first rows (see
// system_catalog.h), then for each user table its definition, a page of
// usage maps and an empty root page per index. Only then is the file
// created, with createNew, so an existing file is never touched; the pages
// are written and synced, and the folder entry made durable. Should any
// step fail, the half-made file is removed, so there is either a complete
// database at `path` or nothing. No journal is used or left: nobody can
// depend on a file that did not exist before.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "jet/table/table_def_writer.h"
#include "jet/base/value.h"
#include "jet/page/header.h"

namespace jet {

// The pages of a new database holding `tables` (empty), created at
// `created`. Throws Error(Invalid) for a new table Access would refuse or
// a table name used twice (system tables' names included).
// `format` is FileFormat::Jet4, Ace12 or Ace14 (else Error(Invalid)).
std::vector<std::vector<std::uint8_t>> newDatabasePages(const std::vector<NewTable>& tables,
                                                       DateTime created,
                                                       FileFormat format = FileFormat::Jet4);

// Writes a new database at `path`. Throws Error(Invalid) when something
// exists at `path` already, Error(Io) when the file cannot be created or
// written (nothing is left behind then), and what newDatabasePages()
// throws. Every error names the file.
void createDatabase(const std::string& path, const std::vector<NewTable>& tables, DateTime created,
                    FileFormat format = FileFormat::Jet4);

// The local date and time now, as Access stores it.
DateTime localNow();

}  // namespace jet
