// JSON text writers of the export (see json_text.h).
#include "jet/util/json_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>

namespace jet::json {
namespace {

constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;

// Nonzero when some byte of `w` is below `n` (n at most 0x80).
constexpr std::uint64_t anyBelow(std::uint64_t w, std::uint64_t n) { return (w - n * kOnes) & ~w & kHighBits; }
constexpr std::uint64_t anyEqual(std::uint64_t w, std::uint64_t c) { return anyBelow(w ^ (c * kOnes), 1); }

// Whether one of eight bytes must be escaped in a JSON string: control
// characters, DEL, the quote and the backslash (bytes from 0x80 never are).
constexpr bool anyToEscape(std::uint64_t w) {
  return (anyBelow(w, 0x20) | anyEqual(w, 0x7F) | anyEqual(w, '"') | anyEqual(w, '\\')) != 0;
}

constexpr bool toEscape(unsigned char c) { return c < 0x20 || c == 0x7F || c == '"' || c == '\\'; }

std::uint64_t eightBytes(const void* from) {
  std::uint64_t w;
  std::memcpy(&w, from, sizeof w);
  return w;
}

// Whether a word of text is ASCII that needs no escape (a 00 byte is below 0x20).
template <class Word>
constexpr bool plainAscii(Word w) {
  constexpr Word ones = static_cast<Word>(~Word{0}) / 0xFF, high = ones * 0x80;
  auto anyBelowIn = [](Word v, Word n) { return static_cast<Word>((v - n * ones) & ~v & high); };
  return (w & high) == 0 && (anyBelowIn(w, 0x20) | anyBelowIn(w ^ (0x7F * ones), 1) |
                             anyBelowIn(w ^ ('"' * ones), 1) | anyBelowIn(w ^ ('\\' * ones), 1)) == 0;
}

// Copies `size` bytes (at least a word) a word at a time, the last word
// overlapping the one before it, while they are plainAscii(). Returns
// whether all were.
template <class Word>
bool copyPlainAscii(char* to, const std::uint8_t* from, std::size_t size) {
  const std::size_t last = size - sizeof(Word);
  for (std::size_t i = 0;; i += sizeof(Word)) {
    const std::size_t at = std::min(i, last);
    Word w;
    std::memcpy(&w, from + at, sizeof w);
    if (!plainAscii(w)) return false;
    std::memcpy(to + at, &w, sizeof w);
    if (at == last) return true;
  }
}

char* putEscaped(char* at, unsigned char c) {
  *at++ = '\\';
  switch (c) {
    case '"': *at++ = '"'; break;
    case '\\': *at++ = '\\'; break;
    case '\b': *at++ = 'b'; break;
    case '\f': *at++ = 'f'; break;
    case '\n': *at++ = 'n'; break;
    case '\r': *at++ = 'r'; break;
    case '\t': *at++ = 't'; break;
    default: {
      static constexpr char kHex[] = "0123456789abcdef";
      std::memcpy(at, "u00", 3);
      at[3] = kHex[c >> 4];
      at[4] = kHex[c & 0xF];
      at += 5;
    }
  }
  return at;
}

char* putQuoted(char* at, std::string_view text) {
  *at++ = '"';
  std::memcpy(at, text.data(), text.size());
  at += text.size();
  *at++ = '"';
  return at;
}

// The general form: what dateTimeToIso() gives, or the day count.
char* putDateTimeByIso(char* at, DateTime d) {
  const std::string iso = dateTimeToIso(d);
  return iso.empty() ? putFloating(at, d.days, false) : putQuoted(at, iso);
}

}  // namespace

std::size_t stringSize(std::string_view utf8) {
  std::size_t size = utf8.size() + 2;
  char escape[6];
  for (const char c : utf8) {
    const auto u = static_cast<unsigned char>(c);
    if (toEscape(u)) size += static_cast<std::size_t>(putEscaped(escape, u) - escape) - 1;
  }
  return size;
}

char* putFloating(char* at, double d, bool single) {
  if (std::isnan(d)) return putQuoted(at, "NaN");
  if (std::isinf(d)) return putQuoted(at, d > 0 ? "Infinity" : "-Infinity");
  if (single) return std::to_chars(at, at + kMaxScalarChars, static_cast<float>(d)).ptr;
  return std::to_chars(at, at + kMaxScalarChars, d).ptr;
}

char* putString(char* at, std::string_view utf8) {
  *at++ = '"';
  const char* from = utf8.data();
  const char* const end = from + utf8.size();
  while (end - from >= 8 && !anyToEscape(eightBytes(from))) {
    std::memcpy(at, from, 8);
    at += 8;
    from += 8;
  }
  for (; from < end; ++from) {
    const auto c = static_cast<unsigned char>(*from);
    if (toEscape(c))
      at = putEscaped(at, c);
    else
      *at++ = static_cast<char>(c);
  }
  *at++ = '"';
  return at;
}

namespace {

// A character below U+0800: ASCII as it is or escaped, the rest in two
// bytes of UTF-8.
char* putCharBelow0800(char* at, unsigned c) {
  if (c >= 0x80) {
    *at++ = static_cast<char>(0xC0 | (c >> 6));
    *at++ = static_cast<char>(0x80 | (c & 0x3F));
  } else if (toEscape(static_cast<unsigned char>(c))) {
    at = putEscaped(at, static_cast<unsigned char>(c));
  } else {
    *at++ = static_cast<char>(c);
  }
  return at;
}

}  // namespace

char* putCompressedText(char* at, Bytes body) {
  const std::size_t size = body.size();
  const bool plain = size >= 8   ? copyPlainAscii<std::uint64_t>(at + 1, body.data(), size)
                     : size >= 4 ? copyPlainAscii<std::uint32_t>(at + 1, body.data(), size)
                                 : false;
  if (plain) {
    at[0] = '"';
    at[size + 1] = '"';
    return at + size + 2;
  }
  *at++ = '"';
  for (const std::uint8_t c : body) {
    if (c == 0) return nullptr;
    at = putCharBelow0800(at, c);  // U+0001..U+00FF
  }
  *at++ = '"';
  return at;
}

char* putTwoByteText(char* at, Bytes body) {
  if (body.size() % 2 != 0) return nullptr;
  *at++ = '"';
  for (std::size_t i = 0; i < body.size(); i += 2) {
    const unsigned unit = body[i] | (unsigned{body[i + 1]} << 8);
    if (unit >= 0x800) return nullptr;
    at = putCharBelow0800(at, unit);
  }
  *at++ = '"';
  return at;
}

DateTimeWriter::DateTimeWriter() : slots_(kSlots, Slot{kEmpty, 0, {}}) {}

const DateTimeWriter::Slot& DateTimeWriter::fill(std::int32_t day) {
  Slot& slot = slots_[static_cast<std::uint32_t>(day) % kSlots];
  const std::string iso = dateTimeToIso(DateTime{static_cast<double>(day)});
  slot.length = iso.empty() ? 0 : sizeof slot.name;
  if (!iso.empty()) std::memcpy(slot.name, iso.data(), sizeof slot.name);
  slot.day = day;
  return slot;
}

char* DateTimeWriter::put(char* at, DateTime d) {
  // dateTimeToIso()'s split into a day and rounded seconds, in integers:
  // within its range of days the casts truncate as std::trunc() does, and
  // adding one where the fraction left is at least a half rounds halves
  // away from zero as std::llround() does.
  if (!(std::fabs(d.days) <= 3.0e6)) return putDateTimeByIso(at, d);
  auto whole = static_cast<std::int32_t>(d.days);
  const double seconds = std::fabs(d.days - static_cast<double>(whole)) * 86400.0;
  auto rounded = static_cast<std::int32_t>(seconds);
  if (seconds - static_cast<double>(rounded) >= 0.5) ++rounded;
  if (rounded >= 86400) {  // rounding reached midnight: the next calendar day
    rounded -= 86400;
    ++whole;
  }
  const Slot& slot = slotOf(whole);
  if (slot.length == 0) return putDateTimeByIso(at, d);
  *at++ = '"';
  std::memcpy(at, slot.name, sizeof slot.name);
  at += sizeof slot.name;
  *at++ = 'T';
  const auto time = static_cast<std::uint32_t>(rounded);
  at = putTwoDigits(at, time / 3600);
  *at++ = ':';
  at = putTwoDigits(at, time / 60 % 60);
  *at++ = ':';
  at = putTwoDigits(at, time % 60);
  *at++ = '"';
  return at;
}

}  // namespace jet::json
