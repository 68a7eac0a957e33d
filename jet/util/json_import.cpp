// JSON rows and values back into column values (see json_import.h).
#include "jet/util/json_import.h"

#include <array>
#include <charconv>
#include <chrono>
#include <cmath>
#include <limits>

#include "jet/base/error.h"
#include "jet/table/text_decoder.h"

namespace jet {
namespace {

// Deeper nesting than any row needs is refused rather than recursed into.
constexpr int kMaxDepth = 32;

// Throws with `at`, a zero-based offset into the text, shown counted from one. The offset is in
// bytes, so a multi-byte UTF-8 character before it counts for more than one.
[[noreturn]] void invalidJson(std::string_view what, std::size_t at) {
  throw Error(ErrorCode::Invalid,
              "not valid JSON: " + std::string(what) + " at character " + std::to_string(at + 1));
}

// A recursive-descent parser with one cursor, pos_. Each reading method starts at pos_ and leaves
// it just past what it took; anything malformed ends the whole parse by an exception, so no caller
// has to check for failure.
class JsonParser {
 public:
  explicit JsonParser(std::string_view text) : text_(text) {}

  // Requires the one value to reach the end of the text, blanks aside: "1 2" stops with pos_ at 2
  // and is refused at character 3.
  JsonValue document() {
    JsonValue v = value(0);
    skipSpace();
    if (pos_ != text_.size()) invalidJson("more text after the value", pos_);
    return v;
  }

 private:
  void skipSpace() {
    while (pos_ < text_.size() &&
           (text_[pos_] == ' ' || text_[pos_] == '\t' || text_[pos_] == '\n' || text_[pos_] == '\r'))
      ++pos_;
  }
  bool at(char c) const { return pos_ < text_.size() && text_[pos_] == c; }
  void expect(char c) {
    if (!at(c)) invalidJson(std::string("'") + c + "' expected", pos_);
    ++pos_;
  }
  // Moves pos_ only on a match, so value() can try one word after another. substr() shortens at
  // the end of the text, where a cut-off word just compares unequal. What follows the word is not
  // looked at: "truex" matches here and is refused by whoever reads on.
  bool literal(std::string_view word) {
    if (text_.substr(pos_, word.size()) != word) return false;
    pos_ += word.size();
    return true;
  }

  // `depth` is 0 for the outermost value and grows by one for each array or object around it, so a
  // number inside 32 arrays is still read and one inside 33 is refused.
  JsonValue value(int depth) {
    if (depth > kMaxDepth) invalidJson("nesting too deep", pos_);
    skipSpace();
    JsonValue v;
    if (pos_ >= text_.size()) invalidJson("a value expected", pos_);
    const char c = text_[pos_];
    if (c == '{') {
      v.kind = JsonValue::Kind::Object;
      v.members = members(depth);
    } else if (c == '[') {
      v.kind = JsonValue::Kind::Array;
      ++pos_;
      // The empty array is settled before the loop, because value() refuses a ']'. For the same
      // reason "[1,]" fails: after the comma a value must come.
      skipSpace();
      if (at(']')) {
        ++pos_;
        return v;
      }
      while (true) {
        v.items.push_back(value(depth + 1));
        skipSpace();
        if (!at(',')) break;
        ++pos_;
      }
      expect(']');
    } else if (c == '"') {
      v.kind = JsonValue::Kind::String;
      v.text = string();
    } else if (literal("true")) {
      v.kind = JsonValue::Kind::Bool;
      v.boolean = true;
    } else if (literal("false")) {
      v.kind = JsonValue::Kind::Bool;
    } else if (literal("null")) {
      v.kind = JsonValue::Kind::Null;
    } else {
      // Everything not recognised above lands here, misspelled words included; number() refuses
      // those with "a value expected".
      v.kind = JsonValue::Kind::Number;
      v.text = number();
    }
    return v;
  }

  // Takes the opening brace itself, unlike the array branch of value(). Members are kept in the
  // order read, and a name that occurs twice gives two members.
  JsonMembers members(int depth) {
    JsonMembers out;
    expect('{');
    skipSpace();
    if (at('}')) {
      ++pos_;
      return out;
    }
    while (true) {
      skipSpace();
      std::string key = string();
      skipSpace();
      expect(':');
      out.push_back(JsonMember{std::move(key), value(depth + 1)});
      skipSpace();
      if (at(',')) {
        ++pos_;
        continue;
      }
      expect('}');
      return out;
    }
  }

