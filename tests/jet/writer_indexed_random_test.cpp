// A randomized test of the writer on tables with indexes (seeded, so every
// run is the same): thousands of inserts, updates and deletes with random
// text, nulls, long memos and values chosen to collide in the indexes, on
// copies of the day-book sample, of indexed tables of the Access 97 and
// 2000 samples and of the text key sample (words of many scripts under an
// ascending and a compound descending text index), and on a new day-book
// base; and on the bases whose tables are bound by relationships (the Access
// samples', the day-book base with three, a travel base whose cascades reach
// three levels).
//
// A plain in-memory model says what each operation must do: a row that
// would break a unique, primary or required key is refused with
// Error(Constraint), one whose key the engine cannot make exactly with
// Error(Unsupported), a row that breaks a relationship that enforces
// integrity with Error(Constraint), and a refused operation changes
// nothing; a delete or key change the relationships cascade changes the
// rows the model says, in every table it reaches. After every
// transaction (committed or rolled back at random) the engine reads exactly
// the model's rows, the consistency check passes, every index whose
// order is plain (numbers, dates, Yes/No) lists the rows in the model's key
// order, and seeks through every index to keys of the model's rows find
// exactly the rows with those keys (inside each transaction too, and after
// the file is opened again). A reader with a file open of its own, kept
// open all along, catches up now and then and then reads and seeks the
// same as the writer. At the end the trees have Access's shape, mdbtools reads the
// model's rows, and mdb-schema the same schema as before the writes.
//
// DOVEK_LONG_TESTS=1 runs ten times as many transactions; DOVEK_SEED=N adds
// N to every case's seed (to explore other runs; a failure names its seed).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <string_view>

#include "daybook/schema.h"
#include "indexed_writes_model.h"
#include "relations_model.h"
#include "relationship_support.h"
#include "jet/db/check.h"
#include "jet/index/held_index_entries.h"
#include "jet/index/index_reader.h"
#include "jet/index/index_tree_audit.h"
#include "jet/db/new_base.h"
#include "jet/db/table_writer.h"
#include "jet/page/usage_map.h"
#include "writer_support.h"

