// Relationships as the writer keeps them: on the samples Access wrote (the
// Access 97 and 2000 index tests, one level of cascade each way), on the
// day-book base with three relationships, and on a travel base whose
// cascades reach three levels and come back to their own table.
//
// Every refusal is Error(Constraint) naming the relationship, the column
// and the value, and leaves the file byte for byte as it was; what is
// accepted passes the engine's check and mdb-json reads it.
#include <gtest/gtest.h>

#include <algorithm>

#include "jet/db/check.h"
#include "jet/db/relationships.h"
#include "relationship_support.h"

namespace jet {
namespace {

using namespace jet::testing;

// Goes through std::string so that a literal reaches Value as text; Null{} stands for a column
// without a value.
Value text(const char* s) { return std::string(s); }

// The message of the Error(Constraint) `write` throws; a failure when it
// throws nothing or another error.
template <class Write>
std::string refusal(Write&& write) {
  // Catches Error alone, so an exception of another type goes on to the test framework. With the
  // wrong code the expectation fails, but the message is still returned and the caller's own
  // search in it runs too.
  try {
    write();
  } catch (const Error& e) {
    EXPECT_EQ(e.code(), ErrorCode::Constraint) << e.what();
    return e.what();
  }
  // The empty message returned here makes a caller that looks for a phrase fail as well, which
  // shows in the log which write got through.
  ADD_FAILURE() << "the write was accepted";
  return {};
}

// Rows of `table` whose column `column` equals `value`.
std::vector<std::pair<RowLocation, Row>> rowsWhere(Database& db, const std::string& table, const std::string& column,
                                                   const Value& value) {
  // A column's number is not used as the index into a Row: columnPosition() turns it into one. The
  // table and the column must both exist.
  const TableDef& t = db.table(table);
  const auto position = static_cast<std::size_t>(t.columnPosition(t.findColumn(column)->number));
  std::vector<std::pair<RowLocation, Row>> out;
  // Compares whole values, so texts must match exactly here: "osl" does not equal "OSL", though
  // the index takes them for the same key. Null{} selects the rows whose column is null. Rows an
  // open transaction has added are seen too, which SetUp of TravelBase needs.
  for (const auto& [at, row] : engineRows(db, table))
    if (row[position] == value) out.emplace_back(at, row);
  return out;
}

// For writes that need one definite row. Any other count fails the test without stopping it: with
// several rows the first is taken, and with none a default location is returned, so that front()
// is not called on an empty vector.
RowLocation only(const std::vector<std::pair<RowLocation, Row>>& rows) {
  EXPECT_EQ(rows.size(), 1u);
  return rows.empty() ? RowLocation{} : rows.front().first;
}

// Reads one column of a row already fetched. The row must come from `table`, since the position is
// worked out from that table's definition.
Value at(Database& db, const std::string& table, const Row& row, const std::string& column) {
  const TableDef& t = db.table(table);
  return row[static_cast<std::size_t>(t.columnPosition(t.findColumn(column)->number))];
}

// The check passes and mdb-json reads as many rows as the engine, table by table.
void expectSoundFile(const std::string& path, const std::vector<std::string>& tables) {
  // Opens the file anew, so it judges what was committed to disk and not what a writer holds in
  // memory. The callers commit and release their own database first.
  auto db = Database::open(path);
  const CheckResult check = checkDatabase(*db);
  EXPECT_TRUE(check.ok()) << (check.problems.empty() ? "" : check.problems.front());
  // Compares counts, not contents. Since mdbJsonLines() merges the error output into the lines, a
  // warning from the tool shows up here as one row too many.
  for (const std::string& table : tables)
    EXPECT_EQ(mdbJsonLines(path, table).size(), engineRows(*db, table).size()) << table;
}

// Drops the relationships whose many-side table is not among tableNames(), and keeps the rest in
// the order readRelationships() gives them. The expected lists depend on that order.
std::vector<std::string> describedUserRelationships(Database& db) {
  std::vector<std::string> out;
  const std::vector<std::string> user = db.tableNames();
  for (const Relationship& r : readRelationships(db))
    if (std::find(user.begin(), user.end(), r.table) != user.end()) out.push_back(describeRelationship(r));
  return out;
}

// --- Reading ------------------------------------------------------------------------

struct DeclaredCase {
  // Passed to samplePath(), so it is relative to the samples folder.
  const char* sample;
  // The describeRelationship() lines expected, in reading order; empty for a base that declares
  // none.
  std::vector<std::string> relationships;
};

class DeclaredRelationships : public ::testing::TestWithParam<DeclaredCase> {};

// Comparing the vectors whole checks names, columns, flags and order at once, and a relationship
// too many fails as surely as one missing.
TEST_P(DeclaredRelationships, AreReadFromTheIndexesAndTheCatalog) {
  auto db = Database::open(samplePath(GetParam().sample));
  EXPECT_EQ(describedUserRelationships(*db), GetParam().relationships);
}

// In the order the Access 97 sample gives them. The Access 2000 sample holds the same two the
// other way round, so its case below picks them by index, 1 before 0.
const std::vector<std::string> kIndexTestRelationships = {
    "Table3Table1: Table1 (otherfk2) -> Table3 (id); enforced, cascade updates",
    "Table2Table1: Table1 (otherfk1) -> Table2 (id); enforced, cascade deletes"};

// The last sample must yield an empty list. The catalog test further down builds on that same
// base, and so can count on finding just the relationships it adds itself.
INSTANTIATE_TEST_SUITE_P(
    Samples, DeclaredRelationships,
    ::testing::Values(DeclaredCase{"access97/indexTestV1997.mdb", kIndexTestRelationships},
                      DeclaredCase{"access2000/indexTestV2000.mdb",
                                   {kIndexTestRelationships[1], kIndexTestRelationships[0]}},
                      DeclaredCase{"dovek-relations2000.mdb",
                                   {"PaymentExpenses: Expenses (pmt_method) -> Payment (pmt_method); enforced",
                                    "VehicleMilage: Milage (vehicle) -> Vehicle (vehicle); enforced, cascade deletes",
                                    "LocationMain: Main (Location) -> Location (Location); enforced, cascade updates"}},
                      DeclaredCase{"dovek-sample2000.mdb", {}}));

// Each name is the one table followed by the many table, so Receipt -> Leg becomes LegReceipt and
// Trip -> Trip becomes TripTrip. The cascade words come from the two flag bytes
// declareRelationship() patches in: TripStop's second byte is 2, which reads as to null, where
// TripLeg's is 1, which reads as deletes.
TEST(DeclaredRelationships, OfIndexesAloneGetAccesssNames) {
  TempFolder folder;
  const std::string path = folder.path() + "/travel.mdb";
  createTravelBase(path);
  auto db = Database::open(path);
  EXPECT_EQ(describedUserRelationships(*db),
            (std::vector<std::string>{
                "TripTrip: Trip (next) -> Trip (code); enforced, cascade updates, cascade deletes",
                "TripLeg: Leg (trip) -> Trip (code); enforced, cascade updates, cascade deletes",
                "LegReceipt: Receipt (trip, legNo) -> Leg (trip, legNo); enforced, cascade updates, cascade deletes",
                "ReceiptRefund: Refund (receipt) -> Receipt (id); enforced",
                "TripNote: Note (trip) -> Trip (code); enforced",
                "TripStop: Stop (trip) -> Trip (code); enforced, cascade updates, cascade to null"}));
}

// A base whose relationships are in MSysRelationships alone keeps those that
// enforce integrity (finding rows by scans where no index serves) and never
// enforces the others.
TEST(CatalogRelationships, AreKeptAsTheirFlagsSay) {
  TempFolder folder;
  const std::string path = folder.copySample("dovek-sample2000.mdb");
  // One row for each way the flags can turn out: 0 enforces without cascades, the second is not
  // enforced at all, and the third enforces and cascades deletes. This has to come before the base
  // is opened below, because the helper opens and rewrites the file itself.
  addCatalogRelationships(
      path, {catalogRelationship("PaymentExpenses", 0, "Expenses", "pmt_method", "Payment"),
             catalogRelationship("VehicleMilage", kRelationNotEnforced, "Milage", "vehicle", "Vehicle"),
             catalogRelationship("LocationMain", kRelationCascadeDeletes, "Main", "Location", "Location")});
  auto db = openForWriting(path);
  EXPECT_EQ(describedUserRelationships(*db),
            (std::vector<std::string>{
                "PaymentExpenses: Expenses (pmt_method) -> Payment (pmt_method); enforced, no foreign-key index",
                "VehicleMilage: Milage (vehicle) -> Vehicle (vehicle); not enforced, no foreign-key index",
                "LocationMain: Main (Location) -> Location (Location); enforced, cascade deletes, no foreign-key index"}));
  // Taken from a row of Main, so the Location removed below is sure to have at least one row for
  // the cascade to reach. The counts are taken before anything is written.
  const Value used = at(*db, "Main", engineRows(*db, "Main").begin()->second, "Location");
  const std::size_t days = engineRows(*db, "Main").size();
  const std::size_t daysThere = rowsWhere(*db, "Main", "Location", used).size();
  {
    // The refused insert and the three accepted writes share one transaction, so the commit also
    // shows that the refusal did not spoil it.
    Transaction tx(*db);
    EXPECT_NE(refusal([&] { TableWriter(tx, "Expenses").insert({{"pmt_method", 99}}); })
                  .find("no row of Payment has pmt_method 99 (relationship PaymentExpenses)"),
              std::string::npos);
    // VehicleMilage is not enforced, so a vehicle that does not exist is accepted here, and on the
    // next line a vehicle is removed without a refusal or a cascade.
    TableWriter(tx, "Milage").insert({{"vehicle", 99}});
    TableWriter(tx, "Vehicle").remove(rowsWhere(*db, "Vehicle", "vehicle", 1).front().first);
    // LocationMain cascades deletes, so this takes the rows of Main at that location along, with
    // no foreign-key index to find them by.
    TableWriter(tx, "Location").remove(only(rowsWhere(*db, "Location", "Location", used)));
    tx.commit();
  }
  // Main loses just the rows counted in daysThere.
  EXPECT_EQ(engineRows(*db, "Main").size(), days - daysThere);
  EXPECT_EQ(rowsWhere(*db, "Milage", "vehicle", 99).size(), 1u);
  db.reset();
  // MSysRelationships is in the list so that the catalog rows added by the test are read back by
  // mdb-json too.
  expectSoundFile(path, {"Main", "Expenses", "Milage", "Location", "Payment", "Vehicle", "MSysRelationships"});
}

// --- The day-book base --------------------------------------------------------------

TEST(DayBookRelationships, RefusalsLeaveTheFileAsItWas) {
  Copy copy("dovek-relations2000.mdb");
  // Taken before the first write, as the state every refusal below has to preserve.
  const std::vector<std::uint8_t> original = fileBytes(copy.path);
  Database& db = *copy.db;
  {
    Transaction tx(db);
    // Four writers on one transaction: a refusal met by one must leave the others able to go on.
    TableWriter expenses(tx, "Expenses"), payment(tx, "Payment"), main(tx, "Main"), location(tx, "Location");
    EXPECT_NE(refusal([&] { expenses.insert({{"pmt_method", 99}, {"amount", 5}}); })
                  .find("no row of Payment has pmt_method 99 (relationship PaymentExpenses)"),
              std::string::npos);
    // Several expenses may use method 3, so the first is taken. The refused update must leave the
    // expenses as they were, since the removal of method 3 after it is refused only while some
    // expense still refers to it.
    const RowLocation expense = rowsWhere(db, "Expenses", "pmt_method", 3).front().first;
    EXPECT_NE(refusal([&] { expenses.update(expense, {{"pmt_method", 7}}); }).find("pmt_method 7"), std::string::npos);
    const std::string deleted = refusal([&] { payment.remove(only(rowsWhere(db, "Payment", "pmt_method", 3))); });
    EXPECT_NE(deleted.find("rows of Expenses refer to the row of Payment with pmt_method 3 (relationship PaymentExpenses)"),
              std::string::npos)
        << deleted;
    // LocationMain cascades updates, not deletes.
    const Value used = at(db, "Main", engineRows(db, "Main").begin()->second, "Location");
    EXPECT_NE(refusal([&] { location.remove(only(rowsWhere(db, "Location", "Location", used))); })
                  .find("(relationship LocationMain)"),
              std::string::npos);
    // Any day will do, since it is the new value 999 that finds no Location.
    const RowLocation day = engineRows(db, "Main").begin()->first;
    EXPECT_NE(refusal([&] { main.update(day, {{"Location", 999}}); })
                  .find("no row of Location has Location 999 (relationship LocationMain)"),
              std::string::npos);
    // Commits although no write was accepted. If a refused write had left a changed page behind,
    // this is where it would reach the file.
    tx.commit();
  }
  // The database is released before the bytes are compared, so that nothing is left to be written
  // afterwards.
  copy.db.reset();
  EXPECT_TRUE(fileBytes(copy.path) == original) << "a refused write changed the file";
}

TEST(DayBookRelationships, NullsReferToNothingAndDeletesCascade) {
  Copy copy("dovek-relations2000.mdb");
  Database& db = *copy.db;
  const std::size_t milage = engineRows(db, "Milage").size();
  const std::size_t ofFirstVehicle = rowsWhere(db, "Milage", "vehicle", 1).size();
  // Without a row for vehicle 1 the cascade would have nothing to delete, and the checks below
  // would pass without testing it.
  ASSERT_GT(ofFirstVehicle, 0u);
  {
    Transaction tx(db);
    // A null key refers to no row, so neither of these two inserts is looked up on the one side.
    TableWriter(tx, "Expenses").insert({{"pmt_method", Null{}}, {"amount", 5}});
    TableWriter(tx, "Milage").insert({{"vehicle", Null{}}, {"reason", text("walk")}});
    // A payment method nobody uses goes; one in use does not.
    TableWriter payment(tx, "Payment");
    // No expense can refer to a method that has just been added, so PaymentExpenses does not stand
    // in the way of removing it, though it has no cascade.
    const InsertedRow unused = payment.insert({{"pmt_method_name", text("Cheque")}});
    payment.remove(unused.location);
    TableWriter(tx, "Vehicle").remove(only(rowsWhere(db, "Vehicle", "vehicle", 1)));
    tx.commit();
  }
  EXPECT_TRUE(rowsWhere(db, "Milage", "vehicle", 1).empty());
  // The 1 added is the row with a null vehicle inserted above, which the cascade from vehicle 1
  // must not take.
  EXPECT_EQ(engineRows(db, "Milage").size(), milage - ofFirstVehicle + 1);
  EXPECT_EQ(rowsWhere(db, "Milage", "vehicle", Null{}).size(), 1u);
  copy.db.reset();
  expectSoundFile(copy.path, {"Main", "Expenses", "Milage", "Location", "Payment", "Vehicle"});
  // Looks for the deleted key in what mdb-json prints. The comma in the pattern ends the number,
  // so vehicle 10 or 12 is not mistaken for 1.
  for (const std::string& line : mdbJsonLines(copy.path, "Milage"))
    EXPECT_EQ(line.find("\"vehicle\":1,"), std::string::npos) << line;
}

// --- The Access samples, both formats ---------------------------------------------

class IndexTestRelationships : public ::testing::TestWithParam<const char*> {};

TEST_P(IndexTestRelationships, RefuseMissingRowsAndCascadeOneLevel) {
  Copy copy(GetParam());
  Database& db = *copy.db;
  const std::vector<std::uint8_t> original = fileBytes(copy.path);
  {
    Transaction tx(db);
    TableWriter table1(tx, "Table1"), table3(tx, "Table3");
    // The message names the column of Table1 as well, since otherfk1 and the id it refers to have
    // different names. Where both ends share a name, as with pmt_method, that part is left out.
    EXPECT_NE(refusal([&] { table1.insert({{"id", 500}, {"otherfk1", 99}}); })
                  .find("no row of Table2 has id 99 (column otherfk1 of Table1, relationship Table2Table1)"),
              std::string::npos);
    EXPECT_NE(refusal([&] { table1.update(only(rowsWhere(db, "Table1", "id", 0)), {{"otherfk2", 99}}); })
                  .find("relationship Table3Table1"),
              std::string::npos);
    // Table3Table1 cascades updates only.
    EXPECT_NE(refusal([&] { table3.remove(only(rowsWhere(db, "Table3", "id", 13))); }).find("so it cannot be deleted"),
              std::string::npos);
    // Commits with nothing accepted, so the comparison after the reopening covers all three
    // refusals.
    tx.commit();
  }
  copy.reopen();
  EXPECT_TRUE(fileBytes(copy.path) == original) << "a refused write changed the file";

  // Taken afresh from copy.db after reopen(), so that nothing below relies on the object `db` was
  // bound to.
  Database& again = *copy.db;
  const std::size_t rows = engineRows(again, "Table1").size();
  const std::size_t ofTable2Row2 = rowsWhere(again, "Table1", "otherfk1", 2).size();
  const std::size_t ofTable3Row11 = rowsWhere(again, "Table1", "otherfk2", 11).size();
  ASSERT_GT(ofTable2Row2, 0u);
  ASSERT_GT(ofTable3Row11, 0u);
  std::size_t keptOfTable3Row11 = 0;  // not deleted with row 2 of Table2
  // A row can refer to row 11 of Table3 and row 2 of Table2 at once. Such a row goes with the
  // delete below, so only those whose otherfk1 is not 2 are counted as survivors.
  for (const auto& [where, row] : rowsWhere(again, "Table1", "otherfk2", 11))
    keptOfTable3Row11 += at(again, "Table1", row, "otherfk1") != Value(2) ? 1 : 0;
  // At least one row must outlive the delete, or the cascade of the new id 111 could not be seen.
  ASSERT_GT(keptOfTable3Row11, 0u);
  {
    Transaction tx(again);
    TableWriter(tx, "Table1").insert({{"id", 500}, {"otherfk1", Null{}}, {"otherfk2", Null{}}});
    // The key change comes before the delete, so a row that refers to both parents is first given
    // 111 and then removed, within the same transaction.
    TableWriter(tx, "Table3").update(only(rowsWhere(again, "Table3", "id", 11)), {{"id", 111}});
    TableWriter(tx, "Table2").remove(only(rowsWhere(again, "Table2", "id", 2)));
    tx.commit();
  }
  EXPECT_EQ(rowsWhere(again, "Table1", "otherfk2", 111).size(), keptOfTable3Row11);
  EXPECT_TRUE(rowsWhere(again, "Table1", "otherfk2", 11).empty());
  EXPECT_TRUE(rowsWhere(again, "Table1", "otherfk1", 2).empty());
  // One row more for id 500, whose null keys refer to nothing, less the rows that went with row 2
  // of Table2.
  EXPECT_EQ(engineRows(again, "Table1").size(), rows + 1 - ofTable2Row2);
  copy.db.reset();
  expectSoundFile(copy.path, {"Table1", "Table2", "Table3"});
}

// The paths hold slashes and dots, which a test name may not, so the cases are named by their
// index. The order of the two values must therefore stay as it is: 0 is Jet3 and 1 is Jet4.
INSTANTIATE_TEST_SUITE_P(Samples, IndexTestRelationships,
                         ::testing::Values("access97/indexTestV1997.mdb", "access2000/indexTestV2000.mdb"),
                         [](const auto& info) { return std::string(info.index == 0 ? "Jet3" : "Jet4"); });

// --- Cascades several levels deep ---------------------------------------------------

const std::vector<std::string> kTravelTables = {"Trip", "Leg", "Receipt", "Refund", "Note", "Stop"};

// The travel base with: trips OSL (then BGO), BGO, TRD and the pair A <-> B
// naming each other as next; legs OSL 1, OSL 2, BGO 1; two receipts of
// OSL 1, one of OSL 2 and one of BGO 1, which has a refund; a note on TRD,
// a stop on OSL.
class TravelBase : public ::testing::Test {
 protected:
  void SetUp() override {
    path = folder.path() + "/travel.mdb";
    createTravelBase(path);
    db = openForWriting(path);
    Transaction tx(*db);
    TableWriter trips(tx, "Trip"), legs(tx, "Leg"), receipts(tx, "Receipt");
    // BGO goes in before OSL, because OSL names it as next and a reference has to find its row at
    // the moment of the insert.
    trips.insert({{"code", text("BGO")}, {"title", text("Bergen")}});
    trips.insert({{"code", text("OSL")}, {"title", text("Oslo")}, {"next", text("BGO")}});
    trips.insert({{"code", text("TRD")}});
    // A starts without a next, as B is not there yet. Once B has been added naming A, the update
    // closes the circle; neither could have been inserted first with its reference in place.
    trips.insert({{"code", text("A")}});
    trips.insert({{"code", text("B")}, {"next", text("A")}});
    trips.update(only(rowsWhere(*db, "Trip", "code", text("A"))), {{"next", text("B")}});
    // The legs follow their trips and come before the receipts, which need both columns of a leg's
    // key to exist.
    for (auto [trip, number] : {std::pair{"OSL", 1}, {"OSL", 2}, {"BGO", 1}})
      legs.insert({{"trip", text(trip)}, {"legNo", number}, {"place", text("somewhere")}});
    receipts.insert({{"trip", text("OSL")}, {"legNo", 1}, {"amount", Currency{10000}}});
    receipts.insert({{"trip", text("OSL")}, {"legNo", 1}, {"amount", Currency{20000}}});
    receipts.insert({{"trip", text("OSL")}, {"legNo", 2}, {"amount", Currency{30000}}});
    // Kept for its values: the id is generated on insert, and as Receipt's first column it is
    // values[0], which the refund refers to.
    const InsertedRow bergen = receipts.insert({{"trip", text("BGO")}, {"legNo", 1}, {"amount", Currency{40000}}});
    TableWriter(tx, "Refund").insert({{"receipt", bergen.values[0]}});
    // TripNote has no cascades, so this one note keeps TRD from being deleted and from having its
    // code changed.
    TableWriter(tx, "Note").insert({{"trip", text("TRD")}, {"text", text("bring a coat")}});
    TableWriter(tx, "Stop").insert({{"trip", text("OSL")}});
    tx.commit();
  }

