// Tests of writing rows: inserts, updates and deletes in both formats, read
// back by the engine and by mdbtools, with every column type, auto-numbers,
// long values inline, in one LVAL row and in chains, rows moved by growing
// updates, and Jet 3 rows long enough to need a jump table.
//
// Tables with indexes are written here through RecordingIndexes (the copies
// are thrown away, and mdbtools reads rows without the indexes); the
// refusal of such tables by default is tested in writer_transaction_test.
#include "jet/db/table_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "jet/page/data_page.h"
#include "jet/page/usage_map.h"
#include "jet/base/write_limits.h"
#include "writer_support.h"

namespace {

using namespace jet;
using namespace jet::testing;


std::unique_ptr<IndexMaintainer> recording(std::vector<RecordingIndexes::Call>& calls) {
  return std::make_unique<RecordingIndexes>(&calls);
}

// The text mdb-json prints for a value (nothing for null; mdb-json prints
// an empty text as it prints null, by leaving the column out).
std::optional<std::string> mdbToolsText(const Value& v) {
  if (isNull(v)) return std::nullopt;
  if (auto p = std::get_if<std::string>(&v)) return *p;
  if (auto p = std::get_if<bool>(&v)) return *p ? "1" : "0";
  if (auto p = std::get_if<std::uint8_t>(&v)) return std::to_string(*p);
  if (auto p = std::get_if<std::int16_t>(&v)) return std::to_string(*p);
  if (auto p = std::get_if<std::int32_t>(&v)) return std::to_string(*p);
  if (auto p = std::get_if<Currency>(&v)) return currencyToString(*p);
  if (auto p = std::get_if<DateTime>(&v)) return dateTimeToIso(*p);
  if (auto p = std::get_if<Decimal>(&v)) return decimalToString(*p);
  if (auto p = std::get_if<double>(&v)) return doubleToString(*p);
  if (auto p = std::get_if<Guid>(&v)) return guidToString(*p);
  return std::nullopt;  // binary values are not compared through mdb-json
}

// mdbtools reads exactly `rows` (in any order) from the table; columns
// holding binary data are left out of the comparison.
void expectMdbToolsReads(const std::string& path, const TableDef& table, const std::vector<Row>& rows) {
  auto normalize = [](JsonRow row) {
    for (auto& [key, text] : row) {
      // mdbtools prints a GUID without its last dash.
      if (text.size() >= 37 && text.front() == '{' && text.back() == '}')
        text.erase(std::remove(text.begin(), text.end(), '-'), text.end());
      if (!text.empty() && (std::isdigit(static_cast<unsigned char>(text[0])) || text[0] == '-') &&
          text.find_first_not_of("0123456789.-e+") == std::string::npos && text.find('.') != std::string::npos &&
          text.find('-', 1) == std::string::npos)
        text = doubleToString(std::stod(text));  // "%.16g" to shortest form
    }
    return row;
  };
  std::vector<JsonRow> expected;
  for (const Row& row : rows) {
    JsonRow j;
    for (std::size_t i = 0; i < table.columns.size(); ++i)
      if (auto text = mdbToolsText(row[i]); text && !text->empty()) j[table.columns[i].name] = *text;
    expected.push_back(j);
  }
  std::vector<JsonRow> actual;
  for (JsonRow j : mdbJsonRows(path, table.name)) {
    for (const ColumnDef& c : table.columns)
      if (c.type() == ColumnType::Binary || c.type() == ColumnType::Ole) j.erase(c.name);
    actual.push_back(normalize(j));
  }
  for (auto& j : expected) j = normalize(j);
  expectSameRows(actual, expected, path + " " + table.name);
}

std::vector<Row> valuesOf(const std::map<RowLocation, Row>& rows) {
  std::vector<Row> out;
  for (const auto& [at, row] : rows) out.push_back(row);
  return out;
}

// --- Text tables without indexes, both formats --------------------------------

class TextTable : public ::testing::TestWithParam<std::string> {};

TEST_P(TextTable, InsertsUpdatesAndDeletesReadBackByTheEngineAndMdbTools) {
  Copy copy(GetParam());
  const TableDef& table = copy.db->table("Table");
  std::map<RowLocation, Row> model = engineRows(*copy.db, "Table");
  const bool jet4 = copy.db->format().isJet4();
  const std::string accented = "Gr\xC3\xBC\xC3\x9F" "e aus K\xC3\xB6ln \xE2\x82\xAC";
  const std::string wide = jet4 ? "\xE4\xB8\xAD\xE6\x96\x87 \xCE\xA9" : "plain";
  {
    Transaction tx(*copy.db);
    TableWriter writer(tx, "Table");
    std::vector<RowLocation> added;
    for (const ColumnValues& values :
         std::vector<ColumnValues>{{{"a", std::string("first")}, {"b", accented}},
                                   {{"a", wide}},  // b left out: null
                                   {{"a", std::string("")}, {"b", Null{}}},
                                   {{"A", std::string(50, 'x')}, {"B", std::string("upper-case names")}}}) {
      const InsertedRow row = writer.insert(values);
      model[row.location] = row.values;
      added.push_back(row.location);
      EXPECT_EQ(copy.db->readRow(table, row.location), row.values);
    }
    model[added[1]] = writer.update(added[1], {{"b", std::string("now with a b")}});
    EXPECT_EQ(model[added[1]][0], Value(wide));  // the column not named kept its value
    writer.remove(model.begin()->first);  // a row Access wrote
    model.erase(model.begin());
    tx.commit();
  }
  EXPECT_EQ(engineRows(*copy.db, "Table"), model);
  EXPECT_EQ(copy.db->table("Table").rowCount, model.size());
  copy.reopen();
  EXPECT_EQ(engineRows(*copy.db, "Table"), model);
  EXPECT_EQ(copy.db->table("Table").rowCount, model.size());
  expectMdbToolsReads(copy.path, copy.db->table("Table"), valuesOf(model));
}

TEST_P(TextTable, TooLongTextAndUnknownColumnsAreRefusedBeforeAnythingIsWritten) {
  Copy copy(GetParam());
  const auto original = fileBytes(copy.path);
  Transaction tx(*copy.db);
  TableWriter writer(tx, "Table");
  EXPECT_EQ(errorCodeOf([&] { writer.insert({{"a", std::string(51, 'x')}}); }), ErrorCode::Invalid);
  EXPECT_EQ(errorCodeOf([&] { writer.insert({{"nope", std::string("x")}}); }), ErrorCode::NotFound);
  EXPECT_EQ(errorCodeOf([&] { writer.insert({{"a", std::int32_t{5}}}); }), ErrorCode::Invalid);
  EXPECT_EQ(errorCodeOf([&] { writer.insert({{"a", std::string("x")}, {"A", std::string("y")}}); }),
            ErrorCode::Invalid);
  EXPECT_EQ(errorCodeOf([&] { writer.update({1, 0}, {{"a", std::string("x")}}); }), ErrorCode::NotFound);
  EXPECT_TRUE(tx.isOpen());
  tx.commit();
  EXPECT_EQ(fileBytes(copy.path), original);
}

INSTANTIATE_TEST_SUITE_P(BothFormats, TextTable,
                         ::testing::Values("access97/delTestV1997.mdb", "access2000/delTestV2000.mdb"),
                         [](const auto& info) { return info.param.find("97") != std::string::npos ? "Jet3" : "Jet4"; });

// --- Every fixed-length type and Yes/No ----------------------------------------

class TypedTable : public ::testing::TestWithParam<std::string> {};

TEST_P(TypedTable, EveryColumnTypeIsStoredAsTheReaderAndMdbToolsReadIt) {
  Copy copy(GetParam());
  std::vector<RecordingIndexes::Call> calls;
  std::map<RowLocation, Row> model = engineRows(*copy.db, "Table1");
  {
    Transaction tx(*copy.db);
    TableWriter writer(tx, "Table1", recording(calls));
    const std::vector<ColumnValues> rows = {
        {{"A", std::string("caf\xC3\xA9")}, {"B", std::string("plain")}, {"C", std::uint8_t{255}},
         {"D", std::int16_t{-32768}}, {"E", std::int32_t{2147483647}}, {"F", 2.5},
         {"G", DateTime{45000.75}}, {"H", Currency{-123456789}}, {"I", true}},
        // Smaller integer kinds widen; null fixed columns leave zeros.
        {{"A", std::string("b")}, {"C", std::int32_t{7}}, {"E", std::int16_t{-5}}, {"F", -1024.25f},
         {"G", DateTime{1.25}}, {"I", false}},
        {{"A", std::string("only a key")}}};  // Yes/No left out: No
    for (const ColumnValues& values : rows) {
      const InsertedRow added = writer.insert(values);
      model[added.location] = added.values;
    }
    const RowLocation first = calls.front().at;
    model[first] = writer.update(first, {{"I", false}, {"D", Null{}}, {"H", Currency{10000}}});
    EXPECT_EQ(std::get<std::uint8_t>(model[first][2]), 255);  // kept
    EXPECT_EQ(errorCodeOf([&] { writer.insert({{"C", std::int32_t{256}}}); }), ErrorCode::Invalid);
    EXPECT_EQ(errorCodeOf([&] { writer.insert({{"F", std::string("2.5")}}); }), ErrorCode::Invalid);
    tx.commit();
  }
  copy.reopen();
  EXPECT_EQ(engineRows(*copy.db, "Table1"), model);
  expectMdbToolsReads(copy.path, copy.db->table("Table1"), valuesOf(model));
  ASSERT_EQ(calls.size(), 4u);
  EXPECT_EQ(calls[3].what, "update");
  EXPECT_EQ(calls[3].after, model[calls[3].at]);
  EXPECT_EQ(std::get<bool>(calls[3].before[8]), true);
}

TEST_P(TypedTable, AutoNumbersCountOnFromTheTableDefinition) {
  Copy copy(GetParam());
  std::vector<RecordingIndexes::Call> calls;
  const std::uint32_t lastBefore = copy.db->table("Table3").nextAutoNumber;
  std::vector<std::int32_t> numbers;
  {
    Transaction tx(*copy.db);
    TableWriter writer(tx, "Table3", recording(calls));
    numbers.push_back(std::get<std::int32_t>(writer.insert({{"b", std::string("one")}}).values[0]));
    numbers.push_back(std::get<std::int32_t>(writer.insert({{"a", Null{}}, {"b", std::string("two")}}).values[0]));
    // An explicit number is kept, and the counter moves past it.
    numbers.push_back(std::get<std::int32_t>(writer.insert({{"a", std::int32_t{40}}}).values[0]));
    numbers.push_back(std::get<std::int32_t>(writer.insert({{"b", std::string("four")}}).values[0]));
    const RowLocation at = calls.front().at;
    EXPECT_EQ(errorCodeOf([&] { writer.update(at, {{"a", std::int32_t{99}}}); }), ErrorCode::Invalid);
    writer.update(at, {{"a", numbers[0]}, {"b", std::string("same number")}});  // unchanged is fine
    tx.commit();
  }
  const auto first = static_cast<std::int32_t>(lastBefore) + 1;
  EXPECT_EQ(numbers, (std::vector<std::int32_t>{first, first + 1, 40, 41}));
  copy.reopen();
  EXPECT_EQ(copy.db->table("Table3").nextAutoNumber, 41u);
  expectMdbToolsReads(copy.path, copy.db->table("Table3"), valuesOf(engineRows(*copy.db, "Table3")));
}

TEST_P(TypedTable, ReplicationIdsLeftOutAreNewRandomGuids) {
  Copy copy(GetParam());
  std::vector<RecordingIndexes::Call> calls;
  std::set<std::string> guids;
  {
    Transaction tx(*copy.db);
    TableWriter writer(tx, "Table4", recording(calls));
    for (int i = 0; i < 20; ++i) {
      const Row row = writer.insert({{"name", "row " + std::to_string(i)}}).values;
      const Guid& g = std::get<Guid>(row[1]);
      EXPECT_EQ(g.bytes[7] >> 4, 4);  // version 4
      guids.insert(guidToString(g));
    }
    tx.commit();
  }
  EXPECT_EQ(guids.size(), 20u);
  copy.reopen();
  expectMdbToolsReads(copy.path, copy.db->table("Table4"), valuesOf(engineRows(*copy.db, "Table4")));
}

// A writer encodes each row into the room of the last one: a shorter row
// with null columns after a full one holds exactly the bytes it holds when
// encoded alone (zeros under its null fixed-length columns, no byte of the
// longer row past its end or in its null mask).
TEST_P(TypedTable, ARowEncodedIntoTheLastRowsRoomHoldsOnlyItsOwnBytes) {
  Copy copy(GetParam());
  const TableDef& table = copy.db->table("Table1");
  const Format& format = copy.db->format();
  const TextEncoder text(format.version, copy.db->header().codePage);
  const ValueEncoder encoder(format, text);
  const auto storedOf = [&](const ColumnValues& given) {
    StoredColumns out(table.columns.size());
    for (const ColumnValue& v : given) {
      const ColumnDef* c = table.findColumn(v.column);
      const auto position = static_cast<std::size_t>(table.columnPosition(c->number));
      out[position] = encoder.encode(*c, encoder.normalize(*c, v.value));
    }
    return out;
  };
  const StoredColumns full = storedOf(
      {{"A", std::string("caf\xC3\xA9 on the square")}, {"B", std::string("plain text")}, {"C", std::uint8_t{255}},
       {"D", std::int16_t{-1}}, {"E", std::int32_t{-1}}, {"F", -1.0}, {"G", DateTime{45000.75}},
       {"H", Currency{-1}}, {"I", true}});
  const StoredColumns sparse = storedOf({{"A", std::string("b")}, {"E", std::int32_t{7}}, {"I", false}});

  const RowEncoder rows(table, format);
  std::vector<std::uint8_t> room;
  rows.encode(full, room);
  const std::vector<std::uint8_t> fullAlone = RowEncoder(table, format).encode(full);
  EXPECT_EQ(room, fullAlone);
  rows.encode(sparse, room);
  EXPECT_EQ(room, RowEncoder(table, format).encode(sparse));
  ASSERT_LT(room.size(), fullAlone.size());
  const Row back = RowReader(copy.db->pages(), format, copy.db->text()).decode(table, room);
  EXPECT_EQ(back[table.columnPosition(table.findColumn("A")->number)], Value(std::string("b")));
  EXPECT_EQ(back[table.columnPosition(table.findColumn("E")->number)], Value(std::int32_t{7}));
  EXPECT_EQ(back[table.columnPosition(table.findColumn("D")->number)], Value(Null{}));
  // The row encoded again after the shorter one is the full row again.
  rows.encode(full, room);
  EXPECT_EQ(room, fullAlone);
}

INSTANTIATE_TEST_SUITE_P(BothFormats, TypedTable,
                         ::testing::Values("access97/testV1997.mdb", "access2000/testV2000.mdb"),
                         [](const auto& info) { return info.param.find("97") != std::string::npos ? "Jet3" : "Jet4"; });

// --- Deleted columns -------------------------------------------------------------

// In this table two columns were deleted (a fixed one and a variable one);
// the rows Access wrote still hold their data. New and updated rows keep
// their slots empty, with the full column count and offset table.
TEST(DeletedColumns, RowsKeepTheSlotsOfDeletedColumnsEmptyAndReadBack) {
  Copy copy("access2000/delColTestV2000.mdb");
  std::vector<RecordingIndexes::Call> calls;
  std::map<RowLocation, Row> model = engineRows(*copy.db, "Table1");
  const RowLocation accessRow = model.begin()->first;
  {
    Transaction tx(*copy.db);
    TableWriter writer(tx, "Table1", recording(calls));
    const InsertedRow added = writer.insert({{"id", std::int32_t{7}}, {"id2", std::int32_t{8}},
                                             {"data", std::string("seven")}, {"data2", std::string("eight")}});
    model[added.location] = added.values;
    model[accessRow] = writer.update(accessRow, {{"data", std::string("changed by us, longer than before")}});
    tx.commit();
  }
  copy.reopen();
  EXPECT_EQ(engineRows(*copy.db, "Table1"), model);
  expectMdbToolsReads(copy.path, copy.db->table("Table1"), valuesOf(model));
  // The new row: 6 column slots, 3 variable slots (the deleted one empty).
  const TableDef& table = copy.db->table("Table1");
  auto stored = RowReader(copy.db->pages(), copy.db->format(), copy.db->text()).locate(table, calls[0].at);
  const Bytes row = stored->bytes();
  EXPECT_EQ(u16(row, 0, "column count"), 6);
  EXPECT_EQ(u16(row, row.size() - 1 - 2, "variable count"), 3);
  const std::uint16_t deletedStart = u16(row, row.size() - 1 - 2 - 2 * 2, "slot 1");
  const std::uint16_t deletedEnd = u16(row, row.size() - 1 - 2 - 2 * 3, "slot 2");
  EXPECT_EQ(deletedStart, deletedEnd);
}

// --- Long values ---------------------------------------------------------------

// How a row's long value is stored: its kind byte (0x80 in the row, 0x40 one
// LVAL row, 0x00 a chain).
std::uint8_t longValueKind(Database& db, const TableDef& table, RowLocation at, std::size_t column) {
  auto stored = RowReader(db.pages(), db.format(), db.text()).locate(table, at);
  const StoredColumns columns = RowEncoder(table, db.format()).split(stored->bytes());
  return columns[column].bytes.at(3) & 0xC0;
}

// LVAL rows still live in the column's pages.
std::size_t liveLongValueRows(Database& db, const TableDef& table, std::uint16_t column) {
  std::size_t live = 0;
  for (const auto& maps : table.columnMaps) {
    if (maps.columnNumber != column) continue;
    const UsageMap map = UsageMap::read(db.pages(), db.format(), maps.usedPagesMap);
    for (std::uint32_t page : map.pages()) {
      PagePtr p = db.pages().get(page);
      for (std::uint32_t s = 0; s < dataPageSlotCount(p->bytes(), db.format()); ++s)
        if (!dataPageSlot(p->bytes(), db.format(), s).deleted()) ++live;
    }
  }
  return live;
}

TEST(LongValues, MemosOfEverySizeGoInlineOnOneRowOrInAChainAndAreFreedAgain) {
  Copy copy("access2000/numeric2000.mdb");
  const TableDef& table = copy.db->table("test");
  const std::size_t liveBefore = liveLongValueRows(*copy.db, table, 0);
  const std::size_t rowSize = WriteLimits::of(copy.db->format()).longValueRowSize;
  struct Case {
    std::size_t characters;
    std::uint8_t kind;
  };
  // Memo text here is plain UCS-2: two bytes a character.
  const std::vector<Case> cases = {{0, 0x80}, {32, 0x80}, {33, 0x40}, {rowSize / 2, 0x40},
                                   {rowSize / 2 + 1, 0x00}, {30000, 0x00}};
  std::map<RowLocation, Row> model = engineRows(*copy.db, "test");
  std::vector<RowLocation> added;
  {
    Transaction tx(*copy.db);
    TableWriter writer(tx, "test");
    for (const Case& c : cases) {
      std::string text;
      for (std::size_t i = 0; i < c.characters; ++i) text += static_cast<char>('a' + i % 26);
      const InsertedRow row = writer.insert({{"col1", text}, {"col2", Decimal{false, {0, 0, 0, 7}, 0}}});
      model[row.location] = row.values;
      added.push_back(row.location);
      EXPECT_EQ(longValueKind(*copy.db, table, row.location, 0), c.kind) << c.characters << " characters";
    }
    tx.commit();
  }
  copy.reopen();
  EXPECT_EQ(engineRows(*copy.db, "test"), model);
  expectMdbToolsReads(copy.path, copy.db->table("test"), valuesOf(model));
  EXPECT_GT(liveLongValueRows(*copy.db, copy.db->table("test"), 0), liveBefore);
  {
    // Shrinking the chain to an inline value and deleting the rest frees
    // every LVAL row the new rows had.
    Transaction tx(*copy.db);
    TableWriter writer(tx, "test");
    model[added.back()] = writer.update(added.back(), {{"col1", std::string("short now")}});
    for (std::size_t i = 0; i + 1 < added.size(); ++i) {
      writer.remove(added[i]);
      model.erase(added[i]);
    }
    tx.commit();
  }
  copy.reopen();
  EXPECT_EQ(engineRows(*copy.db, "test"), model);
  EXPECT_EQ(liveLongValueRows(*copy.db, copy.db->table("test"), 0), liveBefore);
  expectMdbToolsReads(copy.path, copy.db->table("test"), valuesOf(model));
}

TEST(LongValues, Jet3MemosAndOleValuesOfEverySizeReadBack) {
  Copy copy("access97/test2V1997.mdb");
  std::vector<RecordingIndexes::Call> calls;
  std::map<RowLocation, Row> model = engineRows(*copy.db, "MSP_PROJECTS");
  {
    Transaction tx(*copy.db);
    TableWriter writer(tx, "MSP_PROJECTS", recording(calls));
    for (std::size_t size : {10u, 500u, 2036u, 2037u, 9000u}) {
      std::string text;
      for (std::size_t i = 0; i < size; ++i) text += "\xE9xyz"[i % 4];  // é in code page 1252
      std::string utf8;
      for (char c : text) appendUtf8(utf8, static_cast<unsigned char>(c));
      Binary ole(size);
      for (std::size_t i = 0; i < size; ++i) ole[i] = static_cast<std::uint8_t>(i * 7);
      const InsertedRow row = writer.insert({{"PROJ_ID", static_cast<std::int32_t>(size)},
                                             {"PROJ_NAME", std::string("project")},
                                             {"PROJ_PROP_TITLE", utf8},
                                             {"RESERVED_BINARY_DATA", ole}});
      model[row.location] = row.values;
    }
    tx.commit();
  }
  copy.reopen();
  EXPECT_EQ(engineRows(*copy.db, "MSP_PROJECTS"), model);
  expectMdbToolsReads(copy.path, copy.db->table("MSP_PROJECTS"), valuesOf(model));
}

// --- Rows that outgrow their page ----------------------------------------------

class MovedRows : public ::testing::TestWithParam<std::string> {};

TEST_P(MovedRows, AGrowingRowMovesKeepsItsLocationMovesOnAndIsDeletedWhole) {
  Copy copy(GetParam());
  const TableDef& table = copy.db->table("Table");
  std::map<RowLocation, Row> model = engineRows(*copy.db, "Table");
  auto fill = [&](TableWriter& writer, int count) {
    std::vector<RowLocation> rows;
    for (int i = 0; i < count; ++i) {
      const InsertedRow added = writer.insert({{"a", std::to_string(i)}, {"b", std::string("b")}});
      rows.push_back(added.location);
      model[added.location] = added.values;
    }
    return rows;
  };
  auto slotOf = [&](RowLocation where) {
    PagePtr p = copy.db->pages().get(where.page);
    return dataPageSlot(p->bytes(), copy.db->format(), where.row, true);
  };
  auto dataOf = [&](RowLocation where) {
    PagePtr p = copy.db->pages().get(where.page);
    const RowSlot s = slotOf(where);
    return RowLocation::fromPointer(u32(p->bytes(), s.start, "pointer"));
  };
  Transaction tx(*copy.db);
  TableWriter writer(tx, "Table");
  // Small rows fill pages, so that a row that grows finds no room at home:
  // take the last row of a page that is followed by another.
  const std::vector<RowLocation> rows = fill(writer, 400);
  const auto full = std::adjacent_find(rows.begin(), rows.end(), [](RowLocation x, RowLocation y) { return x.page != y.page; });
  ASSERT_NE(full, rows.end());
  const RowLocation at = *full;

  model[at] = writer.update(at, {{"a", std::string(50, 'L')}, {"b", std::string(50, 'M')}});
  ASSERT_TRUE(slotOf(at).moved());
  const RowLocation firstCopy = dataOf(at);
  EXPECT_NE(firstCopy.page, at.page);
  EXPECT_EQ(slotOf(firstCopy).raw & 0xC000, 0x8000);  // a deleted-looking copy that scans pass by
  EXPECT_EQ(copy.db->readRow(table, at), model[at]);

  // Shrinking stays in the copy; once the copy's page is full, growing moves
  // the data on, and the first copy is deleted.
  model[at] = writer.update(at, {{"b", std::string(5, 'N')}});
  EXPECT_EQ(dataOf(at), firstCopy);
  fill(writer, 600);
  model[at] = writer.update(at, {{"b", std::string(50, 'O')}});
  ASSERT_TRUE(slotOf(at).moved());
  EXPECT_NE(dataOf(at), firstCopy);
  EXPECT_EQ(slotOf(firstCopy).raw & 0xC000, 0xC000);
  EXPECT_EQ(copy.db->readRow(table, at), model[at]);
  EXPECT_EQ(engineRows(*copy.db, "Table"), model);  // seen once, at its place
  tx.commit();
  copy.reopen();
  EXPECT_EQ(engineRows(*copy.db, "Table"), model);
  expectMdbToolsReads(copy.path, copy.db->table("Table"), valuesOf(model));

  Transaction again(*copy.db);
  TableWriter deleter(again, "Table");
  const RowLocation lastCopy = dataOf(at);
  deleter.remove(at);
  model.erase(at);
  EXPECT_EQ(slotOf(lastCopy).raw & 0xC000, 0xC000);
  EXPECT_EQ(errorCodeOf([&] { deleter.remove(at); }), ErrorCode::NotFound);
  EXPECT_EQ(errorCodeOf([&] { deleter.update(lastCopy, {{"a", std::string("x")}}); }), ErrorCode::NotFound);
  again.commit();
  copy.reopen();
  EXPECT_EQ(engineRows(*copy.db, "Table"), model);
  EXPECT_EQ(copy.db->table("Table").rowCount, model.size());
  expectMdbToolsReads(copy.path, copy.db->table("Table"), valuesOf(model));
}

INSTANTIATE_TEST_SUITE_P(BothFormats, MovedRows,
                         ::testing::Values("access97/delTestV1997.mdb", "access2000/delTestV2000.mdb"),
                         [](const auto& info) { return info.param.find("97") != std::string::npos ? "Jet3" : "Jet4"; });

// --- Jet 3 rows past 256 bytes -------------------------------------------------

TEST(Jet3Rows, RowsOfEveryLengthAcrossTheJumpTableBoundariesReadBack) {
  Copy copy("access97/overflowTestV1997.mdb");
  const TableDef& table = copy.db->table("Table1");
  std::map<RowLocation, Row> model = engineRows(*copy.db, "Table1");
  {
    Transaction tx(*copy.db);
    TableWriter writer(tx, "Table1");
    // Nine Text(50) columns: rows from a few bytes to over 450, so every
    // count of jump entries, filler entries included, occurs.
    for (std::size_t fill = 0; fill <= 50; ++fill) {
      ColumnValues values;
      for (std::size_t c = 0; c < table.columns.size(); ++c)
        if ((c + fill) % 7 != 0) values.push_back({table.columns[c].name, std::string(fill, static_cast<char>('a' + c))});
      const InsertedRow added = writer.insert(values);
      model[added.location] = added.values;
    }
    tx.commit();
  }
  copy.reopen();
  EXPECT_EQ(engineRows(*copy.db, "Table1"), model);
  expectMdbToolsReads(copy.path, copy.db->table("Table1"), valuesOf(model));
}

}  // namespace
