// Shared by the relationship tests: a small travel base whose relationships
// reach several levels deep (made here, since the samples' go one level),
// and the lines of mdb-json, whose exit status must be zero.
//
// The base is a new Access 2000 file whose tables carry, for each
// relationship, a plain index at each end; declareRelationship() then turns
// the two into the pair of foreign-key indexes Access writes for a
// relationship that enforces integrity (each naming the other, with the
// cascade flags). MSysRelationships stays empty, as in a base whose
// catalog rows another program left out: the relationships get the names
// Access would give them (the one table's name, then the many table's).
#pragma once

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "jet/db/new_base.h"
#include "writer_support.h"

namespace jet::testing {

struct RelationshipSpec {
  std::string many, manyIndex, one, oneIndex;
  bool cascadeUpdates = false;
  bool cascadeDeletes = false;
  bool cascadeNull = false;
};

// Makes the plain indexes `spec` names the two ends of a relationship, in
// the file at `path` (not open elsewhere).
inline void declareRelationship(const std::string& path, const RelationshipSpec& spec) {
  struct End {
    std::uint32_t page, number, real;
  };
  std::uint32_t pageSize = 0;
  auto endOf = [&](Database& db, const std::string& table, const std::string& index) {
    const TableDef& t = db.table(table);
    const IndexDef* x = t.findIndex(index);
    if (!x) throw std::runtime_error("no index " + index + " in " + table);
    return End{t.tdefPage, x->number, x->realIndex};
  };
  End many{}, one{};
  {
    auto db = Database::open(path);
    pageSize = db->format().pageSize;
    many = endOf(*db, spec.many, spec.manyIndex);
    one = endOf(*db, spec.one, spec.oneIndex);
  }
  std::vector<std::uint8_t> bytes = fileBytes(path);
  auto le32 = [](std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  };
  // A logical index block not yet foreign: number, real index, then no
  // related table (kind 0, index FFFFFFFF, page 0).
  auto patch = [&](const End& mine, const End& theirs, std::uint8_t side) {
    std::vector<std::uint8_t> pattern;
    le32(pattern, mine.number);
    le32(pattern, mine.real);
    pattern.push_back(0);
    le32(pattern, 0xFFFFFFFF);
    le32(pattern, 0);
    const auto page = bytes.begin() + static_cast<std::ptrdiff_t>(std::size_t{mine.page} * pageSize);
    const auto at = std::search(page, page + pageSize, pattern.begin(), pattern.end());
    if (at == page + pageSize) throw std::runtime_error("index block not found");
    std::vector<std::uint8_t> block;
    block.push_back(side);
    le32(block, theirs.number);
    le32(block, theirs.page);
    block.push_back(spec.cascadeUpdates ? 1 : 0);
    block.push_back(static_cast<std::uint8_t>((spec.cascadeDeletes ? 1 : 0) | (spec.cascadeNull ? 2 : 0)));
    block.push_back(kIndexTypeForeign);
    std::copy(block.begin(), block.end(), at + 8);
  };
  patch(many, one, kRelatedSideMany);
  patch(one, many, kRelatedSideOne);
  writeFileBytes(path, bytes);
}

// The travel base: trips (keyed by a text code, and each naming the trip
// after it), their legs (keyed by trip and number), the receipts of a leg
// (a key of two columns) and their refunds, notes and stops of a trip.
//   TripTrip      Trip(next) -> Trip(code)            cascade updates, deletes
//   TripLeg       Leg(trip) -> Trip(code)              cascade updates, deletes
//   LegReceipt    Receipt(trip, legNo) -> Leg          cascade updates, deletes
//   ReceiptRefund Refund(receipt) -> Receipt(id)       none
//   TripNote      Note(trip) -> Trip(code)             none
//   TripStop      Stop(trip) -> Trip(code)             cascade updates, to null
inline void createTravelBase(const std::string& path) {
  using T = ColumnType;
  auto column = [](std::string name, T type, std::uint16_t size = 0, bool autoNumber = false) {
    NewColumn c;
    c.name = std::move(name);
    c.type = type;
    c.size = size;
    c.autoNumber = autoNumber;
    return c;
  };
  constexpr std::uint8_t kUnique = kIndexJet4Flag | kIndexUnique | kIndexRequired;
  constexpr std::uint8_t kPlain = kIndexJet4Flag;
  auto key = [&](std::vector<std::string> columns) {
    return NewIndex{"PrimaryKey", std::move(columns), kIndexTypePrimary, kUnique};
  };
  const std::vector<NewTable> tables = {
      {"Trip", kUserTable, false,
       {column("code", T::Text, 20), column("title", T::Text, 50), column("next", T::Text, 20)},
       {key({"code"}), {"TripRefs", {"code"}, kIndexTypeNormal, kUnique}, {"LegRefs", {"code"}, kIndexTypeNormal, kUnique},
        {"NoteRefs", {"code"}, kIndexTypeNormal, kUnique}, {"StopRefs", {"code"}, kIndexTypeNormal, kUnique},
        {"TripNext", {"next"}, kIndexTypeNormal, kPlain}}},
      {"Leg", kUserTable, false,
       {column("trip", T::Text, 20), column("legNo", T::Long), column("place", T::Text, 50)},
       {key({"trip", "legNo"}), {"ReceiptRefs", {"trip", "legNo"}, kIndexTypeNormal, kUnique},
        {"TripLeg", {"trip"}, kIndexTypeNormal, kPlain}}},
      {"Receipt", kUserTable, false,
       {column("id", T::Long, 0, true), column("trip", T::Text, 20), column("legNo", T::Long),
        column("amount", T::Currency)},
       {key({"id"}), {"RefundRefs", {"id"}, kIndexTypeNormal, kUnique},
        {"LegReceipt", {"trip", "legNo"}, kIndexTypeNormal, kPlain}}},
      {"Refund", kUserTable, false,
       {column("id", T::Long, 0, true), column("receipt", T::Long)},
       {key({"id"}), {"ReceiptRefund", {"receipt"}, kIndexTypeNormal, kPlain}}},
      {"Note", kUserTable, false,
       {column("id", T::Long, 0, true), column("trip", T::Text, 20), column("text", T::Memo)},
       {key({"id"}), {"TripNote", {"trip"}, kIndexTypeNormal, kPlain}}},
      {"Stop", kUserTable, false,
       {column("id", T::Long, 0, true), column("trip", T::Text, 20)},
       {key({"id"}), {"TripStop", {"trip"}, kIndexTypeNormal, kPlain}}},
  };
  createDatabase(path, tables, DateTime{45000.5});
  declareRelationship(path, {"Trip", "TripNext", "Trip", "TripRefs", true, true, false});
  declareRelationship(path, {"Leg", "TripLeg", "Trip", "LegRefs", true, true, false});
  declareRelationship(path, {"Receipt", "LegReceipt", "Leg", "ReceiptRefs", true, true, false});
  declareRelationship(path, {"Refund", "ReceiptRefund", "Receipt", "RefundRefs", false, false, false});
  declareRelationship(path, {"Note", "TripNote", "Trip", "NoteRefs", false, false, false});
  declareRelationship(path, {"Stop", "TripStop", "Trip", "StopRefs", true, false, true});
}

// Adds rows to MSysRelationships of the file at `path`, as a program that
// writes the catalog but no foreign-key indexes leaves them. The engine
// never writes a system table, so the table is marked a user table while
// the rows go in, and marked back after.
inline void addCatalogRelationships(const std::string& path, const std::vector<ColumnValues>& rows) {
  std::size_t typeAt = 0;
  std::uint8_t type = 0;
  {
    auto db = Database::open(path);
    const TableDef& catalog = db->table("MSysRelationships");
    typeAt = std::size_t{catalog.tdefPage} * db->format().pageSize + db->format().tdefTableTypeOffset;
    type = catalog.tableType;
  }
  auto markAs = [&](std::uint8_t kind) {
    std::vector<std::uint8_t> bytes = fileBytes(path);
    bytes.at(typeAt) = kind;
    writeFileBytes(path, bytes);
  };
  markAs(kUserTable);
  {
    auto db = openForWriting(path);
    Transaction tx(*db);
    TableWriter writer(tx, "MSysRelationships");
    for (const ColumnValues& row : rows) writer.insert(row);
    tx.commit();
  }
  markAs(type);
}

// A row of MSysRelationships for the one-column relationship `name`.
inline ColumnValues catalogRelationship(const std::string& name, std::int32_t flags, const std::string& table,
                                        const std::string& column, const std::string& referenced) {
  return {{"szRelationship", name},    {"grbit", flags},          {"ccolumn", 1},
          {"icolumn", 0},              {"szObject", table},       {"szColumn", column},
          {"szReferencedObject", referenced}, {"szReferencedColumn", column}};
}

// mdb-json's lines for `table`; a non-zero exit fails the test.
inline std::vector<std::string> mdbJsonLines(const std::string& path, const std::string& table) {
  const std::string command = "mdb-json '" + path + "' '" + table + "' 2>&1";
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) {
    ADD_FAILURE() << "mdb-json could not be started";
    return {};
  }
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  const int status = ::pclose(pipe);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "mdb-json " << table << " failed: " << out;
  std::vector<std::string> lines;
  for (std::size_t start = 0, end; start < out.size(); start = end + 1) {
    end = out.find('\n', start);
    if (end == std::string::npos) end = out.size();
    if (end > start) lines.push_back(out.substr(start, end - start));
  }
  return lines;
}

}  // namespace jet::testing