namespace jet {
namespace {

using namespace jet::testing;

// --- Checks ------------------------------------------------------------------------

// The file's size and a digest of each page as the open transaction sees
// it: what a refused write must leave exactly as it was.
std::vector<std::size_t> pageDigests(Database& db) {
  std::vector<std::size_t> out{static_cast<std::size_t>(db.store().fileSize())};
  for (std::uint32_t n = 0; n < db.store().pageCount(); ++n) {
    const Bytes bytes = db.pages().get(n)->bytes();
    out.push_back(std::hash<std::string_view>{}({reinterpret_cast<const char*>(bytes.data()), bytes.size()}));
  }
  return out;
}

std::string describeRow(const Row& row) {
  std::string out = "(";
  for (const Value& v : row) {
    const auto* raw = std::get_if<std::string>(&v);
    std::string text = raw ? "\"" + *raw + "\"" : isNull(v) ? "null" : keyPart(v).value_or("?");
    if (text.size() > 40) text = text.substr(0, 40) + "...";
    out += text + " ";
  }
  return out + ")";
}

// The engine reads exactly the model's rows of every table.
void expectModelRows(Database& db, const Model& model, const std::string& when) {
  for (const auto& [name, t] : model) {
    const std::map<RowLocation, Row> rows = engineRows(db, name);
    if (rows == t.rows) continue;
    std::string report;
    for (const auto& [at, row] : rows)
      if (auto m = t.rows.find(at); m == t.rows.end() || m->second != row)
        report += "\n  engine at " + std::to_string(at.page) + "/" + std::to_string(at.row) + ": " + describeRow(row);
    for (const auto& [at, row] : t.rows)
      if (auto e = rows.find(at); e == rows.end() || e->second != row)
        report += "\n  model at " + std::to_string(at.page) + "/" + std::to_string(at.row) + ": " + describeRow(row);
    FAIL() << name << " " << when << ": the engine reads " << rows.size() << " rows, the model has "
           << t.rows.size() << report.substr(0, 3000);
  }
}

// The consistency check (what `dovekdb check` runs) finds nothing; every
// table's counts are the model's; each index in plain order lists the rows
// as the model sorts them.
void expectSound(Database& db, const Model& model, const std::string& when) {
  const CheckResult check = checkDatabase(db);
  if (!check.ok()) {
    std::string first;
    for (std::size_t i = 0; i < check.problems.size() && i < 5; ++i) first += "\n  " + check.problems[i];
    FAIL() << "check " << when << ": " << check.problems.size() << " problems" << first;
  }
  for (const auto& [name, t] : model) {
    const TableDef& table = db.table(name);
    ASSERT_EQ(table.rowCount, t.rows.size()) << name << " " << when;
    ASSERT_EQ(static_cast<std::int32_t>(table.nextAutoNumber), t.lastAutoNumber) << name << " " << when;
    for (const IndexRule& rule : t.indexes) {
      if (!rule.plainOrder) continue;
      std::vector<const std::pair<const RowLocation, Row>*> listed;
      for (const auto& entry : t.rows)
        if (rule.entryOf(entry.second).listed) listed.push_back(&entry);
      std::sort(listed.begin(), listed.end(), [&](const auto* a, const auto* b) { return rule.before(*a, *b); });
      std::vector<RowLocation> expected, actual;
      for (const auto* entry : listed) expected.push_back(entry->first);
      IndexReader reader(db, table, table.realIndexes[rule.real]);
      for (IndexCursor cursor = reader.begin(); cursor.next();) actual.push_back(cursor.entry().row);
      ASSERT_EQ(actual, expected) << rule.label << " " << when << ": rows not in the model's key order";
    }
  }
}

// Seeks through every index find what the model says: for rows spread over
// each table, a seek to the row's key lists exactly the model's rows with
// that key. The seeks go through the decoded index pages kept between
// seeks, so a form kept after its page changed (a write, a rollback) shows
// here as rows missing or left over.
void expectSeeksFindModelRows(Database& db, const Model& model, const std::string& when) {
  constexpr std::size_t kSeeksPerIndex = 8;
  for (const auto& [name, t] : model) {
    if (t.rows.empty()) continue;
    const TableDef& table = db.table(name);
    for (const IndexRule& rule : t.indexes) {
      const IndexReader reader(db, table, table.realIndexes[rule.real]);
      const std::size_t step = std::max<std::size_t>(1, t.rows.size() / kSeeksPerIndex);
      std::size_t n = 0;
      for (auto row = t.rows.begin(); row != t.rows.end(); ++row) {
        if (n++ % step != 0) continue;
        const IndexRule::Entry sought = rule.entryOf(row->second);
        if (!sought.listed || !rule.keyable(row->second)) continue;
        const std::optional<KeyBytes> key = reader.keys().encode(row->second);
        if (!key) continue;
        std::set<RowLocation> expected, found;
        for (const auto& [at, other] : t.rows) {
          const IndexRule::Entry entry = rule.entryOf(other);
          if (entry.listed && entry.key == sought.key) expected.insert(at);
        }
        for (IndexCursor cursor = reader.seek(*key); cursor.next() && cursor.entry().key == *key;)
          found.insert(cursor.entry().row);
        ASSERT_EQ(found, expected) << rule.label << " " << when << ": a seek to the key of the row at "
                                   << row->first.page << "/" << int{row->first.row} << " " << describeRow(row->second);
      }
    }
  }
}

// Every index tree has the shape Access keeps, and owns exactly the pages
// its usage map names. Returns the depth of the deepest tree.
std::size_t expectTreesInShape(Database& db, const Model& model) {
  std::size_t deepest = 0;
  for (const auto& [name, t] : model) {
    const TableDef& table = db.table(name);
    for (const RealIndexDef& index : table.realIndexes) {
      IndexTreeReport report = auditIndexTree(db.format(), [&](std::uint32_t n) { return db.pages().get(n); },
                                              table.tdefPage, index.rootPage);
      for (const std::string& problem : report.problems) ADD_FAILURE() << describeIndex(table, index) << ": " << problem;
      std::sort(report.pages.begin(), report.pages.end());
      EXPECT_EQ(report.pages, UsageMap::read(db.pages(), db.format(), index.usedPagesMap).pages())
          << describeIndex(table, index) << ": pages and usage map";
      deepest = std::max(deepest, report.depth);
    }
  }
  return deepest;
}

// mdbtools prints every date before 30 Dec 1899 (a negative day count) as
// this, and leaves out the last day; such dates are not compared.
constexpr const char* kMdbToolsEarlyDate = "1900-01-00";

// What mdb-json prints for a value (nothing for null or an empty text);
// binary values and the dates above are not compared.
std::optional<std::string> mdbJsonText(const Value& v) {
  char number[64];
  if (auto p = std::get_if<std::string>(&v)) return p->empty() ? std::nullopt : std::optional(asMdbToolsShowsIt(*p));
  if (auto p = std::get_if<float>(&v)) return std::snprintf(number, sizeof number, "%.8g", double{*p}), number;
  if (auto p = std::get_if<double>(&v)) return std::snprintf(number, sizeof number, "%.16g", *p), number;
  if (auto p = std::get_if<DateTime>(&v))
    return p->days < 0 || p->days >= kLastAccessDay ? std::nullopt : std::optional(dateTimeToIso(*p));
  if (auto p = std::get_if<Currency>(&v)) return currencyToString(*p);
  if (auto p = std::get_if<Guid>(&v)) return guidToString(*p);
  if (auto p = std::get_if<bool>(&v)) return *p ? "1" : "0";
  if (isNull(v) || std::holds_alternative<Binary>(v)) return std::nullopt;
  return keyPart(v)->substr(1);  // numbers
}

void expectMdbToolsReadsTheModel(const std::string& path, const Model& model) {
  // mdbtools prints a GUID without its last dash, and the five bytes
  // Windows-1252 leaves unassigned (here U+0081, U+008D, U+008F, U+0090,
  // U+009D) as "?".
  auto comparable = [](std::string text) {
    if (text.size() > 30 && text.front() == '{' && text.back() == '}') std::erase(text, '-');
    for (const char* unassigned : {"\xC2\x81", "\xC2\x8D", "\xC2\x8F", "\xC2\x90", "\xC2\x9D"})
      for (auto at = text.find(unassigned); at != std::string::npos; at = text.find(unassigned, at))
        text.replace(at, 2, "?");
    return text;
  };
  for (const auto& [name, t] : model) {
    std::vector<JsonRow> expected, actual;
    for (const auto& [at, row] : t.rows) {
      JsonRow json;
      for (std::size_t i = 0; i < row.size(); ++i)
        if (auto text = mdbJsonText(row[i])) json[t.columns[i].name] = comparable(*text);
      expected.push_back(json);
    }
    for (JsonRow json : mdbJsonRows(path, name)) {
      for (const ColumnDef& c : t.columns)
        if (c.type() == ColumnType::Binary || c.type() == ColumnType::Ole) json.erase(c.name);
      std::erase_if(json, [](const auto& item) { return item.second.starts_with(kMdbToolsEarlyDate); });
      for (auto& [column, text] : json) text = comparable(text);
      actual.push_back(json);
    }
    expectSameRows(actual, expected, path + " " + name);
  }
}

std::string mdbSchema(const std::string& path) {
  const std::string text = toolOutput({"mdb-schema", "--indexes", "--relations", path, "postgres"});
  const auto start = text.find("CREATE TABLE");
  return start == std::string::npos ? std::string() : text.substr(start);
}

// --- The runs -----------------------------------------------------------------------

// Inserts, updates and deletes at random in transactions committed or
// rolled back at random, each operation checked against the model.
class RandomRun {
 public:
  // `db` may be opened again between transactions.
  RandomRun(std::unique_ptr<Database>& db, Model& model, std::vector<RelationRule> rules, std::uint32_t seed)
      : db_(db), model_(model), rules_(std::move(rules)), maker_(seed) {}

