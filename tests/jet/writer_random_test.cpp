// A randomized test of the writer (seeded, so every run is the same):
// thousands of inserts, updates and deletes with random text, nulls, long
// memos and decimals on copies of sample tables without indexes, in
// transactions that are committed or rolled back at random. After every
// transaction the engine must read exactly the rows of a plain in-memory
// model, and at the end mdbtools must read them too.
#include "jet/db/table_writer.h"

#include <gtest/gtest.h>

#include <random>

#include "writer_support.h"

namespace {

using namespace jet;
using namespace jet::testing;

// One run of the test. The name becomes part of the test's name, so it must be unique and hold
// only letters, digits and underscores.
struct RandomCase {
  const char* name;
  const char* sample;
  const char* table;
  int transactions;
  std::uint32_t seed;
};

class RandomWrites : public ::testing::TestWithParam<RandomCase> {
 protected:
  // Every draw of a run comes from this one generator, so an added, dropped or reordered draw
  // changes all that follow it for the same seed.
  std::mt19937 random;

  // Gives 0 to n - 1, so n must be at least 1.
  int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); }
  bool chance(int percent) { return below(100) < percent; }

  // Characters a text can hold: Jet 3 keeps to code page 1252.
  std::string randomText(std::size_t units, bool jet4) {
    // Each of these takes one byte in code page 1252, even the last two: 0x20AC is byte 0x80 there
    // and 0x2014 is 0x97.
    static const std::vector<char32_t> narrow = {'a', 'b', 'Z', ' ', '7', '.', 0xE9, 0xFC, 0x20AC, 0x2014};
    static const std::vector<char32_t> wide = {0x4E2D, 0x6587, 0x03A9, 0x0100, 0x1F601};
    std::string text;
    std::size_t used = 0;
    const bool mostlyWide = jet4 && chance(20);
    while (used < units) {
      char32_t c = narrow[static_cast<std::size_t>(below(static_cast<int>(narrow.size())))];
      if (jet4 && (mostlyWide || chance(5))) c = wide[static_cast<std::size_t>(below(static_cast<int>(wide.size())))];
      // A character above 0xFFFF is a surrogate pair in UTF-16, so 0x1F601 counts as two units.
      const std::size_t cost = c > 0xFFFF ? 2 : 1;
      // With one unit left and a two-unit character drawn, the text ends one unit short rather
      // than run over the limit.
      if (used + cost > units) break;
      appendUtf8(text, c);
      used += cost;
    }
    return text;
  }

  Value randomValue(const ColumnDef& c, bool jet4) {
    switch (c.type()) {
      case ColumnType::Text: {
        if (chance(15)) return Null{};
        // The column length is in bytes and a Jet 4 unit takes two, so a length of 100 allows 50
        // units there and 100 in Jet 3.
        const std::size_t limit = jet4 ? c.length / 2u : c.length;
        // The + 1 lets a text fill its column exactly; a draw of 0 gives an empty string, which
        // the model keeps apart from null.
        return randomText(static_cast<std::size_t>(below(static_cast<int>(limit) + 1)), jet4);
      }
      case ColumnType::Memo: {
        if (chance(10)) return Null{};
        const int kind = below(10);
        // Six in ten memos stay under 100 units, three have 100 to 5099 and one has 5000 to 24999.
        const int length = kind < 6 ? below(100) : kind < 9 ? 100 + below(5000) : 5000 + below(20000);
        return randomText(static_cast<std::size_t>(length), jet4);
      }
      case ColumnType::Numeric: {
        if (chance(30)) return Null{};
        Decimal d;
        d.negative = chance(50);
        const std::uint64_t magnitude = std::uniform_int_distribution<std::uint64_t>(0, 99999999999999999ull)(random);
        // The most significant limb comes first: 4294967297 becomes {0, 0, 1, 1}. Seventeen digits
        // fit in the two low limbs.
        d.limbs = {0, 0, static_cast<std::uint32_t>(magnitude >> 32), static_cast<std::uint32_t>(magnitude)};
        // Keeps a negative zero out of the model.
        if (magnitude == 0) d.negative = false;
        d.scale = c.scale;
        return d;
      }
      default:
        return Null{};
    }
  }

  // The row the writer must leave: `before` (a new row: every column null)
  // with the values given. Made from what was asked, never from what the
  // writer answers, so that a writer that stores something else is caught.
  static Row expectedRow(const TableDef& table, Row before, const ColumnValues& values) {
    // A column that is not named keeps its value from `before`, which is what an update must do.
    for (const ColumnValue& v : values)
      for (std::size_t i = 0; i < table.columns.size(); ++i)
        if (table.columns[i].name == v.column) before[i] = v.value;
    return before;
  }

  ColumnValues randomValues(const TableDef& table, bool jet4, bool everyColumn) {
    ColumnValues values;
    // Without `everyColumn` each column has a 40% chance, so the list may come out empty and an
    // update may change nothing.
    for (const ColumnDef& c : table.columns)
      if (everyColumn || chance(40)) values.push_back({c.name, randomValue(c, jet4)});
    return values;
  }
};

