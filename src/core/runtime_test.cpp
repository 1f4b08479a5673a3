/*
 * Checks that blocked tasks do not hold up a new one, that destroying the pool waits for its
 * tasks, and that posted work runs on the thread calling `run_until`.
 */
#include "core/runtime.h"

#include <atomic>
#include <future>
#include <latch>

#include <gtest/gtest.h>

namespace velmora {
namespace {

TEST(TaskPool, LongWaitsDoNotDelayAShortTask) {
  // The reserve of 2 limits only how many idle workers linger, so 24 blocked tasks still get a
  // thread each.
  TaskPool pool(2);
  std::latch release(1);
  std::atomic<int> finished_waits = 0;
  for (int i = 0; i < 24; ++i) {
    pool.spawn([&] {
      release.wait();
      ++finished_waits;
    });
  }
  std::promise<void> short_task;
  pool.spawn([&] { short_task.set_value(); });
  // The short task completes while all 24 waits are still blocked.
  short_task.get_future().wait();
  EXPECT_EQ(finished_waits.load(), 0);
  release.count_down();
}

TEST(TaskPool, DestructionWaitsForRunningTasks) {
  std::atomic<int> done = 0;
  {
    TaskPool pool;
    for (int i = 0; i < 8; ++i) pool.spawn([&] { ++done; });
  }
  EXPECT_EQ(done.load(), 8);
}

TEST(MainThreadQueue, RunsPostedWorkOnTheDrainingThread) {
  MainThreadQueue queue;
  const auto main_id = std::this_thread::get_id();
  std::thread::id ran_on;
  std::thread worker([&] { queue.post([&] { ran_on = std::this_thread::get_id(); }); });
  // The predicate is checked again after the posted closure has set `ran_on`, which ends the loop
  // well before the time-out.
  EXPECT_TRUE(queue.run_until([&] { return ran_on != std::thread::id(); }, std::chrono::seconds(10)));
  worker.join();
  EXPECT_TRUE(ran_on == main_id);
}

}  // namespace
}  // namespace velmora