  std::size_t operations = 0;
  std::map<std::pair<std::string, ErrorCode>, std::size_t> refused;  // by table and error
  std::size_t cascadedUpdates = 0, cascadedDeletes = 0;  // rows changed by relationships

  // Inserts are more likely than deletes while `growing`, less after. Now
  // and then a transaction inserts (or deletes) a hundred rows or so, so
  // that index pages split (or merge).
  void transaction(bool growing) {
    Model working = model_;
    working_ = &working;
    Transaction tx(*db_);
    std::map<std::string, std::unique_ptr<TableWriter>> writers;
    const bool bulk = maker_.chance(6);
    auto table = std::next(working.begin(), maker_.below(static_cast<int>(working.size())));
    for (int steps = bulk ? 50 + maker_.below(250) : 1 + maker_.below(16);
         steps > 0 && !::testing::Test::HasFailure(); --steps) {
      if (!bulk) table = std::next(working.begin(), maker_.below(static_cast<int>(working.size())));
      TableModel& t = table->second;
      // Now and then two writers change the same table in turn.
      auto& writer = writers[t.name + "/" + std::to_string(maker_.below(100) < 90 ? 0 : 1)];
      if (!writer) writer = std::make_unique<TableWriter>(tx, t.name);
      referToWorkingRows(t);
      const int action = bulk ? (growing ? 0 : 99) : maker_.below(100);
      if (action < (growing ? 55 : 30) || t.rows.empty()) insert(t, *writer);
      else if (action < (growing ? 80 : 55)) update(t, *writer);
      else remove(t, *writer);
      ++operations;
      // Now and then seeks between the writes, which add the entries held
      // back so far while more are held after them.
      if (!::testing::Test::HasFailure() && maker_.chance(8))
        expectSeeksFindModelRows(*db_, working, "between the writes of a transaction");
    }
    if (::testing::Test::HasFailure()) return;
    // Seeks inside the transaction see its writes, and keep decoded pages
    // of them that a rollback must drop.
    expectSeeksFindModelRows(*db_, working, "inside a transaction");
    if (::testing::Test::HasFailure()) return;
    if (maker_.chance(85)) {
      tx.commit();
      model_ = std::move(working);
    } else {
      tx.rollback();
    }
  }

