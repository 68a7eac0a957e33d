// A new .accdb base carries the hidden tables Access keeps for complex
// columns (MSysComplexColumns and its nine templates) as Access wrote them
// in the samples: the same definitions, catalog flags, owner and
// permissions, seen so by this engine, by the check and by mdbtools; an
// .mdb base has none of them.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "jet/db/check.h"
#include "jet/db/complex_columns.h"
#include "jet/db/database.h"
#include "jet/db/new_base.h"
#include "tests/jet/table_def_compare.h"
#include "tests/jet/writer_support.h"

namespace jet {
namespace {

using testing::samplePath;
using testing::TempFolder;
using testing::toolOutput;
using testing::expectSameDefinition;

const std::vector<std::string> kHiddenTables = {
    "MSysComplexColumns",          "MSysComplexType_UnsignedByte", "MSysComplexType_Short",
    "MSysComplexType_Long",        "MSysComplexType_IEEESingle",   "MSysComplexType_IEEEDouble",
    "MSysComplexType_GUID",        "MSysComplexType_Decimal",      "MSysComplexType_Text",
    "MSysComplexType_Attachment"};

struct Case {
  FileFormat format;
  const char* sample;  // an empty-ish base Access made in that format
};
const Case kCases[] = {{FileFormat::Ace12, "access2007/testV2007.accdb"},
                       {FileFormat::Ace14, "access2010/testV2010.accdb"}};

std::string newBase(const TempFolder& folder, FileFormat format, const std::string& name) {
  NewTable places;
  places.name = "Places";
  places.columns = {{"id", ColumnType::Long}, {"name", ColumnType::Text, 100}};
  const std::string path = folder.file(name);
  createDatabase(path, {places}, DateTime{46000.5}, format);
  return path;
}

const CatalogEntry* catalogEntry(const Database& db, const std::string& name) {
  for (const CatalogEntry& e : db.catalog())
    if (e.name == name) return &e;
  return nullptr;
}

// The values of column `column` in each row of `table`, by the row's `key`.
std::map<std::string, Value> columnByName(Database& db, const std::string& table,
                                          const std::string& key, const std::string& column) {
  const TableDef& t = db.table(table);
  const auto k = static_cast<std::size_t>(t.columnPosition(t.findColumn(key)->number));
  const auto c = static_cast<std::size_t>(t.columnPosition(t.findColumn(column)->number));
  std::map<std::string, Value> out;
  TableCursor cursor = db.scan(t);
  while (cursor.next()) out[std::get<std::string>(cursor.values()[k])] = cursor.values()[c];
  return out;
}

// The permission masks MSysACEs grants on object `id`.
std::multiset<std::int32_t> permissionsOn(Database& db, std::int32_t id) {
  const TableDef& t = db.table("MSysACEs");
  const auto object = static_cast<std::size_t>(t.columnPosition(t.findColumn("ObjectId")->number));
  const auto acm = static_cast<std::size_t>(t.columnPosition(t.findColumn("ACM")->number));
  std::multiset<std::int32_t> out;
  TableCursor cursor = db.scan(t);
  while (cursor.next())
    if (cursor.values()[object] == Value{id}) out.insert(std::get<std::int32_t>(cursor.values()[acm]));
  return out;
}

TEST(AccdbHiddenTables, AreThoseAccessWrites) {
  TempFolder folder;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.sample);
    auto db = Database::open(newBase(folder, c.format, "new" + std::to_string(static_cast<int>(c.format)) + ".accdb"));
    auto sample = Database::open(samplePath(c.sample));
    const auto ourOwners = columnByName(*db, "MSysObjects", "Name", "Owner");
    const auto theirOwners = columnByName(*sample, "MSysObjects", "Name", "Owner");
    for (const std::string& name : kHiddenTables) {
      SCOPED_TRACE(name);
      const CatalogEntry* ours = catalogEntry(*db, name);
      const CatalogEntry* theirs = catalogEntry(*sample, name);
      ASSERT_NE(ours, nullptr);
      ASSERT_NE(theirs, nullptr);
      EXPECT_EQ(ours->type, theirs->type);
      EXPECT_EQ(ours->flags, theirs->flags);
      expectSameDefinition(db->table(name), sample->table(name), testing::Placement::Ignored);
      EXPECT_EQ(db->table(name).rowCount, 0u);
      EXPECT_EQ(ourOwners.at(name), theirOwners.at(name));
      // What Admin and Users may do is what Access grants them; the grant
      // Access adds for its workgroup's Admins group is not made here.
      const auto granted = permissionsOn(*db, static_cast<std::int32_t>(ours->tdefPage));
      const auto accessGrants = permissionsOn(*sample, static_cast<std::int32_t>(theirs->tdefPage));
      EXPECT_EQ(granted.size(), 2u);
      EXPECT_TRUE(std::includes(accessGrants.begin(), accessGrants.end(), granted.begin(), granted.end()));
    }
    // Nothing else of the engine's is new, and none of it is a user table.
    std::vector<std::string> hidden;
    for (const CatalogEntry& e : db->catalog())
      if (e.name.rfind("MSysComplex", 0) == 0) hidden.push_back(e.name);
    EXPECT_EQ(hidden, kHiddenTables);
    EXPECT_EQ(db->tableNames(), std::vector<std::string>{"Places"});
    EXPECT_TRUE(readComplexColumns(*db).empty());
    const CheckResult check = checkDatabase(*db);
    for (const std::string& p : check.problems) ADD_FAILURE() << p;
    EXPECT_EQ(check.tables, 4u + kHiddenTables.size() + 1u);
  }
}

TEST(AccdbHiddenTables, AnMdbBaseHasNone) {
  TempFolder folder;
  auto db = Database::open(newBase(folder, FileFormat::Jet4, "new.mdb"));
  for (const CatalogEntry& e : db->catalog()) EXPECT_NE(e.name.rfind("MSysComplex", 0), 0u) << e.name;
}

TEST(AccdbHiddenTables, MdbtoolsListsThemWithTheColumnsOfTheSamples) {
  TempFolder folder;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.sample);
    const std::string path = newBase(folder, c.format, "mdb" + std::to_string(static_cast<int>(c.format)) + ".accdb");
    const std::string listed = toolOutput({"mdb-tables", "-S", "-1", path});
    for (const std::string& name : kHiddenTables) {
      SCOPED_TRACE(name);
      EXPECT_NE(listed.find(name + "\n"), std::string::npos);
      auto schemaOf = [&](const std::string& file) {
        const std::string text = toolOutput({"mdb-schema", "-T", name, file});
        const auto start = text.find("CREATE TABLE");
        return start == std::string::npos ? std::string() : text.substr(start);
      };
      const std::string ours = schemaOf(path);
      EXPECT_FALSE(ours.empty());
      EXPECT_EQ(ours, schemaOf(samplePath(c.sample)));
    }
    EXPECT_EQ(toolOutput({"mdb-tables", "-1", path}), "Places\n");
  }
}

}  // namespace
}  // namespace jet
