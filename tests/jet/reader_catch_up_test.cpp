// A reader kept open while another program writes the file: it goes on
// with what it read until it catches up, and then reads the file as it is
// now, by scan and through the indexes, nothing it kept from before used.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <set>
#include <thread>

#include "jet/db/database.h"
#include "jet/db/table_writer.h"
#include "jet/db/transaction.h"
#include "jet/index/index_reader.h"
#include "writer_support.h"

namespace jet {
namespace {

using namespace jet::testing;

// Runs `writes` in one committed transaction of a child process, on an open
// of `path` of its own; returns whether it committed.
template <class Writes>
bool committedByAnotherProcess(const std::string& path, Writes writes) {
  const pid_t child = ::fork();
  if (child == 0) {
    int status = 1;
    try {
      auto db = Database::open(path, PageStore::Mode::ReadWrite);
      Transaction tx(*db);
      writes(tx);
      tx.commit();
      status = 0;
    } catch (...) {
    }
    ::_exit(status);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The rows of "Expenses" dated `day`, found through the index on the date.
std::set<RowLocation> seekDay(Database& db, DateTime day) {
  const TableDef& table = db.table("Expenses");
  const ColumnDef* date = table.findColumn("date");
  for (const RealIndexDef& index : table.realIndexes) {
    if (index.columns.size() != 1 || index.columns[0].columnNumber != date->number) continue;
    const IndexReader reader(db, table, index);
    Row row(table.columns.size());
    row[static_cast<std::size_t>(table.columnPosition(date->number))] = day;
    const std::optional<KeyBytes> key = reader.keys().encode(row);
    std::set<RowLocation> found;
    for (IndexCursor cursor = reader.seek(*key); cursor.next() && cursor.entry().key == *key;)
      found.insert(cursor.entry().row);
    return found;
  }
  ADD_FAILURE() << "no index on the date";
  return {};
}

TEST(ReaderCatchUp, AnotherProgramsCommitShowsOnceTheReaderCatchesUp) {
  TempFolder folder;
  const std::string path = folder.copySample("dovek-sample2000.mdb");
  const DateTime newDay{50000.0};
  auto reader = Database::open(path);
  const std::map<RowLocation, Row> before = engineRows(*reader, "Expenses");
  ASSERT_TRUE(seekDay(*reader, newDay).empty());  // the index pages on the way are kept now

  ASSERT_TRUE(committedByAnotherProcess(path, [&](Transaction& tx) {
    TableWriter expenses(tx, "Expenses");
    for (int n = 0; n < 300; ++n)
      expenses.insert({{"description", "receipt " + std::to_string(n)}, {"amount", std::int32_t{n}}, {"date", newDay}});
  }));

  EXPECT_TRUE(reader->catchUp());
  auto fresh = Database::open(path);
  const std::map<RowLocation, Row> after = engineRows(*fresh, "Expenses");
  ASSERT_EQ(after.size(), before.size() + 300);
  EXPECT_EQ(engineRows(*reader, "Expenses"), after);
  EXPECT_EQ(seekDay(*reader, newDay).size(), 300u);
  EXPECT_EQ(seekDay(*reader, newDay), seekDay(*fresh, newDay));
  EXPECT_EQ(reader->table("Expenses").rowCount, fresh->table("Expenses").rowCount);
}

// Once the last change is older than the grain of the file's time stamps,
// a look finds nothing new and the reader keeps what it read.
TEST(ReaderCatchUp, NothingNewOnceTheLastChangeHasSettled) {
  TempFolder folder;
  const std::string path = folder.copySample("dovek-sample2000.mdb");
  auto reader = Database::open(path);
  std::this_thread::sleep_for(std::chrono::milliseconds(2100));
  reader->catchUp();  // the copy was fresh at the open: one catch-up, to be sure
  EXPECT_FALSE(reader->catchUp());
  EXPECT_FALSE(reader->catchUp());
  auto writer = openForWriting(path);
  EXPECT_FALSE(writer->catchUp());
}

}  // namespace
}  // namespace jet