TEST_P(RandomWrites, EveryTransactionLeavesExactlyTheModelsRows) {
  const RandomCase& param = GetParam();
  random.seed(param.seed);
  TempFolder folder;
  const std::string path = folder.copySample(param.sample);
  auto db = openForWriting(path);
  const bool jet4 = db->format().isJet4();
  // The sample's own rows are in the model from the start, so they get updated and deleted as
  // well.
  std::map<RowLocation, Row> model = engineRows(*db, param.table);
  std::size_t operations = 0;

  for (int t = 0; t < param.transactions; ++t) {
    // Changes go to a copy, so that after a rollback `model` still holds the last committed rows.
    std::map<RowLocation, Row> working = model;
    Transaction tx(*db);
    TableWriter writer(tx, param.table);
    const int steps = 1 + below(12);
    for (int s = 0; s < steps; ++s) {
      const int action = below(100);
      // About 45% inserts, 35% updates and 20% deletes. An empty table forces an insert, since
      // there is no row to pick below.
      if (action < 45 || working.empty()) {
        const ColumnValues values = randomValues(writer.table(), jet4, chance(50));
        const InsertedRow added = writer.insert(values);
        // Must come before the assignment, which would silently replace the live row in the model.
        ASSERT_EQ(working.count(added.location), 0u) << "a live row's place was given again";
        working[added.location] = expectedRow(writer.table(), Row(writer.table().columns.size(), Null{}), values);
        ASSERT_EQ(added.values, working[added.location]) << "the inserted row, as the writer answers it";
      } else {
        auto it = working.begin();
        std::advance(it, below(static_cast<int>(working.size())));
        if (action < 80) {
          const ColumnValues changes = randomValues(writer.table(), jet4, false);
          const Row answered = writer.update(it->first, changes);
          // The row stays under its old key: an update must not change a row's location, however
          // much the row grows.
          it->second = expectedRow(writer.table(), it->second, changes);
          ASSERT_EQ(answered, it->second) << "the updated row, as the writer answers it";
        } else {
          // The writer goes first, because erasing the entry invalidates `it`.
          writer.remove(it->first);
          working.erase(it);
        }
      }
      ++operations;
    }
    if (chance(85)) {
      tx.commit();
      model = std::move(working);
    } else {
      tx.rollback();
    }
    ASSERT_EQ(engineRows(*db, param.table), model) << "after transaction " << t << " (seed " << param.seed << ")";
    // The row count kept for the table must follow commits and rollbacks too.
    ASSERT_EQ(db->table(param.table).rowCount, model.size()) << "after transaction " << t;
  }
  // A transaction has 1 to 12 steps, 6.5 on average: 200 of them make about 1300 operations,
  // against a floor of 1000.
  EXPECT_GT(operations, std::size_t(param.transactions) * 5);

  // The writing database is closed before the file is opened anew, so the rows compared next come
  // from what reached the file.
  db.reset();
  db = Database::open(path);
  EXPECT_EQ(engineRows(*db, param.table), model);
  const TableDef& table = db->table(param.table);
  std::vector<JsonRow> expected;
  for (const auto& [at, row] : model) {
    JsonRow j;
    for (std::size_t i = 0; i < table.columns.size(); ++i) {
      // Nulls and empty strings both get no key in the expected row, so this comparison can't tell
      // them apart; the engine's comparison above does.
      if (auto p = std::get_if<std::string>(&row[i]); p && !p->empty()) j[table.columns[i].name] = asMdbToolsShowsIt(*p);
      if (auto p = std::get_if<Decimal>(&row[i])) j[table.columns[i].name] = decimalToString(*p);
    }
    expected.push_back(j);
  }
  expectSameRows(mdbJsonRows(path, param.table), expected, path + " " + param.table);
}

INSTANTIATE_TEST_SUITE_P(
    Samples, RandomWrites,
    ::testing::Values(RandomCase{"Jet3TwoTexts", "access97/delTestV1997.mdb", "Table", 200, 101},
                      RandomCase{"Jet4TwoTexts", "access2000/delTestV2000.mdb", "Table", 200, 102},
                      RandomCase{"Jet3WideRows", "access97/overflowTestV1997.mdb", "Table1", 150, 103},
                      RandomCase{"Jet4WideRows", "access2000/overflowTestV2000.mdb", "Table1", 150, 104},
                      RandomCase{"Jet4MemosAndDecimals", "access2000/numeric2000.mdb", "test", 150, 105}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