 private:
  // A unique index of `t` whose key can be copied from another row (auto-
  // numbers only when `autoNumbers`), or nullptr.
  const IndexRule* uniqueIndex(const TableModel& t, bool autoNumbers) {
    std::vector<const IndexRule*> found;
    for (const IndexRule& rule : t.indexes) {
      bool usable = rule.unique;
      for (const IndexRule::Part& p : rule.parts) usable = usable && (autoNumbers || !t.columns[p.position].isAutoNumber());
      if (usable) found.push_back(&rule);
    }
    return found.empty() ? nullptr : maker_.pick(found);
  }

  // Foreign keys take their values from the rows the referred-to table has now.
  void referToWorkingRows(TableModel& t) {
    for (const auto& [position, source] : t.referenceSources) {
      auto other = working_->find(source.first);
      if (other == working_->end()) continue;
      auto& values = t.references[position];
      values.clear();
      for (const auto& [at, row] : other->second.rows)
        if (!isNull(row[source.second])) values.push_back(row[source.second]);
    }
  }

  // The refusals `more` adds to those of the table's own indexes.
  static std::set<ErrorCode> with(std::set<ErrorCode> refusals, const std::set<ErrorCode>& more) {
    refusals.insert(more.begin(), more.end());
    return refusals;
  }

