// Index keys of Text and Memo values in Access's "General" sort order.
//
// An index does not hold the text itself but a sort key: code bytes per
// character (letters fold case, accented letters share the code of their
// base letter), a terminator, and then what tells accented letters and some
// punctuation apart. Comparing these keys byte by byte gives Access's
// alphabetical order, so keys must be produced exactly as Access produces
// them or a seek misses rows and Access itself sees a damaged index.
//
// The codes are not derived from a rule: Access uses tables. The Jet 3 one
// (key_text.cpp) was learned from index pages Access 97 wrote; the Jet 4 one
// and that of Access 2010 and later cover the whole Basic Multilingual Plane
// and were learned from samples made for the purpose (general_legacy_codes.h). A character without a code
// there (outside the plane, or outside a Jet 3 file's code page) makes
// appendTextKey() say "cannot encode exactly" by returning false; the writer
// then refuses the change rather than leave an index stale.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "jet/base/format.h"

namespace jet {

// The text orders this engine can make keys for.
enum class TextCollation {
  // Jet 3 "General" (LCID 1033) over Windows-1252 text.
  General97,
  // Jet 3 "General" over another code page: only ASCII has a known code.
  General97Ascii,
  // Jet 4 "General" (LCID 1033), the order of Access 2000-2007 ("General
  // Legacy" since Access 2010).
  GeneralLegacy,
  // "General" (LCID 1033, sort order version 1), the order of Access 2010
  // and later: the Jet 4 layout with codes of its own.
  General2010,
  // Any other sort order: no key can be made.
  Unsupported,
};

// The collation of a text column's keys. `sortOrder` is the column's LCID
// and `sortOrderVersion` the version stored with it (Jet 4 and ACE);
// `codePage` the code page its text is stored in (Jet 3; the column's own or
// else the database's).
TextCollation textCollationFor(JetVersion version, std::uint16_t sortOrder,
                               std::uint16_t codePage, std::uint8_t sortOrderVersion = 0);

// "sort order 1053 (Swedish)": the LCID and, for the orders Access offers,
// the language whose order it is; with a version of 1, that of Access 2010
// and later.
std::string describeSortOrder(std::uint16_t sortOrder, std::uint8_t sortOrderVersion = 0);

// Appends the key of a non-null text value (everything after the column's
// flag byte). Only the first 255 characters count and trailing spaces are
// ignored, as in Access. Descending keys are the ascending ones with every
// bit inverted. Returns false and leaves `out` unchanged when the text holds
// a character without a known code, or is not valid UTF-8.
bool appendTextKey(TextCollation collation, std::string_view utf8, bool ascending,
                   std::vector<std::uint8_t>& out);

// Whether `c` has a known code in `collation`.
bool textKeyKnows(TextCollation collation, char32_t c);

}  // namespace jet
