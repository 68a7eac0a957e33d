// Pieces of a document placed down pages: the part of the summary's
// document that decides what goes on which page, before anything is painted
// (so that every page can say "Page N of M").
//
// A piece has a height and paints itself at a given top-left point. A group
// of pieces (a day of the log, a table with its title) stays on one page
// where it fits on an empty one; a group taller than that starts where its
// first two pieces fit and runs on over the next pages piece by piece, each later page opening with the group's
// continuation piece ("2026-10-05 (continued)") when it has one. A running
// header (a table's column titles) opens every page begun while it is set.
#pragma once

#include <QPainter>
#include <QPointF>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace daybook {

struct Piece {
  double height = 0;
  std::function<void(QPainter&, QPointF)> paint;
  // Whether its text goes to the page's TextBatch (document_text.h) rather
  // than straight to the painter; whoever paints the pages flushes the
  // batch before any other piece, so that text stays in reading order.
  bool batchedText = false;
};

class PageFlow {
 public:
  // `pageHeight`: the height of a page's body, in the device's units.
  explicit PageFlow(double pageHeight) : pageHeight_(pageHeight) { pages_.emplace_back(); }

  // A group kept together where it fits on a page (see above).
  void addGroup(std::vector<Piece> pieces, std::optional<Piece> continuation = std::nullopt);
  void add(Piece piece) { addGroup({std::move(piece)}); }
  // Empty room below the last piece; none at the top of a page.
  void gap(double height);
  // The next piece starts a new page (unless the page is still empty).
  void newPage();
  // Sets (or with nullopt clears) the piece that opens every new page; when
  // set on a page already begun, it is placed there at once.
  void setRunningHeader(std::optional<Piece> header);

  // Whether `height` fits below what the current page holds.
  bool fits(double height) const { return used_ + height <= pageHeight_; }

  struct Placed {
    double y = 0;
    const Piece* piece = nullptr;
  };
  // The pieces of each page with their tops; they point into the flow,
  // which must outlive their painting.
  std::vector<std::vector<Placed>> pages() const;

 private:
  void place(Piece piece);
  void startPage();

  double pageHeight_;
  double used_ = 0;
  // Every piece, kept where it is (a deque-like store of stable addresses).
  std::vector<std::vector<std::pair<double, std::size_t>>> pages_;
  std::vector<std::unique_ptr<Piece>> store_;
  std::optional<Piece> header_;
};

}  // namespace daybook
