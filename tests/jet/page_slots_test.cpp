// Tests of the page cache's table of kept pages: lookups through colliding
// page numbers after any mix of keeps and drops, the bound on the pages
// kept, and the clock sparing pages in use.
#include "jet/pager/page_slots.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>

#include "jet/pager/page_cache.h"

namespace jet {
namespace {

PagePtr pageOf(std::uint32_t number, std::uint8_t mark) {
  return std::make_shared<const Page>(number, std::vector<std::uint8_t>{mark});
}

// Random keeps, drops and lookups of page numbers that share their low bits
// (so that they collide in the table and deletions must move entries back),
// checked against a plain map: every page found is the one last kept under
// its number, and a page dropped or never kept is not found. The bytes the
// table holds beside each page (for lookups that take no share of it) are
// always that page's.
TEST(PageSlots, FindsExactlyThePagesKeptThroughCollisionsAndDrops) {
  for (std::size_t capacity : {1u, 3u, 8u, 64u}) {
    PageSlots slots(capacity);
    std::map<std::uint32_t, std::uint8_t> kept;  // what may be found, by number
    std::mt19937 random(static_cast<std::uint32_t>(capacity));
    for (int step = 0; step < 20000; ++step) {
      const std::uint32_t number = static_cast<std::uint32_t>(random() % 6) * 128 + random() % 12;
      const auto mark = static_cast<std::uint8_t>(random());
      switch (random() % 3) {
        case 0: {
          // With room left (or the number kept already) nothing else goes.
          const bool room = kept.size() < capacity || kept.count(number) != 0;
          slots.keep(pageOf(number, mark), random() % 2 == 0);
          if (room) {
            for (const auto& [other, unused] : kept) {
              ASSERT_TRUE(slots.contains(other)) << "step " << step;
            }
          }
          kept[number] = mark;
          break;
        }
        case 1:
          slots.drop(number);
          kept.erase(number);
          break;
        default: {
          const std::uint8_t* lent = slots.bytesIfKept(number);
          const PagePtr* found = slots.find(number);
          ASSERT_EQ(slots.findBytes(number), found ? (*found)->bytes().data() : nullptr) << "step " << step;
          ASSERT_EQ(lent, found ? (*found)->bytes().data() : nullptr) << "step " << step;
          if (found) {
            ASSERT_EQ((*found)->number(), number) << "step " << step;
            ASSERT_TRUE(kept.count(number)) << "page " << number << " found after it was dropped, step " << step;
            ASSERT_EQ((*found)->bytes()[0], kept[number]) << "an older page of " << number << ", step " << step;
          }
          break;
        }
      }
      ASSERT_LE(slots.size(), capacity);
      // Pages the clock dropped are no longer expected.
      for (auto it = kept.begin(); it != kept.end();)
        it = slots.contains(it->first) ? std::next(it) : kept.erase(it);
      ASSERT_EQ(slots.size(), kept.size()) << "step " << step;
    }
    slots.clear();
    EXPECT_EQ(slots.size(), 0u);
    for (std::uint32_t n = 0; n < 6 * 128; ++n) ASSERT_FALSE(slots.contains(n));
  }
}

// A page looked up between keeps is spared by the clock; pages read ahead
// and never used go first (which of them, the hand's way through the table
// decides: not their age).
TEST(PageSlots, ThePageInUseStaysWhileOthersComeAndGo) {
  PageSlots slots(4);
  slots.keep(pageOf(1, 1), true);
  for (std::uint32_t n = 100; n < 140; ++n) {
    ASSERT_NE(slots.find(1), nullptr) << "page 1 dropped while in use, at page " << n;
    slots.keep(pageOf(n, 0), false);
  }
  EXPECT_EQ(slots.size(), 4u);
  std::set<std::uint32_t> left;
  for (std::uint32_t n = 100; n < 140; ++n)
    if (slots.contains(n)) left.insert(n);
  EXPECT_EQ(left.size(), 3u) << "pages read ahead and never used made room for each other";
  EXPECT_TRUE(left.contains(139)) << "the page kept last stays";
}

}  // namespace
}  // namespace jet
