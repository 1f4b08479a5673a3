/*
 * Exercises the slots with real threads: ten compete while the highest number of holders is
 * recorded, and then a single thread nests more slots than exist and decodes inside them.
 */
#include "imaging/full_decode_limit.h"

#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace velmora {
namespace {

TEST(FullDecodeLimit, AtMostAFewFullDecodesExistAtOnce) {
  std::atomic<int> holding = 0;
  std::atomic<int> most = 0;
  std::vector<std::thread> frames;
  for (int i = 0; i < 10; ++i) {
    frames.emplace_back([&] {
      const FullDecodeSlot slot;
      const int now = ++holding;
      // Raises the maximum without a lock: a failed exchange reloads seen, and the loop ends once
      // the stored value is at least now.
      for (int seen = most; now > seen && !most.compare_exchange_weak(seen, now);) {
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      --holding;
    });
  }
  for (auto& frame : frames) frame.join();
  EXPECT_GE(most, 1);
  EXPECT_LE(most, kConcurrentFullDecodes);
}

TEST(FullDecodeLimit, AHolderThatDecodesAgainDoesNotWaitForItself) {
  std::vector<std::unique_ptr<FullDecodeSlot>> held;
  // Four slots on one thread where two exist: if each one acquired the semaphore, the third would
  // block forever.
  for (int i = 0; i < kConcurrentFullDecodes + 2; ++i) held.push_back(std::make_unique<FullDecodeSlot>());
  const auto decoded = with_full_decode("not a picture", [](Image&& image) { return image.width; });
  EXPECT_FALSE(decoded);
  held.clear();
  // All slots are free again: as many threads as slots get theirs at once.
  std::vector<std::thread> others;
  for (int i = 0; i < kConcurrentFullDecodes; ++i) others.emplace_back([] { const FullDecodeSlot slot; });
  for (auto& other : others) other.join();
}

}  // namespace
}  // namespace velmora
