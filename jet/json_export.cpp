// JSON Lines export of a table (see json_export.h).
//
// Every value is appended to one growing line buffer, and the lines go to
// the stream in large blocks: a table of a million rows is exported without
// a string allocated per value.
#include "jet/json_export.h"

#include <charconv>
#include <cmath>
#include <string>
#include <unordered_map>

#include "jet/database.h"

namespace jet {
namespace {

// Bytes gathered before they are handed to the stream.
constexpr std::size_t kFlushBytes = 1 << 16;

template <class Number>
void appendNumber(std::string& out, Number n) {
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof buf, n);
  out.append(buf, r.ptr);
}

void appendFloating(std::string& out, double d, bool single) {
  if (std::isnan(d)) {
    out += "\"NaN\"";
  } else if (std::isinf(d)) {
    out += d > 0 ? "\"Infinity\"" : "\"-Infinity\"";
  } else if (single) {
    appendNumber(out, static_cast<float>(d));
  } else {
    appendNumber(out, d);
  }
}

void appendTwoDigits(std::string& out, std::int64_t n) {
  out.push_back(static_cast<char>('0' + n / 10));
  out.push_back(static_cast<char>('0' + n % 10));
}

// "YYYY-MM-DD" of whole days since 1899-12-30, as dateTimeToIso() writes
// the date, remembered for the days seen last (a table's dates cluster).
class DayNames {
 public:
  const std::string& of(double day) {
    if (names_.size() > kRemembered) names_.clear();
    auto [it, added] = names_.try_emplace(day);
    if (added) it->second = dateTimeToIso(DateTime{day}).substr(0, 10);
    return it->second;
  }

 private:
  static constexpr std::size_t kRemembered = 1 << 14;
  std::unordered_map<double, std::string> names_;
};

// dateTimeToIso() quoted, or the raw day count for no date in years 1..9999.
void appendDateTime(std::string& out, DateTime d, DayNames* days) {
  // The same split into a day and rounded seconds as dateTimeToIso().
  if (days != nullptr && std::isfinite(d.days) && std::fabs(d.days) <= 3.0e6) {
    double whole = std::trunc(d.days);
    auto seconds = static_cast<std::int64_t>(std::llround(std::fabs(d.days - whole) * 86400.0));
    if (seconds >= 86400) {
      seconds -= 86400;
      whole += 1;
    }
    const std::string& date = days->of(whole);
    if (!date.empty()) {
      out.push_back('"');
      out += date;
      out.push_back('T');
      appendTwoDigits(out, seconds / 3600);
      out.push_back(':');
      appendTwoDigits(out, seconds / 60 % 60);
      out.push_back(':');
      appendTwoDigits(out, seconds % 60);
      out.push_back('"');
      return;
    }
  }
  const std::string iso = dateTimeToIso(d);
  if (iso.empty()) {
    appendFloating(out, d.days, false);
  } else {
    out.push_back('"');
    out += iso;
    out.push_back('"');
  }
}

bool needsEscape(unsigned char c) { return c < 0x20 || c == 0x7F || c == '"' || c == '\\'; }

void appendJsonString(std::string& out, std::string_view utf8) {
  out.push_back('"');
  std::size_t plain = 0;  // start of the run of characters copied as they are
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    if (!needsEscape(c)) continue;
    out.append(utf8.data() + plain, i - plain);
    plain = i + 1;
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default: {
        static constexpr char kHex[] = "0123456789abcdef";
        out += "\\u00";
        out.push_back(kHex[c >> 4]);
        out.push_back(kHex[c & 0xF]);
      }
    }
  }
  out.append(utf8.data() + plain, utf8.size() - plain);
  out.push_back('"');
}

struct ValueToJson {
  std::string& out;
  DayNames* days;
  void operator()(const Null&) const { out += "null"; }
  void operator()(bool b) const { out += b ? "true" : "false"; }
  void operator()(std::uint8_t v) const { appendNumber(out, unsigned{v}); }
  void operator()(std::int16_t v) const { appendNumber(out, int{v}); }
  void operator()(std::int32_t v) const { appendNumber(out, v); }
  void operator()(Currency c) const { out += currencyToString(c); }
  void operator()(float f) const { appendFloating(out, f, true); }
  void operator()(double d) const { appendFloating(out, d, false); }
  void operator()(DateTime d) const { appendDateTime(out, d, days); }
  void operator()(const std::string& s) const { appendJsonString(out, s); }
  void operator()(const Binary& b) const {
    out += "{\"$binary\": \"";
    out += base64(b);
    out += "\"}";
  }
  void operator()(const Guid& g) const {
    out.push_back('"');
    out += guidToString(g);
    out.push_back('"');
  }
  void operator()(const Decimal& d) const { out += decimalToString(d); }
};

// The row's object, after `keys` (each column's quoted name and colon).
void appendRow(std::string& out, const std::vector<std::string>& keys, const Row& row,
               DayNames* days) {
  out.push_back('{');
  for (std::size_t i = 0; i < keys.size() && i < row.size(); ++i) {
    if (i > 0) out.push_back(',');
    out += keys[i];
    std::visit(ValueToJson{out, days}, row[i]);
  }
  out.push_back('}');
}

std::vector<std::string> objectKeys(const TableDef& table) {
  std::vector<std::string> keys;
  for (const ColumnDef& c : table.columns) {
    std::string key;
    appendJsonString(key, c.name);
    key.push_back(':');
    keys.push_back(std::move(key));
  }
  return keys;
}

}  // namespace

std::string jsonString(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size() + 2);
  appendJsonString(out, utf8);
  return out;
}

std::string jsonValue(const Value& value) {
  std::string out;
  std::visit(ValueToJson{out, nullptr}, value);
  return out;
}

std::string jsonRow(const TableDef& table, const Row& row) {
  std::string line;
  appendRow(line, objectKeys(table), row, nullptr);
  return line;
}

std::uint64_t exportJsonLines(Database& db, const TableDef& table, std::ostream& out) {
  const std::vector<std::string> keys = objectKeys(table);
  DayNames days;
  std::string buffer;
  buffer.reserve(kFlushBytes + 4096);
  std::uint64_t count = 0;
  TableCursor cursor = db.scan(table);
  while (cursor.next()) {
    appendRow(buffer, keys, cursor.values(), &days);
    buffer.push_back('\n');
    ++count;
    if (buffer.size() >= kFlushBytes) {
      out.write(buffer.data(), static_cast<std::streamsize>(buffer.size()));
      buffer.clear();
    }
  }
  out.write(buffer.data(), static_cast<std::streamsize>(buffer.size()));
  return count;
}

}  // namespace jet
