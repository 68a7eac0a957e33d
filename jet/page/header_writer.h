// Writing the database header (page 0) of a new Access 2000 (Jet 4) file.
//
// The header holds, besides the engine name and version: where the
// database's two page maps are (rows 0 and 1 of page 1), the definition
// pages of the four tables the engine itself keeps (MSysObjects, MSysACEs,
// MSysQueries, MSysRelationships), the code page (1252) and sort order
// (General, LCID 1033) of the database, no encoding key, an empty database
// password and the creation date. The bytes from 0x18 on (128 of them) are
// stored XOR-ed with the fixed RC4 key stream that decodeHeader() removes;
// the empty password is stored as the creation date's mask, as Access
// stores it. A few fields whose meaning is not known get the values Access
// 2000 writes into every new file.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "jet/base/value.h"

namespace jet {

struct NewHeader {
  DateTime created;
  // TDEF pages of MSysObjects, MSysACEs, MSysQueries and MSysRelationships.
  std::array<std::uint32_t, 4> systemTablePages{2, 3, 4, 5};
};

// The 4096 bytes of page 0.
std::vector<std::uint8_t> encodeJet4Header(const NewHeader& header);

}  // namespace jet
