// A randomized test of the writer on tables with indexes (seeded, so every
// run is the same): thousands of inserts, updates and deletes with random
// text, nulls, long memos and values chosen to collide in the indexes, on
// copies of the day-book sample, of indexed tables of the Access 97 and
// 2000 samples, and on a new day-book base.
//
// A plain in-memory model says what each operation must do: a row that
// would break a unique, primary or required key is refused with
// Error(Constraint), one whose key the engine cannot make exactly with
// Error(Unsupported), and a refused operation changes nothing. After every
// transaction (committed or rolled back at random) the engine reads exactly
// the model's rows, the consistency check passes, and every index whose
// order is plain (numbers, dates, Yes/No) lists the rows in the model's key
// order. At the end the trees have Access's shape, mdbtools reads the
// model's rows, and mdb-schema the same schema as before the writes.
//
// DOVEK_LONG_TESTS=1 runs ten times as many transactions; DOVEK_SEED=N adds
// N to every case's seed (to explore other runs; a failure names its seed).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <random>
#include <set>

#include "jet/check.h"
#include "jet/index_reader.h"
#include "jet/index_tree_audit.h"
#include "jet/key_text.h"
#include "jet/new_base.h"
#include "jet/table_writer.h"
#include "jet/usage_map.h"
#include "writer_support.h"

