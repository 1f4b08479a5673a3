/*
 * Renders a small cut to a real MP4 in a temporary folder and inspects the result. The fixture
 * first checks for plugin support and makes the film and the song; each test then turns the
 * project JSON into a plan and hands that plan to the renderer. One test follows a render through
 * to a finished file. The other stops a render and then makes one fail, and looks for leftovers in
 * the output folder.
 */
#include "timeline/timeline_render.h"

#include <gtest/gtest.h>

#include <glib.h>

#include <optional>
#include <thread>

#include "support/temp_folder.h"
#include "support/timeline_media.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using testing::TempFolder;

// One second in nanoseconds, the unit of the plan's duration. It is 64 bits wide because 3 *
// kSecond already exceeds a signed 32-bit integer.
constexpr std::int64_t kSecond = 1'000'000'000;

// A picture track with one film cut in two (the second half, which runs to the file's end, slowed down) and its own sound, plus a song on a
// second sound track: what the editor sends for a simple cut.
Json cut_project(const fs::path& film, const fs::path& song) {
  // Times are in seconds. A clip lasts (to - from) / rate on the timeline, so c2 with source 1 to
  // 2 at rate 0.5 fills 2 s and ends at 3, while c5 ends at 1.4 and does not lengthen the cut.
  const auto clip = [](const char* id, const char* asset, const char* track, double start, double from, double to,
                       double rate) {
    return Json{{"id", id},           {"assetId", asset}, {"trackId", track},   {"timelineStart", start},
                {"sourceStart", from}, {"sourceEnd", to},  {"playbackRate", rate}, {"volume", 0.8}};
  };
  return {{"id", "p"},
          {"frameRate", 25},
          {"width", 480},
          {"height", 270},
          {"fitMode", "contain"},
          {"assets",
           {{{"id", "film"}, {"reference", {{"path", film.string()}}}},
            {{"id", "song"}, {"reference", {{"path", song.string()}}}}}},
          {"tracks",
           {{{"id", "v1"}, {"kind", "video"}},
            {{"id", "a1"}, {"kind", "audio"}},
            {{"id", "a2"}, {"kind", "audio"}}}},
          {"clips",
           {clip("c1", "film", "v1", 0, 0, 1, 1), clip("c2", "film", "v1", 1, 1, 2, 0.5),
            clip("c3", "film", "a1", 0, 0, 1, 1), clip("c4", "film", "a1", 1, 1, 2, 0.5),
            clip("c5", "song", "a2", 0.4, 0, 1, 1)}}};
}

class TimelineRender : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure here keeps the test body from running, so missing plugins show up as this
    // message and not as a render error.
    ASSERT_TRUE(check_timeline_render_support()) << "the install script brings the GStreamer plugins";
    testing::make_test_video(film_, {.seconds = 2, .width = 320, .height = 240, .frame_rate = 25});
    testing::make_test_audio(song_, 1);
  }
  // Declared before the two paths because members are initialised in this order and both paths are
  // built from the folder.
  TempFolder folder_;
  fs::path film_ = folder_.path() / "film.mp4";
  fs::path song_ = folder_.path() / "song.wav";
};

TEST_F(TimelineRender, WritesAnH264AacFilmOfTheProjectSizeAndTimelineLength) {
  const auto plan = plan_timeline_render(cut_project(film_, song_));
  ASSERT_TRUE(plan);
  ASSERT_EQ(plan->duration, 3 * kSecond) << "1 s, then 1 s of film at half speed";
  const fs::path target = folder_.path() / "out" / "cut.mp4";
  fs::create_directories(target.parent_path());
  double last = 0;
  bool rising = true;
  // As in the program: the render runs on a worker while another thread owns the default main context.
  GMainLoop* window_loop = g_main_loop_new(nullptr, FALSE);
  std::optional<Result<RenderOutcome>> outcome;
  std::thread worker([&] {
    outcome = render_timeline(*plan, target, [&](double fraction) {
      rising = rising && fraction >= last;
      last = fraction;
    }, {});
    // The quit is posted to the default context and not called directly: a quit that came before
    // g_main_loop_run would be lost and the loop would run forever. The leading plus turns the
    // lambda into the plain function pointer GLib takes.
    g_idle_add(+[](gpointer loop) {
      g_main_loop_quit(static_cast<GMainLoop*>(loop));
      return G_SOURCE_REMOVE;
    }, window_loop);
  });
  g_main_loop_run(window_loop);
  // Joining first makes the worker's write to the outcome visible to the checks below.
  worker.join();
  g_main_loop_unref(window_loop);
  // Three layers are opened in turn: the optional shows the worker stored something, the result
  // shows the render did not fail, and the inner value tells finished from stopped.
  ASSERT_TRUE(outcome);
  ASSERT_TRUE(*outcome) << app_error_text(outcome->error());
  EXPECT_EQ(**outcome, RenderOutcome::Finished);
  EXPECT_TRUE(rising);
  EXPECT_EQ(last, 1.0);

  const auto facts = testing::discover_media(target);
  EXPECT_EQ(facts.video_caps, "video/x-h264");
  EXPECT_EQ(facts.audio_caps, "audio/mpeg,4");
  // The film is 320x240, so these numbers can only come from the project's own size.
  EXPECT_EQ(facts.width, 480);
  EXPECT_EQ(facts.height, 270);
  // The tolerance is one frame at 25 frames per second, 40 ms.
  EXPECT_NEAR(static_cast<double>(facts.duration_ns), static_cast<double>(plan->duration), kSecond / 25.0);
  EXPECT_EQ(std::distance(fs::directory_iterator(target.parent_path()), fs::directory_iterator()), 1)
      << "only the film is left in its folder";
}

TEST_F(TimelineRender, StoppingLeavesNothingAndAMissingSourceFailsWithoutAFile) {
  const auto plan = plan_timeline_render(cut_project(film_, song_));
  ASSERT_TRUE(plan);
  const fs::path folder = folder_.path() / "out";
  fs::create_directories(folder);
  // Asked before the render starts, so the stop is seen however fast this machine renders a short cut.
  std::stop_source stop;
  stop.request_stop();
  const auto stopped = render_timeline(*plan, folder / "cut.mp4", {}, stop.get_token());
  ASSERT_TRUE(stopped) << app_error_text(stopped.error());
  EXPECT_EQ(*stopped, RenderOutcome::Stopped);
  EXPECT_TRUE(fs::is_empty(folder));

  // The plan was made while the song existed, so the failure has to come from the render itself.
  fs::remove(song_);
  const auto failed = render_timeline(*plan, folder / "cut.mp4", {}, {});
  EXPECT_FALSE(failed);
  EXPECT_TRUE(fs::is_empty(folder));
}

}  // namespace
}  // namespace velmora
