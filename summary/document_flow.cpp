// Placing a document's pieces down its pages.
#include "summary/document_flow.h"

#include <memory>

namespace daybook {

void PageFlow::startPage() {
  pages_.emplace_back();
  used_ = 0;
  if (header_) place(*header_);
}

void PageFlow::place(Piece piece) {
  pages_.back().emplace_back(used_, store_.size());
  used_ += piece.height;
  store_.push_back(std::make_unique<Piece>(std::move(piece)));
}

void PageFlow::newPage() {
  if (!pages_.back().empty()) startPage();
}

void PageFlow::gap(double height) {
  if (!pages_.back().empty()) used_ += height;
}

void PageFlow::setRunningHeader(std::optional<Piece> header) {
  header_ = std::move(header);
  if (!header_) return;
  if (!fits(header_->height)) startPage();  // which places it
  else place(*header_);
}

void PageFlow::addGroup(std::vector<Piece> pieces, std::optional<Piece> continuation) {
  if (pieces.empty()) return;
  double total = 0;
  for (const Piece& p : pieces) total += p.height;
  const double headerHeight = header_ ? header_->height : 0;
  // What an empty page holds below its running header.
  const double room = pageHeight_ - headerHeight;
  const bool onlyHeader = pages_.back().size() == (header_ ? 1u : 0u) && used_ <= headerHeight;
  if (!fits(total) && !onlyHeader && total <= room) startPage();
  if (fits(total) || total <= room) {
    for (Piece& p : pieces) place(std::move(p));
    return;
  }
  // Longer than a page: piece by piece, each new page opening with the
  // continuation. It starts here only when its first two pieces (a day's
  // date and its first row) fit, or would fit nowhere else, so that no date
  // is left alone at the foot of a page. A piece that fits on no page at all
  // still gets one.
  const double opening = pieces[0].height + (pieces.size() > 1 ? pieces[1].height : 0);
  if (!fits(opening) && !onlyHeader && opening <= room) startPage();
  for (Piece& p : pieces) {
    if (!fits(p.height) && used_ > headerHeight) {
      startPage();
      if (continuation) place(*continuation);
    }
    place(std::move(p));
  }
}

std::vector<std::vector<PageFlow::Placed>> PageFlow::pages() const {
  std::vector<std::vector<Placed>> out;
  out.reserve(pages_.size());
  for (const auto& page : pages_) {
    auto& placed = out.emplace_back();
    placed.reserve(page.size());
    for (const auto& [y, index] : page) placed.push_back({y, store_[index].get()});
  }
  return out;
}

}  // namespace daybook
