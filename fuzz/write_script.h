// A short script of writes drawn from bytes, applied to an Access file: the
// write-path fuzz target runs it on every input, and the tests run it on the
// kept regression inputs.
//
// An input is a base (an Access file) followed by the script and a two-byte
// trailer, the script's length (little-endian); splitWriteInput() takes an
// input apart. The script is read a byte at a time (zeros once it ends):
// inserts with varied values (long texts and memos among them), updates of
// key and text columns, deletes, in the user tables the base holds (now and
// then a system table too), grouped into transactions that are committed or
// rolled back.
//
// Contract of runWriteScript(): each write either succeeds or is refused
// with a jet::Error, and a refused write or commit leaves the file byte for
// byte as the last commit left it; when the base passed the consistency
// check before the writes, it passes it after them. A broken promise is
// reported through `fail` (the fuzz target aborts, a test fails). Anything
// else leaving it (another exception, a crash, a sanitizer report, a hang)
// is a fault in the engine.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "jet/db/check.h"
#include "jet/db/database.h"
#include "jet/db/table_writer.h"
#include "jet/db/transaction.h"

namespace jet::fuzz {

struct WriteInput {
  std::span<const std::uint8_t> base;
  std::span<const std::uint8_t> script;
};

inline constexpr std::size_t kScriptTrailer = 2;

inline WriteInput splitWriteInput(std::span<const std::uint8_t> input) {
  if (input.size() < kScriptTrailer) return {input, {}};
  const std::size_t body = input.size() - kScriptTrailer;
  const std::size_t length =
      std::min<std::size_t>(body, input[body] | (std::size_t{input[body + 1]} << 8));
  return {input.first(body - length), input.subspan(body - length, length)};
}

// The script's bytes, read from the front; zeros once they run out.
class ScriptBytes {
 public:
  explicit ScriptBytes(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  bool done() const { return next_ >= bytes_.size(); }
  std::uint8_t byte() { return done() ? 0 : bytes_[next_++]; }
  std::uint32_t u16() { return byte() | (std::uint32_t{byte()} << 8); }
  std::uint32_t u32() { return u16() | (u16() << 16); }
  // A number below `n` (n > 0).
  std::uint32_t below(std::uint32_t n) { return (n <= 256 ? byte() : u16()) % n; }
  bool chance(std::uint32_t percent) { return byte() % 100 < percent; }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t next_ = 0;
};

using FileBytes = std::vector<std::uint8_t>;

inline FileBytes fileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  FileBytes bytes(in ? static_cast<std::size_t>(in.tellg()) : 0);
  in.seekg(0);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return bytes;
}

// What a script did; for the tests that replay kept inputs.
struct ScriptTotals {
  bool baseSound = false;  // the base passed the check before the writes
  std::size_t writes = 0;
  std::size_t refused = 0;
  std::size_t commits = 0;
  std::size_t failedCommits = 0;
  std::size_t rollbacks = 0;
  std::vector<std::string> refusals;  // the errors, in order
};

class WriteScript {
 public:
  using Fail = std::function<void(const std::string&)>;

  WriteScript(std::string path, std::span<const std::uint8_t> script, Fail fail)
      : path_(std::move(path)), script_(script), fail_(std::move(fail)) {}

  ScriptTotals run() {
    totals_.baseSound = baseIsSound();
    committed_ = fileBytes(path_);
    std::unique_ptr<Database> db;
    try {
      db = Database::open(path_, PageStore::Mode::ReadWrite);
    } catch (const Error&) {
      requireUnchanged("opening for writing was refused");
      return totals_;
    }
    tables_ = db->tableNames();
    for (const CatalogEntry& entry : db->catalog())
      if (entry.isSystem()) systemTables_.push_back(entry.name);
    runSteps(*db);
    db.reset();
    if (totals_.baseSound) requireSound();
    return totals_;
  }

 private:
  static constexpr std::size_t kMaxSteps = 24;
  static constexpr std::size_t kRowsSeen = 48;

  bool baseIsSound() {
    try {
      auto db = Database::open(path_, PageStore::Mode::ReadOnly);
      return checkDatabase(*db).ok();
    } catch (const Error&) {
      return false;
    }
  }

  void requireUnchanged(const std::string& after) {
    if (fileBytes(path_) != committed_) fail_(after + ", and the file changed");
  }

  void requireSound() {
    try {
      auto db = Database::open(path_, PageStore::Mode::ReadOnly);
      const CheckResult result = checkDatabase(*db);
      if (result.ok()) return;
      std::string problems;
      for (const std::string& p : result.problems) problems += "\n  " + p;
      fail_("the base passed the check before the writes, and fails it after them:" + problems);
    } catch (const Error& e) {
      fail_(std::string("the base passed the check before the writes, and cannot be read after them: ") +
            e.what());
    }
  }