  // Checks the JSON number grammar but returns the literal unconverted. The column's type decides
  // later how to read it, so Currency, Decimal and 64-bit values never pass through a double and
  // keep their exact digits.
  std::string number() {
    const std::size_t start = pos_;
    auto digits = [&] {
      const std::size_t from = pos_;
      while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') ++pos_;
      return pos_ - from;
    };
    if (at('-')) ++pos_;
    // A leading zero stands alone: of "012" only "0" is taken, and the "12" left over is refused
    // by the caller.
    if (at('0')) {
      ++pos_;
    } else if (digits() == 0) {
      invalidJson("a value expected", start);
    }
    if (at('.')) {
      ++pos_;
      if (digits() == 0) invalidJson("digits expected after '.'", pos_);
    }
    if (at('e') || at('E')) {
      ++pos_;
      if (at('+') || at('-')) ++pos_;
      if (digits() == 0) invalidJson("digits expected in the exponent", pos_);
    }
    return std::string(text_.substr(start, pos_ - start));
  }

  // Reads exactly four digits, with pos_ just past the "u" of the escape.
  std::uint32_t hex4() {
    if (pos_ + 4 > text_.size()) invalidJson("four hex digits expected", pos_);
    std::uint32_t v = 0;
    const auto r = std::from_chars(text_.data() + pos_, text_.data() + pos_ + 4, v, 16);
    // from_chars() stops without an error at the first character that is no hex digit, as after
    // "12" in "12G4", so the end it reached must be compared too.
    if (r.ec != std::errc() || r.ptr != text_.data() + pos_ + 4)
      invalidJson("four hex digits expected", pos_);
    pos_ += 4;
    return v;
  }

  // Reads keys as well as string values. Bytes from 0x80 up are copied as they stand; only escapes
  // are translated.
  std::string string() {
    expect('"');
    std::string out;
    while (true) {
      if (pos_ >= text_.size()) invalidJson("unterminated string", pos_);
      const char c = text_[pos_++];
      if (c == '"') return out;
      // Without the cast, a signed char would make the bytes of multi-byte UTF-8 characters
      // negative, and they would be refused as control characters.
      if (static_cast<unsigned char>(c) < 0x20) invalidJson("a control character in a string", pos_ - 1);
      if (c != '\\') {
        out += c;
        continue;
      }
      if (pos_ >= text_.size()) invalidJson("unterminated string", pos_);
      const char e = text_[pos_++];
      switch (e) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': out += codePoint(); break;
        default: invalidJson("an unknown escape", pos_ - 1);
      }
    }
  }

  // The UTF-8 of a \u escape (the "\u" read), joining a surrogate pair.
  std::string codePoint() {
    char32_t c = hex4();
    if (c >= 0xDC00 && c < 0xE000) invalidJson("a lone low surrogate", pos_ - 4);
    if (c >= 0xD800 && c < 0xDC00) {
      if (!literal("\\u")) invalidJson("a lone high surrogate", pos_);
      const char32_t low = hex4();
      if (low < 0xDC00 || low >= 0xE000) invalidJson("a lone high surrogate", pos_ - 4);
      c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
    }
    std::string out;
    appendUtf8(out, c);
    return out;
  }

