// The per-character codes of Jet 4 "General" text keys, read from their run
// list (see general_legacy_codes.h).
#include "jet/index/general_legacy_codes.h"

#include <algorithm>
#include <string>

#include "jet/base/bytes.h"

namespace jet {
namespace {

// Looks up a character's key code in a sorted list of runs, one list for each of the two General
// orders. Each list is parsed on first use and kept; a lookup goes through codeIn to the run
// holding the character, and codeInRun moves the sort bytes on if that run steps. The parser
// proves that the runs cover the plane without a gap, and codeIn relies on this. The serializer
// writes the same layout back.
constexpr char32_t kPlaneEnd = 0x10000;
constexpr std::uint8_t kKindMask = 0x07;
constexpr std::uint8_t kStepsBit = 0x08;
constexpr unsigned kSortLengthShift = 4;
constexpr unsigned kExtraLengthShift = 6;
constexpr std::uint8_t kLowestSortByte = 0x02;  // after the first byte
constexpr std::uint64_t kSortByteRadix = 0x100 - kLowestSortByte;

// The parser and the serializer both ask this and hasSpecial which fields follow a run's head, so
// the two stay in step.
bool hasSortBytes(LegacyCharKind kind) {
  return kind == LegacyCharKind::Simple || kind == LegacyCharKind::International ||
         kind == LegacyCharKind::Kana;
}

bool hasSpecial(LegacyCharKind kind) {
  return kind == LegacyCharKind::Unprintable || kind == LegacyCharKind::ExtraModifier ||
         kind == LegacyCharKind::Kana;
}

class RunReader {
 public:
  explicit RunReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  bool done() const { return pos_ == bytes_.size(); }
  std::uint8_t byte() {
    if (pos_ >= bytes_.size()) throwCorrupt("the text key code list ends inside a run");
    return bytes_[pos_++];
  }
  // At most three groups of seven bits, enough for the largest count: 80 80 04 gives 4 << 14 =
  // 65536. A third byte with its high bit set is refused.
  std::uint32_t varint() {
    std::uint32_t value = 0;
    for (unsigned shift = 0; shift < 21; shift += 7) {
      const std::uint8_t b = byte();
      value |= static_cast<std::uint32_t>(b & 0x7F) << shift;
      if ((b & 0x80) == 0) return value;
    }
    throwCorrupt("the text key code list holds an overlong count");
  }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t pos_ = 0;
};

// A parse that throws leaves the static unset, so the next call parses again.
const std::vector<LegacyCodeRun>& legacyRuns() {
  static const std::vector<LegacyCodeRun> runs = parseLegacyCodeRuns(generalLegacyCodeRuns());
  return runs;
}

const std::vector<LegacyCodeRun>& runs2010() {
  static const std::vector<LegacyCodeRun> runs = parseLegacyCodeRuns(general2010CodeRuns());
  return runs;
}

LegacyCharCode codeIn(const std::vector<LegacyCodeRun>& runs, char32_t c) {
  // Without this the last run would answer for characters beyond its end.
  if (c >= kPlaneEnd) return {};
  // Finds the first run starting after `c`; the one before it holds `c`. With runs starting at 0,
  // 10 and 50, character 12 falls in the second at offset 2. std::prev is valid because a parsed
  // list has a run starting at 0.
  auto it = std::upper_bound(runs.begin(), runs.end(), c,
                             [](char32_t value, const LegacyCodeRun& run) { return value < run.first; });
  const LegacyCodeRun& run = *std::prev(it);
  return codeInRun(run, static_cast<std::uint32_t>(c - run.first));
}

}  // namespace

// Example: 10 FF moved on by 1 is 16 * 254 + 253 + 1 = 4318 = 17 * 254 + 0, written back as 11 02.
bool advanceSortBytes(LegacyCharCode& code, std::uint32_t steps) {
  // The sort bytes as one number: the first byte, then base 254 digits.
  std::uint64_t value = code.sortBytes[0];
  for (std::size_t i = 1; i < code.sortLength; ++i) {
    if (code.sortBytes[i] < kLowestSortByte) return false;
    value = value * kSortByteRadix + (code.sortBytes[i] - kLowestSortByte);
  }
  value += steps;
  // Runs from the last byte down to the second, leaving in `value` what belongs in the first.
  for (std::size_t i = code.sortLength; i-- > 1;) {
    code.sortBytes[i] = static_cast<std::uint8_t>(value % kSortByteRadix + kLowestSortByte);
    value /= kSortByteRadix;
  }
  // By now the later bytes are already overwritten, so after this failure `code` must not be used.
  if (value > 0xFF) return false;
  code.sortBytes[0] = static_cast<std::uint8_t>(value);
  return true;
}

// The offset matters only in a stepping run and is not compared with the run's count.
LegacyCharCode codeInRun(const LegacyCodeRun& run, std::uint32_t offset) {
  LegacyCharCode code = run.code;
  if (run.steps && !advanceSortBytes(code, offset))
    throwCorrupt("a run of the text key code list steps past its sort bytes' range");
  return code;
}

std::vector<LegacyCodeRun> parseLegacyCodeRuns(std::span<const std::uint8_t> bytes) {
  std::vector<LegacyCodeRun> runs;
  RunReader in(bytes);
  char32_t next = 0;
  while (!in.done()) {
    LegacyCodeRun run;
    const std::uint8_t head = in.byte();
    const auto kindValue = static_cast<std::uint8_t>(head & kKindMask);
    // Three bits can hold 7, one more than the last kind, so this comes before the cast.
    if (kindValue > static_cast<std::uint8_t>(LegacyCharKind::Kana))
      throwCorrupt("the text key code list names an unknown kind " + std::to_string(kindValue));
    LegacyCharCode& code = run.code;
    code.kind = static_cast<LegacyCharKind>(kindValue);
    run.steps = (head & kStepsBit) != 0;
    // A run's start is not stored; it is the sum of the counts before it.
    run.first = next;
    run.count = in.varint();
    // An empty run would share its start with the next one and upset the search.
    if (run.count == 0 || run.first + run.count > kPlaneEnd)
      throwCorrupt("a run of the text key code list leaves the plane");
    if (hasSortBytes(code.kind)) {
      // A head of 5B reads as kind 3, stepping, two sort bytes and one extra byte.
      code.sortLength = static_cast<std::uint8_t>(((head >> kSortLengthShift) & 0x3) + 1);
      for (std::size_t i = 0; i < code.sortLength; ++i) code.sortBytes[i] = in.byte();
    }
    code.extraLength = static_cast<std::uint8_t>(head >> kExtraLengthShift);
    // Two bits can say 3 but the array holds 2, so the check must precede the copy.
    if (code.extraLength > code.extraBytes.size())
      throwCorrupt("a run of the text key code list has too many extra bytes");
    for (std::size_t i = 0; i < code.extraLength; ++i) code.extraBytes[i] = in.byte();
    if (hasSpecial(code.kind)) code.special = in.byte();
    // The last character steps furthest; if it fits, those before it do too.
    if (run.steps && run.count > 1) (void)codeInRun(run, run.count - 1);  // stays in range
    next += run.count;
    runs.push_back(run);
  }
  // Runs cannot pass the end, so this catches a list that stops short, an empty one included.
  if (next != kPlaneEnd) throwCorrupt("the text key code list does not cover the plane");
  return runs;
}

std::vector<std::uint8_t> serializeLegacyCodeRuns(const std::vector<LegacyCodeRun>& runs) {
  std::vector<std::uint8_t> out;
  for (const LegacyCodeRun& run : runs) {
    const LegacyCharCode& code = run.code;
    std::uint8_t head = static_cast<std::uint8_t>(code.kind);
    if (run.steps) head |= kStepsBit;
    // Other kinds have a sort length of 0, and 0 - 1 shifted would set the extra-length bits as
    // well.
    if (hasSortBytes(code.kind))
      head |= static_cast<std::uint8_t>((code.sortLength - 1) << kSortLengthShift);
    head |= static_cast<std::uint8_t>(code.extraLength << kExtraLengthShift);
    out.push_back(head);
    std::uint32_t count = run.count;
    // Low group first: a count of 300 becomes AC 02.
    do {
      const auto group = static_cast<std::uint8_t>(count & 0x7F);
      count >>= 7;
      out.push_back(count != 0 ? static_cast<std::uint8_t>(group | 0x80) : group);
    } while (count != 0);
    if (hasSortBytes(code.kind))
      out.insert(out.end(), code.sortBytes.begin(), code.sortBytes.begin() + code.sortLength);
    out.insert(out.end(), code.extraBytes.begin(), code.extraBytes.begin() + code.extraLength);
    if (hasSpecial(code.kind)) out.push_back(code.special);
  }
  return out;
}

LegacyCharCode generalLegacyCode(char32_t c) { return codeIn(legacyRuns(), c); }

LegacyCharCode general2010Code(char32_t c) { return codeIn(runs2010(), c); }

}  // namespace jet
