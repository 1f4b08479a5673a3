/*
 * Runs eight threads that compete for one task id and, while holding it, also lock other ids, then
 * checks that no two were ever seen inside together.
 */
#include "video/task_locks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace velmora {
namespace {

TEST(TaskLocks, OneHolderPerTaskWhileOtherTasksGoOn) {
  TaskLocks locks;
  std::atomic<int> inside{0};
  std::atomic<int> most_inside{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&] {
      for (int round = 0; round < 200; ++round) {
        auto hold = locks.hold("task-a");
        const int now = ++inside;
        most_inside = std::max(most_inside.load(), now);
        // Taken while "task-a" is still held: a different id must not block, or the test would
        // hang.
        auto other = locks.hold("task-b-" + std::to_string(round % 3) + std::to_string(now));
        --inside;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(most_inside.load(), 1);
}

}  // namespace
}  // namespace velmora
