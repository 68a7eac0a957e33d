// Tests of writing inside transactions: rollback leaves the file byte for
// byte as it was and the database reading the old rows, read-only
// databases refuse, the day book's indexed tables are written with their
// indexes kept, a constraint refused by the index maintainer writes nothing, and a
// failure part-way abandons the whole transaction.
#include "jet/db/table_writer.h"

#include <gtest/gtest.h>

#include "jet/db/check.h"

#include "writer_support.h"

namespace {

using namespace jet;
using namespace jet::testing;

// The parameter is the path of a sample database, so the same scenario runs once on a Jet 3 file
// and once on a Jet 4 file.
class Rollback : public ::testing::TestWithParam<std::string> {};

TEST_P(Rollback, LeavesTheFileByteEqualAndTheDatabaseReadingTheOldRows) {
  TempFolder folder;
  const std::string path = folder.copySample(GetParam());
  // Read before the database is opened, so a byte changed by opening or closing it would fail the
  // last comparison too.
  const auto original = fileBytes(path);
  auto db = openForWriting(path);
  const auto rowsBefore = engineRows(*db, "Table");
  const std::uint32_t countBefore = db->table("Table").rowCount;
  // Both rounds use the same open database. The second one starts from what the first rollback
  // left, so its row count check also proves that the first round put the count back.
  for (const bool explicitly : {true, false}) {
    Transaction tx(*db);
    TableWriter writer(tx, "Table");
    const RowLocation added = writer.insert({{"a", std::string("gone soon")}}).location;
    // This many rows make the file grow, as the page count check below demands. Rollback therefore
    // has to drop added pages as well as restore changed ones.
    for (int i = 0; i < 300; ++i) writer.insert({{"a", std::string(40, 'r')}, {"b", std::to_string(i)}});
    writer.update(added, {{"b", std::string(45, 'g')}});
    // Removes a row that was there before the transaction, so the sample table must not be empty.
    // The count comes to one added, plus 300, minus this one: countBefore + 300.
    writer.remove(rowsBefore.begin()->first);
    EXPECT_EQ(db->table("Table").rowCount, countBefore + 300);
    // The original file size divided by the page size is the number of pages before the
    // transaction.
    EXPECT_GT(db->pages().pageCount(), original.size() / db->format().pageSize);
    if (explicitly) tx.rollback();
    // Otherwise the destructor rolls back.
    if (explicitly) {
      // The writer outlives the rollback here, and it has to notice that its transaction is closed
      // instead of writing outside one.
      EXPECT_FALSE(tx.isOpen());
      EXPECT_EQ(errorCodeOf([&] { writer.insert({{"a", std::string("late")}}); }), ErrorCode::Invalid);
    }
  }
  EXPECT_EQ(engineRows(*db, "Table"), rowsBefore);
  EXPECT_EQ(db->table("Table").rowCount, countBefore);
  // The database is closed before the bytes are compared, so that a write made while closing would
  // be seen.
  db.reset();
  EXPECT_EQ(fileBytes(path), original);
}

// Test names may hold only letters, digits and underscores, so the path itself cannot serve. A
// path containing "97" gives "Jet3", the other one "Jet4".
INSTANTIATE_TEST_SUITE_P(BothFormats, Rollback,
                         ::testing::Values("access97/delTestV1997.mdb", "access2000/delTestV2000.mdb"),
                         [](const auto& info) { return info.param.find("97") != std::string::npos ? "Jet3" : "Jet4"; });

TEST(Transactions, AReadOnlyDatabaseRefusesToWriteAndStaysUntouched) {
  TempFolder folder;
  const std::string path = folder.copySample("access2000/delTestV2000.mdb");
  const auto original = fileBytes(path);
  auto db = Database::open(path, PageStore::Mode::ReadOnly);
  // The refusal comes from starting the transaction, before a writer exists.
  EXPECT_EQ(errorCodeOf([&] { Transaction tx(*db); }), ErrorCode::ReadOnly);
  EXPECT_EQ(fileBytes(path), original);
}

TEST(Transactions, OnlyOneIsOpenAtATimeAndACommittedOneIsClosed) {
  TempFolder folder;
  auto db = openForWriting(folder.copySample("access2000/delTestV2000.mdb"));
  Transaction tx(*db);
  // The refused second transaction must not disturb the first, which goes on to insert and commit
  // below.
  EXPECT_EQ(errorCodeOf([&] { Transaction second(*db); }), ErrorCode::Invalid);
  TableWriter writer(tx, "Table");
  writer.insert({{"a", std::string("kept")}});
  tx.commit();
  EXPECT_EQ(errorCodeOf([&] { tx.commit(); }), ErrorCode::Invalid);
  EXPECT_EQ(errorCodeOf([&] { writer.insert({{"a", std::string("after")}}); }), ErrorCode::Invalid);
  // The committed `tx` is still in scope at this point: it is the commit that makes room for a new
  // transaction, not the destructor.
  Transaction next(*db);  // a new one may start
  EXPECT_TRUE(next.isOpen());
}

// Writers keep every index by default: each table of the day book takes a
// row, the indexes and the check agree, and a second day on the same date
// breaks "Main"'s primary key.
TEST(Transactions, TheDayBookTablesAreWrittenWithTheirIndexesKept) {
  TempFolder folder;
  const std::string path = folder.copySample("dovek-sample2000.mdb");
  auto db = openForWriting(path);
  // One value serves as the date in three tables and again in the second transaction, where
  // repeating it causes the key clash.
  const DateTime day{46000.0};
  {
    Transaction tx(*db);
    TableWriter(tx, "Main").insert({{"Date", day}, {"Meal", true}, {"Lodging", false}, {"Location", std::int32_t{1}}});
    TableWriter(tx, "Expenses").insert({{"description", std::string("Taxi")}, {"amount", std::int32_t{12}}, {"date", day}});
    TableWriter(tx, "Milage").insert({{"start_milage", std::int32_t{10}}, {"end_milage", std::int32_t{42}}, {"date", day}});
    for (const char* table : {"Location", "Payment", "Vehicle"}) {
      TableWriter writer(tx, table);
      // Only the second column is given, under the name the table definition holds for it, so one
      // loop can serve three tables with different columns.
      writer.insert({{db->table(table).columns[1].name, std::string("Added")}});
    }
    // A writer that cannot be created leaves the transaction open: the commit after these two
    // refusals still has to succeed.
    EXPECT_EQ(errorCodeOf([&] { TableWriter writer(tx, "MSysObjects"); }), ErrorCode::Unsupported);
    EXPECT_EQ(errorCodeOf([&] { TableWriter writer(tx, "NoSuchTable"); }), ErrorCode::NotFound);
    tx.commit();
  }
  {
    Transaction tx(*db);
    TableWriter main(tx, "Main");
    // This transaction is not committed, so it has ended without a commit before the check below
    // reads the database.
    EXPECT_EQ(errorCodeOf([&] { main.insert({{"Date", day}}); }), ErrorCode::Constraint);
  }
  const CheckResult result = checkDatabase(*db);
  EXPECT_TRUE(result.ok()) << (result.problems.empty() ? "" : result.problems.front());
  // Guards against a check that finds no problems merely because it compared no keys.
  EXPECT_GT(result.keysCompared, 0u);
}

TEST(Transactions, AConstraintRefusedBeforeWritingLeavesTheTransactionUsable) {
  TempFolder folder;
  const std::string path = folder.copySample("access2000/delTestV2000.mdb");
  const auto original = fileBytes(path);
  auto db = openForWriting(path);
  // The calls are kept outside the index maintainer because ownership of that object moves into
  // the writer. The vector is declared first and so outlives both.
  std::vector<RecordingIndexes::Call> calls;
  auto indexes = std::make_unique<RecordingIndexes>(&calls);
  // Column 0 is "a". Only the value "duplicate" is refused; other rows pass.
  indexes->check = [](const Row& row) {
    if (row[0] == Value(std::string("duplicate"))) throw Error(ErrorCode::Constraint, "duplicate key");
  };
  Transaction tx(*db);
  TableWriter writer(tx, "Table", std::move(indexes));
  EXPECT_EQ(errorCodeOf([&] { writer.insert({{"a", std::string("duplicate")}}); }), ErrorCode::Constraint);
  EXPECT_TRUE(calls.empty());
  // Nothing was written: committing now changes no byte.
  tx.commit();
  EXPECT_EQ(fileBytes(path), original);

  // The second half shows what the maintainer is told when nothing is refused: one call for each
  // change, in the order the changes were made.
  Transaction next(*db);
  TableWriter second(next, "Table", std::make_unique<RecordingIndexes>(&calls));
  const InsertedRow row = second.insert({{"a", std::string("fine")}});
  second.update(row.location, {{"b", std::string("changed")}});
  second.remove(row.location);
  next.commit();
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].what, "insert");
  EXPECT_EQ(calls[0].after, row.values);
  EXPECT_EQ(calls[1].what, "update");
  // The update must hand over the old row as well as the new one, since an index needs the old
  // values to find the entry it replaces. Element 1 is column "b".
  EXPECT_EQ(calls[1].before, row.values);
  EXPECT_EQ(calls[1].after[1], Value(std::string("changed")));
  EXPECT_EQ(calls[2].what, "delete");
  // The row keeps its location through the update, so the three calls name the same place.
  for (const auto& call : calls) EXPECT_EQ(call.at, row.location);
}

