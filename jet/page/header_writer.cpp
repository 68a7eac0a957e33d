// The header of a new Jet 4 database (see header_writer.h).
#include "jet/page/header_writer.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include "jet/page/data_page_editor.h"
#include "jet/base/format.h"
#include "jet/page/header.h"
#include "jet/base/write_limits.h"
#include "jet/base/error.h"

namespace jet {
namespace {

constexpr char kEngineName[] = "Standard Jet DB";  // stored with its terminating zero
constexpr char kAceEngineName[] = "Standard ACE DB";
constexpr std::size_t kSortOrderVersionCopyOffset = 0x15;  // outside the mask
constexpr std::uint32_t kAceUnknown6AValue = 0x11A6;

// Inside the masked area.
constexpr std::size_t kPageMapsOffset = 0x18;         // two row pointers
constexpr std::size_t kSystemTablesOffset = 0x20;     // four TDEF pages
constexpr std::size_t kUnknown6AOffset = 0x6A;        // 0x21AA in every Access 2000 file
constexpr std::uint32_t kUnknown6AValue = 0x21AA;

// After the masked area.
constexpr std::size_t kUnknown98Offset = 0x98;        // 0x0654 in every Access 2000 file
constexpr std::uint32_t kUnknown98Value = 0x0654;
constexpr std::size_t kEngineVersionTextOffset = 0x9C;
constexpr char kEngineVersionText[] = "4.0";
// A table of 256 two-byte entries at the end of the header page; a new
// Access 2000 file holds 01 01 in the first entry and 00 01 in all others.
constexpr std::size_t kEntryTableOffset = 0xE00;

// The second page map Access keeps on page 1 (row 1), empty in a new file.
constexpr RowLocation kSecondPageMap{1, 1};

// The day count that masks the password, as Access takes it from the date.
std::uint32_t creationDayMask(double days) {
  if (std::isnan(days)) return 0;
  if (days >= static_cast<double>(std::numeric_limits<std::int32_t>::max()))
    return static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max());
  if (days <= static_cast<double>(std::numeric_limits<std::int32_t>::min()))
    return static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::min());
  return static_cast<std::uint32_t>(static_cast<std::int32_t>(days));
}

}  // namespace

std::uint8_t newSortOrderVersion(FileFormat format) { return format == FileFormat::Ace14 ? 1 : 0; }

std::vector<std::uint8_t> encodeJet4Header(const NewHeader& header) {
  if (header.format != FileFormat::Jet4 && header.format != FileFormat::Ace12 &&
      header.format != FileFormat::Ace14)
    throw Error(ErrorCode::Invalid, std::string("a new database is made in the Access 2000, 2007 or "
                                                "2010 format, not that of ") +
                                        std::string(fileFormatName(header.format)));
  const Format& f = Format::jet4();
  const bool ace = isAce(header.format);
  const std::uint8_t sortVersion = newSortOrderVersion(header.format);
  std::vector<std::uint8_t> page(f.pageSize, 0);
  std::memcpy(page.data(), kHeaderSignature, sizeof kHeaderSignature);
  std::memcpy(page.data() + kEngineNameOffset, ace ? kAceEngineName : kEngineName, sizeof kEngineName);
  page[kVersionOffset] = static_cast<std::uint8_t>(header.format);

  put32(page, kPageMapsOffset, rowPointer(kGlobalUsageMap));
  put32(page, kPageMapsOffset + 4, rowPointer(kSecondPageMap));
  for (std::size_t i = 0; i < header.systemTablePages.size(); ++i)
    put32(page, kSystemTablesOffset + 4 * i, header.systemTablePages[i]);
  put16(page, f.codePageOffset, kWesternCodePage);
  put32(page, f.encodingKeyOffset, 0);
  const std::uint32_t dayMask = creationDayMask(header.created.days);
  for (std::size_t i = 0; i < f.passwordLength; i += 4) put32(page, f.passwordOffset + i, dayMask);
  put32(page, kUnknown6AOffset, ace ? kAceUnknown6AValue : kUnknown6AValue);
  put32(page, f.sortOrderOffset, kGeneralSortOrder | std::uint32_t{sortVersion} << 24);
  const auto dateBits = std::bit_cast<std::uint64_t>(header.created.days);
  put32(page, f.creationDateOffset, static_cast<std::uint32_t>(dateBits));
  put32(page, f.creationDateOffset + 4, static_cast<std::uint32_t>(dateBits >> 32));

  const auto mask = headerMask(f.headerMaskLength);
  for (std::size_t i = 0; i < mask.size(); ++i) page[f.headerMaskOffset + i] ^= mask[i];

  page[kSortOrderVersionCopyOffset] = sortVersion;
  put32(page, kUnknown98Offset, kUnknown98Value);
  std::memcpy(page.data() + kEngineVersionTextOffset, kEngineVersionText, sizeof kEngineVersionText);
  for (std::size_t at = kEntryTableOffset; at + 1 < page.size(); at += 2) page[at + 1] = 0x01;
  page[kEntryTableOffset] = 0x01;
  return page;
}

}  // namespace jet
