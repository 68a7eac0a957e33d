// A text index whose column sorts in another order than General: the file
// reads as any other, and writes to the table are refused, naming the order.
#include <gtest/gtest.h>

#include <fstream>

#include "jet/db/check.h"
#include "jet/db/table_writer.h"
#include "jet/db/transaction.h"
#include "jet/index/key_text.h"
#include "tests/jet/index_samples.h"
#include "writer_support.h"

namespace jet {
namespace {

using namespace jet::testing;

constexpr std::uint16_t kSwedish = 1053;

// Gives every Text column of `table` (a Jet 4 table whose definition fits
// its first page) sort order `sortOrder`, as Access writes it in the
// column's block.
void setTextSortOrder(const std::string& path, const std::string& table, std::uint16_t sortOrder) {
  std::uint32_t tdefPage = 0, pageSize = 0;
  {
    auto db = Database::open(path);
    tdefPage = db->table(table).tdefPage;
    pageSize = db->format().pageSize;
  }
  std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
  std::vector<char> page(pageSize);
  file.seekg(std::streamoff{tdefPage} * pageSize);
  file.read(page.data(), pageSize);
  const auto u16 = [&](std::size_t at) -> std::size_t {
    return static_cast<std::uint8_t>(page[at]) | static_cast<std::size_t>(static_cast<std::uint8_t>(page[at + 1])) << 8;
  };
  // Jet 4: the column blocks (25 bytes) follow 12 bytes per real index
  // from offset 63; the real index count is at 51, the column count at 45,
  // a column's type at 0 of its block and its sort order at 11.
  const std::size_t columnsAt = 63 + 12 * u16(51);
  for (std::size_t i = 0; i < u16(45); ++i) {
    const std::size_t block = columnsAt + 25 * i;
    if (static_cast<std::uint8_t>(page[block]) != static_cast<std::uint8_t>(ColumnType::Text)) continue;
    page[block + 11] = static_cast<char>(sortOrder & 0xFF);
    page[block + 12] = static_cast<char>(sortOrder >> 8);
  }
  file.seekp(std::streamoff{tdefPage} * pageSize);
  file.write(page.data(), pageSize);
  ASSERT_TRUE(file.flush());
}

TEST(TextSortOrder, AnIndexInAnotherOrderIsReadButItsTableNotWritten) {
  TempFolder folder;
  const std::string path = folder.copySample("access2000/testIndexPropertiesV2000.mdb");
  std::map<RowLocation, Row> rowsBefore;
  {
    auto db = Database::open(path);
    rowsBefore = rowsOf(*db, db->table("TableIgnoreNulls1"));
  }
  ASSERT_FALSE(rowsBefore.empty());
  setTextSortOrder(path, "TableIgnoreNulls1", kSwedish);
  const auto before = fileBytes(path);

  auto db = openForWriting(path);
  const TableDef& table = db->table("TableIgnoreNulls1");
  ASSERT_EQ(table.findColumn("row")->sortOrder, kSwedish);
  EXPECT_EQ(rowsOf(*db, table), rowsBefore);
  for (const RealIndexDef& index : table.realIndexes) {
    const IndexReader reader(*db, table, index);
    EXPECT_FALSE(entriesOf(reader).empty()) << reader.label();
  }
  const CheckResult check = checkDatabase(*db);
  EXPECT_TRUE(check.ok()) << (check.problems.empty() ? "" : check.problems.front());
  EXPECT_GT(check.keysNotEncodable, 0u);  // the Swedish keys are not compared

  std::string message;
  try {
    Transaction tx(*db);
    TableWriter writer(tx, "TableIgnoreNulls1");
    writer.insert({{"row", std::string("Malm\u00F6")}});
    tx.commit();
  } catch (const Error& e) {
    EXPECT_EQ(e.code(), ErrorCode::Unsupported);
    message = e.what();
  }
  EXPECT_NE(message.find("sort order 1053 (Swedish)"), std::string::npos) << message;
  EXPECT_NE(message.find("General"), std::string::npos) << message;
  db.reset();
  EXPECT_EQ(fileBytes(path), before);
}

}  // namespace
}  // namespace jet
