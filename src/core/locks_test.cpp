#include "core/locks.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>

namespace velmora {
namespace {

constexpr std::string_view kPoisoned = "无法访问本地数据库。";

TEST(Guarded, GivesTheValueWhileHeld) {
  Guarded<std::string> text{"a"};
  {
    auto guard = text.lock(kPoisoned);
    ASSERT_TRUE(guard);
    **guard += "b";
    EXPECT_EQ((*guard)->size(), 2u);
  }
  auto again = text.lock(kPoisoned);
  ASSERT_TRUE(again);
  EXPECT_EQ(**again, "ab");
}

TEST(Guarded, AHolderFailingWithAnExceptionPoisonsItForGood) {
  Guarded<int> counter{0};
  EXPECT_THROW(
      {
        auto guard = counter.lock(kPoisoned);
        ASSERT_TRUE(guard);
        **guard = 1;
        throw std::runtime_error("half-way");
      },
      std::runtime_error);

  EXPECT_TRUE(counter.is_poisoned());
  for (int attempt = 0; attempt < 2; ++attempt) {
    auto refused = counter.lock(kPoisoned);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), AppError::Message(std::string(kPoisoned)));
  }
  // State that is usable whatever happened can still be reached, and the lock was released.
  EXPECT_EQ(*counter.lock_ignoring_poison(), 1);
}

TEST(Guarded, ExplicitPoisonRefusesLaterHolders) {
  Guarded<int> counter{0};
  {
    auto guard = counter.lock(kPoisoned);
    ASSERT_TRUE(guard);
    guard->poison();
  }
  EXPECT_FALSE(counter.lock(kPoisoned));
}

TEST(Guarded, OnlyAFailureInsideTheHoldPoisons) {
  Guarded<int> counter{0};
  // A lock taken and released while an unrelated exception is already unwinding (in a destructor) is a normal
  // use, not a failed holder.
  struct LocksOnUnwind {
    Guarded<int>& counter;
    ~LocksOnUnwind() {
      auto guard = counter.lock(kPoisoned);
      if (guard) **guard += 1;
    }
  };
  EXPECT_THROW(
      {
        LocksOnUnwind on_unwind{counter};
        throw std::runtime_error("elsewhere");
      },
      std::runtime_error);
  EXPECT_FALSE(counter.is_poisoned());

  // An error returned as a value, with the guard moved along, does not poison either.
  auto take_and_fail = [&]() -> Result<Guard<int>> {
    auto guard = counter.lock(kPoisoned);
    if (!guard) return guard;
    return fail_message("失败");
  };
  EXPECT_FALSE(take_and_fail());
  auto moved = [&]() -> Result<Guard<int>> { return counter.lock(kPoisoned); }();
  ASSERT_TRUE(moved);
  EXPECT_EQ(**moved, 1);
  EXPECT_FALSE(counter.is_poisoned());
}

constexpr LockExclusion kDatabaseLocks{"database"};

TEST(LockExclusion, TracksTheLocksThisThreadHolds) {
  Guarded<int> local{0, &kDatabaseLocks};
  Guarded<int> history{0, &kDatabaseLocks};
  EXPECT_FALSE(kDatabaseLocks.held_by_this_thread());
  {
    auto guard = local.lock(kPoisoned);
    ASSERT_TRUE(guard);
    EXPECT_TRUE(kDatabaseLocks.held_by_this_thread());
    // Another thread holding the other lock meanwhile is allowed.
    std::thread other([&] {
      EXPECT_FALSE(kDatabaseLocks.held_by_this_thread());
      auto other_guard = history.lock(kPoisoned);
      EXPECT_TRUE(other_guard);
    });
    other.join();
  }
  EXPECT_FALSE(kDatabaseLocks.held_by_this_thread());
  // One after the other on the same thread is the intended use.
  { auto first = local.lock(kPoisoned); }
  { auto second = history.lock(kPoisoned); }
  EXPECT_FALSE(kDatabaseLocks.held_by_this_thread());
}

TEST(LockExclusionDeathTest, HoldingTwoExclusiveLocksStopsDebugBuilds) {
  Guarded<int> local{0, &kDatabaseLocks};
  Guarded<int> history{0, &kDatabaseLocks};
  // Release builds only report it, so the statement then runs to its end.
  EXPECT_DEBUG_DEATH(
      {
        auto first = local.lock_ignoring_poison();
        auto second = history.lock_ignoring_poison();
      },
      "lock exclusion violated.*database");
  EXPECT_FALSE(kDatabaseLocks.held_by_this_thread());
}

}  // namespace
}  // namespace velmora
