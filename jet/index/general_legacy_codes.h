// What each character contributes to a Jet 4 "General" text key.
//
// Access 2000-2003 give every character of the Basic Multilingual Plane one
// of a few treatments (see key_text_jet4.cpp for how they combine into a
// key). The per-character data is not a rule but a table of 65 536 entries;
// it was learned once from the index pages of a sample file and is kept as
// a compact list of runs (general_legacy_code_runs.cpp, written by
// tools/gen_text_keys). Characters the sample did not show stay Unknown, and
// a text holding one cannot be keyed exactly.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace jet {

enum class LegacyCharKind : std::uint8_t {
  Unknown = 0,        // no key can be made for text holding it
  Ignored = 1,        // leaves no trace in the key
  Simple = 2,         // sort bytes only
  International = 3,  // sort bytes, and extra bytes (accents) after the text
  Unprintable = 4,    // no sort bytes; its code and position go at the end
  ExtraModifier = 5,  // no sort bytes; adds to the previous character's extra byte
  Kana = 6,           // sort bytes, extra bytes maybe, and a two-bit flag of its own
};

struct LegacyCharCode {
  LegacyCharKind kind = LegacyCharKind::Unknown;
  std::uint8_t sortLength = 0;                // Simple, International, Kana: 1-4
  std::array<std::uint8_t, 4> sortBytes{};
  std::uint8_t extraLength = 0;               // International: 1-2, Kana: 0-1
  std::array<std::uint8_t, 2> extraBytes{};
  // Unprintable: its code. ExtraModifier: the amount. Kana: its flag (2 for
  // the small forms, 3 for the others).
  std::uint8_t special = 0;

  friend bool operator==(const LegacyCharCode&, const LegacyCharCode&) = default;
};

// The code of BMP character `c` (Unknown for anything above U+FFFF).
LegacyCharCode generalLegacyCode(char32_t c);
// The same in the newer General order of Access 2010 and later (sort order
// version 1), whose keys have the same layout with other codes; learned
// the same way from another sample (general_2010_code_runs.cpp).
LegacyCharCode general2010Code(char32_t c);

// --- The run list ------------------------------------------------------------
//
// The table is a byte string of runs that cover U+0000 to U+FFFF in order.
// A run is: one byte (bits 0-2 the kind, bit 3 "the sort bytes step", bits
// 4-5 the sort length less one, bits 6-7 the extra length), the number of
// characters as a base-128 varint (low groups first, high bit = more), the
// first character's sort bytes, the extra bytes, and for Unprintable,
// ExtraModifier and Kana the special byte. Every character of a run has the
// same code, except that in a stepping run each one's sort bytes are the
// next after the previous one's, counting each byte but the first from 02
// to FF (00 and 01 end sections of a key and never occur in sort bytes).

struct LegacyCodeRun {
  char32_t first = 0;
  std::uint32_t count = 0;
  bool steps = false;
  LegacyCharCode code;
};

// Parses a run list. Throws Error(Corrupt) when it is malformed or does not
// cover the whole plane exactly.
std::vector<LegacyCodeRun> parseLegacyCodeRuns(std::span<const std::uint8_t> bytes);

// The run list's bytes for `runs` (which must cover the plane in order).
std::vector<std::uint8_t> serializeLegacyCodeRuns(const std::vector<LegacyCodeRun>& runs);

// The code of the character `offset` places into `run`.
LegacyCharCode codeInRun(const LegacyCodeRun& run, std::uint32_t offset);

// Moves `code`'s sort bytes `steps` places on, as a stepping run does.
// Returns false when that leaves their range (the first byte past FF) or
// they are not sort bytes of a stepping run.
bool advanceSortBytes(LegacyCharCode& code, std::uint32_t steps);

// The run lists learned from the samples (general_legacy_code_runs.cpp,
// general_2010_code_runs.cpp).
std::span<const std::uint8_t> generalLegacyCodeRuns();
std::span<const std::uint8_t> general2010CodeRuns();

}  // namespace jet
