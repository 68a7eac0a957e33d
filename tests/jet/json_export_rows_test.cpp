// The JSON Lines export against the reader: every line is jsonRow() of the
// row the table cursor reads, in the same order, for every table of every
// sample and for damaged copies of a day-book base (where both give the
// same rows or the same error). The export writes plain Jet 4 rows from
// their bytes, so this is what keeps that path equal to the reader's.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "daybook/schema.h"
#include "jet/db/database.h"
#include "jet/util/json_export.h"
#include "jet/db/new_base.h"
#include "jet/db/transaction.h"
#include "jet/page/usage_map.h"
#include "writer_support.h"

using namespace jet;
using namespace jet::testing;

namespace {

// The export as the reader sees the table, or the error either gives.
struct Outcome {
  std::string lines;
  std::string error;
};

Outcome exported(Database& db, const TableDef& table) {
  Outcome o;
  std::ostringstream out;
  try {
    exportJsonLines(db, table, out);
  } catch (const Error& e) {
    o.error = e.what();
  }
  o.lines = out.str();
  return o;
}

Outcome readByCursor(Database& db, const TableDef& table) {
  Outcome o;
  try {
    TableCursor cursor = db.scan(table);
    while (cursor.next()) o.lines += jsonRow(table, cursor.values()) + "\n";
  } catch (const Error& e) {
    o.error = e.what();
  }
  return o;
}

std::vector<std::string> sampleFiles() {
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(DOVEK_SAMPLES))
    if (entry.path().extension() == ".mdb") files.push_back(entry.path().string());
  std::sort(files.begin(), files.end());
  return files;
}

TEST(JsonExportRows, EverySampleTableExportsTheRowsTheCursorReads) {
  std::size_t tables = 0;
  for (const std::string& file : sampleFiles()) {
    std::unique_ptr<Database> db;
    try {
      db = Database::open(file);
    } catch (const Error&) {
      continue;  // files the engine refuses are the hostile tests' concern
    }
    for (const std::string& name : db->tableNames()) {
      const TableDef& table = db->table(name);
      const Outcome expected = readByCursor(*db, table);
      const Outcome actual = exported(*db, table);
      EXPECT_EQ(actual.error, expected.error) << file << " " << name;
      EXPECT_EQ(actual.lines, expected.lines) << file << " " << name;
      ++tables;
    }
  }
  EXPECT_GT(tables, 20u);
}

// Bytes changed at random in the rows of a day-book base: the export keeps
// giving the reader's rows, or fails with the reader's error.
TEST(JsonExportRows, DamagedRowsGiveTheReadersRowsOrItsError) {
  TempFolder folder;
  const std::string path = folder.path() + "/daybook.mdb";
  createDatabase(path, daybook::dayBookTables(), localNow());
  {
    auto db = openForWriting(path);
    Transaction tx(*db);
    TableWriter expenses(tx, "Expenses");
    for (int n = 0; n < 400; ++n)
      expenses.insert({{"description", n % 7 ? std::string("Lunch ") + std::to_string(n) : std::string("")},
                       {"payee", n % 5 ? Value(std::string("Café")) : Value(Null{})},
                       {"amount", static_cast<std::int32_t>(n * 37 - 900)},
                       {"date", DateTime{40000.0 + n * 0.37}}});
    tx.commit();
  }
  std::ifstream in(path, std::ios::binary);
  const std::string original((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::uint32_t> dataPages;
  std::string undamaged;
  {
    auto db = Database::open(path);
    for (std::uint32_t page : UsageMap::read(db->pages(), db->format(), db->table("Expenses").ownedPagesMap).pages())
      dataPages.push_back(page);
    undamaged = readByCursor(*db, db->table("Expenses")).lines;
  }
  ASSERT_FALSE(dataPages.empty());
  std::mt19937 random(20260215);
  int changed = 0;
  for (int round = 0; round < 60; ++round) {
    std::string bytes = original;
    const std::uint32_t page = dataPages[random() % dataPages.size()];
    for (int hit = 0; hit < 1 + static_cast<int>(random() % 6); ++hit)
      bytes[std::size_t{page} * 4096 + 14 + random() % (4096 - 14)] = static_cast<char>(random());
    const std::string damaged = folder.path() + "/damaged.mdb";
    std::ofstream(damaged, std::ios::binary | std::ios::trunc) << bytes;
    auto db = Database::open(damaged);
    const TableDef& table = db->table("Expenses");
    const Outcome expected = readByCursor(*db, table);
    const Outcome actual = exported(*db, table);
    EXPECT_EQ(actual.error, expected.error) << "round " << round;
    // Up to an error, the rows before it.
    EXPECT_EQ(actual.lines, expected.lines) << "round " << round;
    changed += !expected.error.empty() || expected.lines != undamaged;
  }
  EXPECT_GT(changed, 30);
}

}  // namespace
