// One page of an index tree, parsed.
//
// Index trees have leaf pages (type 0x04), whose entries point at rows, and
// inner pages (type 0x03), whose entries point at the page below. Both kinds
// start with a header (owning table, previous / next page on the same level,
// the "tail" child of an inner page, the length of the prefix shared by the
// entries), then a bitmap that marks where each entry ends, then the entries
// packed one after the other. The first entry is stored whole; the others
// without the shared prefix, which is taken from the first.
//
// An entry is the key bytes, then the row it stands for: a 3-byte page and a
// 1-byte row number, big-endian. An inner entry adds the 4-byte big-endian
// number of its child page and carries the last key of that child's subtree.
// The tail child of an inner page comes after all the entries' children.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "jet/base/bytes.h"
#include "jet/base/format.h"
#include "jet/index/key_encoder.h"

namespace jet {

// No index tree is deeper than this: entries name pages with 3 bytes and an
// inner page has at least two children, so 24 levels cover any file. A
// deeper chain of inner pages is damage, and walks stop there.
inline constexpr std::size_t kMaxIndexDepth = 32;

struct IndexEntry {
  KeyBytes key;
  RowLocation row;
  std::uint32_t child = 0;  // inner pages only
};

// Orders entries as Access does: by key bytes, then by row location.
int compareEntries(const KeyBytes& keyA, RowLocation rowA, const KeyBytes& keyB, RowLocation rowB);

struct IndexPage {
  std::uint32_t number = 0;
  bool leaf = true;
  std::uint32_t tdefPage = 0;  // the table whose index this page belongs to
  std::uint32_t prevPage = 0;  // 0: none
  std::uint32_t nextPage = 0;  // 0: none
  std::uint32_t tailPage = 0;  // inner pages: the last child (0: none)
  std::uint16_t prefixLength = 0;
  std::vector<IndexEntry> entries;
};

// Parses page `number` from its bytes. Throws Error(Corrupt), with a message
// naming the page, when the page is not an index page or any length, bitmap
// bit or prefix points outside the page or the first entry.
IndexPage parseIndexPage(const Format& format, std::uint32_t number, Bytes page);

}  // namespace jet
