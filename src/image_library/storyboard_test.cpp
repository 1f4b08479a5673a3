/*
 * Tests the two parts of a storyboard run that need no image service: sorting frame outcomes into
 * images and failures, and sharing one piece of reference work between threads. Outcomes are built
 * by hand, and the shared work is counted with atomics while ten threads ask for it at once.
 */
#include "image_library/storyboard.h"

#include <atomic>
#include <future>

#include <gtest/gtest.h>

#include "image_library/shared_reference_work.h"

namespace velmora {
namespace {

// The alias is enough to tell which frame a result came from after the failures have been taken
// out.
MediaReference frame_named(std::string alias) {
  MediaReference reference;
  reference.alias = std::move(alias);
  return reference;
}

TEST(StoryboardResults, FramesAndFailuresKeepFrameOrder) {
  std::vector<Result<MediaReference>> outcomes;
  // Successes and failures alternate, so the second image must be frame 3 and the second failure
  // must be numbered 4: numbers follow the frame, not the place in the failure list.
  outcomes.push_back(frame_named("分镜 1"));
  outcomes.push_back(fail_message("超时"));
  outcomes.push_back(frame_named("分镜 3"));
  outcomes.push_back(fail(AppError::Network("down")));
  const auto result = collect_storyboard_results(std::move(outcomes));
  ASSERT_TRUE(result);
  ASSERT_EQ(result->images.size(), 2u);
  EXPECT_EQ(result->images[1].alias, "分镜 3");
  ASSERT_EQ(result->failures.size(), 2u);
  EXPECT_EQ(result->failures[0], "第 2 张：超时");
  EXPECT_TRUE(result->failures[1].starts_with("第 4 张：")) << result->failures[1];

  std::vector<Result<MediaReference>> all_failed;
  all_failed.push_back(fail_message("甲"));
  all_failed.push_back(fail_message("乙"));
  // With no image at all the call itself fails, and only the first frame's line is reported.
  EXPECT_EQ(app_error_text(collect_storyboard_results(std::move(all_failed)).error()), "第 1 张：甲");
  EXPECT_EQ(app_error_text(collect_storyboard_results({}).error()), "分镜图任务没有返回结果。");
}

TEST(SharedReferenceWork, EachPieceRunsOnceForAllFramesFailuresIncluded) {
  SharedReferenceWork shared;
  std::atomic<int> reads = 0;
  std::atomic<int> failing = 0;
  // Counts its runs, so a second execution under the same key would show as 2.
  const std::function<Result<std::string>()> read = [&]() -> Result<std::string> {
    ++reads;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // the other frames arrive while it runs
    return std::string("bytes");
  };
  const std::function<Result<std::string>()> broken = [&]() -> Result<std::string> {
    ++failing;
    return fail_message("读不出来");
  };
  std::vector<std::future<bool>> frames;
  for (int frame = 0; frame < 10; ++frame) {
    frames.push_back(std::async(std::launch::async, [&] {
      const auto first = shared.once<std::string>("a.png\nfile", read);
      const auto second = shared.once<std::string>("b.png\nfile", broken);
      // Evaluated on each thread: the waiting frames must receive the same text and the same error
      // as the frame that did the work.
      return first && **first == "bytes" && !second && app_error_text(second.error()) == "读不出来";
    }));
  }
  for (auto& frame : frames) EXPECT_TRUE(frame.get());
  EXPECT_EQ(reads, 1);
  // One run for ten callers proves that a failure is kept as well and not tried again by the next
  // frame.
  EXPECT_EQ(failing, 1);
  // Another piece of work on the same reference is its own.
  EXPECT_TRUE(shared.once<std::string>("a.png\nupload", read));
  // The same function under a new key runs again: results are kept by key, not by function.
  EXPECT_EQ(reads, 2);
}

}  // namespace
}  // namespace velmora
