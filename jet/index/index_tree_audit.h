// Checking the shape of one index tree: everything the index writer keeps
// (see index_tree_writer.h) and Access relies on when it reads or changes the
// tree.
//
// auditIndexTree() walks the tree from its root and reports, in plain
// words: pages that are not index pages of the table, pages reached twice,
// leaves at different depths, empty pages below the root, inner entries
// that do not carry the last key and row of their child's subtree, an inner
// page whose tail is missing (two or more children) or alone (one child),
// entries out of order within or across pages, and previous/next links
// that do not chain the leaves from first to last and each parent's inner
// children among themselves. It never throws for a damaged tree.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "jet/base/format.h"
#include "jet/pager/page_cache.h"

namespace jet {

struct IndexTreeReport {
  std::vector<std::string> problems;
  std::vector<std::uint32_t> pages;  // every page reached, the root first
  std::size_t depth = 0;             // levels (1: the root is a leaf)
  std::size_t entries = 0;           // leaf entries
  bool ok() const { return problems.empty(); }
};

// Reads one page (as PageCache::get does).
using IndexPageReader = std::function<PagePtr(std::uint32_t)>;

IndexTreeReport auditIndexTree(const Format& format, const IndexPageReader& read,
                               std::uint32_t tdefPage, std::uint32_t rootPage);

}  // namespace jet
