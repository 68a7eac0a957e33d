// Shared by the index and check tests: the Access sample files, and the
// rows and index entries of a table gathered into plain containers.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "jet/db/database.h"
#include "jet/index/index_reader.h"

namespace jet::testing {

inline std::string samplesDir() { return DOVEK_SAMPLES; }

// The Jet 4 sample made for text keys: every BMP character and 6000 words.
inline std::string textKeysSample() { return std::string(DOVEK_TEXT_KEYS) + "/index-codes2000.mdb"; }

// Every .mdb in the access97/ and access2000/ sample folders, sorted.
inline std::vector<std::string> accessSampleFiles() {
  std::vector<std::string> files;
  for (const char* dir : {"access97", "access2000"})
    for (const auto& item : std::filesystem::directory_iterator(samplesDir() + "/" + dir))
      if (item.path().extension() == ".mdb") files.push_back(item.path().string());
  std::sort(files.begin(), files.end());
  return files;
}

// "access97/x.mdb" for test names and messages.
inline std::string shortName(const std::string& path) {
  const std::filesystem::path p(path);
  return p.parent_path().filename().string() + "/" + p.filename().string();
}

// A GoogleTest parameter name for a sample: "access97_x_mdb".
struct SampleTestName {
  template <class Info>
  std::string operator()(const Info& info) const {
    std::string name = shortName(info.param);
    for (char& c : name)
      if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
  }
};

// Bytes written as "4a 01 0e 00" (two hex digits and a space each).
inline KeyBytes hex(std::string_view digits) {
  KeyBytes out;
  for (std::size_t i = 0; i + 1 < digits.size(); i += 3)
    out.push_back(static_cast<std::uint8_t>(std::stoi(std::string(digits.substr(i, 2)), nullptr, 16)));
  return out;
}

// All live rows of a table by location.
inline std::map<RowLocation, Row> rowsOf(Database& db, const TableDef& table) {
  std::map<RowLocation, Row> rows;
  TableCursor cursor = db.scan(table);
  while (cursor.next()) rows.emplace(cursor.location(), cursor.values());
  return rows;
}

// All entries of an index in the order the reader gives them.
inline std::vector<IndexEntry> entriesOf(const IndexReader& reader) {
  std::vector<IndexEntry> entries;
  IndexCursor cursor = reader.begin();
  while (cursor.next()) entries.push_back(cursor.entry());
  return entries;
}

// Every table of the file, system tables included.
inline std::vector<const TableDef*> allTables(Database& db) {
  std::vector<const TableDef*> tables;
  for (const CatalogEntry& entry : db.catalog()) tables.push_back(&db.table(entry.name));
  return tables;
}

}  // namespace jet::testing
