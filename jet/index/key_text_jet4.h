// Jet 4 (Access 2000-2003) "General" text keys; used by key_text.cpp.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace jet {

// Whether `c` has a known code in the Jet 4 General order.
bool generalLegacyKnows(char32_t c);

// Appends the key of `text` (already cut to what Access keys, every
// character known) in the Jet 4 General order.
void appendGeneralLegacyKey(const std::u32string& text, bool ascending,
                            std::vector<std::uint8_t>& out);

}  // namespace jet