  // A view only: the caller's text must stay alive while the parser is used.
  std::string_view text_;
  // Never passes text_.size(), which literal() relies on, since substr() throws for a start beyond
  // the end.
  std::size_t pos_ = 0;
};

// Being [[noreturn]], it can end a function or a switch case that has no value to return.
[[noreturn]] void badValue(const ColumnDef& c, const std::string& expected) {
  throw Error(ErrorCode::Invalid, "column " + c.name + " (" + columnTypeName(c.typeCode) +
                                      ") takes " + expected);
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// A plain decimal literal ("-12.345", no exponent) split into sign, whole
// digits and fraction digits.
struct DecimalText {
  bool negative = false;
  std::string digits;  // whole and fraction digits together
  // How many of `digits` stand after the point: "-12.345" gives negative, "12345" and 3.
  std::size_t scale = 0;
};

// std::nullopt for anything but a number, and for a number with an exponent, even a whole one such
// as 1e3. Relies on number() having checked the literal, so that only digits, one sign and one
// point can occur otherwise.
std::optional<DecimalText> decimalText(const JsonValue& json) {
  if (json.kind != JsonValue::Kind::Number) return std::nullopt;
  std::string_view t = json.text;
  DecimalText d;
  if (!t.empty() && t[0] == '-') {
    d.negative = true;
    t.remove_prefix(1);
  }
  const std::size_t point = t.find('.');
  for (std::size_t i = 0; i < t.size(); ++i) {
    if (i == point) continue;
    if (!isDigit(t[i])) return std::nullopt;  // an exponent
    d.digits += t[i];
  }
  d.scale = point == std::string_view::npos ? 0 : t.size() - point - 1;
  return d;
}

// Serves Byte, Integer and Long Integer alike and checks only the 32-bit range: 300 for a Byte
// column passes here and is left to the writer. "5.0" is refused, as its scale is 1.
std::int32_t integerValue(const ColumnDef& c, const JsonValue& json) {
  const auto d = decimalText(json);
  if (!d || d->scale != 0) badValue(c, "a whole number");
  std::int64_t n = 0;
  for (char digit : d->digits) {
    n = n * 10 + (digit - '0');
    // Stops long before n could overflow on a very long literal. The cut-off value is still far
    // outside 32 bits, so the range check below refuses it.
    if (n > std::int64_t{1} << 40) break;
  }
  if (d->negative) n = -n;
  if (n < std::numeric_limits<std::int32_t>::min() || n > std::numeric_limits<std::int32_t>::max())
    throw Error(ErrorCode::Invalid, "the value is out of range for column " + c.name + " (" +
                                        columnTypeName(c.typeCode) + ")");
  return static_cast<std::int32_t>(n);
}

// A Large Number: any whole number of 64 bits, counted negative so that the
// most negative one fits too.
std::int64_t bigIntegerValue(const ColumnDef& c, const JsonValue& json) {
  const auto d = decimalText(json);
  if (!d || d->scale != 0) badValue(c, "a whole number");
  std::int64_t n = 0;
  for (char digit : d->digits) {
    const int v = digit - '0';
    // Tests whether n * 10 - v would fall below the minimum before computing it. With n at
    // -922337203685477580, a next digit 8 gives exactly the minimum and passes; for a 9 the limit
    // is -922337203685477579 and the value is refused.
    if (n < (std::numeric_limits<std::int64_t>::min() + v) / 10)
      throw Error(ErrorCode::Invalid, "the value is out of range for column " + c.name + " (" +
                                          columnTypeName(c.typeCode) + ")");
    n = n * 10 - v;
  }
  if (d->negative) return n;
  // The minimum has no positive counterpart, so 9223372036854775808 without a sign is refused
  // rather than negated.
  if (n == std::numeric_limits<std::int64_t>::min())
    throw Error(ErrorCode::Invalid, "the value is out of range for column " + c.name + " (" +
                                        columnTypeName(c.typeCode) + ")");
  return -n;
}

// Counts in ten-thousandths. The decimals are counted as written, so "1.50000" is refused although
// its last digits are zeros.
Currency currencyValue(const ColumnDef& c, const JsonValue& json) {
  constexpr std::size_t kCurrencyScale = 4;
  auto d = decimalText(json);
  if (!d || d->scale > kCurrencyScale) badValue(c, "a number with at most four decimals");
  // Padding to four decimals lets the digits be read as one whole number: "12.5" becomes "125000",
  // that is 125000 units.
  d->digits.append(kCurrencyScale - d->scale, '0');
  // Counted negative, so that the most negative amount fits too.
  std::int64_t units = 0;
  for (char digit : d->digits) {
    const int v = digit - '0';
    if (units < (std::numeric_limits<std::int64_t>::min() + v) / 10)
      throw Error(ErrorCode::Invalid, "the value is out of range for column " + c.name);
    units = units * 10 - v;
  }
  if (!d->negative && units == std::numeric_limits<std::int64_t>::min())
    throw Error(ErrorCode::Invalid, "the value is out of range for column " + c.name);
  return {d->negative ? units : -units};
}

// Scales the digits to the column's scale, then builds the 128-bit magnitude in four limbs. At
// scale 2, "1.5" becomes "150". The column's precision is not looked at here.
Decimal decimalValue(const ColumnDef& c, const JsonValue& json) {
  auto d = decimalText(json);
  if (!d || d->scale > c.scale)
    badValue(c, "a number with at most " + std::to_string(c.scale) + " decimals");
  d->digits.append(c.scale - d->scale, '0');
  Decimal out;
  out.scale = c.scale;
  for (char digit : d->digits) {
    std::uint64_t carry = static_cast<std::uint64_t>(digit - '0');
    // Multiplies the whole number by ten and adds the digit, from the last limb, the least
    // significant, to the first. A limb of 0xFFFFFFFF with carry 9 gives 0x9FFFFFFFF: 0xFFFFFFFF
    // stays and 9 moves on.
    for (auto limb = out.limbs.rbegin(); limb != out.limbs.rend(); ++limb) {
      const std::uint64_t v = std::uint64_t{*limb} * 10 + carry;
      *limb = static_cast<std::uint32_t>(v);
      carry = v >> 32;
    }
    // A carry out of the first limb means the number needs more than 128 bits.
    if (carry != 0) throw Error(ErrorCode::Invalid, "the value is out of range for column " + c.name);
  }
  // "-0.00" is stored as plain zero, so that zero has a single form.
  const bool zero = out.limbs == std::array<std::uint32_t, 4>{};
  out.negative = d->negative && !zero;
  return out;
}

// Parses straight into T, so a Single is rounded once from the decimal text and not by way of a
// double. A string other than the three names falls through to badValue().
template <class T>
T floatingValue(const ColumnDef& c, const JsonValue& json) {
  if (json.kind == JsonValue::Kind::String) {
    if (json.text == "NaN") return std::numeric_limits<T>::quiet_NaN();
    if (json.text == "Infinity") return std::numeric_limits<T>::infinity();
    if (json.text == "-Infinity") return -std::numeric_limits<T>::infinity();
  }
  T v{};
  if (json.kind == JsonValue::Kind::Number) {
    const char* end = json.text.data() + json.text.size();
    const auto r = std::from_chars(json.text.data(), end, v);
    if (r.ec == std::errc() && r.ptr == end) return v;
    if (r.ec == std::errc::result_out_of_range)
      throw Error(ErrorCode::Invalid, "the value is out of range for column " + c.name);
  }
  badValue(c, "a number or \"NaN\", \"Infinity\", \"-Infinity\"");
}

Guid guidValue(const ColumnDef& c, const JsonValue& json) {
  // {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}; the first three groups are
  // stored little-endian.
  static constexpr int kGroupBytes[] = {4, 2, 2, 2, 6};
  // 38 characters are 32 hex digits, four dashes and two braces. Checking the length first keeps
  // all the indexing below inside the text.
  const std::string& t = json.text;
  if (json.kind != JsonValue::Kind::String || t.size() != 38 || t.front() != '{' || t.back() != '}')
    badValue(c, "a GUID \"{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}\"");
  Guid g;
  std::size_t pos = 1, out = 0;
  for (int group = 0; group < 5; ++group) {
    const int n = kGroupBytes[group];
    for (int i = 0; i < n; ++i) {
      std::uint8_t byte = 0;
      const auto r = std::from_chars(t.data() + pos, t.data() + pos + 2, byte, 16);
      if (r.ec != std::errc() || r.ptr != t.data() + pos + 2)
        badValue(c, "a GUID \"{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}\"");
      // Reverses the bytes within each of the first three groups: "12345678" is stored as 78 56 34
      // 12. The last two groups keep their written order.
      const std::size_t at = group < 3 ? out + static_cast<std::size_t>(n - 1 - i) : out + static_cast<std::size_t>(i);
      g.bytes[at] = byte;
      pos += 2;
    }
    out += static_cast<std::size_t>(n);
    // No dash follows the fifth group; what stands there is the closing brace, checked already.
    if (group < 4 && t[pos++] != '-') badValue(c, "a GUID \"{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}\"");
  }
  return g;
}

// The object must have "$binary" as its only member. Text that fromBase64() does not take ends in
// the same error as a wrong shape.
Binary binaryValue(const ColumnDef& c, const JsonValue& json) {
  if (json.kind == JsonValue::Kind::Object && json.members.size() == 1 &&
      json.members[0].name == "$binary" && json.members[0].value.kind == JsonValue::Kind::String)
    if (auto bytes = fromBase64(json.members[0].value.text)) return *bytes;
  badValue(c, "{\"$binary\": \"<base64>\"}");
}

}  // namespace

JsonMembers parseJsonObject(std::string_view text) {
  JsonValue v = JsonParser(text).document();
  if (v.kind != JsonValue::Kind::Object) throw Error(ErrorCode::Invalid, "not a JSON object");
  return std::move(v.members);
}

// Turns the parser's Error into std::nullopt, for callers that only need to know whether the text
// is JSON; its message and position are lost.
std::optional<JsonValue> parseJsonValue(std::string_view text) {
  try {
    return JsonParser(text).document();
  } catch (const Error&) {
    return std::nullopt;
  }
}

Value valueFromJson(const ColumnDef& c, const JsonValue& json) {
  using K = JsonValue::Kind;
  // Null is accepted before the type is looked at, so it passes for every column, Yes/No included.
  if (json.kind == K::Null) return Null{};
  switch (c.type()) {
    case ColumnType::Boolean:
      if (json.kind != K::Bool) badValue(c, "true or false");
      return json.boolean;
    case ColumnType::Byte:
    case ColumnType::Integer:
    case ColumnType::Long: return integerValue(c, json);
    case ColumnType::BigInt: return bigIntegerValue(c, json);
    case ColumnType::Currency: return currencyValue(c, json);
    case ColumnType::Numeric: return decimalValue(c, json);
    case ColumnType::Single: return floatingValue<float>(c, json);
    case ColumnType::Double: return floatingValue<double>(c, json);
    case ColumnType::DateTime:
      // A raw day count may have an exponent, unlike the exact types, since it is read as a
      // double.
      if (json.kind == K::Number) return DateTime{floatingValue<double>(c, json)};
      if (json.kind == K::String)
        if (auto d = dateTimeFromIso(json.text)) return *d;
      badValue(c, "a date \"YYYY-MM-DDTHH:MM:SS\"");
    case ColumnType::Text:
    case ColumnType::Memo:
      if (json.kind != K::String) badValue(c, "a string");
      return json.text;
    case ColumnType::Guid: return guidValue(c, json);
    case ColumnType::ExtDateTime:
      // In the form the reader gives, so that it compares equal with it.
      if (json.kind == K::String)
        if (auto stored = extDateTimeFromIso(json.text)) return *extDateTimeToIso(*stored);
      badValue(c, "a date and time \"YYYY-MM-DDTHH:MM:SS\", to 100 ns \"YYYY-MM-DDTHH:MM:SS.fffffff\"");
    default: return binaryValue(c, json);
  }
}

std::optional<DateTime> dateTimeFromIso(std::string_view t) {
  using namespace std::chrono;
  // 'd' stands for a digit and every other character for itself. Once the text matches, field()
  // can read at fixed offsets and ignore the result of from_chars().
  constexpr std::string_view kShape = "dddd-dd-ddTdd:dd:dd";
  if (t.size() != kShape.size()) return std::nullopt;
  for (std::size_t i = 0; i < t.size(); ++i)
    if (kShape[i] == 'd' ? !isDigit(t[i]) : t[i] != kShape[i]) return std::nullopt;
  auto field = [&](std::size_t at, std::size_t n) {
    int v = 0;
    std::from_chars(t.data() + at, t.data() + at + n, v);
    return v;
  };
  const year_month_day date{year{field(0, 4)}, month{static_cast<unsigned>(field(5, 2))},
                            day{static_cast<unsigned>(field(8, 2))}};
  const int hours = field(11, 2), minutes = field(14, 2), seconds = field(17, 2);
  // ok() refuses days such as February 30 but accepts year 0, hence the separate test. 24:00:00
  // and a second of 60 are refused as well.
  if (!date.ok() || date.year() < year{1} || hours > 23 || minutes > 59 || seconds > 59)
    return std::nullopt;
  const double whole = static_cast<double>((sys_days{date} - sys_days{year{1899} / December / 30}).count());
  const double fraction = (hours * 3600 + minutes * 60 + seconds) / 86400.0;
  // The time of day always moves the number away from zero: 1900-01-01T18:00:00 is 2.75, and
  // 1899-12-28T12:00:00 is -2.5. Day 0 itself counts upwards.
  return DateTime{whole < 0 ? whole - fraction : whole + fraction};
}

}  // namespace jet
