// Writes into damaged copies of the samples, made here from the samples in a
// temporary folder: a broken usage map, an index page cut part-way, a table
// definition pointing past the end of the file. Every write into the damaged
// table is refused with one error naming the file, the table and the damaged
// part; the other tables still read as before; and the file stays byte for
// byte as it was. And the other way round: no table of a sound sample is
// taken for damaged.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "jet/base/table_damage.h"
#include "jet/db/check.h"
#include "jet/db/table_writer.h"
#include "jet/db/write_checks.h"
#include "jet/index/index_reader.h"
#include "jet/page/data_page.h"
#include "tests/jet/hostile_support.h"
#include "tests/jet/writer_support.h"

namespace jet {
namespace {

using hostile::FileBytes;

// Where the parts of a table lie in the undamaged file.
struct Layout {
  const Format& format;
  const TableDef& table;
  std::uint32_t pageCount;

  std::size_t at(std::uint32_t page, std::size_t offset = 0) const {
    return std::size_t{page} * format.pageSize + offset;
  }
  Bytes page(const FileBytes& bytes, std::uint32_t number) const {
    return Bytes(bytes.data() + at(number), format.pageSize);
  }
  const RealIndexDef& index(const std::string& name) const {
    for (const RealIndexDef& index : table.realIndexes)
      if (indexName(table, index) == "index " + name) return index;
    throw std::runtime_error("no index " + name);
  }
};

// The first byte of the table's map of its pages: a map type no file has.
void breakUsageMap(FileBytes& bytes, const Layout& layout) {
  const RowLocation map = layout.table.ownedPagesMap;
  const RowSlot slot = dataPageSlot(layout.page(bytes, map.page), layout.format, map.row);
  bytes[layout.at(map.page, slot.start)] = 0x07;
}

// The entries of the date index's root page from half-way on lost, as a
// write cut off in the middle of the page leaves it.
void cutIndexPage(FileBytes& bytes, const Layout& layout) {
  const std::uint32_t root = layout.index("Expenses_date").rootPage;
  const Bytes page = layout.page(bytes, root);
  std::size_t used = page.size();
  while (used > layout.format.indexFirstEntryOffset && page[used - 1] == 0) --used;
  const std::size_t cut = layout.format.indexFirstEntryOffset + (used - layout.format.indexFirstEntryOffset) / 2;
  std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(layout.at(root, cut)),
            bytes.begin() + static_cast<std::ptrdiff_t>(layout.at(root + 1)), 0);
}

// The definition's pointer to the map of the table's pages names a page far
// past the end of the file.
void pointDefinitionPastFile(FileBytes& bytes, const Layout& layout) {
  const std::size_t pointer = layout.at(layout.table.tdefPage, layout.format.tdefOwnedPagesOffset);
  const std::uint32_t past = layout.pageCount + 40;
  bytes[pointer] = static_cast<std::uint8_t>(layout.table.ownedPagesMap.row);
  for (int i = 0; i < 3; ++i) bytes[pointer + 1 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(past >> (8 * i));
}

struct DamageCase {
  const char* name;
  const char* part;  // as the refusal names it
  std::function<void(FileBytes&, const Layout&)> damage;
};

const char* const kSample = "dovek-sample2000.mdb";
const char* const kTable = "Expenses";

class DamagedTable : public ::testing::TestWithParam<DamageCase> {};

TEST_P(DamagedTable, EveryWriteIsRefusedNamingTheTableAndTheFileStaysAsItWas) {
  const DamageCase& c = GetParam();
  const std::string sample = dovek::testing::samplePath(kSample);
  FileBytes bytes = hostile::readFile(sample);

  // What the undamaged file holds: the rows of every table, and a row of the
  // damaged one to change.
  std::map<std::string, std::map<RowLocation, Row>> rowsBefore;
  RowLocation someRow;
  {
    auto db = Database::open(sample);
    ASSERT_TRUE(checkDatabase(*db).ok());
    for (const std::string& name : db->tableNames()) rowsBefore[name] = testing::engineRows(*db, name);
    ASSERT_FALSE(rowsBefore[kTable].empty());
    someRow = rowsBefore[kTable].begin()->first;
    const Layout layout{db->format(), db->table(kTable), db->pages().pageCount()};
    c.damage(bytes, layout);
  }
  hostile::ScratchFolder scratch;
  const std::string path = scratch.write("damaged.mdb", bytes);

  auto db = Database::open(path, PageStore::Mode::ReadWrite);
  const std::vector<std::pair<std::string, std::function<void(TableWriter&)>>> writes = {
      {"insert", [](TableWriter& w) { w.insert({{"description", std::string("taxi")}, {"amount", std::int32_t{12}}}); }},
      {"insert of a date", [](TableWriter& w) { w.insert({{"date", DateTime{46300.0}}}); }},
      {"update of a text", [&](TableWriter& w) { w.update(someRow, {{"payee", std::string("someone else")}}); }},
      {"update of the date", [&](TableWriter& w) { w.update(someRow, {{"date", DateTime{46301.0}}}); }},
      {"delete", [&](TableWriter& w) { w.remove(someRow); }},
  };
  const std::string refusal = "table " + std::string(kTable) + " is damaged (" + c.part + ")" +
                              std::string(kNotChangedCheckSaysMore);
  for (const auto& [what, write] : writes) {
    Transaction tx(*db);
    try {
      TableWriter writer(tx, kTable);
      write(writer);
      tx.commit();
      ADD_FAILURE() << "the " << what << " was not refused";
    } catch (const Error& e) {
      EXPECT_EQ(e.code(), ErrorCode::Corrupt) << what << ": " << e.what();
      EXPECT_EQ(e.what(), path + ": " + refusal) << what;
    }
  }

  // The other tables read as before.
  for (const auto& [name, rows] : rowsBefore) {
    if (name != kTable) {
      EXPECT_EQ(testing::engineRows(*db, name), rows) << name;
    }
  }
  db.reset();
  EXPECT_EQ(hostile::readFile(path), bytes) << "a refused write changed the file";
}

INSTANTIATE_TEST_SUITE_P(
    Samples, DamagedTable,
    ::testing::Values(DamageCase{"BrokenUsageMap", "usage map", breakUsageMap},
                      DamageCase{"CutIndexPage", "index Expenses_date", cutIndexPage},
                      DamageCase{"DefinitionPastTheFile", "usage map", pointDefinitionPastFile}),
    [](const auto& info) { return std::string(info.param.name); });

// The other tables of a file with one damaged table still take writes.
TEST(DamagedTable, TheOtherTablesStillTakeWrites) {
  FileBytes bytes = hostile::readFile(dovek::testing::samplePath(kSample));
  {
    auto db = Database::open(dovek::testing::samplePath(kSample));
    breakUsageMap(bytes, Layout{db->format(), db->table(kTable), db->pages().pageCount()});
  }
  hostile::ScratchFolder scratch;
  const std::string path = scratch.write("damaged.mdb", bytes);
  {
    auto db = Database::open(path, PageStore::Mode::ReadWrite);
    Transaction tx(*db);
    TableWriter(tx, "Location").insert({{"Location", std::int32_t{9001}}, {"Location_Name", std::string("Tromsø")}});
    tx.commit();
  }
  auto db = Database::open(path);
  const CheckResult result = checkDatabase(*db);
  ASSERT_FALSE(result.problems.empty());
  for (const std::string& problem : result.problems)
    EXPECT_NE(problem.find(kTable), std::string::npos) << "damage beyond the broken table: " << problem;
}

// Every user table of every sample that passes the check passes the checks
// before a write too: sound files are never refused as damaged.
class SoundSample : public ::testing::TestWithParam<std::string> {};

TEST_P(SoundSample, NoTableIsTakenForDamaged) {
  auto db = Database::open(GetParam());
  if (!checkDatabase(*db).ok()) GTEST_SKIP() << "the sample itself fails the check";
  for (const std::string& name : db->tableNames()) {
    try {
      requireWritable(*db, db->table(name));
    } catch (const Error& e) {
      ADD_FAILURE() << name << ": " << e.what();
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Samples, SoundSample, ::testing::ValuesIn(hostile::readableSamples()),
                         [](const auto& info) { return hostile::testNameOf(info.param); });

}  // namespace
}  // namespace jet
