// A new Jet 4 database laid out in memory, page by page, before anything
// is written to disk.
//
//   BaseImage image;                       // page 0 (header), page 1 (page maps)
//   image.startMapPage();                  // a page for the tables' usage maps
//   auto& t = image.placeTable(layoutTable(table), image.reserveDefinitionPage());
//   image.setRows(t, rows);
//   auto pages = image.finish(header);
//
// placeTable() gives the table its usage maps (rows on the current map
// page: the table's pages, its pages with free space, the pages of each
// long-value column and those with free space, one map per index, in the
// order Access keeps them) and an empty leaf page as the root of each
// index. finish() stores the rows given to each table on new data pages
// (recorded in the table's two maps) and their keys in the index roots,
// writes the definitions, the usage maps, the database's map of unused
// pages (row 0 of page 1: a set bit for every page past the end of the
// file) with the empty second map Access keeps beside it (row 1), and the
// header.
//
// Everything is kept small enough for the simplest forms Access uses: inline
// usage maps (a new database has fewer than 512 pages), one leaf page per
// index, long values small enough to live in their row. A table whose rows
// do not fit that is refused with Error(Unsupported).
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <set>
#include <vector>

#include "jet/base/format.h"
#include "jet/page/header_writer.h"
#include "jet/table/row.h"
#include "jet/table/table_def.h"

namespace jet {

class BaseImage {
 public:
  BaseImage();

  const Format& format() const { return format_; }
  std::uint32_t pageCount() const { return static_cast<std::uint32_t>(pages_.size()); }

  // Appends a zero page for a table definition and returns its number.
  std::uint32_t reserveDefinitionPage();
  // Appends a page for usage maps; the maps of tables placed from now on go
  // on it.
  std::uint32_t startMapPage();

  // Places `table` with its definition on page `tdefPage` (see above).
  // Returns the placed definition, which stays valid while the image lives.
  TableDef& placeTable(TableDef table, std::uint32_t tdefPage);

  // The rows `table` (placed here) holds when the image is finished, each
  // in the table's column order with values as the reader returns them.
  void setRows(const TableDef& table, std::vector<Row> rows);

  // Lays out rows, indexes, definitions, maps and the header; returns every
  // page of the file. Throws Error(Unsupported) (see above), Error(Invalid)
  // for a value a column cannot hold, Error(Constraint) for rows that break
  // a unique index.
  std::vector<std::vector<std::uint8_t>> finish(const NewHeader& header);

 private:
  struct Placed {
    TableDef def;
    std::vector<Row> rows;
  };

  std::uint32_t appendPage(std::vector<std::uint8_t> bytes);
  RowLocation addMap();
  void storeRows(Placed& table);
  void fillIndexes(Placed& table, const std::vector<RowLocation>& where);
  void writeMaps();

  const Format& format_;
  std::vector<std::vector<std::uint8_t>> pages_;
  std::uint32_t mapPage_ = 0;
  std::map<RowLocation, std::set<std::uint32_t>> maps_;  // every map row and its pages
  std::deque<Placed> tables_;
};

}  // namespace jet
