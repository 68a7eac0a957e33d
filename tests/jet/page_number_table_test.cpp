// Tests of the index writer's table of parsed pages by page number: lookups
// through colliding numbers after any mix of assignments and erasures (which
// move later entries back), growth, and objects that stay where they are.
#include "jet/index/page_number_table.h"

#include <gtest/gtest.h>

#include <map>
#include <random>

namespace jet {
namespace {

struct Marked {
  std::uint32_t number;
  int mark;
};

// Checked against a plain map: every object found is the one last assigned
// to its number, and a number erased or never assigned finds nothing. The
// numbers share their low bits and come in runs, so that they collide and
// erasures must move entries back; the table grows from empty on the way.
TEST(PageNumberTable, FindsExactlyWhatWasAssignedThroughCollisionsAndErasures) {
  PageNumberTable<Marked> table;
  std::map<std::uint32_t, int> kept;
  std::mt19937 random(77);
  for (int step = 0; step < 60000; ++step) {
    const std::uint32_t number = static_cast<std::uint32_t>(random() % 40) * 4096 + random() % 30;
    const int mark = static_cast<int>(random() % 1000);
    switch (random() % 5) {
      case 0:
      case 1:
        table.assign(number, std::make_shared<Marked>(Marked{number, mark}));
        kept[number] = mark;
        break;
      case 2:
        table.erase(number);
        kept.erase(number);
        break;
      case 3:
        if (random() % 500 == 0) {
          const int limit = static_cast<int>(random() % 1000);
          table.eraseIf([&](std::uint32_t, const Marked& m) { return m.mark < limit; });
          std::erase_if(kept, [&](const auto& entry) { return entry.second < limit; });
        }
        break;
      default: {
        const Marked* found = table.find(number);
        if (kept.count(number) == 0) {
          ASSERT_EQ(found, nullptr) << "page " << number << " found after it went, step " << step;
        } else {
          ASSERT_NE(found, nullptr) << "page " << number << " lost, step " << step;
          ASSERT_EQ(found->number, number) << "step " << step;
          ASSERT_EQ(found->mark, kept[number]) << "an older object of page " << number << ", step " << step;
        }
        break;
      }
    }
    ASSERT_EQ(table.size(), kept.size()) << "step " << step;
  }
  for (const auto& [number, mark] : kept) {
    ASSERT_NE(table.find(number), nullptr) << "page " << number;
    EXPECT_EQ(table.find(number)->mark, mark);
  }
  table.clear();
  EXPECT_EQ(table.size(), 0u);
  EXPECT_EQ(table.find(kept.empty() ? 1 : kept.begin()->first), nullptr);
}

// The writer holds references to parsed pages while it creates others.
TEST(PageNumberTable, ObjectsStayWhereTheyAreWhileTheTableGrows) {
  PageNumberTable<Marked> table;
  Marked& first = table.assign(3, std::make_shared<Marked>(Marked{3, 1}));
  for (std::uint32_t n = 4; n < 5000; ++n) table.assign(n, std::make_shared<Marked>(Marked{n, 0}));
  EXPECT_EQ(&first, table.find(3));
  EXPECT_EQ(first.mark, 1);
  ASSERT_NE(table.findShared(3), nullptr);
  EXPECT_EQ(table.findShared(3)->get(), &first);
}

}  // namespace
}  // namespace jet