namespace jet {
namespace {

using namespace jet::testing;

// --- The model -----------------------------------------------------------------

constexpr double kLastAccessDay = 2958465.0;  // 9999-12-31

std::u32string decodeUtf8(const std::string& text) {
  std::u32string out;
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const int extra = lead < 0x80 ? 0 : lead < 0xE0 ? 1 : lead < 0xF0 ? 2 : 3;
    char32_t c = extra == 0 ? lead : lead & (0x3F >> extra);
    for (int k = 1; k <= extra && i + k < text.size(); ++k) c = (c << 6) | (text[i + k] & 0x3F);
    out.push_back(c);
    i += static_cast<std::size_t>(extra) + 1;
  }
  return out;
}

// A text as an index compares it (Access's "General" order): letters
// without regard to case, accents counting, trailing spaces ignored. The
// texts this test writes use no other character that shares a key.
std::string foldedText(const std::string& text) {
  std::u32string chars = decodeUtf8(text);
  while (!chars.empty() && chars.back() == U' ') chars.pop_back();
  std::string out;
  for (char32_t c : chars) {
    const bool upper = (c >= U'A' && c <= U'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7);
    appendUtf8(out, upper ? c + 0x20 : c);
  }
  return out;
}

// One column's part of a key, in a form that is equal exactly when the keys
// are (nullopt for null).
std::optional<std::string> keyPart(const Value& v) {
  if (isNull(v)) return std::nullopt;
  if (auto p = std::get_if<std::string>(&v)) return "T" + foldedText(*p);
  if (auto p = std::get_if<bool>(&v)) return *p ? "Yes" : "No";
  if (auto p = std::get_if<std::uint8_t>(&v)) return "I" + std::to_string(*p);
  if (auto p = std::get_if<std::int16_t>(&v)) return "I" + std::to_string(*p);
  if (auto p = std::get_if<std::int32_t>(&v)) return "I" + std::to_string(*p);
  if (auto p = std::get_if<Currency>(&v)) return "C" + std::to_string(p->units);
  if (auto p = std::get_if<float>(&v)) return "F" + doubleToString(*p);
  if (auto p = std::get_if<double>(&v)) return "F" + doubleToString(*p);
  if (auto p = std::get_if<DateTime>(&v)) return "F" + doubleToString(p->days);
  if (auto p = std::get_if<Guid>(&v)) return "G" + std::string(p->bytes.begin(), p->bytes.end());
  if (auto p = std::get_if<Binary>(&v)) return "B" + std::string(p->begin(), p->end());
  return "D" + decimalToString(std::get<Decimal>(v));
}

// Where a value sorts in an index whose columns are numbers, dates or
// Yes/No (Yes first); nullopt for null.
std::optional<long double> orderOf(const Value& v) {
  if (isNull(v)) return std::nullopt;
  if (auto p = std::get_if<bool>(&v)) return *p ? 0 : 1;
  if (auto p = std::get_if<std::uint8_t>(&v)) return *p;
  if (auto p = std::get_if<std::int16_t>(&v)) return *p;
  if (auto p = std::get_if<std::int32_t>(&v)) return *p;
  if (auto p = std::get_if<Currency>(&v)) return p->units;
  if (auto p = std::get_if<float>(&v)) return *p;
  if (auto p = std::get_if<double>(&v)) return *p;
  return std::get<DateTime>(v).days;
}

bool hasPlainOrder(ColumnType type) {
  switch (type) {
    case ColumnType::Boolean: case ColumnType::Byte: case ColumnType::Integer: case ColumnType::Long:
    case ColumnType::Currency: case ColumnType::Single: case ColumnType::Double: case ColumnType::DateTime:
      return true;
    default:
      return false;
  }
}

// What the model knows of one real index: its columns and Access's rules.
struct IndexRule {
  struct Part {
    std::size_t position;  // in a Row
    bool ascending;
    ColumnType type;
    TextCollation collation;  // Text columns
  };
  std::uint32_t real = 0;
  std::string label;
  std::vector<Part> parts;
  bool unique = false;       // unique, or a primary key
  bool noNulls = false;      // primary key, or required
  bool ignoreNulls = false;  // no entry when every key column is null
  bool plainOrder = true;    // the model can sort its keys

  struct Entry {
    bool listed = false;
    bool anyNull = false;
    bool allNull = true;
    std::vector<std::optional<std::string>> key;
  };

  Entry entryOf(const Row& row) const {
    Entry e;
    for (const Part& p : parts) {
      const bool null = p.type != ColumnType::Boolean && isNull(row[p.position]);
      e.anyNull = e.anyNull || null;
      e.allNull = e.allNull && null;
      e.key.push_back(keyPart(row[p.position]));
    }
    e.listed = !(ignoreNulls && e.allNull);
    return e;
  }

  // Whether every text of the key has characters the engine has key codes
  // for (else it refuses to touch the row).
  bool keyable(const Row& row) const {
    for (const Part& p : parts)
      if (auto text = std::get_if<std::string>(&row[p.position])) {
        std::u32string chars = decodeUtf8(*text);
        if (chars.size() > 255) chars.resize(255);
        for (char32_t c : chars)
          if (!textKeyKnows(p.collation, c)) return false;
      }
    return true;
  }

  // Orders two rows as the index lists them (only when plainOrder).
  bool before(const std::pair<const RowLocation, Row>& a, const std::pair<const RowLocation, Row>& b) const {
    for (const Part& p : parts) {
      const auto x = orderOf(a.second[p.position]), y = orderOf(b.second[p.position]);
      if (x == y) continue;
      if (!x || !y) return p.ascending ? !x : !y;  // nulls first going up, last going down
      return p.ascending ? *x < *y : *x > *y;
    }
    return a.first < b.first;
  }
};

struct TableModel {
  std::string name;
  std::vector<ColumnDef> columns;
  std::vector<IndexRule> indexes;
  std::map<RowLocation, Row> rows;
  std::int32_t lastAutoNumber = 0;
  bool jet4 = true;
  std::map<std::size_t, std::vector<Value>> references;  // foreign-key columns: the values referred to

  // A value as the table stores it: a fixed-length text is padded with
  // spaces to the column's length.
  Value stored(std::size_t position, Value v) const {
    const ColumnDef& c = columns[position];
    if (auto text = std::get_if<std::string>(&v); text && c.type() == ColumnType::Text && c.isFixedLength()) {
      std::size_t units = 0;
      for (char32_t ch : decodeUtf8(*text)) units += jet4 && ch > 0xFFFF ? 2 : 1;
      const std::size_t limit = jet4 ? c.length / 2u : c.length;
      if (units < limit) *text += std::string(limit - units, ' ');
    }
    return v;
  }

  bool keyed(std::size_t position) const {
    for (const IndexRule& rule : indexes)
      for (const IndexRule::Part& p : rule.parts)
        if (p.position == position) return true;
    return false;
  }

  // The errors writing `after` in place of `before` at `self` may give:
  // none when the model accepts it. An insert has no `before`, a delete no
  // `after`. The engine gives the first refusal of its indexes in order, so
  // any of several is right.
  std::set<ErrorCode> refusals(const Row* before, const Row* after, std::optional<RowLocation> self) const {
    std::set<ErrorCode> out;
    for (const IndexRule& rule : indexes) {
      if ((before && !rule.keyable(*before)) || (after && !rule.keyable(*after))) {
        out.insert(ErrorCode::Unsupported);
        continue;
      }
      if (!after) continue;
      const IndexRule::Entry now = rule.entryOf(*after);
      if (before) {
        const IndexRule::Entry old = rule.entryOf(*before);
        if (old.listed == now.listed && (!old.listed || old.key == now.key)) continue;
      }
      if (!now.listed) continue;
      if (rule.noNulls && now.anyNull) out.insert(ErrorCode::Constraint);
      if (!rule.unique || now.allNull) continue;
      for (const auto& [at, row] : rows) {
        if (self && at == *self) continue;
        const IndexRule::Entry other = rule.entryOf(row);
        if (other.listed && other.key == now.key) out.insert(ErrorCode::Constraint);
      }
    }
    return out;
  }
};

using Model = std::map<std::string, TableModel>;

TableModel modelOf(Database& db, const std::string& name) {
  const TableDef& def = db.table(name);
  TableModel t;
  t.name = def.name;
  t.columns = def.columns;
  t.rows = engineRows(db, name);
  t.lastAutoNumber = static_cast<std::int32_t>(def.nextAutoNumber);
  t.jet4 = db.format().isJet4();
  for (const RealIndexDef& real : def.realIndexes) {
    IndexRule rule;
    rule.real = real.number;
    rule.label = describeIndex(def, real);
    rule.unique = real.isUnique();
    rule.noNulls = real.isRequired();
    rule.ignoreNulls = real.ignoresNulls();
    for (const IndexDef& logical : def.indexes)
      if (logical.realIndex == real.number && logical.isPrimary()) rule.unique = rule.noNulls = true;
    for (const IndexColumnDef& c : real.columns) {
      const ColumnDef& column = *def.findColumnByNumber(c.columnNumber);
      const std::uint16_t codePage = column.codePage != 0 ? column.codePage : db.header().codePage;
      rule.parts.push_back({static_cast<std::size_t>(def.columnPosition(c.columnNumber)), c.ascending,
                            column.type(), textCollationFor(db.format().version, column.sortOrder, codePage)});
      rule.plainOrder = rule.plainOrder && hasPlainOrder(column.type());
    }
    t.indexes.push_back(rule);
  }
  // A foreign key's column takes the values of the table it refers to (not
  // written here), so that the relationship Access enforces still holds.
  for (const IndexDef& logical : def.indexes) {
    if (!logical.isForeign()) continue;
    for (const CatalogEntry& entry : db.catalog()) {
      if (entry.tdefPage != logical.relatedTable) continue;
      const TableDef& other = db.table(entry.name);
      const RealIndexDef& mine = def.realIndexes[logical.realIndex];
      const IndexDef* theirs = nullptr;
      for (const IndexDef& o : other.indexes)
        if (o.number == logical.relatedIndex) theirs = &o;
      if (theirs == nullptr || mine.columns.size() != 1) continue;
      const auto from = static_cast<std::size_t>(other.columnPosition(other.realIndexes[theirs->realIndex].columns[0].columnNumber));
      auto& values = t.references[static_cast<std::size_t>(def.columnPosition(mine.columns[0].columnNumber))];
      for (const auto& [at, row] : engineRows(db, entry.name)) values.push_back(row[from]);
    }
  }
  return t;
}

// --- Random values that collide ------------------------------------------------

class ValueMaker {
 public:
  explicit ValueMaker(std::uint32_t seed) : random_(seed) {}

  int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }
  bool chance(int percent) { return below(100) < percent; }
  template <class T>
  T pick(const std::vector<T>& from) { return from[static_cast<std::size_t>(below(static_cast<int>(from.size())))]; }

  Value value(const TableModel& t, std::size_t position) {
    const ColumnDef& c = t.columns[position];
    const bool keyed = t.keyed(position);
    // Texts of a table with many columns stay short enough for a row to fit.
    const std::size_t limit = std::min(textLimit(c, t.jet4), 1500 / t.columns.size());
    if (auto refs = t.references.find(position); refs != t.references.end())
      return chance(20) || refs->second.empty() ? Value(Null{}) : pick(refs->second);
    if (c.type() == ColumnType::Boolean) return chance(50);
    if (chance(keyed ? 8 : 12)) return Null{};
    if (keyed && !t.rows.empty() && chance(25)) {  // another row's value
      auto it = t.rows.begin();
      std::advance(it, below(static_cast<int>(t.rows.size())));
      const Value& other = it->second[position];
      if (auto text = std::get_if<std::string>(&other)) return respelled(*text, t.jet4, limit);
      return other;
    }
    switch (c.type()) {
      // Mostly a few values that collide, now and then the ends of the range.
      case ColumnType::Byte: return static_cast<std::uint8_t>(keyed && chance(70) ? below(10) : below(256));
      case ColumnType::Integer:
        if (chance(4)) return pick<std::int16_t>({-32768, 32767, -1});
        return static_cast<std::int16_t>(keyed && chance(70) ? below(10) : below(65536) - 32768);
      case ColumnType::Long:
        if (chance(4)) return pick<std::int32_t>({std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max(), -1});
        return keyed && chance(70) ? below(10) : below(2000001) - 1000000;
      case ColumnType::Currency: return Currency{keyed && chance(70) ? 10000 * below(5) : (below(2000001) - 1000000) * 100};
      case ColumnType::Single: return keyed && chance(70) ? static_cast<float>(below(8)) / 2 : static_cast<float>(below(40001) - 20000) / 4;
      case ColumnType::Double:
        if (chance(4)) return pick<double>({-1e300, 1e300, -2.5e-300, 2.5e-300});
        return keyed && chance(70) ? below(8) * 0.25 : (below(2000001) - 1000000) / 8.0;
      case ColumnType::DateTime:  // before 1900 too (a negative day count), and the last day Access takes
        if (chance(4)) return pick<DateTime>({{-1.25}, {-36000.5}, {-0.75}, {kLastAccessDay}});
        return DateTime{(keyed && chance(70) ? 39990 + below(12) : 30000 + below(20000)) + below(4) * 0.25};
      case ColumnType::Text: return keyed ? keyText(t.jet4, limit) : freeText(t.jet4, static_cast<std::size_t>(below(static_cast<int>(limit) + 1)));
      case ColumnType::Memo: {  // long ones in about one row of ten
        const auto memos = std::count_if(t.columns.begin(), t.columns.end(), [](const auto& m) { return m.type() == ColumnType::Memo; });
        const int kind = below(100 * static_cast<int>(memos));
        return freeText(t.jet4, static_cast<std::size_t>(kind < 10 ? 2000 + below(18000) : kind < 30 ? 100 + below(1900) : below(100)));
      }
      case ColumnType::Guid: return keyed && chance(70) ? Guid{{static_cast<std::uint8_t>(below(3))}} : randomGuid();
      case ColumnType::Ole: {
        Binary bytes(static_cast<std::size_t>(below(3000)));
        for (auto& b : bytes) b = static_cast<std::uint8_t>(below(256));
        return bytes;
      }
      default:
        return Null{};
    }
  }

  Guid randomGuid() {
    Guid g;
    for (auto& b : g.bytes) b = static_cast<std::uint8_t>(below(256));
    return g;
  }

  // Characters a text column holds (Jet 4 counts UTF-16 units).
  static std::size_t textLimit(const ColumnDef& c, bool jet4) { return jet4 ? c.length / 2u : c.length; }

  // A text for an indexed column: a few words, spelled in different case
  // (the same key) or with accents (another key, or in Jet 4 one the engine
  // has no codes for), now and then a trailing space (the same key) or a
  // letter the engine cannot key in Jet 4.
  std::string keyText(bool jet4, std::size_t limit) {
    static const std::vector<std::string> words = {"", " ", "a", "ab", "oslo", "bergen", "tana bru", "x-ray",
                                                   "r2_d2", "mo i rana", "bodo 7"};
    std::string word = pick(words);
    if (chance(25)) {
      word.clear();
      for (int n = 1 + below(120); n > 0; --n) word += "abcdefghijklmnopqrstuvwxy 0123456789-_"[below(38)];
    }
    if (jet4 && chance(3)) word.insert(static_cast<std::size_t>(below(static_cast<int>(word.size()) + 1)), "z");
    return respelled(word, jet4, limit);
  }

  std::string respelled(const std::string& text, bool jet4, std::size_t limit) {
    static const std::map<char32_t, std::u32string> accented = {
        {U'a', U"\u00E1\u00E0\u00E4\u00C1\u00C4"}, {U'e', U"\u00E9\u00E8\u00C9"}, {U'o', U"\u00F6\u00F3\u00D6"},
        {U'u', U"\u00FC\u00DC"}};
    const bool accents = chance(jet4 ? 3 : 30);
    std::string out;
    std::size_t count = 0;
    for (char32_t c : decodeUtf8(text)) {
      if (count == limit) break;
      ++count;
      const char32_t lower = c >= U'A' && c <= U'Z' ? c + 0x20 : c;
      if (auto a = accented.find(lower); accents && a != accented.end() && chance(30))
        c = a->second[static_cast<std::size_t>(below(static_cast<int>(a->second.size())))];
      else if (lower >= U'a' && lower <= U'z' && chance(40))
        c = chance(50) ? lower - 0x20 : lower;
      appendUtf8(out, c);
    }
    if (count < limit && chance(10)) out += ' ';
    return out;
  }

  // Any text: in Jet 4 wide characters too (one outside the BMP takes two
  // units), in Jet 3 those of code page 1252.
  std::string freeText(bool jet4, std::size_t units) {
    static const std::u32string narrow = U"aZ7 .-\u00E9\u00FC\u20AC\u2014\u00C5";
    static const std::u32string wide = U"\u4E2D\u6587\u03A9\u0100\U0001F601";
    std::string out;
    std::size_t used = 0;
    const int widePercent = jet4 ? (chance(20) ? 70 : 5) : 0;
    while (used < units) {
      const char32_t c = chance(widePercent) ? wide[static_cast<std::size_t>(below(5))]
                                             : narrow[static_cast<std::size_t>(below(static_cast<int>(narrow.size())))];
      const std::size_t cost = c > 0xFFFF ? 2 : 1;
      if (used + cost > units) break;
      appendUtf8(out, c);
      used += cost;
    }
    return out;
  }

 private:
  std::mt19937 random_;
};

// --- Checks ------------------------------------------------------------------------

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
  const std::string text = commandOutput({"mdb-schema", "--indexes", "--relations", path, "postgres"});
  const auto start = text.find("CREATE TABLE");
  return start == std::string::npos ? std::string() : text.substr(start);
}

