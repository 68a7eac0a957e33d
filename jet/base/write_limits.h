// The sizes the writer keeps to in each format, as Access keeps to them.
//
// Learned from files Access wrote: a full page of a long value's chain holds
// one row of 2036 bytes in Jet 3 (the page is then exactly full) and of 4076
// bytes in Jet 4 (4 bytes stay free); the largest row Access accepts is
// 2012 / 4060 bytes; a row number is one byte and Access puts at most 255
// rows on a page; small Memo/OLE values (up to 64 bytes) live in the row.
#pragma once

#include <cstdint>

#include "jet/base/format.h"

namespace jet {

struct WriteLimits {
  std::uint32_t maxRowSize;
  std::uint32_t maxRowsPerPage;
  std::uint32_t longValueRowSize;   // the largest row on a long-value page
  std::uint32_t maxInlineLongValue;

  static const WriteLimits& of(const Format& format) {
    static const WriteLimits jet3{2012, 255, 2036, 64};
    static const WriteLimits jet4{4060, 255, 4076, 64};
    return format.isJet4() ? jet4 : jet3;
  }
};

// Data pages of long values name "LVAL" where a table's pages name their
// table definition.
inline constexpr std::uint32_t kLongValuePageOwner = 0x4C41564C;  // "LVAL"

// The database-wide map of unused pages: row 0 of page 1.
inline constexpr RowLocation kGlobalUsageMap{1, 0};

}  // namespace jet
