/*
 * Checks that an owner destroys its components in reverse order of creation, that one deleted
 * early leaves its owner, and that lookup by name ignores case. Tracked adds its id to a shared
 * log when destroyed, so the log shows the order.
 */
#include "platform/data/Classes.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Tracked : TComponent {
  Tracked(TComponent* owner, std::vector<int>* log, int id) : TComponent(owner), log_(log), id_(id) {}
  ~Tracked() override { log_->push_back(id_); }
  std::vector<int>* log_;
  int id_;
};

TEST(TComponent, AnOwnerDestroysItsComponentsLastCreatedFirstAndNoneTwice) {
  std::vector<int> log;
  {
    TComponent owner(nullptr);
    new Tracked(&owner, &log, 1);
    auto* second = new Tracked(&owner, &log, 2);
    new Tracked(second, &log, 21);  // owned by the second: goes after its own body ran
    new Tracked(&owner, &log, 3);
    auto* early = new Tracked(&owner, &log, 4);
    delete early;  // leaves the owner's list
    EXPECT_EQ(owner.ComponentCount(), 3);
  }
  // 4 was deleted by hand. The owner then destroys 3, 2 and 1, and 21 follows 2 because a base
  // class destructor runs after the derived body.
  EXPECT_EQ(log, (std::vector<int>{4, 3, 2, 21, 1}));
}

TEST(TComponent, FindComponentIgnoresLetterCase) {
  TComponent owner(nullptr);
  auto* c = new TComponent(&owner);
  c->SetName("DBCal");
  EXPECT_EQ(owner.FindComponent("dbcal"), c);
  EXPECT_EQ(owner.FindComponent("other"), nullptr);
}

}  // namespace
