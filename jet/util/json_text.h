// Writers of JSON text for the export (see json_export.h for the forms):
// each writes at `at`, into room the caller made, and returns the end of
// what it wrote. They work on raw room so that a row of the export is
// written without a length check or a call per character.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "jet/base/bytes.h"
#include "jet/base/value.h"

namespace jet::json {

// Room that a number, a Date/Time or a floating value can take.
constexpr std::size_t kMaxScalarChars = 40;

// Room a string literal of `utf8Bytes` bytes can take (every byte escaped).
constexpr std::size_t stringRoom(std::size_t utf8Bytes) { return 6 * utf8Bytes + 2; }

// The exact size of putString(utf8)'s literal.
std::size_t stringSize(std::string_view utf8);

namespace detail {
// "00" to "99", two characters each.
inline constexpr char kTwoDigits[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";
}  // namespace detail

inline char* putTwoDigits(char* at, std::uint32_t n) {
  std::memcpy(at, detail::kTwoDigits + 2 * n, 2);
  return at + 2;
}

// Decimal digits, two at a time from the end: called for every number of
// every row, so kept small enough to be written in place.
inline char* putInteger(char* at, std::int64_t n) {
  std::uint64_t magnitude = static_cast<std::uint64_t>(n);
  if (n < 0) {
    *at++ = '-';
    magnitude = ~magnitude + 1;
  }
  int digits = 1;
  for (std::uint64_t rest = magnitude; rest >= 10; rest /= 10) ++digits;
  char* const end = at + digits;
  char* p = end;
  while (magnitude >= 100) {
    p -= 2;
    std::memcpy(p, detail::kTwoDigits + 2 * (magnitude % 100), 2);
    magnitude /= 100;
  }
  if (magnitude >= 10)
    std::memcpy(p - 2, detail::kTwoDigits + 2 * magnitude, 2);
  else
    p[-1] = static_cast<char>('0' + magnitude);
  return end;
}

// The shortest text that reads back the same; not finite as a string.
char* putFloating(char* at, double d, bool single);

// A JSON string literal of UTF-8 text; room: stringRoom(utf8.size()).
char* putString(char* at, std::string_view utf8);

// The string literal of Jet 4 compressed text (`body`: the bytes after its
// FF FE mark) that stays in its one-byte run, each byte a character of
// U+0000..U+00FF, as the reader decodes it. nullptr when the text switches
// to two-byte runs (a 00 byte); room: stringRoom(body.size()).
char* putCompressedText(char* at, Bytes body);

// The string literal of Jet 4 text stored two bytes a character (UTF-16LE,
// no FF FE mark) whose characters all lie below U+0800, as the reader
// decodes it. nullptr for text with a character above (CJK, a surrogate:
// left to the reader) and for an odd count of bytes; room:
// stringRoom(body.size()).
char* putTwoByteText(char* at, Bytes body);

// Date/Time values as jsonValue() writes them: "YYYY-MM-DDTHH:MM:SS"
// quoted as dateTimeToIso() gives it, or the stored day count when that is
// no date in years 1..9999. The text of each day is kept in a table by day
// number, made once by dateTimeToIso(): a table's dates fall on a few
// thousand days.
class DateTimeWriter {
 public:
  DateTimeWriter();
  // Room: kMaxScalarChars.
  char* put(char* at, DateTime d);

 private:
  struct Slot {
    std::int32_t day;
    std::uint8_t length;  // 10, or 0 when the day is no date in years 1..9999
    char name[10];
  };
  static constexpr std::size_t kSlots = 1 << 14;
  static constexpr std::int32_t kEmpty = INT32_MIN;
  const Slot& slotOf(std::int32_t day) {
    const Slot& slot = slots_[static_cast<std::uint32_t>(day) % kSlots];
    return slot.day == day ? slot : fill(day);
  }
  const Slot& fill(std::int32_t day);
  std::vector<Slot> slots_;
};

}  // namespace jet::json
