// The model behind the indexed writer's property test
// (writer_indexed_random_test.cpp): a table's rows in memory, what Access's
// rules make of each write into its indexes (accepted, or refused with
// Error(Constraint) or Error(Unsupported)), the order of its plain keys,
// and random values chosen to collide in those indexes.
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "jet/db/database.h"
#include "jet/index/index_reader.h"
#include "jet/index/key_text.h"
#include "jet/table/text_decoder.h"
#include "writer_support.h"

namespace jet::testing {

// --- The model -----------------------------------------------------------------

inline constexpr double kLastAccessDay = 2958465.0;  // 9999-12-31

inline std::u32string decodeUtf8(const std::string& text) {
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

// A text roughly as an index compares it: letters without regard to case,
// accents counting, trailing spaces ignored. Only for texts the engine
// makes no key of (IndexRule::partKey() uses the real keys).
inline std::string foldedText(const std::string& text) {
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
inline std::optional<std::string> keyPart(const Value& v) {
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
inline std::optional<long double> orderOf(const Value& v) {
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

inline bool hasPlainOrder(ColumnType type) {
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

  // Which texts share a key (case, accents, kana forms, ignorable
  // characters) is a table of Access's; the model takes it from the
  // engine's text keys, which the text key sample tests hold to Access's.
  static std::optional<std::string> partKey(const Part& p, const Value& v) {
    KeyBytes key;
    if (auto text = std::get_if<std::string>(&v); text && appendTextKey(p.collation, *text, true, key))
      return "K" + std::string(key.begin(), key.end());
    return keyPart(v);
  }

  Entry entryOf(const Row& row) const {
    Entry e;
    for (const Part& p : parts) {
      const bool null = p.type != ColumnType::Boolean && isNull(row[p.position]);
      e.anyNull = e.anyNull || null;
      e.allNull = e.allNull && null;
      e.key.push_back(partKey(p, row[p.position]));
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
  std::map<std::size_t, std::pair<std::string, std::size_t>> referenceSources;  // ... and the table and column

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

inline TableModel modelOf(Database& db, const std::string& name) {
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
  // A foreign key's columns mostly take values of the table it refers to
  // (see ValueMaker::value), so that most writes keep the relationship and
  // some break it.
  for (const IndexDef& logical : def.indexes) {
    if (!logical.isRelationshipEnd() || logical.relatedSide != kRelatedSideMany) continue;
    for (const CatalogEntry& entry : db.catalog()) {
      if (entry.tdefPage != logical.relatedTable) continue;
      const TableDef& other = db.table(entry.name);
      const RealIndexDef& mine = def.realIndexes[logical.realIndex];
      const IndexDef* theirs = nullptr;
      for (const IndexDef& o : other.indexes)
        if (o.number == logical.relatedIndex) theirs = &o;
      if (theirs == nullptr || other.realIndexes[theirs->realIndex].columns.size() != mine.columns.size()) continue;
      const auto rows = engineRows(db, entry.name);
      for (std::size_t k = 0; k < mine.columns.size(); ++k) {
        const auto to = static_cast<std::size_t>(def.columnPosition(mine.columns[k].columnNumber));
        const auto from = static_cast<std::size_t>(other.columnPosition(other.realIndexes[theirs->realIndex].columns[k].columnNumber));
        t.referenceSources[to] = {entry.name, from};
        for (const auto& [at, row] : rows) t.references[to].push_back(row[from]);
      }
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
    if (auto refs = t.references.find(position); refs != t.references.end()) {
      if (chance(15)) return Null{};
      if (!refs->second.empty() && !chance(12)) return pick(refs->second);
    }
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
  // (the same key) or with accents (another key), now and then a trailing
  // space (the same key). In Jet 4 half of them are drawn from many scripts
  // (accented Latin, Greek, Cyrillic, CJK, kana, Hangul, punctuation,
  // symbols, combining accents, unprintable characters), and a few hold a
  // character the engine has no code for.
  std::string keyText(bool jet4, std::size_t limit) {
    static const std::vector<std::string> words = {"", " ", "a", "ab", "oslo", "bergen", "tana bru", "x-ray",
                                                   "r2_d2", "mo i rana", "bodo 7"};
    static const std::vector<std::string> places = {
        "Z\u00FCrich", "S\u00E3o Paulo", "Krak\u00F3w", "O'Hare", "Main St. 5", "\u0391\u03B8\u03AE\u03BD\u03B1",
        "\u041C\u043E\u0441\u043A\u0432\u0430", "\u6771\u4EAC", "\u3068\u3046\u304D\u3087\u3046",
        "\u30C8\u30A6\u30AD\u30E7\u30A6", "\uC11C\uC6B8", "Zagreb", "co-op", "coop", "Cafe\u0301"};
    std::string word = pick(words);
    if (jet4 && chance(50)) word = chance(40) ? pick(places) : scriptText(1 + below(chance(10) ? 120 : 12));
    if (chance(20)) {
      word.clear();
      for (int n = 1 + below(120); n > 0; --n) word += "abcdefghijklmnopqrstuvwxyz 0123456789-_"[below(39)];
    }
    if (jet4 && chance(3)) {  // a noncharacter no sample shows
      std::u32string chars = decodeUtf8(word);
      chars.insert(static_cast<std::size_t>(below(static_cast<int>(chars.size()) + 1)), 1, U'\uFFFF');
      word.clear();
      for (char32_t c : chars) appendUtf8(word, c);
    }
    return respelled(word, jet4, limit);
  }

  // `count` characters from a pool of scripts, one script at a time.
  std::string scriptText(int count) {
    static const std::vector<std::u32string> pools = {
        U"\u00E1\u00E0\u00E2\u00E4\u00E3\u00E5\u00E7\u00E9\u00E8\u00EA\u00EB\u00ED\u00EE\u00F1\u00F3\u00F4\u00F6"
        U"\u00F8\u00FA\u00FC\u00FD\u00DF\u00E6\u0153\u0161\u017E\u010D\u0107\u0111\u0142\u0144\u015B\u017C\u011F\u0131",
        U"\u03B1\u03B2\u03B3\u03B4\u03B5\u03B6\u03B7\u03B8\u03B9\u03BA\u03BB\u03BC\u03BD\u03BE\u03BF\u03C0"
        U"\u03C1\u03C3\u03C2\u03C4\u03C5\u03C6\u03C7\u03C8\u03C9\u03AC\u03AD\u03AE\u03AF\u03CC\u03CD\u03CE",
        U"\u0430\u0431\u0432\u0433\u0434\u0435\u0436\u0437\u0438\u0439\u043A\u043B\u043C\u043D\u043E\u043F"
        U"\u0440\u0441\u0442\u0443\u0444\u0445\u0446\u0447\u0448\u0449\u044A\u044B\u044C\u044D\u044E\u044F\u0451",
        U"\u4E2D\u6587\u65E5\u672C\u8A9E\u6771\u4EAC\u5927\u962A\u5317\u4E0A\u6D77\u6F22\u5B57\u5C71\u5DDD",
        U"\u3042\u3044\u3046\u304B\u304C\u304D\u3041\u3043\u3083\u3063\u30A2\u30A4\u30AB\u30AC\u30A1\u30C3\u30FC"
        U"\uC11C\uC6B8\uD55C\uAD6D\uC5B4",
        U"'-\u2013\u2014.,;:!?\"()[]{}/\\&@#*%+=<>_~`^| \u00AD\u200B\u0301\u0308",
        U"\u20AC$\u00A3\u00A5\u00A9\u00AE\u2122\u00B0\u00B1\u00A7\u00B6\u2022\u2026\u2190\u2192\u2211\u221A"
        U"\u221E\u2260\u2264\u2265\u2665\u2605\u2606",
    };
    const auto anyPool = [&] { return &pools[static_cast<std::size_t>(below(static_cast<int>(pools.size())))]; };
    std::string out;
    const std::u32string* pool = anyPool();
    for (int i = 0; i < count; ++i) {
      if (chance(25)) pool = anyPool();
      appendUtf8(out, (*pool)[static_cast<std::size_t>(below(static_cast<int>(pool->size())))]);
    }
    return out;
  }

  std::string respelled(const std::string& text, bool jet4, std::size_t limit) {
    static const std::map<char32_t, std::u32string> accented = {
        {U'a', U"\u00E1\u00E0\u00E4\u00C1\u00C4"}, {U'e', U"\u00E9\u00E8\u00C9"}, {U'o', U"\u00F6\u00F3\u00D6"},
        {U'u', U"\u00FC\u00DC"}};
    const bool accents = chance(30);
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
      else if (jet4 && ((c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2) || (c >= 0x430 && c <= 0x44F)) && chance(40))
        c -= 0x20;  // Greek and Cyrillic capitals: the same key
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

}  // namespace jet::testing
