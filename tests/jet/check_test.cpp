// The database check: every sample passes, and damaged copies (made in a
// temporary folder) are reported with what is wrong and where.
#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>

#include "tests/support/temp_folder.h"
#include "jet/db/check.h"
#include "jet/page/data_page.h"
#include "tests/jet/index_samples.h"

namespace jet {
namespace {

namespace fs = std::filesystem;
using testing::accessSampleFiles;
using testing::entriesOf;
using testing::samplesDir;

class CheckOfSample : public ::testing::TestWithParam<std::string> {};

TEST_P(CheckOfSample, FindsNoProblem) {
  auto db = Database::open(GetParam());
  const CheckResult result = checkDatabase(*db);
  for (const std::string& p : result.problems) ADD_FAILURE() << p;
  EXPECT_GT(result.tables, 0u);
  EXPECT_GT(result.indexes, 0u);
  EXPECT_EQ(result.keysCompared + result.keysNotEncodable, result.entries);
}

INSTANTIATE_TEST_SUITE_P(Samples, CheckOfSample,
                         ::testing::ValuesIn([] {
                           auto files = accessSampleFiles();
                           files.push_back(samplesDir() + "/dovek-sample2000.mdb");
                           return files;
                         }()),
                         testing::SampleTestName());

// A copy of a sample in a private temporary folder, patched byte by byte.
class DamagedCopy : public ::testing::Test {
 protected:
  void copy(const std::string& relative) {
    path_ = folder_.copySample(relative, fs::path(relative).filename().string());
    original_ = Database::open(path_);
  }

  Database& original() { return *original_; }
  const std::string& path() const { return path_; }

  std::vector<std::uint8_t> page(std::uint32_t number) {
    const Bytes bytes = original_->pages().get(number)->bytes();
    return {bytes.begin(), bytes.end()};
  }