  void runSteps(Database& db) {
    std::optional<Transaction> tx;
    for (std::size_t step = 0; step < kMaxSteps && !script_.done(); ++step) {
      const std::uint8_t op = script_.byte();
      switch (op % 8) {
        case 0:
          end(tx, true);
          break;
        case 1:
          end(tx, false);
          break;
        default: {
          if (!tx) tx.emplace(db);
          write(db, *tx, op % 8);
          if (!tx->isOpen()) tx.reset();  // the refusal abandoned it
          else if (op & 0x80) end(tx, !(op & 0x40));  // a transaction of one write
        }
      }
    }
    end(tx, script_.chance(70));
  }

  void end(std::optional<Transaction>& tx, bool commit) {
    if (!tx) return;
    if (!commit) {
      tx->rollback();
      ++totals_.rollbacks;
      tx.reset();
      requireUnchanged("a rollback");
      return;
    }
    try {
      tx->commit();
      ++totals_.commits;
      committed_ = fileBytes(path_);
    } catch (const Error&) {
      ++totals_.failedCommits;
      requireUnchanged("a commit was refused");
    }
    tx.reset();
  }

  const std::string* pickTable() {
    if (!systemTables_.empty() && script_.chance(3))
      return &systemTables_[script_.below(static_cast<std::uint32_t>(systemTables_.size()))];
    if (tables_.empty()) return nullptr;
    return &tables_[script_.below(static_cast<std::uint32_t>(tables_.size()))];
  }

  void write(Database& db, Transaction& tx, std::uint8_t kind) {
    const std::string* name = pickTable();
    if (!name) return;
    ++totals_.writes;
    try {
      TableWriter writer(tx, *name);
      const bool jet4 = db.format().isJet4();
      // An update or delete of an empty table inserts instead.
      const std::optional<RowLocation> row = kind <= 4 ? std::nullopt : pickRow(db, writer.table());
      if (!row)
        writer.insert(rowValues(writer.table(), jet4));
      else if (kind <= 6)
        writer.update(*row, changes(writer.table(), jet4));
      else
        writer.remove(*row);
    } catch (const Error& e) {
      ++totals_.refused;
      totals_.refusals.push_back(e.detail());
      requireUnchanged("a write was refused");
    }
  }

  // One of the first rows of the table, or now and then a place that may
  // hold none; nothing when the table is empty.
  std::optional<RowLocation> pickRow(Database& db, const TableDef& table) {
    if (script_.chance(5)) return RowLocation{script_.u16(), script_.byte()};
    std::vector<RowLocation> rows;
    TableCursor cursor = db.scan(table);
    while (rows.size() < kRowsSeen && cursor.next()) rows.push_back(cursor.location());
    if (rows.empty()) return std::nullopt;
    return rows[script_.below(static_cast<std::uint32_t>(rows.size()))];
  }

  ColumnValues rowValues(const TableDef& table, bool jet4) {
    ColumnValues values;
    for (const ColumnDef& c : table.columns) {
      if (c.isAutoNumber() && !script_.chance(5)) continue;
      if (script_.chance(10)) continue;
      values.push_back({c.name, value(c, jet4)});
    }
    return values;
  }

  // A few columns, key columns more often than the others.
  ColumnValues changes(const TableDef& table, bool jet4) {
    std::vector<std::uint16_t> keyColumns;
    for (const RealIndexDef& index : table.realIndexes)
      for (const IndexColumnDef& column : index.columns) keyColumns.push_back(column.columnNumber);
    ColumnValues out;
    const std::uint32_t count = 1 + script_.below(3);
    for (std::uint32_t i = 0; i < count && !table.columns.empty(); ++i) {
      const ColumnDef* c = nullptr;
      if (!keyColumns.empty() && script_.chance(50))
        c = table.findColumnByNumber(keyColumns[script_.below(static_cast<std::uint32_t>(keyColumns.size()))]);
      if (!c) c = &table.columns[script_.below(static_cast<std::uint32_t>(table.columns.size()))];
      if (std::none_of(out.begin(), out.end(), [&](const ColumnValue& v) { return v.column == c->name; }))
        out.push_back({c->name, value(*c, jet4)});
    }
    return out;
  }

