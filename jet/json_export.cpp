// JSON Lines export of a table (see json_export.h).
#include "jet/json_export.h"

#include <cmath>
#include <cstdio>

#include "jet/database.h"

namespace jet {
namespace {

std::string floatingJson(double d, std::string shortest) {
  if (std::isnan(d)) return "\"NaN\"";
  if (std::isinf(d)) return d > 0 ? "\"Infinity\"" : "\"-Infinity\"";
  return shortest;
}

struct ValueToJson {
  std::string operator()(const Null&) const { return "null"; }
  std::string operator()(bool b) const { return b ? "true" : "false"; }
  std::string operator()(std::uint8_t v) const { return std::to_string(v); }
  std::string operator()(std::int16_t v) const { return std::to_string(v); }
  std::string operator()(std::int32_t v) const { return std::to_string(v); }
  std::string operator()(Currency c) const { return currencyToString(c); }
  std::string operator()(float f) const { return floatingJson(f, floatToString(f)); }
  std::string operator()(double d) const { return floatingJson(d, doubleToString(d)); }
  std::string operator()(DateTime d) const {
    std::string iso = dateTimeToIso(d);
    return iso.empty() ? floatingJson(d.days, doubleToString(d.days)) : "\"" + iso + "\"";
  }
  std::string operator()(const std::string& s) const { return jsonString(s); }
  std::string operator()(const Binary& b) const { return "{\"$binary\": \"" + base64(b) + "\"}"; }
  std::string operator()(const Guid& g) const { return "\"" + guidToString(g) + "\""; }
  std::string operator()(const Decimal& d) const { return decimalToString(d); }
};

}  // namespace

std::string jsonString(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size() + 2);
  out.push_back('"');
  for (char ch : utf8) {
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20 || c == 0x7F) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", c);
          out += buf;
        } else {
          out.push_back(ch);
        }
    }
  }
  out.push_back('"');
  return out;
}

std::string jsonValue(const Value& value) { return std::visit(ValueToJson{}, value); }

std::string jsonRow(const TableDef& table, const Row& row) {
  std::string line = "{";
  for (std::size_t i = 0; i < table.columns.size() && i < row.size(); ++i) {
    if (i > 0) line.push_back(',');
    line += jsonString(table.columns[i].name);
    line.push_back(':');
    line += jsonValue(row[i]);
  }
  line.push_back('}');
  return line;
}

std::uint64_t exportJsonLines(Database& db, const TableDef& table, std::ostream& out) {
  std::uint64_t count = 0;
  TableCursor cursor = db.scan(table);
  while (cursor.next()) {
    out << jsonRow(table, cursor.values()) << '\n';
    ++count;
  }
  return count;
}

}  // namespace jet
