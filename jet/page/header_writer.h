// Writing the database header (page 0) of a new Access 2000 (Jet 4) file,
// or of a new Access 2007 or 2010 (.accdb) one.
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
// 2000 writes into every new file. An .accdb header differs in four places
// only, as those of Access's own files do: the engine name ("Standard ACE
// DB"), the version byte, the value at 0x6A (0x11A6 in every Access 2007 and
// 2010 file) and, in a 2010 file, the version of the sort order (1, the
// newer General order) at 0x71, repeated at 0x15.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "jet/base/value.h"
#include "jet/page/header.h"

namespace jet {

struct NewHeader {
  DateTime created;
  FileFormat format = FileFormat::Jet4;  // Jet4, Ace12 or Ace14
  // TDEF pages of MSysObjects, MSysACEs, MSysQueries and MSysRelationships.
  std::array<std::uint32_t, 4> systemTablePages{2, 3, 4, 5};
};

// The sort order version the columns of a new file of `format` get: 1 for
// Access 2010 files, else 0.
std::uint8_t newSortOrderVersion(FileFormat format);

// The 4096 bytes of page 0. Throws Error(Invalid) for a format other than
// Jet4, Ace12 and Ace14.
std::vector<std::uint8_t> encodeJet4Header(const NewHeader& header);

}  // namespace jet
