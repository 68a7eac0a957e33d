// Jet 4 "General" text keys: how the characters' codes (general_legacy_codes.h)
// combine into the key Access writes.
//
// A key is, in order:
//   - the sort bytes of every character, then 01;
//   - the extra bytes (accents and the like): for each character that has
//     them, a 02 for every earlier character with sort bytes but none of
//     its own, then its extra bytes; a modifier (a combining accent) adds
//     to the last extra byte instead; trailing bytes of 00-02 are dropped;
//   - only when the text holds kana or unprintable characters: 01 01, then
//     for kana their flags (three two-bit flags to a byte under a leading
//     10 bit, trailing "3" flags dropped) and FF 02 80 FF 80, then for
//     unprintable characters (FF first when kana flags came before) 01 and
//     for each its position (see unprintablePosition()) as two big-endian
//     bytes with the high bit set, 06, and its code.
// The key ends in 00. A descending key is the ascending one and a 00, all
// inverted, then 00. Access 2000 wrote "-1" as 38 01 01 01 01 80 07 06 82 00.
// The layout was checked on every index entry of the sample the codes were
// learned from (each character alone, and words mixing the commoner kinds).
// What the sample does not show - a modifier after a letter, several kana
// flags, ignorable characters inside a text - follows the layout the
// Jackcess project documents for the format; a letter and a combining
// accent key like the precomposed letter, as they should.
#include "jet/index/key_text_jet4.h"

#include "jet/index/general_legacy_codes.h"

namespace jet {
namespace {

constexpr std::uint8_t kSectionEnd = 0x01;
constexpr std::uint8_t kKeyEnd = 0x00;
constexpr std::uint8_t kNoExtraPlaceholder = 0x02;
constexpr std::uint8_t kHighestDroppedExtra = 0x02;
constexpr std::uint8_t kKanaFlagsStart = 0x80;
constexpr std::uint8_t kKanaFlagDropped = 0x03;
constexpr std::uint8_t kKanaFlagsEnd[] = {0xFF, 0x02, 0x80, 0xFF, 0x80};
constexpr std::uint8_t kKanaBeforeUnprintable = 0xFF;
constexpr std::uint8_t kUnprintableMark = 0x06;
constexpr unsigned kUnprintableFirstPosition = 7;
constexpr unsigned kUnprintablePositionStep = 4;
constexpr unsigned kUnprintablePositionFlag = 0x8000;

// Section 2 as it grows: its bytes, the characters they stand for, and
// whether it began with a modifier that had no character to modify.
class ExtraSection {
 public:
  bool started() const { return started_; }
  std::size_t size() const { return bytes_.size(); }
  unsigned characters() const { return characters_; }
  unsigned leadingModifiers() const { return leadingModifiers_; }

  // The extra bytes of the character at sort position `position`.
  void add(unsigned position, const std::uint8_t* extra, std::size_t length) {
    fillTo(position);
    bytes_.insert(bytes_.end(), extra, extra + length);
    ++characters_;
  }

  // A modifier after the character at sort position `position` - 1: it adds
  // to the last extra byte, or stands alone when there is none yet.
  void modify(unsigned position, std::uint8_t amount) {
    fillTo(position);
    if (bytes_.empty()) {
      bytes_.push_back(amount);
      leadingModifiers_ = 1;
    } else {
      bytes_.back() = static_cast<std::uint8_t>(bytes_.back() + amount);
    }
  }

  void appendTo(std::vector<std::uint8_t>& out) {
    while (!bytes_.empty() && bytes_.back() <= kHighestDroppedExtra) bytes_.pop_back();
    out.insert(out.end(), bytes_.begin(), bytes_.end());
  }

 private:
  void fillTo(unsigned position) {
    started_ = true;
    if (characters_ >= position) return;
    bytes_.insert(bytes_.end(), position - characters_, kNoExtraPlaceholder);
    characters_ = position;
  }