// --- The runs -----------------------------------------------------------------------

// Inserts, updates and deletes at random in transactions committed or
// rolled back at random, each operation checked against the model.
class RandomRun {
 public:
  // `db` may be opened again between transactions.
  RandomRun(std::unique_ptr<Database>& db, Model& model, std::uint32_t seed) : db_(db), model_(model), maker_(seed) {}

  std::size_t operations = 0;
  std::map<std::pair<std::string, ErrorCode>, std::size_t> refused;  // by table and error

  // Inserts are more likely than deletes while `growing`, less after. Now
  // and then a transaction inserts (or deletes) a hundred rows or so, so
  // that index pages split (or merge).
  void transaction(bool growing) {
    Model working = model_;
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
      const int action = bulk ? (growing ? 0 : 99) : maker_.below(100);
      if (action < (growing ? 55 : 30) || t.rows.empty()) insert(t, *writer);
      else if (action < (growing ? 80 : 55)) update(t, *writer);
      else remove(t, *writer);
      ++operations;
    }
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
  // refusal; a refusal must name the index and leave the rows as they were.
  template <class Write>
  bool attempt(const TableModel& t, const std::set<ErrorCode>& refusals, const std::string& what, Write&& write) {
    try {
      write();
    } catch (const Error& e) {
      ++refused[{t.name, e.code()}];
      EXPECT_EQ(refusals.count(e.code()), 1u) << t.name << ": " << what << " was refused: " << e.what();
      EXPECT_NE(std::string(e.what()).find("nothing was written"), std::string::npos) << e.what();
      EXPECT_EQ(engineRows(*db_, t.name), t.rows) << t.name << ": the refused " << what << " changed rows";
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
    if (!attempt(t, t.refusals(nullptr, &expected, std::nullopt), "insert of " + describeRow(expected),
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
    if (!attempt(t, t.refusals(&before, &after, at), "update to " + describeRow(after),
                 [&] { stored = writer.update(at, changes); }))
      return;
    EXPECT_EQ(stored, after) << t.name << ": the updated row as stored";
    t.rows[at] = stored;
  }

  void remove(TableModel& t, TableWriter& writer) {
    const auto it = anyRow(t);
    if (attempt(t, t.refusals(&it->second, nullptr, it->first), "delete of " + describeRow(it->second),
                [&] { writer.remove(it->first); }))
      t.rows.erase(it);
  }

  std::unique_ptr<Database>& db_;
  Model& model_;
  ValueMaker maker_;
};

struct PropertyCase {
  const char* name;
  const char* sample;  // under the samples folder; nullptr: a new day-book base
  std::vector<std::string> tables;
  int transactions;
  std::uint32_t seed;
};

class IndexedRandomWrites : public ::testing::TestWithParam<PropertyCase> {};

TEST_P(IndexedRandomWrites, EveryTransactionLeavesTheModelsRowsAndSoundIndexes) {
  const PropertyCase& param = GetParam();
  TempFolder folder;
  std::string path = folder.path() + "/daybook.mdb";
  if (param.sample != nullptr) {
    path = folder.copySample(param.sample);
  } else {
    createDatabase(path, dayBookTables(), DateTime{45000.5});
  }
  const std::string schemaBefore = mdbSchema(path);
  auto db = openForWriting(path);
  Model model;
  for (const std::string& name : param.tables) model.emplace(name, modelOf(*db, name));
  ASSERT_NO_FATAL_FAILURE(expectSound(*db, model, "before writing"));

  const char* longRuns = std::getenv("DOVEK_LONG_TESTS");
  const int transactions = param.transactions * (longRuns != nullptr && std::string(longRuns) == "1" ? 10 : 1);
  const char* seedShift = std::getenv("DOVEK_SEED");
  const std::uint32_t seed = param.seed + (seedShift != nullptr ? static_cast<std::uint32_t>(std::atol(seedShift)) : 0u);
  RandomRun run(db, model, seed);
  std::size_t deepest = 0;
  for (int i = 0; i < transactions; ++i) {
    const std::string when = "after transaction " + std::to_string(i) + " (seed " + std::to_string(seed) + ")";
    run.transaction(i < transactions * 2 / 3);
    ASSERT_FALSE(HasFailure()) << when;
    ASSERT_NO_FATAL_FAILURE(expectModelRows(*db, model, when));
    ASSERT_NO_FATAL_FAILURE(expectSound(*db, model, when));
    deepest = std::max(deepest, expectTreesInShape(*db, model));
    ASSERT_FALSE(HasFailure()) << when;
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
            << " Constraint, " << refusals[ErrorCode::Unsupported] << " Unsupported; trees up to " << deepest << " levels\n";

  db.reset();
  db = Database::open(path);
  ASSERT_NO_FATAL_FAILURE(expectModelRows(*db, model, "after reopening"));
  ASSERT_NO_FATAL_FAILURE(expectSound(*db, model, "after reopening"));
  expectTreesInShape(*db, model);
  expectMdbToolsReadsTheModel(path, model);
  EXPECT_EQ(mdbSchema(path), schemaBefore) << "mdb-schema after the writes";
}

const std::vector<std::string> kDayBook = {"Main", "Expenses", "Milage", "Location", "Payment", "Vehicle"};

INSTANTIATE_TEST_SUITE_P(
    Tables, IndexedRandomWrites,
    ::testing::Values(
        PropertyCase{"DayBookSample", "dovek-sample2000.mdb", kDayBook, 150, 201},
        PropertyCase{"NewBase", nullptr, kDayBook, 150, 202},
        PropertyCase{"Jet4ForeignKeys", "access2000/indexTestV2000.mdb", {"Table1"}, 40, 203},
        PropertyCase{"Jet4DescendingKey", "access2000/compIndexTestV2000.mdb", {"Table1"}, 40, 204},
        PropertyCase{"Jet4DeletedColumns", "access2000/delColTestV2000.mdb", {"Table1"}, 40, 205},
        PropertyCase{"Jet4IndexProperties", "access2000/testIndexPropertiesV2000.mdb",
                     {"TableIgnoreNulls1", "TableIgnoreNulls2", "TableUnique1_temp", "TableUnique2_temp"}, 70, 206},
        PropertyCase{"Jet4SixIndexes", "access2000/fixedTextTestV2000.mdb", {"users"}, 40, 207},
        PropertyCase{"Jet4ColumnTypes", "access2000/testV2000.mdb", {"Table1", "Table2", "Table3", "Table4"}, 60, 208},
        PropertyCase{"Jet4Memos", "access2000/test2V2000.mdb", {"MSP_PROJECTS"}, 40, 209},
        PropertyCase{"Jet4LongTextKeys", "access2000/bigIndexTestV2000.mdb", {"Table1"}, 40, 210},
        PropertyCase{"Jet3ForeignKeys", "access97/indexTestV1997.mdb", {"Table1"}, 40, 211},
        PropertyCase{"Jet3DescendingKey", "access97/compIndexTestV1997.mdb", {"Table1"}, 40, 212},
        PropertyCase{"Jet3DeletedColumns", "access97/delColTestV1997.mdb", {"Table1"}, 40, 213},
        PropertyCase{"Jet3ColumnTypes", "access97/testV1997.mdb", {"Table1", "Table2", "Table3", "Table4"}, 60, 214},
        PropertyCase{"Jet3Memos", "access97/test2V1997.mdb", {"MSP_PROJECTS"}, 40, 215},
        PropertyCase{"Jet3IndexCodes", "access97/testIndexCodesV1997.mdb",
                     {"Table1", "Table4_desc", "Table5", "Table6", "Table10_desc", "Table11", "Table12_asc_desc", "Table13"},
                     120, 216}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace jet
