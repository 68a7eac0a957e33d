// How the report's pieces go down its pages: a group stays on one page where
// it fits on one, a longer one runs on with its continuation on each later
// page, and a running header (the log's column titles) opens every page
// begun while it is set.
#include <gtest/gtest.h>

#include <string>

#include "summary/document_flow.h"

namespace {

using daybook::PageFlow;
using daybook::Piece;

// Pieces told apart by their heights: 1, 2, 3... for rows, 0.5 for a
// header, 0.25 for a continuation.
Piece piece(double height) { return {height, [](QPainter&, QPointF) {}}; }

// Each page as the heights of its pieces, "|" between pages.
std::string layout(const PageFlow& flow) {
  std::string out;
  for (const auto& page : flow.pages()) {
    if (!out.empty()) out += " | ";
    std::string line;
    for (const auto& placed : page) {
      if (!line.empty()) line += ' ';
      const double h = placed.piece->height;
      line += h == 0.5 ? "H" : h == 0.25 ? "C" : std::to_string(int(h));
    }
    out += line;
  }
  return out;
}

TEST(DocumentFlow, AGroupStaysOnOnePageWhereItFitsAndALongerOneRunsOn) {
  PageFlow flow(10);
  flow.addGroup({piece(3), piece(3)});
  flow.addGroup({piece(2), piece(3)}, piece(0.25));  // 5 more: not on this page, whole on the next
  flow.addGroup({piece(4), piece(4), piece(4)}, piece(0.25));  // 12: longer than a page
  EXPECT_EQ(layout(flow), "3 3 | 2 3 | 4 4 | C 4");
}

TEST(DocumentFlow, TheRunningHeaderOpensEveryPageItIsSetFor) {
  PageFlow flow(10);
  flow.add(piece(6));
  flow.setRunningHeader(piece(0.5));
  flow.addGroup({piece(1), piece(2)}, piece(0.25));
  flow.addGroup({piece(3)}, piece(0.25));  // 9.5 + 3 does not fit: a new page, with the header
  flow.addGroup({piece(5), piece(5)}, piece(0.25));  // 10 is more than a page less its header
  flow.setRunningHeader(std::nullopt);
  flow.newPage();
  flow.add(piece(1));
  EXPECT_EQ(layout(flow), "6 H 1 2 | H 3 5 | H C 5 | 1");
  // The tops follow from the heights.
  const auto pages = flow.pages();
  EXPECT_DOUBLE_EQ(pages[0][2].y, 6.5);
  EXPECT_DOUBLE_EQ(pages[1][2].y, 3.5);
}

TEST(DocumentFlow, APieceTallerThanAPageStillGetsOne) {
  PageFlow flow(10);
  flow.add(piece(1));
  flow.gap(2);
  flow.add(piece(15));
  flow.add(piece(1));
  EXPECT_EQ(layout(flow), "1 | 15 | 1");
}

}  // namespace