  // A text of `units` characters: mostly plain letters, some accented ones,
  // and in Jet 4 now and then characters beyond Latin.
  std::string text(std::size_t units, bool jet4) {
    static const char* const pieces[] = {"a", "B", "z", " ", "7", "-", "\xC3\xA9", "\xC3\xBC", "\xE2\x82\xAC"};
    static const char* const wide[] = {"\xE4\xB8\xAD", "\xCE\xA9", "\xF0\x9F\x98\x81"};
    const std::uint8_t pattern = script_.byte();
    std::string out;
    for (std::size_t i = 0; i < units; ++i) {
      const std::size_t k = (pattern + i * (pattern | 1)) % 23;
      if (jet4 && k == 22 && (pattern & 1))
        out += wide[i % 3];
      else
        out += pieces[k % 9];
    }
    return out;
  }

  // Lengths from empty to (seldom, as a row has several) past what the
  // column takes.
  std::size_t length(std::size_t limit) {
    const std::uint8_t kind = script_.byte() % 16;
    if (kind < 4) return script_.below(8);
    if (kind < 7) return limit;
    if (kind == 7) return limit + 1 + script_.below(4);
    return script_.below(static_cast<std::uint32_t>(limit) + 1);
  }

  std::size_t memoLength() {
    switch (script_.byte() % 4) {
      case 0: return script_.below(80);
      case 1: return 60 + script_.below(400);
      case 2: return 1000 + script_.below(3000);
      default: return 4000 + script_.below(6000);
    }
  }

  Value value(const ColumnDef& c, bool jet4) {
    if (script_.chance(8)) return Null{};
    // Small numbers collide in unique keys; whole ones reach every key byte.
    const bool small = script_.chance(60);
    const std::uint32_t n = small ? script_.below(12) : script_.u32();
    switch (c.type()) {
      case ColumnType::Boolean: return (n & 1) != 0;
      case ColumnType::Byte: return static_cast<std::uint8_t>(n);
      case ColumnType::Integer: return static_cast<std::int16_t>(n);
      case ColumnType::Long: return static_cast<std::int32_t>(n);
      case ColumnType::Currency: return Currency{static_cast<std::int32_t>(n) * std::int64_t{100}};
      case ColumnType::Single: return static_cast<float>(static_cast<std::int32_t>(n)) / 8.0f;
      case ColumnType::Double: return static_cast<double>(static_cast<std::int32_t>(n)) / 16.0;
      case ColumnType::DateTime: return DateTime{36000.0 + (small ? n : n % 40000) + (n % 4) * 0.25};
      case ColumnType::Text: {
        const std::size_t limit = jet4 ? c.length / 2u : c.length;
        return text(length(limit), jet4);
      }
      case ColumnType::Memo: return text(memoLength(), jet4);
      case ColumnType::Binary:
      case ColumnType::Ole:
      case ColumnType::BigBinary: {
        const std::size_t size = c.type() == ColumnType::Ole ? memoLength() : length(c.length);
        Binary bytes(size);
        for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(n + i * 7);
        return bytes;
      }
      case ColumnType::Guid: {
        Guid g;
        for (std::size_t i = 0; i < g.bytes.size(); ++i) g.bytes[i] = static_cast<std::uint8_t>(n >> (i % 4 * 8));
        return g;
      }
      case ColumnType::Numeric: {
        Decimal d;
        d.negative = (n & 0x80000000u) != 0;
        d.limbs[3] = n & 0x7FFFFFFFu;
        d.scale = c.scale;
        return d;
      }
      case ColumnType::BigInt:  // all 64 bits reached, negative ones too
        return static_cast<std::int64_t>((std::uint64_t{n} << (n % 33)) ^ ((n & 1) != 0 ? ~std::uint64_t{0} : 0));
      // Tables with these are never written (the writer refuses them).
      case ColumnType::Complex:
      case ColumnType::ExtDateTime:
        return Null{};
    }
    return Binary(n % 8, 0x5A);  // a column of a type this engine does not know
  }

  std::string path_;
  ScriptBytes script_;
  Fail fail_;
  ScriptTotals totals_;
  FileBytes committed_;
  std::vector<std::string> tables_;
  std::vector<std::string> systemTables_;
};

// Writes `input`'s base to `path` and runs its script there.
inline ScriptTotals runWriteInput(const std::string& path, std::span<const std::uint8_t> input,
                                  const WriteScript::Fail& fail) {
  const WriteInput parts = splitWriteInput(input);
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(parts.base.data()), static_cast<std::streamsize>(parts.base.size()));
    if (!out.flush()) fail("the scratch file " + path + " could not be written");
  }
  return WriteScript(path, parts.script, fail).run();
}

}  // namespace jet::fuzz