  // Reads through the fixture's own db, so it must be called before the test resets it. Texts are
  // matched exactly, as in rowsWhere().
  std::size_t count(const std::string& table, const std::string& column, const Value& value) {
    return rowsWhere(*db, table, column, value).size();
  }

  // Declared before db, and so destroyed after it: the database is closed while its folder is
  // still there.
  TempFolder folder;
  std::string path;
  std::unique_ptr<Database> db;
};

TEST_F(TravelBase, ReferencesMustFindTheirRowUnlessAColumnIsNull) {
  Transaction tx(*db);
  TableWriter receipts(tx, "Receipt"), legs(tx, "Leg");
  // Trip OSL has legs, but none numbered 9: both columns have to match in one and the same row of
  // Leg.
  const std::string missing = refusal([&] { receipts.insert({{"trip", text("OSL")}, {"legNo", 9}}); });
  EXPECT_NE(missing.find("no row of Leg has trip \"OSL\" and legNo 9 (relationship LegReceipt)"), std::string::npos)
      << missing;
  EXPECT_NE(refusal([&] { legs.insert({{"trip", text("SVG")}, {"legNo", 1}}); }).find("relationship TripLeg"),
            std::string::npos);
  // A key with a null column refers to nothing; text keys match as the index does.
  EXPECT_NO_THROW(receipts.insert({{"trip", Null{}}, {"legNo", 9}}));
  // A null in either column is enough to make the whole key refer to nothing, even when the other
  // column names a trip that exists.
  EXPECT_NO_THROW(receipts.insert({{"trip", text("OSL")}, {"legNo", Null{}}}));
  // "osl" finds OSL, since text keys fold case. The number 3 is needed for the same reason: "osl"
  // with 1 or 2 would repeat the primary key of a leg already there.
  EXPECT_NO_THROW(legs.insert({{"trip", text("osl")}, {"legNo", 3}}));
  tx.commit();
}

// A new row may refer to itself, or to a row the same transaction added; a
// row the transaction removed, or whose key it changed, is referred to no more.
TEST_F(TravelBase, ANewRowFindsItselfAndTheTransactionsOwnRows) {
  Transaction tx(*db);
  TableWriter trips(tx, "Trip"), legs(tx, "Leg");
  // The row is its own target, so the lookup has to count the row being added; "svg" matches "SVG"
  // by the index's comparison.
  EXPECT_NO_THROW(trips.insert({{"code", text("SVG")}, {"next", text("svg")}}));
  // KRS only begins like KRS2, so the new row does not serve as its own target and the insert is
  // refused.
  const std::string other = refusal([&] { trips.insert({{"code", text("KRS")}, {"next", text("KRS2")}}); });
  EXPECT_NE(other.find("no row of Trip has code \"KRS2\" (column next of Trip, relationship TripTrip)"),
            std::string::npos)
      << other;
  EXPECT_NO_THROW(legs.insert({{"trip", text("SVG")}, {"legNo", 1}}));
  trips.insert({{"code", text("ZZZ")}});
  EXPECT_NO_THROW(legs.insert({{"trip", text("zzz")}, {"legNo", 1}}));
  // Added and removed in the same transaction: the leg must not find ZZY through an index entry
  // left behind.
  const InsertedRow gone = trips.insert({{"code", text("ZZY")}});
  trips.remove(gone.location);
  EXPECT_NE(refusal([&] { legs.insert({{"trip", text("ZZY")}, {"legNo", 1}}); }).find("relationship TripLeg"),
            std::string::npos);
  // After the change the old code QQQ must be refused and the new one, QQR, found, so both halves
  // of the index update are tested.
  const InsertedRow renamed = trips.insert({{"code", text("QQQ")}});
  trips.update(renamed.location, {{"code", text("QQR")}});
  EXPECT_NE(refusal([&] { legs.insert({{"trip", text("QQQ")}, {"legNo", 1}}); }).find("relationship TripLeg"),
            std::string::npos);
  EXPECT_NO_THROW(legs.insert({{"trip", text("QQR")}, {"legNo", 1}}));
  tx.commit();
  db.reset();
  expectSoundFile(path, kTravelTables);
}

TEST_F(TravelBase, KeyChangesCascadeTwoLevelsAndAroundTheTable) {
  {
    Transaction tx(*db);
    // Leg (OSL, 1) becomes (OSLO, 1), which is itself a changed key that LegReceipt passes on to
    // that leg's two receipts. The stop follows straight from the trip.
    TableWriter(tx, "Trip").update(only(rowsWhere(*db, "Trip", "code", text("OSL"))), {{"code", text("OSLO")}});
    // B's next turns from A into A2. B's own code stays the same, so the cascade ends there and
    // does not go round the circle again.
    TableWriter(tx, "Trip").update(only(rowsWhere(*db, "Trip", "code", text("A"))), {{"code", text("A2")}});
    tx.commit();
  }
  EXPECT_EQ(count("Leg", "trip", text("OSLO")), 2u);
  EXPECT_EQ(count("Receipt", "trip", text("OSLO")), 3u);  // through Leg's key of two columns
  EXPECT_EQ(count("Stop", "trip", text("OSLO")), 1u);
  EXPECT_EQ(count("Leg", "trip", text("OSL")) + count("Receipt", "trip", text("OSL")), 0u);
  EXPECT_EQ(count("Trip", "next", text("A2")), 1u);  // B, which named A
  EXPECT_EQ(count("Trip", "next", text("B")), 1u);   // A2 still names B
  // BGO's receipt must be untouched, as only keys equal to the old one are rewritten.
  EXPECT_EQ(count("Receipt", "trip", text("BGO")), 1u);
  db.reset();
  expectSoundFile(path, kTravelTables);
}

TEST_F(TravelBase, DeletesCascadeThreeLevelsAndNullTheStops) {
  {
    Transaction tx(*db);
    // None of OSL's three receipts has a refund, so ReceiptRefund, which does not cascade, has no
    // reason to refuse.
    TableWriter(tx, "Trip").remove(only(rowsWhere(*db, "Trip", "code", text("OSL"))));
    tx.commit();
  }
  EXPECT_EQ(count("Leg", "trip", text("OSL")), 0u);
  EXPECT_EQ(count("Receipt", "trip", text("OSL")), 0u);
  // Four receipts less the three of OSL leave the one on BGO's leg.
  EXPECT_EQ(engineRows(*db, "Receipt").size(), 1u);
  // TripStop cascades to null, so the stop itself stays and only loses its trip.
  EXPECT_EQ(count("Stop", "trip", Null{}), 1u);
  // Five trips less one. A delete spreads from a trip to those that name it as next, not to the
  // one it names, so BGO is kept.
  EXPECT_EQ(engineRows(*db, "Trip").size(), 4u);  // the trip OSL named as next stays
  db.reset();
  expectSoundFile(path, kTravelTables);
}

TEST_F(TravelBase, ACycleOfReferencesIsDeletedOnce) {
  {
    Transaction tx(*db);
    // B names A and goes with it; A names B in turn, but is already deleted, and the cascade has
    // to stop there instead of looping or removing A twice.
    TableWriter(tx, "Trip").remove(only(rowsWhere(*db, "Trip", "code", text("A"))));
    tx.commit();
  }
  EXPECT_EQ(count("Trip", "code", text("A")) + count("Trip", "code", text("B")), 0u);
  // Five trips less A and B leave BGO, OSL and TRD.
  EXPECT_EQ(engineRows(*db, "Trip").size(), 3u);
  db.reset();
  expectSoundFile(path, kTravelTables);
}

TEST_F(TravelBase, ARefusalDeepInACascadeLeavesTheFileAsItWas) {
  // Closed before the bytes are read, so that they hold all that SetUp wrote, then opened again
  // for the writes to be refused.
  db.reset();
  const std::vector<std::uint8_t> original = fileBytes(path);
  db = openForWriting(path);
  {
    Transaction tx(*db);
    TableWriter trips(tx, "Trip");
    // Deleting BGO would take its leg and the leg's receipt, and OSL (which
    // names BGO as next) with its legs and receipts; but the receipt of
    // BGO's leg has a refund, which does not cascade.
    const std::string deep = refusal([&] { trips.remove(only(rowsWhere(*db, "Trip", "code", text("BGO")))); });
    // The message names the tables where the cascade was stopped, not the trip the delete began
    // with. The id is left out of the phrase because it is generated.
    EXPECT_NE(deep.find("rows of Refund refer to the row of Receipt with id"), std::string::npos) << deep;
    EXPECT_NE(deep.find("(relationship ReceiptRefund)"), std::string::npos) << deep;
    const std::string changed = refusal([&] { trips.update(only(rowsWhere(*db, "Trip", "code", text("TRD"))), {{"code", text("TRO")}}); });
    EXPECT_NE(changed.find("rows of Note refer to the row of Trip with code \"TRD\" (relationship TripNote), so its code cannot be changed"),
              std::string::npos)
        << changed;
    // Read inside the open transaction: all four receipts must still be there, so no part of the
    // refused cascade may show even before the commit.
    EXPECT_EQ(engineRows(*db, "Receipt").size(), 4u);
    tx.commit();
  }
  db.reset();
  EXPECT_TRUE(fileBytes(path) == original) << "a refused write changed the file";
}

TEST_F(TravelBase, ARefusedWriteLeavesTheTransactionUsable) {
  Transaction tx(*db);
  TableWriter trips(tx, "Trip");
  // The message is not needed here, but refusal() still fails the test if the delete is accepted
  // or gives another error.
  refusal([&] { trips.remove(only(rowsWhere(*db, "Trip", "code", text("TRD")))); });
  EXPECT_TRUE(tx.isOpen());
  trips.insert({{"code", text("SVG")}});
  tx.commit();
  // Counted after the commit: the insert made after the refusal is kept, and the trip whose delete
  // was refused is still there.
  EXPECT_EQ(count("Trip", "code", text("SVG")), 1u);
  EXPECT_EQ(count("Trip", "code", text("TRD")), 1u);
}

}  // namespace
}  // namespace jet
