// Jet 4 (Access 2000-2007) "General" text keys, and those of the newer
// General order of Access 2010 and later, laid out alike; used by
// key_text.cpp.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace jet {

// Whether `c` has a known code in the Jet 4 General order.
bool generalLegacyKnows(char32_t c);

// Whether `c` has a known code in the General order of Access 2010.
bool general2010Knows(char32_t c);

// Appends the key of `text` (already cut to what Access keys, every
// character known) in the Jet 4 General order, or with `order2010` in the
// newer one.
void appendGeneralLegacyKey(const std::u32string& text, bool ascending,
                            std::vector<std::uint8_t>& out, bool order2010 = false);

}  // namespace jet
