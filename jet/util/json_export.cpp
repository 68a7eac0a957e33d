// JSON Lines export of a table (see json_export.h).
//
// Every value is appended to one growing line buffer, and the lines go to
// the stream in large blocks: a table of a million rows is exported without
// a string allocated per value.
#include "jet/util/json_export.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "jet/page/data_page.h"
#include "jet/db/database.h"
#include "jet/base/error_context.h"
#include "jet/table/row_encoder.h"
#include "jet/page/usage_map.h"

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

char* putTwoDigits(char* at, std::int64_t n) {
  at[0] = static_cast<char>('0' + n / 10);
  at[1] = static_cast<char>('0' + n % 10);
  return at + 2;
}

// "YYYY-MM-DD" of whole days since 1899-12-30, as dateTimeToIso() writes
// the date (empty for no date in years 1..9999), remembered in a fixed
// table by day number: a day book's dates fall on a few thousand days.
class DayNames {
 public:
  std::string_view of(double day) {
    Slot& slot = slots_[static_cast<std::size_t>(static_cast<std::int64_t>(day)) % kSlots];
    if (!slot.filled || slot.day != day) {
      const std::string iso = dateTimeToIso(DateTime{day});
      slot.length = iso.empty() ? 0 : iso.copy(slot.name, sizeof slot.name);
      slot.day = day;
      slot.filled = true;
    }
    return {slot.name, slot.length};
  }

