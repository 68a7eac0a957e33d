// Parsing of index pages (see index_page.h).
#include "jet/index_page.h"

#include <algorithm>
#include <string>

namespace jet {
namespace {

// Turns the raw bytes of an index page into a list of whole entries, and orders entries by key and
// then by row. The parser checks the page size and type, reads the header fields, then walks a
// bitmap whose set bits mark where entries end. Each stored piece gets the page's shared prefix
// back and is then split into key, row pointer and, on inner pages, child page. Input that breaks
// the layout is reported as corruption with the page number.
constexpr std::size_t kRowPointerSize = 4;   // 3-byte page + row number
constexpr std::size_t kChildPointerSize = 4;
constexpr std::size_t kTdefPageOffset = 4;

std::uint32_t bigEndian(Bytes bytes) {
  std::uint32_t value = 0;
  for (std::uint8_t b : bytes) value = (value << 8) | b;
  return value;
}

[[noreturn]] void corrupt(std::uint32_t number, const std::string& what) {
  throwCorrupt("index page " + std::to_string(number) + ": " + what);
}

// The key has no stored length, so the fixed trailer is measured off from the end. An inner entry
// of 13 bytes has a trailer of 8: key in bytes 0 to 4, page in 5 to 7, row in 8, child in 9 to 12.
IndexEntry splitEntry(std::uint32_t number, std::vector<std::uint8_t> bytes, bool leaf) {
  const std::size_t trailer = kRowPointerSize + (leaf ? 0 : kChildPointerSize);
  // A key always has at least its flag byte.
  if (bytes.size() < trailer + 1)
    corrupt(number, "an entry of " + std::to_string(bytes.size()) + " bytes is too short");
  IndexEntry entry;
  const std::size_t keyLength = bytes.size() - trailer;
  const Bytes all(bytes);
  entry.row.page = bigEndian(all.subspan(keyLength, 3));
  entry.row.row = all[keyLength + 3];
  if (!leaf) entry.child = bigEndian(all.subspan(keyLength + kRowPointerSize, 4));
  // `all` views this same buffer, so the pointers must be read before it is cut down to the key.
  bytes.resize(keyLength);
  entry.key = std::move(bytes);
  return entry;
}

}  // namespace

int compareEntries(const KeyBytes& keyA, RowLocation rowA, const KeyBytes& keyB,
                   RowLocation rowB) {
  // Keys compare byte by byte, and a key that is the beginning of a longer one sorts first. Equal
  // keys fall back to the row location, which gives duplicates a fixed order.
  const auto order = std::lexicographical_compare_three_way(keyA.begin(), keyA.end(),
                                                            keyB.begin(), keyB.end());
  if (order != 0) return order < 0 ? -1 : 1;
  if (rowA == rowB) return 0;
  return rowA < rowB ? -1 : 1;
}

IndexPage parseIndexPage(const Format& format, std::uint32_t number, Bytes page) {
  if (page.size() != format.pageSize)
    corrupt(number, "has " + std::to_string(page.size()) + " bytes, not " +
                        std::to_string(format.pageSize));
  const std::uint8_t type = page[0];
  if (type != static_cast<std::uint8_t>(PageType::IndexLeaf) &&
      type != static_cast<std::uint8_t>(PageType::IndexNode))
    corrupt(number, "is of type " + std::to_string(type) + ", not an index page");

  IndexPage result;
  result.number = number;
  result.leaf = type == static_cast<std::uint8_t>(PageType::IndexLeaf);
  result.tdefPage = u32(page, kTdefPageOffset, "index page owner");
  result.prevPage = u32(page, format.indexPrevPageOffset, "previous index page");
  result.nextPage = u32(page, format.indexNextPageOffset, "next index page");
  result.tailPage = u32(page, format.indexTailPageOffset, "tail index page");
  // The prefix length is followed by one flag byte (1 on inner pages), then
  // the bitmap: one byte wide in Jet 3, two in Jet 4.
  const std::size_t prefixWidth = format.indexEntryMaskOffset - format.indexPrefixLengthOffset - 1;
  result.prefixLength = static_cast<std::uint16_t>(
      uN(page, format.indexPrefixLengthOffset, prefixWidth, "index prefix length"));

  const Bytes mask = slice(page, format.indexEntryMaskOffset,
                           format.indexFirstEntryOffset - format.indexEntryMaskOffset,
                           "index entry bitmap");
  const Bytes data = page.subspan(format.indexFirstEntryOffset);
  std::vector<std::uint8_t> prefix;
  std::size_t start = 0;
  // Bit n set means an entry ends just before data offset n. With bits 10 and 18 set, the entries
  // are bytes 0 to 9 and 10 to 17; bytes after the last set bit belong to no entry.
  for (std::size_t bit = 0; bit < mask.size() * 8; ++bit) {
    if ((mask[bit / 8] & (1u << (bit % 8))) == 0) continue;
    if (bit > data.size())
      corrupt(number, "an entry ends at " + std::to_string(bit) + ", past the page end");
    // Only bit 0 can get here, since after each entry the scan goes on to a higher bit.
    if (bit == start) corrupt(number, "holds an empty entry at " + std::to_string(bit));
    const Bytes stored = data.subspan(start, bit - start);
    std::vector<std::uint8_t> whole;
    if (result.entries.empty()) {
      if (result.prefixLength > stored.size())
        corrupt(number, "its shared prefix of " + std::to_string(result.prefixLength) +
                            " bytes is longer than its first entry");
      // The first entry is stored whole and supplies the prefix for the later ones. With a prefix
      // of 3, a second entry stored in 8 bytes is rebuilt to 11.
      prefix.assign(stored.begin(), stored.begin() + result.prefixLength);
    } else {
      whole = prefix;
    }
    whole.insert(whole.end(), stored.begin(), stored.end());
    result.entries.push_back(splitEntry(number, std::move(whole), result.leaf));
    start = bit;
  }
  return result;
}

}  // namespace jet