  std::vector<std::uint8_t> bytes_;
  unsigned characters_ = 0;
  unsigned leadingModifiers_ = 0;
  bool started_ = false;
};

// Where an unprintable character stands: counted in extra bytes once the
// extra section has begun (so a character with two extra bytes counts
// twice), else in characters with sort bytes before it.
unsigned unprintablePosition(unsigned sortPosition, const ExtraSection& extras) {
  const unsigned counted =
      extras.started() ? static_cast<unsigned>(extras.size()) + (sortPosition - extras.characters()) -
                             extras.leadingModifiers()
                       : sortPosition;
  return (kUnprintableFirstPosition + kUnprintablePositionStep * counted) | kUnprintablePositionFlag;
}

void appendKanaFlags(std::vector<std::uint8_t> flags, std::vector<std::uint8_t>& out) {
  while (!flags.empty() && flags.back() == kKanaFlagDropped) flags.pop_back();
  for (std::size_t i = 0; i < flags.size(); i += 3) {
    std::uint8_t packed = kKanaFlagsStart;
    for (std::size_t k = 0; k < 3 && i + k < flags.size(); ++k)
      packed = static_cast<std::uint8_t>(packed | (flags[i + k] << (4 - 2 * k)));
    out.push_back(packed);
  }
  out.insert(out.end(), std::begin(kKanaFlagsEnd), std::end(kKanaFlagsEnd));
}

}  // namespace

bool generalLegacyKnows(char32_t c) {
  return generalLegacyCode(c).kind != LegacyCharKind::Unknown;
}

bool general2010Knows(char32_t c) {
  return general2010Code(c).kind != LegacyCharKind::Unknown;
}

void appendGeneralLegacyKey(const std::u32string& text, bool ascending,
                            std::vector<std::uint8_t>& out, bool order2010) {
  const auto codeOf = order2010 ? general2010Code : generalLegacyCode;
  const std::size_t start = out.size();
  ExtraSection extras;
  std::vector<std::uint8_t> unprintables;
  std::vector<std::uint8_t> kanaFlags;
  unsigned sortPosition = 0;  // characters with sort bytes so far
  for (char32_t c : text) {
    const LegacyCharCode code = codeOf(c);
    const unsigned position = sortPosition;
    out.insert(out.end(), code.sortBytes.begin(), code.sortBytes.begin() + code.sortLength);
    if (code.sortLength > 0) ++sortPosition;
    if (code.extraLength > 0) extras.add(position, code.extraBytes.data(), code.extraLength);
    switch (code.kind) {
      case LegacyCharKind::ExtraModifier:
        extras.modify(position, code.special);
        break;
      case LegacyCharKind::Unprintable: {
        const unsigned at = unprintablePosition(position, extras);
        unprintables.insert(unprintables.end(),
                            {static_cast<std::uint8_t>(at >> 8), static_cast<std::uint8_t>(at & 0xFF),
                             kUnprintableMark, code.special});
        break;
      }
      case LegacyCharKind::Kana:
        kanaFlags.push_back(code.special);
        break;
      default:
        break;
    }
  }
  out.push_back(kSectionEnd);
  extras.appendTo(out);
  if (!kanaFlags.empty() || !unprintables.empty()) {
    out.insert(out.end(), {kSectionEnd, kSectionEnd});
    if (!kanaFlags.empty()) {
      appendKanaFlags(std::move(kanaFlags), out);
      if (!unprintables.empty()) out.push_back(kKanaBeforeUnprintable);
    }
    if (!unprintables.empty()) {
      out.push_back(kSectionEnd);
      out.insert(out.end(), unprintables.begin(), unprintables.end());
    }
  }
  if (!ascending) {
    out.push_back(kKeyEnd);
    for (std::size_t i = start; i < out.size(); ++i) out[i] = static_cast<std::uint8_t>(~out[i]);
  }
  out.push_back(kKeyEnd);
}

}  // namespace jet