  // Writes the rows a cascade changed into the working model.
  void applyCascade(const RelationsModel& relations) {
    for (const auto& [place, row] : relations.changes()) {
      ++(row ? cascadedUpdates : cascadedDeletes);
      auto& rows = working_->at(place.first).rows;
      if (row) rows[place.second] = *row;
      else rows.erase(place.second);
    }
  }

  std::map<RowLocation, Row>::iterator anyRow(TableModel& t) {
    auto it = t.rows.begin();
    std::advance(it, maker_.below(static_cast<int>(t.rows.size())));
    return it;
  }

  static bool inIndex(const IndexRule* rule, std::size_t position) {
    if (rule == nullptr) return false;
    return std::any_of(rule->parts.begin(), rule->parts.end(), [&](const auto& p) { return p.position == position; });
  }

  // Runs `write`, which must succeed exactly when the model foresees no
  // refusal; a refusal must say that nothing was written, and leave the
  // rows (for one refusal in ten: every page) as they were.
  template <class Write>
  bool attempt(const TableModel& t, const std::set<ErrorCode>& refusals, const std::string& what, Write&& write) {
    const bool everyPage = !refusals.empty() && maker_.chance(10);
    // Entries held back go into their trees when a check reads them, which
    // changes no row: they are settled before the pages are compared.
    if (everyPage) db_->heldIndexEntries().settleAll();
    const std::vector<std::size_t> before = everyPage ? pageDigests(*db_) : std::vector<std::size_t>();
    try {
      write();
    } catch (const Error& e) {
      ++refused[{t.name, e.code()}];
      EXPECT_EQ(refusals.count(e.code()), 1u) << t.name << ": " << what << " was refused: " << e.what();
      EXPECT_NE(std::string(e.what()).find("nothing was written"), std::string::npos) << e.what();
      EXPECT_EQ(engineRows(*db_, t.name), t.rows) << t.name << ": the refused " << what << " changed rows";
      if (everyPage) {
        EXPECT_EQ(pageDigests(*db_), before) << t.name << ": the refused " << what << " changed pages";
      }
      return false;
    }
    EXPECT_TRUE(refusals.empty()) << t.name << ": " << what << " was accepted, the model refuses it";
    return true;
  }

  void insert(TableModel& t, TableWriter& writer) {
    const IndexRule* collide = !t.rows.empty() && maker_.chance(10) ? uniqueIndex(t, true) : nullptr;
    const Row& other = collide ? anyRow(t)->second : Row();
    const bool everyColumn = maker_.chance(50);
    ColumnValues given;
    Row expected;
    for (std::size_t i = 0; i < t.columns.size(); ++i) {
      const ColumnDef& c = t.columns[i];
      Value v = ValueEncoder::emptyValue(c);
      if (inIndex(collide, i)) {
        v = other[i];
      } else if (c.isAutoNumber()) {
        if (c.type() == ColumnType::Long && maker_.chance(8))
          v = !t.rows.empty() && maker_.chance(50) ? anyRow(t)->second[i] : Value(t.lastAutoNumber + 1 + maker_.below(3));
      } else if (everyColumn || maker_.chance(50)) {
        v = maker_.value(t, i);
      }
      if (!isNull(v)) given.push_back({c.name, v});
      if (c.isAutoNumber() && isNull(v)) {
        if (c.type() == ColumnType::Long) v = t.lastAutoNumber + 1;
        if (c.type() == ColumnType::Guid) v = maker_.randomGuid();  // stands for the engine's random one
      }
      expected.push_back(t.stored(i, v));
    }
    InsertedRow added;
    RelationsModel relations(*working_, rules_);
    const auto refusals = with(t.refusals(nullptr, &expected, std::nullopt), relations.insert(t.name, expected));
    if (!attempt(t, refusals, "insert of " + describeRow(expected),
                 [&] { added = writer.insert(given); }))
      return;
    for (std::size_t i = 0; i < t.columns.size(); ++i) {
      const ColumnDef& c = t.columns[i];
      if (c.isAutoNumber() && c.type() == ColumnType::Guid && !inIndex(collide, i)) {
        EXPECT_TRUE(std::holds_alternative<Guid>(added.values[i]));
        expected[i] = added.values[i];
      }
      if (c.isAutoNumber() && c.type() == ColumnType::Long)
        t.lastAutoNumber = std::max(t.lastAutoNumber, std::get<std::int32_t>(expected[i]));
    }
    EXPECT_EQ(added.values, expected) << t.name << ": the inserted row as stored";
    EXPECT_EQ(t.rows.count(added.location), 0u) << t.name << ": a live row's place was given again";
    t.rows[added.location] = added.values;
  }