TEST(Transactions, AFailureAfterWritingBeganAbandonsTheWholeTransaction) {
  TempFolder folder;
  const std::string path = folder.copySample("access97/delTestV1997.mdb");
  const auto original = fileBytes(path);
  auto db = openForWriting(path);
  const auto rowsBefore = engineRows(*db, "Table");
  std::vector<RecordingIndexes::Call> calls;
  auto indexes = std::make_unique<RecordingIndexes>(&calls);
  // Taken before the move below, after which `indexes` is null. It stays usable for as long as the
  // writer owns the object.
  RecordingIndexes* hook = indexes.get();
  Transaction tx(*db);
  TableWriter writer(tx, "Table", std::move(indexes));
  writer.insert({{"a", std::string("first, fine")}});
  // Set after the first insert, so that one succeeds and the second fails when the transaction
  // already holds changes.
  hook->afterWrite = [] { throw Error(ErrorCode::Io, "the disk went away"); };
  EXPECT_EQ(errorCodeOf([&] { writer.insert({{"a", std::string("second, fails")}}); }), ErrorCode::Io);
  // Unlike a constraint refused before writing, this error closes the transaction without a call
  // to rollback.
  EXPECT_FALSE(tx.isOpen());
  // The first insert went with it, and the database reads the file again.
  EXPECT_EQ(engineRows(*db, "Table"), rowsBefore);
  try {
    tx.commit();
    FAIL() << "an abandoned transaction was committed";
  } catch (const Error& e) {
    // The late commit reports the error that ended the transaction, with its message, and not the
    // plain Invalid that a second commit gives.
    EXPECT_EQ(e.code(), ErrorCode::Io);
    EXPECT_NE(std::string(e.what()).find("the disk went away"), std::string::npos);
  }
  db.reset();
  EXPECT_EQ(fileBytes(path), original);
}

}  // namespace
