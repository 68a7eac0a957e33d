// Index keys of Text and Memo values in Access's "General" sort order.
//
// An index does not hold the text itself but a sort key: one or two code
// bytes per character (letters fold case, accented letters share the code of
// their base letter), a terminator, and then what tells accented letters and
// some punctuation apart. Comparing these keys byte by byte gives Access's
// alphabetical order, so keys must be produced exactly as Access produces
// them or a seek misses rows and Access itself sees a damaged index.
//
// The codes are not derived from a rule: Access uses a table. The tables in
// key_text.cpp were learned from index pages Access wrote (see the comments
// there), and a character the engine has never seen Access encode has no
// code here. For such text appendTextKey() says "cannot encode exactly" by
// returning false; the writer then refuses to change rows of that table
// rather than leave its index stale.
#pragma once

#include <cstdint>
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
  // Jet 4 "General" (LCID 1033), the order of Access 2000-2003.
  GeneralLegacy,
  // Any other sort order: no key can be made.
  Unsupported,
};

// The collation of a text column's keys. `sortOrder` is the column's LCID;
// `codePage` the code page its text is stored in (Jet 3; the column's own or
// else the database's).
TextCollation textCollationFor(JetVersion version, std::uint16_t sortOrder,
                               std::uint16_t codePage);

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