  void update(TableModel& t, TableWriter& writer) {
    const auto picked = *anyRow(t);
    const RowLocation at = picked.first;  // not a structured binding: a lambda captures it
    const Row& before = picked.second;
    Row after = before;
    ColumnValues changes;
    if (const IndexRule* collide = maker_.chance(10) ? uniqueIndex(t, false) : nullptr) {
      const Row& other = anyRow(t)->second;
      for (const IndexRule::Part& p : collide->parts) after[p.position] = other[p.position];
    } else {
      for (int n = 1 + maker_.below(3); n > 0; --n) {
        const auto i = static_cast<std::size_t>(maker_.below(static_cast<int>(t.columns.size())));
        if (!t.columns[i].isAutoNumber()) after[i] = t.stored(i, maker_.value(t, i));
      }
    }
    for (std::size_t i = 0; i < t.columns.size(); ++i)
      if (after[i] != before[i]) changes.push_back({t.columns[i].name, after[i]});
    Row stored;
    RelationsModel relations(*working_, rules_);
    const auto refusals = with(t.refusals(&before, &after, at), relations.update(t.name, at, after));
    if (!attempt(t, refusals, "update to " + describeRow(after), [&] { stored = writer.update(at, changes); }))
      return;
    EXPECT_EQ(stored, after) << t.name << ": the updated row as stored";
    t.rows[at] = stored;
    applyCascade(relations);
  }

  void remove(TableModel& t, TableWriter& writer) {
    const auto it = anyRow(t);
    RelationsModel relations(*working_, rules_);
    const auto refusals = with(t.refusals(&it->second, nullptr, it->first), relations.remove(t.name, it->first));
    if (attempt(t, refusals, "delete of " + describeRow(it->second), [&] { writer.remove(it->first); })) {
      t.rows.erase(it);
      applyCascade(relations);
    }
  }