  void patch(std::uint32_t number, std::size_t offset, std::vector<std::uint8_t> bytes) {
    std::fstream file(path_, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(static_cast<std::streamoff>(std::uint64_t{number} * original_->format().pageSize + offset));
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(file.good());
  }

  // Offset in its leaf page of the last key byte of `entry` (stored right
  // before its row pointer).
  std::size_t lastKeyByteOffset(std::uint32_t leafPage, const IndexEntry& entry) {
    const auto bytes = page(leafPage);
    const std::uint8_t pattern[] = {entry.key.back(), static_cast<std::uint8_t>(entry.row.page >> 16),
                                    static_cast<std::uint8_t>(entry.row.page >> 8),
                                    static_cast<std::uint8_t>(entry.row.page), entry.row.row};
    const auto it = std::search(bytes.begin() + original_->format().indexFirstEntryOffset,
                                bytes.end(), std::begin(pattern), std::end(pattern));
    EXPECT_NE(it, bytes.end());
    return static_cast<std::size_t>(it - bytes.begin());
  }

  // Adds pages at the end of the file; returns the number of the first.
  std::uint32_t append(const std::vector<std::vector<std::uint8_t>>& pages) {
    const std::uint32_t first = original_->pages().pageCount();
    std::ofstream file(path_, std::ios::app | std::ios::binary);
    for (const auto& p : pages)
      file.write(reinterpret_cast<const char*>(p.data()), static_cast<std::streamsize>(p.size()));
    EXPECT_TRUE(file.good());
    return first;
  }

  CheckResult checkCopy() {
    original_.reset();
    auto db = Database::open(path_);
    return checkDatabase(*db);
  }

  static bool reports(const CheckResult& result, const std::string& subject,
                      const std::string& what) {
    for (const std::string& p : result.problems)
      if (p.find(subject) != std::string::npos && p.find(what) != std::string::npos) return true;
    return false;
  }

  static std::string listed(const CheckResult& result) {
    std::string all;
    for (const std::string& p : result.problems) all += p + "\n";
    return all;
  }

 private:
  dovek::testing::TempFolder folder_;
  std::string path_;
  std::unique_ptr<Database> original_;
};

// One key byte changed in a leaf: the key no longer matches its row.
TEST_F(DamagedCopy, ChangedKeyByteIsReported) {
  struct Case {
    const char* file;
    const char* table;
  };
  for (const Case& c : {Case{"access97/testIndexCodesV1997.mdb", "Table2"},
                        Case{"access2000/compIndexTestV2000.mdb", "Table1"},
                        Case{"dovek-sample2000.mdb", "Main"}}) {
    SCOPED_TRACE(c.file);
    copy(c.file);
    const TableDef& table = original().table(c.table);
    const IndexReader reader(original(), table, table.realIndexes.front());
    IndexCursor cursor = reader.begin();
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(cursor.next());
    const IndexEntry entry = cursor.entry();
    const std::size_t offset = lastKeyByteOffset(cursor.leafPage(), entry);
    patch(cursor.leafPage(), offset, {static_cast<std::uint8_t>(entry.key.back() ^ 0x01)});
    const std::string label = reader.label();

    const CheckResult result = checkCopy();
    EXPECT_FALSE(result.ok());
    EXPECT_TRUE(reports(result, label, "but the row's values give")) << listed(result);
    TearDown();
  }
}

TEST_F(DamagedCopy, WrongRowCountIsReported) {
  copy("access2000/indexTestV2000.mdb");
  const TableDef& table = original().table("Table1");
  const std::uint32_t count = table.rowCount + 1;
  patch(table.tdefPage, original().format().tdefRowCountOffset,
        {static_cast<std::uint8_t>(count), static_cast<std::uint8_t>(count >> 8), 0, 0});
  const CheckResult result = checkCopy();
  EXPECT_TRUE(reports(result, "table \"Table1\"",
                      "counts " + std::to_string(count) + " rows, " + std::to_string(count - 1)))
      << listed(result);
}

// A data page left out of its table's usage map: its rows vanish from the
// table, so the index entries that point at them are reported too.
TEST_F(DamagedCopy, DataPageMissingFromUsageMapIsReported) {
  copy("access97/compIndexTestV1997.mdb");
  const TableDef& table = original().table("Table1");
  const RowLocation where = table.ownedPagesMap;
  const auto mapPage = page(where.page);
  const RowSlot slot = dataPageSlot(mapPage, original().format(), where.row);
  ASSERT_EQ(mapPage[slot.start], 0) << "expected an inline map";
  const std::uint32_t first = mapPage[slot.start + 1] | (mapPage[slot.start + 2] << 8);
  // The page of the first row of the table.
  TableCursor rows = original().scan(table);
  ASSERT_TRUE(rows.next());
  const std::uint32_t dataPage = rows.location().page;
  const std::size_t bitByte = slot.start + 5 + (dataPage - first) / 8;
  patch(where.page, bitByte,
        {static_cast<std::uint8_t>(mapPage[bitByte] & ~(1u << ((dataPage - first) % 8)))});

  const CheckResult result = checkCopy();
  EXPECT_TRUE(reports(result, "table \"Table1\"",
                      "data page " + std::to_string(dataPage) + " holds rows of the table but is not in its usage map"))
      << listed(result);
  EXPECT_TRUE(reports(result, "of table \"Table1\"", "which holds no row of the table"))
      << listed(result);
}

// An entry pointing at another row: one row has two entries, one none.
TEST_F(DamagedCopy, EntryPointingAtAnotherRowIsReported) {
  copy("access2000/indexTestV2000.mdb");
  const TableDef& table = original().table("Table1");
  const IndexReader reader(original(), table, table.realIndexes.front());
  const auto entries = entriesOf(reader);
  ASSERT_GE(entries.size(), 2u);
  IndexCursor cursor = reader.begin();
  ASSERT_TRUE(cursor.next());
  const std::size_t offset = lastKeyByteOffset(cursor.leafPage(), entries[0]);
  patch(cursor.leafPage(), offset + 1,
        {static_cast<std::uint8_t>(entries[1].row.page >> 16),
         static_cast<std::uint8_t>(entries[1].row.page >> 8),
         static_cast<std::uint8_t>(entries[1].row.page), entries[1].row.row});
  const CheckResult result = checkCopy();
  EXPECT_TRUE(reports(result, reader.label(), "two entries point at")) << listed(result);
  EXPECT_TRUE(reports(result, reader.label(),
                      "the row at page " + std::to_string(entries[0].row.page) + " row " +
                          std::to_string(entries[0].row.row) + " has no entry"))
      << listed(result);
}

// A tree whose inner page names itself as a child: reported, not followed
// forever; the other tables are still checked.
TEST_F(DamagedCopy, IndexTreeLoopIsReportedAndTheCheckGoesOn) {
  copy("access97/compIndexTestV1997.mdb");
  const TableDef& table = original().table("Table1");
  const std::uint32_t root = table.realIndexes.front().rootPage;
  const std::uint32_t tables = static_cast<std::uint32_t>(original().catalog().size());
  patch(root, original().format().indexTailPageOffset,
        {static_cast<std::uint8_t>(root), static_cast<std::uint8_t>(root >> 8), 0, 0});
  const CheckResult result = checkCopy();
  EXPECT_TRUE(reports(result, "of table \"Table1\"",
                      "the tree reaches page " + std::to_string(root) + " twice"))
      << listed(result);
  EXPECT_EQ(result.tables, tables);
}

// A chain of inner pages, each with only a tail child, deeper than any real
// tree: walks stop with an error instead of following it to the end.
TEST_F(DamagedCopy, IndexTreeDeeperThanAnyRealOneIsReported) {
  copy("access2000/indexTestV2000.mdb");
  const Format& f = original().format();
  const TableDef& table = original().table("Table1");
  const RealIndexDef& index = table.realIndexes.front();
  const auto page = [&](std::uint8_t type, std::uint32_t tail) {
    std::vector<std::uint8_t> bytes(f.pageSize, 0);
    bytes[0] = type;
    bytes[1] = 0x01;
    bytes[4] = static_cast<std::uint8_t>(table.tdefPage);
    for (int b = 0; b < 4; ++b) bytes[f.indexTailPageOffset + b] = static_cast<std::uint8_t>(tail >> (8 * b));
    return bytes;
  };
  // The root (a leaf in this small table) becomes an inner page whose tail
  // is the first of the new pages; each new page's tail is the next one; an
  // empty leaf ends the chain.
  const std::uint32_t firstNew = original().pages().pageCount();
  std::vector<std::vector<std::uint8_t>> chain;
  for (std::uint32_t i = 0; i < kMaxIndexDepth + 8; ++i) chain.push_back(page(0x03, firstNew + i + 1));
  chain.push_back(page(0x04, 0));
  ASSERT_EQ(append(chain), firstNew);
  patch(index.rootPage, 0, page(0x03, firstNew));
  const std::string label = describeIndex(table, index);
  {
    auto db = Database::open(path());
    const IndexReader reader(*db, db->table("Table1"), db->table("Table1").realIndexes.front());
    try {
      IndexCursor cursor = reader.begin();
      while (cursor.next()) {
      }
      ADD_FAILURE() << "no error";
    } catch (const Error& e) {
      EXPECT_EQ(e.code(), ErrorCode::Corrupt);
      EXPECT_NE(std::string(e.what()).find("deeper than"), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find(label), std::string::npos) << e.what();
    }
  }
  const CheckResult result = checkCopy();
  EXPECT_TRUE(reports(result, label, "deeper than")) << listed(result);
}

TEST_F(DamagedCopy, IndexPageOverwrittenIsReported) {
  copy("dovek-sample2000.mdb");
  const TableDef& table = original().table("Expenses");
  const RealIndexDef& index = table.realIndexes.back();
  const std::string label = describeIndex(table, index);
  patch(index.rootPage, 0, {0x01});  // now looks like a data page
  const CheckResult result = checkCopy();
  EXPECT_TRUE(reports(result, label, "not an index page")) << listed(result);
}

}  // namespace
}  // namespace jet