 private:
  static constexpr std::size_t kSlots = 1 << 14;
  struct Slot {
    double day = 0;
    bool filled = false;
    std::size_t length = 0;
    char name[10] = {};
  };
  std::vector<Slot> slots_ = std::vector<Slot>(kSlots);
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
    const std::string_view date = days->of(whole);
    if (!date.empty()) {
      char text[32];  // "YYYY-MM-DDTHH:MM:SS" quoted
      char* at = text;
      *at++ = '"';
      at = std::copy(date.begin(), date.end(), at);
      *at++ = 'T';
      at = putTwoDigits(at, seconds / 3600);
      *at++ = ':';
      at = putTwoDigits(at, seconds / 60 % 60);
      *at++ = ':';
      at = putTwoDigits(at, seconds % 60);
      *at++ = '"';
      out.append(text, at);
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

// Whether `rows` can write the table's rows straight from their bytes:
// Jet 4 rows of the types a day book holds (the reader's decoding is the
// reference for everything else).
bool hasPlainColumns(const TableDef& table, const Format& format) {
  static constexpr ColumnType kNumbers[] = {ColumnType::Byte,     ColumnType::Integer, ColumnType::Long,
                                            ColumnType::Currency, ColumnType::Single,  ColumnType::Double,
                                            ColumnType::DateTime};
  return format.isJet4() && std::ranges::all_of(table.columns, [](const ColumnDef& c) {
           if (c.type() == ColumnType::Boolean) return true;
           if (c.type() == ColumnType::Text) return !c.isFixedLength();
           return c.isFixedLength() && std::ranges::find(kNumbers, c.type()) != std::end(kNumbers);
         });
}

template <class T>
T little(Bytes b) {
  std::array<std::uint8_t, sizeof(T)> raw;
  std::copy(b.begin(), b.end(), raw.begin());
  return std::bit_cast<T>(raw);
}

// Jet 4 text stored compressed (FF FE, then one byte a character until a 00
// byte switches to two) whose characters are all ASCII: its bytes are its
// UTF-8.
bool isCompressedAscii(Bytes b) {
  return b.size() >= 2 && b[0] == 0xFF && b[1] == 0xFE &&
         std::all_of(b.begin() + 2, b.end(), [](std::uint8_t c) { return c != 0 && c < 0x80; });
}

// One column of a plain row, as the reader would decode it and jsonValue()
// would write it. Returns false when its bytes are not what the type needs.
bool appendStored(std::string& out, const ColumnDef& c, const ColumnBytes& stored, const TextCodec& text,
                  DayNames& days) {
  if (c.type() == ColumnType::Boolean) {
    out += stored.present ? "true" : "false";
    return true;
  }
  if (!stored.present) {
    out += "null";
    return true;
  }
  const Bytes b = stored.data;
  if (c.type() != ColumnType::Text && b.size() != fixedTypeSize(c.typeCode)) return false;
  switch (c.type()) {
    case ColumnType::Byte: appendNumber(out, unsigned{b[0]}); break;
    case ColumnType::Integer: appendNumber(out, int{little<std::int16_t>(b)}); break;
    case ColumnType::Long: appendNumber(out, little<std::int32_t>(b)); break;
    case ColumnType::Currency: out += currencyToString(Currency{little<std::int64_t>(b)}); break;
    case ColumnType::Single: appendFloating(out, little<float>(b), true); break;
    case ColumnType::Double: appendFloating(out, little<double>(b), false); break;
    case ColumnType::DateTime: appendDateTime(out, DateTime{little<double>(b)}, &days); break;
    default:
      if (isCompressedAscii(b))
        appendJsonString(out, std::string_view(reinterpret_cast<const char*>(b.data()) + 2, b.size() - 2));
      else
        appendJsonString(out, text.decode(b, c.codePage));
      break;
  }
  return true;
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

// Lines gathered into blocks for the stream.
class LineBuffer {
 public:
  explicit LineBuffer(std::ostream& out) : out_(out) { text.reserve(kFlushBytes + 4096); }
  ~LineBuffer() { flush(); }
  void endLine() {
    text.push_back('\n');
    if (text.size() >= kFlushBytes) flush();
  }
  void flush() {
    out_.write(text.data(), static_cast<std::streamsize>(text.size()));
    text.clear();
  }
  std::string text;

 private:
  std::ostream& out_;
};

// The rows of a table of plain columns (see hasPlainColumns), in the order
// and with the checks of a TableCursor, each written from its bytes without
// making its values first. A row whose bytes do not split is read again by
// the reader, so that its error (or its values) are the reader's.
std::uint64_t exportPlainRows(Database& db, const TableDef& table, const std::vector<std::string>& keys,
                              LineBuffer& lines) {
  return inFile(db.path(), [&] {
    const Format& format = db.format();
    const RowEncoder layout(table, format);
    RowReader reader(db.pages(), format, db.text());
    RowColumns columns;
    DayNames days;
    std::uint64_t count = 0;
    for (const std::uint32_t number : UsageMap::read(db.pages(), format, table.ownedPagesMap).pages()) {
      std::uint32_t slots = 0;
      {
        const PagePtr page = db.pages().get(number);
        // The map may name pages the table no longer uses.
        if (page->type() != static_cast<std::uint8_t>(PageType::Data) ||
            u32(page->bytes(), format.dataTdefOffset, "page owner") != table.tdefPage)
          continue;
        slots = dataPageSlotCount(page->bytes(), format);
      }
      for (std::uint32_t slot = 0; slot < slots; ++slot) {
        const RowLocation at{number, static_cast<std::uint8_t>(slot)};
        const std::optional<StoredRow> stored = reader.locate(table, at);
        if (!stored) continue;
        const std::size_t lineStart = lines.text.size();
        bool plain = true;
        try {
          layout.columns(stored->bytes(), columns);
          lines.text.push_back('{');
          for (std::size_t i = 0; plain && i < keys.size(); ++i) {
            if (i > 0) lines.text.push_back(',');
            lines.text += keys[i];
            plain = appendStored(lines.text, table.columns[i], columns.columns[i], db.text(), days);
          }
          lines.text.push_back('}');
        } catch (const Error&) {
          plain = false;
        }
        if (!plain) {
          lines.text.resize(lineStart);
          const std::optional<Row> row = reader.read(table, at);
          if (!row) continue;
          appendRow(lines.text, keys, *row, &days);
        }
        lines.endLine();
        ++count;
      }
    }
    return count;
  });
}

}  // namespace

std::uint64_t exportJsonLines(Database& db, const TableDef& table, std::ostream& out) {
  const std::vector<std::string> keys = objectKeys(table);
  LineBuffer lines(out);
  if (hasPlainColumns(table, db.format())) return exportPlainRows(db, table, keys, lines);
  DayNames days;
  std::uint64_t count = 0;
  TableCursor cursor = db.scan(table);
  while (cursor.next()) {
    appendRow(lines.text, keys, cursor.values(), &days);
    lines.endLine();
    ++count;
  }
  return count;
}

}  // namespace jet
