// Index tree shape checks (see index_tree_audit.h).
#include "jet/index/index_tree_audit.h"

#include <algorithm>
#include <optional>
#include <unordered_set>

#include "jet/index/index_page.h"
#include "jet/index/index_page_writer.h"

namespace jet {
namespace {

using Bound = std::vector<std::uint8_t>;

std::string pageName(std::uint32_t number) { return "index page " + std::to_string(number); }

// Visits the tree depth first and left to right, so leaves_ and lastLeafEntry_ follow key order
// across parents. Problems are collected in report_ and the walk goes on past them. An object
// serves one run(), which moves the report out.
class Auditor {
 public:
  Auditor(const Format& format, const IndexPageReader& read, std::uint32_t tdefPage)
      : format_(format), read_(read), tdefPage_(tdefPage) {}

  IndexTreeReport run(std::uint32_t root) {
    visit(root, 0);
    // Leaves are chained across parents, so their links can be checked only once the whole tree
    // has been walked.
    checkChain(leaves_, "leaf");
    return std::move(report_);
  }

 private:
  // What a parent needs to know of a visited child. For a page that could not be read the defaults
  // stay: no links and no max.
  struct Visited {
    std::uint32_t number = 0;
    bool leaf = true;
    std::uint32_t prev = 0, next = 0;
    std::optional<Bound> max;  // the subtree's last key and row
  };

  void problem(std::string text) { report_.problems.push_back(std::move(text)); }

  Visited visit(std::uint32_t number, std::size_t level) {
    Visited seen;
    seen.number = number;
    if (level >= kMaxIndexDepth) {
      problem("the tree is deeper than " + std::to_string(kMaxIndexDepth) + " levels at " + pageName(number));
      return seen;
    }
    if (!visited_.insert(number).second) {
      problem(pageName(number) + " is reached twice");
      return seen;
    }
    // Listed before it is read, so a page that fails to decode still counts as reached.
    report_.pages.push_back(number);
    IndexNode node;
    try {
      const PagePtr page = read_(number);
      node = decodeIndexNode(format_, number, page->bytes());
    } catch (const Error& e) {
      // Only this subtree is given up; the caller goes on with the siblings.
      problem(e.what());
      return seen;
    }
    seen.leaf = node.leaf;
    seen.prev = node.prevPage;
    seen.next = node.nextPage;
    if (node.tdefPage != tdefPage_)
      problem(pageName(number) + " belongs to the table at page " + std::to_string(node.tdefPage));
    if (level == 0 && (node.prevPage != 0 || node.nextPage != 0))
      problem("the root " + pageName(number) + " has neighbours");
    if (node.leaf) {
      visitLeaf(node, level, seen);
    } else {
      visitInner(node, level, seen);
    }
    return seen;
  }

  void visitLeaf(const IndexNode& node, std::size_t level, Visited& seen) {
    // Depth 0 means no leaf has been seen yet: the first one sets the depth the others are held
    // to, 1 when the root is a leaf.
    if (report_.depth == 0) report_.depth = level + 1;
    else if (report_.depth != level + 1)
      problem(pageName(node.number) + " is a leaf at level " + std::to_string(level + 1) +
              ", others at " + std::to_string(report_.depth));
    // Copied before max is set, as checkChain() reads only numbers and links. Empty leaves join
    // the chain too.
    leaves_.push_back(seen);
    if (node.empty()) {
      if (level > 0) problem(pageName(node.number) + " is an empty leaf below the root");
      return;
    }
    for (std::size_t i = 0; i < node.size(); ++i) {
      // lastLeafEntry_ carries over from leaf to leaf, so entry 0 is compared with the end of the
      // last non-empty leaf; an equal entry is a problem too. Each entry becomes the measure for
      // the next even when misplaced: 1, 5, 3, 4 gives one problem, at 3.
      if (lastLeafEntry_ && compareKeyAndRow(*lastLeafEntry_, node.keyAndRow(i)) >= 0)
        problem("entry " + std::to_string(i) + " of " + pageName(node.number) +
                " is not after the entry before it");
      lastLeafEntry_ = Bound(node.keyAndRow(i).begin(), node.keyAndRow(i).end());
    }
    report_.entries += node.size();
    seen.max = lastLeafEntry_;
  }

  void visitInner(const IndexNode& node, std::size_t level, Visited& seen) {
    const std::string name = pageName(node.number);
    if (node.childCount() == 0) {
      problem(name + " is an inner page without children");
      return;
    }
    if (node.childCount() >= 2 && node.tailPage == 0)
      problem(name + " has " + std::to_string(node.childCount()) + " children but no tail");
    if (node.childCount() == 1 && node.tailPage != 0) problem(name + " has its only child as tail");
    for (std::size_t i = 1; i < node.size(); ++i)
      if (compareKeyAndRow(node.keyAndRow(i - 1), node.keyAndRow(i)) >= 0)
        problem("entry " + std::to_string(i) + " of " + name + " is not after the entry before it");
    // Not empty after the loop, since a page without children has returned above; front() relies
    // on that.
    std::vector<Visited> children;
    for (std::size_t i = 0; i < node.childCount(); ++i) {
      Visited child = visit(node.childAt(i), level + 1);
      // The tail has no entry to compare. A child without max, being empty or unreadable, is
      // reported here on top of its own problem.
      if (i < node.size() &&
          (!child.max || !std::ranges::equal(*child.max, node.keyAndRow(i))))
        problem("entry " + std::to_string(i) + " of " + name +
                " does not carry the last key below " + pageName(child.number));
      // The last child's max is the one that stays, the tail's where there is one. It has to be
      // copied before `child` is moved away.
      seen.max = child.max;
      children.push_back(std::move(child));
    }
    // Inner children are chained only among themselves.
    if (!children.front().leaf) checkChain(children, "child of " + name);
  }

  void checkChain(const std::vector<Visited>& chain, const std::string& what) {
    for (std::size_t i = 0; i < chain.size(); ++i) {
      // In a chain of pages 7, 9 and 12, page 9 must link to 7 / 12, page 7 to 0 / 9 and page 12
      // to 9 / 0.
      const std::uint32_t prev = i == 0 ? 0 : chain[i - 1].number;
      const std::uint32_t next = i + 1 == chain.size() ? 0 : chain[i + 1].number;
      if (chain[i].prev != prev || chain[i].next != next)
        problem(what + " " + pageName(chain[i].number) + " links to " +
                std::to_string(chain[i].prev) + " / " + std::to_string(chain[i].next) +
                " instead of " + std::to_string(prev) + " / " + std::to_string(next));
    }
  }

  const Format& format_;
  const IndexPageReader& read_;
  std::uint32_t tdefPage_;
  IndexTreeReport report_;
  std::unordered_set<std::uint32_t> visited_;
  std::vector<Visited> leaves_;
  std::optional<Bound> lastLeafEntry_;
};

}  // namespace

IndexTreeReport auditIndexTree(const Format& format, const IndexPageReader& read,
                               std::uint32_t tdefPage, std::uint32_t rootPage) {
  return Auditor(format, read, tdefPage).run(rootPage);
}

}  // namespace jet
