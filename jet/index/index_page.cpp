// Parsing of index pages (see index_page.h).
#include "jet/index/index_page.h"

#include <algorithm>

#include "jet/index/index_page_writer.h"

namespace jet {

int compareEntries(const KeyBytes& keyA, RowLocation rowA, const KeyBytes& keyB,
                   RowLocation rowB) {
  const auto order = std::lexicographical_compare_three_way(keyA.begin(), keyA.end(),
                                                            keyB.begin(), keyB.end());
  if (order != 0) return order < 0 ? -1 : 1;
  if (rowA == rowB) return 0;
  return rowA < rowB ? -1 : 1;
}

// The page is decoded as the index writer decodes it, then each entry is
// handed out on its own.
IndexPage parseIndexPage(const Format& format, std::uint32_t number, Bytes page) {
  const IndexNode node = decodeIndexNode(format, number, page);
  IndexPage result;
  result.number = number;
  result.leaf = node.leaf;
  result.tdefPage = node.tdefPage;
  result.prevPage = node.prevPage;
  result.nextPage = node.nextPage;
  result.tailPage = node.tailPage;
  result.prefixLength = node.prefixLength;
  result.entries.reserve(node.size());
  for (std::size_t i = 0; i < node.size(); ++i) {
    IndexEntry entry;
    entry.key.assign(node.key(i).begin(), node.key(i).end());
    entry.row = node.row(i);
    if (!node.leaf) entry.child = node.child(i);
    result.entries.push_back(std::move(entry));
  }
  return result;
}

}  // namespace jet