  std::unique_ptr<Database>& db_;
  Model& model_;
  std::vector<RelationRule> rules_;
  Model* working_ = nullptr;
  ValueMaker maker_;
};

struct PropertyCase {
  const char* name;
  const char* sample;  // under the samples folder; nullptr: a new day-book base
  std::vector<std::string> tables;
  int transactions;
  std::uint32_t seed;
  void (*create)(const std::string& path) = nullptr;  // makes the base when there is no sample
};

class IndexedRandomWrites : public ::testing::TestWithParam<PropertyCase> {};

TEST_P(IndexedRandomWrites, EveryTransactionLeavesTheModelsRowsAndSoundIndexes) {
  const PropertyCase& param = GetParam();
  TempFolder folder;
  std::string path = folder.path() + "/daybook.mdb";
  if (param.sample != nullptr) {
    path = folder.copySample(param.sample);
  } else if (param.create != nullptr) {
    param.create(path);
  } else {
    createDatabase(path, daybook::dayBookTables(), DateTime{45000.5});
  }
  const std::string schemaBefore = mdbSchema(path);
  auto db = openForWriting(path);
  Model model;
  for (const std::string& name : param.tables) model.emplace(name, modelOf(*db, name));
  // Both ends of every relationship a written table takes part in.
  std::vector<RelationRule> rules = relationRulesOf(*db);
  for (const RelationRule& rule : rules)
    if (model.count(rule.many) + model.count(rule.one) == 1)
      for (const std::string& name : {rule.many, rule.one}) model.emplace(name, modelOf(*db, name));
  ASSERT_NO_FATAL_FAILURE(expectSound(*db, model, "before writing"));

  const char* longRuns = std::getenv("DOVEK_LONG_TESTS");
  const int transactions = param.transactions * (longRuns != nullptr && std::string(longRuns) == "1" ? 10 : 1);
  const char* seedShift = std::getenv("DOVEK_SEED");
  const std::uint32_t seed = param.seed + (seedShift != nullptr ? static_cast<std::uint32_t>(std::atol(seedShift)) : 0u);
  RandomRun run(db, model, rules, seed);
  auto reader = Database::open(path);
  for (const auto& [name, t] : model) reader->table(name);  // definitions kept from before the writes
  std::size_t deepest = 0;
  for (int i = 0; i < transactions; ++i) {
    const std::string when = "after transaction " + std::to_string(i) + " (seed " + std::to_string(seed) + ")";
    run.transaction(i < transactions * 2 / 3);
    ASSERT_FALSE(HasFailure()) << when;
    ASSERT_NO_FATAL_FAILURE(expectModelRows(*db, model, when));
    ASSERT_NO_FATAL_FAILURE(expectSound(*db, model, when));
    ASSERT_NO_FATAL_FAILURE(expectSeeksFindModelRows(*db, model, when));
    deepest = std::max(deepest, expectTreesInShape(*db, model));
    ASSERT_FALSE(HasFailure()) << when;
    if (i % 5 == 4) {
      reader->catchUp();
      ASSERT_NO_FATAL_FAILURE(expectModelRows(*reader, model, "by the reader " + when));
      ASSERT_NO_FATAL_FAILURE(expectSeeksFindModelRows(*reader, model, "by the reader " + when));
    }
    if (i % 25 == 24) {  // what is on disk, not only in the page cache
      db.reset();
      db = openForWriting(path);
    }
  }
  EXPECT_GE(run.operations, static_cast<std::size_t>(transactions) * 4);
  std::map<ErrorCode, std::size_t> refusals;
  for (const auto& [name, t] : model) {
    const bool unique = std::any_of(t.indexes.begin(), t.indexes.end(), [](const auto& rule) { return rule.unique; });
    const std::size_t broken = run.refused[{name, ErrorCode::Constraint}];
    EXPECT_TRUE(!unique || broken > 0) << name << ": no write broke a unique key";
    for (ErrorCode code : {ErrorCode::Constraint, ErrorCode::Unsupported}) refusals[code] += run.refused[{name, code}];
  }
  std::cout << "[ " << param.name << " ] " << run.operations << " operations, refused: " << refusals[ErrorCode::Constraint]
            << " Constraint, " << refusals[ErrorCode::Unsupported] << " Unsupported; trees up to " << deepest
            << " levels; cascades updated " << run.cascadedUpdates << " rows, deleted " << run.cascadedDeletes << "\n";
  // A cascade that can happen must have happened (auto-numbers never change).
  const auto cascading = [&](bool RelationRule::*flag) {
    return std::any_of(rules.begin(), rules.end(), [&](const RelationRule& r) {
      if (!model.count(r.one) || !model.count(r.many)) return false;
      const TableModel& one = model.at(r.one);
      return r.*flag && std::none_of(r.oneParts.begin(), r.oneParts.end(),
                                     [&](std::size_t p) { return one.columns[p].isAutoNumber(); });
    });
  };
  EXPECT_TRUE(!cascading(&RelationRule::cascadeUpdates) || run.cascadedUpdates > 0) << "no update cascaded";
  EXPECT_TRUE(!cascading(&RelationRule::cascadeDeletes) || run.cascadedDeletes > 0) << "no delete cascaded";

  db.reset();
  db = Database::open(path);
  ASSERT_NO_FATAL_FAILURE(expectModelRows(*db, model, "after reopening"));
  ASSERT_NO_FATAL_FAILURE(expectSound(*db, model, "after reopening"));
  ASSERT_NO_FATAL_FAILURE(expectSeeksFindModelRows(*db, model, "after reopening"));
  expectTreesInShape(*db, model);
  expectMdbToolsReadsTheModel(path, model);
  EXPECT_EQ(mdbSchema(path), schemaBefore) << "mdb-schema after the writes";
}

const std::vector<std::string> kDayBook = {"Main", "Expenses", "Milage", "Location", "Payment", "Vehicle"};
const std::vector<std::string> kTravel = {"Trip", "Leg", "Receipt", "Refund", "Note", "Stop"};

INSTANTIATE_TEST_SUITE_P(
    Tables, IndexedRandomWrites,
    ::testing::Values(
        PropertyCase{"DayBookSample", "dovek-sample2000.mdb", kDayBook, 150, 201},
        PropertyCase{"DayBookRelationships", "dovek-relations2000.mdb", kDayBook, 100, 217},
        PropertyCase{"TravelRelationships", nullptr, kTravel, 100, 218, createTravelBase},
        PropertyCase{"NewBase", nullptr, kDayBook, 150, 202},
        PropertyCase{"Jet4ForeignKeys", "access2000/indexTestV2000.mdb", {"Table1", "Table2", "Table3"}, 40, 203},
        PropertyCase{"Jet4DescendingKey", "access2000/compIndexTestV2000.mdb", {"Table1"}, 40, 204},
        PropertyCase{"Jet4DeletedColumns", "access2000/delColTestV2000.mdb", {"Table1"}, 40, 205},
        PropertyCase{"Jet4IndexProperties", "access2000/testIndexPropertiesV2000.mdb",
                     {"TableIgnoreNulls1", "TableIgnoreNulls2", "TableUnique1_temp", "TableUnique2_temp"}, 70, 206},
        PropertyCase{"Jet4SixIndexes", "access2000/fixedTextTestV2000.mdb", {"users"}, 40, 207},
        PropertyCase{"Jet4ColumnTypes", "access2000/testV2000.mdb", {"Table1", "Table2", "Table3", "Table4"}, 60, 208},
        PropertyCase{"Jet4Memos", "access2000/test2V2000.mdb", {"MSP_PROJECTS"}, 40, 209},
        PropertyCase{"Jet4LongTextKeys", "access2000/bigIndexTestV2000.mdb", {"Table1"}, 40, 210},
        PropertyCase{"Jet4EveryScript", "text-keys/index-codes2000.mdb", {"Words"}, 12, 217},
        PropertyCase{"Jet3ForeignKeys", "access97/indexTestV1997.mdb", {"Table1", "Table2", "Table3"}, 40, 211},
        PropertyCase{"Jet3DescendingKey", "access97/compIndexTestV1997.mdb", {"Table1"}, 40, 212},
        PropertyCase{"Jet3DeletedColumns", "access97/delColTestV1997.mdb", {"Table1"}, 40, 213},
        PropertyCase{"Jet3ColumnTypes", "access97/testV1997.mdb", {"Table1", "Table2", "Table3", "Table4"}, 60, 214},
        PropertyCase{"Jet3Memos", "access97/test2V1997.mdb", {"MSP_PROJECTS"}, 40, 215},
        PropertyCase{"Jet3IndexCodes", "access97/testIndexCodesV1997.mdb",
                     {"Table1", "Table2_desc", "Table3", "Table4_desc", "Table5", "Table6", "Table8_desc", "Table9", "Table10_desc",
                      "Table11", "Table12_asc_desc", "Table13", "Table14"},
                     80, 216}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace jet
