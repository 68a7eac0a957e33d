// JSON Lines export of a table (see json_export.h).
//
// The lines go to the stream in large blocks; the rows of the tables a day
// book holds are written from their stored bytes (json_plain_rows.h), the
// rest from the values the reader makes, through the same writers of text
// (json_text.h).
#include "jet/util/json_export.h"

#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "jet/page/data_page.h"
#include "jet/db/database.h"
#include "jet/base/error_context.h"
#include "jet/page/usage_map.h"
#include "jet/util/json_plain_rows.h"
#include "jet/util/json_text.h"
#include "jet/util/output_block.h"

namespace jet {
namespace {

// Bytes gathered before they are handed to the stream.
constexpr std::size_t kFlushBytes = 1 << 16;

// Appends what `put` writes at most `room` bytes of.
template <class Put>
void appendPut(std::string& out, std::size_t room, Put&& put) {
  const std::size_t size = out.size();
  out.resize(size + room);
  char* const end = put(out.data() + size);
  out.resize(static_cast<std::size_t>(end - out.data()));
}

void appendFloating(std::string& out, double d, bool single) {
  appendPut(out, json::kMaxScalarChars, [&](char* at) { return json::putFloating(at, d, single); });
}

// Through `dates` where the caller keeps one, else as dateTimeToIso() says.
void appendDateTime(std::string& out, DateTime d, json::DateTimeWriter* dates) {
  if (dates != nullptr) {
    appendPut(out, json::kMaxScalarChars, [&](char* at) { return dates->put(at, d); });
    return;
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

void appendJsonString(std::string& out, std::string_view utf8) {
  appendPut(out, json::stringRoom(utf8.size()), [&](char* at) { return json::putString(at, utf8); });
}

void appendInteger(std::string& out, std::int64_t n) {
  appendPut(out, json::kMaxScalarChars, [&](char* at) { return json::putInteger(at, n); });
}

struct ValueToJson {
  std::string& out;
  json::DateTimeWriter* days;
  void operator()(const Null&) const { out += "null"; }
  void operator()(bool b) const { out += b ? "true" : "false"; }
  void operator()(std::uint8_t v) const { appendInteger(out, v); }
  void operator()(std::int16_t v) const { appendInteger(out, v); }
  void operator()(std::int32_t v) const { appendInteger(out, v); }
  void operator()(std::int64_t v) const { appendInteger(out, v); }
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
               json::DateTimeWriter* days) {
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

namespace {

// One line of the reader's row, newline included.
void appendLine(OutputBlock& lines, std::string& line, const std::vector<std::string>& keys, const Row& row,
                json::DateTimeWriter& dates) {
  line.clear();
  appendRow(line, keys, row, &dates);
  line.push_back('\n');
  lines.append(line);
}

// The rows of a table of plain columns (see PlainRowWriter), in the order
// and with the checks of a TableCursor, each written from its bytes without
// making its values first. A row whose bytes the writer does not take is
// read again by the reader, so that its error (or its values) are the
// reader's.
std::uint64_t exportPlainRows(Database& db, const TableDef& table, const std::vector<std::string>& keys,
                              OutputBlock& lines) {
  return inFile(db.path(), [&] {
    const Format& format = db.format();
    PlainRowWriter writer(table, format, db.text());
    RowReader reader(db.pages(), format, db.text());
    json::DateTimeWriter dates;
    std::string line;
    std::uint64_t count = 0;
    for (const std::uint32_t number : UsageMap::read(db.pages(), format, table.ownedPagesMap).pages()) {
      const PagePtr page = db.pages().get(number);
      // The map may name pages the table no longer uses.
      if (page->type() != static_cast<std::uint8_t>(PageType::Data) ||
          u32(page->bytes(), format.dataTdefOffset, "page owner") != table.tdefPage)
        continue;
      const std::uint32_t slots = dataPageSlotCount(page->bytes(), format);
      for (std::uint32_t slot = 0; slot < slots; ++slot) {
        // The page is held and checked once: its rows are found as
        // RowReader::locate() finds them, but for moved rows, left to it.
        const RowLocation at{number, static_cast<std::uint8_t>(slot)};
        const RowSlot found = dataPageSlot(page->bytes(), format, slot, false);
        if (found.deleted()) continue;
        std::optional<StoredRow> moved;
        if (found.moved() && !(moved = reader.locate(table, at))) continue;
        const Bytes stored = moved ? moved->bytes() : page->bytes().subspan(found.start, found.length());
        if (!writer.write(stored, lines)) {
          const std::optional<Row> row = reader.read(table, at);
          if (!row) continue;
          appendLine(lines, line, keys, *row, dates);
        }
        ++count;
      }
    }
    return count;
  });
}

}  // namespace

std::uint64_t exportJsonLines(Database& db, const TableDef& table, std::ostream& out) {
  const std::vector<std::string> keys = objectKeys(table);
  OutputBlock lines(out, kFlushBytes);
  if (PlainRowWriter::handles(table, db.format())) return exportPlainRows(db, table, keys, lines);
  json::DateTimeWriter dates;
  std::string line;
  std::uint64_t count = 0;
  TableCursor cursor = db.scan(table);
  while (cursor.next()) {
    appendLine(lines, line, keys, cursor.values(), dates);
    ++count;
  }
  return count;
}

}  // namespace jet
