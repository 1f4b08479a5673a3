/*
 * Checks the render plan and its arithmetic without touching any media. The three helpers build
 * project JSON in the editor's shape, and the tests pass it to plan_timeline_render or call the
 * placement, bit rate and background functions directly. Most tests run through a table of cases,
 * where a failure message names the case or its input.
 */
#include "timeline/timeline_render_plan.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

constexpr TimelineNs kSecond = 1'000'000'000;

// Each project offers the same two assets, "film" and "song", in a 1280x720 frame at 30 frames a
// second. The paths need not exist, since planning opens no file.
Json project_with(Json tracks, Json clips) {
  return {{"id", "p"},
          {"frameRate", 30},
          {"width", 1280},
          {"height", 720},
          {"fitMode", "contain"},
          {"assets",
           {{{"id", "film"}, {"reference", {{"path", "/m/film.mp4"}, {"kind", "video"}}}},
            {{"id", "song"}, {"reference", {{"path", "/m/song.wav"}, {"kind", "audio"}}}}}},
          {"tracks", std::move(tracks)},
          {"clips", std::move(clips)}};
}

Json track(const char* id, const char* kind, bool muted = false, bool hidden = false) {
  // The "locked" key, like the ids of projects and clips, has no field in the records the planner
  // reads, so these tests also show that extra keys are accepted.
  return {{"id", id}, {"kind", kind}, {"locked", false}, {"muted", muted}, {"hidden", hidden}};
}

// `from` and `to` are seconds within the source, `start` is seconds on the timeline.
Json clip(const char* asset, const char* track, double start, double from, double to, double rate = 1,
          double volume = 1) {
  return {{"id", std::string(asset) + track},
          {"assetId", asset},
          {"trackId", track},
          {"timelineStart", start},
          {"sourceStart", from},
          {"sourceEnd", to},
          {"playbackRate", rate},
          {"volume", volume}};
}

// The tracks are given as a1, v1, v2, a2 and the clips in yet another order, so the expected
// layers v1, v2, a1, a2 can come only from the planner's own ordering.
TEST(TimelineRenderPlan, ClipsBecomeLayersInTrackOrderWithTheirSpeedAndLoudness) {
  const Json project = project_with(
      {track("a1", "audio"), track("v1", "video"), track("v2", "video"), track("a2", "audio")},
      {clip("film", "v2", 0, 1, 5, 2), clip("film", "a1", 0, 1, 5, 2, 1.5), clip("song", "a2", 1, 0, 3, 1, 7),
       clip("film", "v1", 2.5, 0, 1)});
  const auto plan = plan_timeline_render(project);
  ASSERT_TRUE(plan) << app_error_text(plan.error());
  EXPECT_EQ(plan->width, 1280);
  EXPECT_EQ(plan->frame_rate, 30);
  // The other clips end earlier: the two at double speed at 2 s, and the one on v1 at 2.5 + 1 =
  // 3.5 s.
  EXPECT_EQ(plan->duration, 4 * kSecond) << "the song ends last, at 1 + 3 s";
  ASSERT_EQ(plan->layers.size(), 4u);
  // Picture tracks come first, in the editor's order, then the sound tracks.
  EXPECT_EQ(plan->layers[0].kind, PlannedLayer::Kind::Picture);
  EXPECT_EQ(plan->layers[0].clips[0].start, 5 * kSecond / 2);
  // This is the clip on v2: source seconds 1 to 5 played at rate 2.
  const PlannedClip& fast = plan->layers[1].clips.at(0);
  EXPECT_EQ(fast.in_point, kSecond);
  EXPECT_EQ(fast.source_length, 4 * kSecond);
  EXPECT_EQ(fast.timeline_length, 2 * kSecond);
  EXPECT_EQ(plan->layers[2].kind, PlannedLayer::Kind::Sound);
  EXPECT_DOUBLE_EQ(plan->layers[2].clips.at(0).volume, 1.5);
  EXPECT_DOUBLE_EQ(plan->layers[3].clips.at(0).volume, 2.0) << "loudness is held to 200 %";
  // Three clips use the film, yet it is listed once, and first because the first clip names it.
  EXPECT_EQ(plan->source_paths, (std::vector<std::string>{"/m/film.mp4", "/m/song.wav"}));
}

TEST(TimelineRenderPlan, HiddenAndMutedTracksTakeNoPartButStillCountForTheLength) {
  // The second track is hidden and the third muted, so only v1 becomes a layer. The length still
  // comes from the hidden clip, which runs for 6 s.
  const Json project = project_with({track("v1", "video"), track("v2", "video", false, true), track("a1", "audio", true)},
                                    {clip("film", "v1", 0, 0, 2), clip("film", "v2", 0, 0, 6), clip("song", "a1", 0, 0, 3)});
  const auto plan = plan_timeline_render(project);
  ASSERT_TRUE(plan);
  ASSERT_EQ(plan->layers.size(), 1u);
  EXPECT_EQ(plan->duration, 6 * kSecond) << "the editor's timeline runs to its last clip end";
}

TEST(TimelineRenderPlan, RefusesWhatCannotBeAFilm) {
  struct Case {
    const char* what;
    Json project;
    // The full error text, or empty when the refusal itself is all that is checked.
    std::string error;
  };
  // This message reaches the user as it stands, whereas data format errors carry a prefix, as the
  // unknown asset case shows.
  const std::string nothing(kNothingToExportText);
  const Case cases[] = {
      {"only sound", project_with({track("v1", "video"), track("a1", "audio")}, {clip("song", "a1", 0, 0, 3)}), nothing},
      {"no clips", project_with({track("v1", "video")}, Json::array()), nothing},
      {"picture only on a hidden track",
       project_with({track("v1", "video", false, true)}, {clip("film", "v1", 0, 0, 3)}), nothing},
      {"empty stretch", project_with({track("v1", "video")}, {clip("film", "v1", 0, 2, 2)}), nothing},
      {"unknown asset", project_with({track("v1", "video")}, {clip("gone", "v1", 0, 0, 1)}),
       "数据格式错误：clip names an asset the project lacks"},
      {"clips not a list", Json{{"assets", Json::array()}, {"tracks", Json::array()}, {"clips", 3}}, ""},
  };
  for (const auto& c : cases) {
    const auto plan = plan_timeline_render(c.project);
    ASSERT_FALSE(plan) << c.what;
    // The wording for a malformed record comes from the record reader, so it is not pinned here.
    if (!c.error.empty()) {
      EXPECT_EQ(app_error_text(plan.error()), c.error) << c.what;
    }
  }
}

TEST(TimelineRenderPlan, SizesAreHeldEvenAndInRangeAndRatesInRange) {
  struct Case {
    double width, height, frame_rate, rate;
    int want_width, want_height, want_frame_rate;
    // The length on the timeline of 2 s of source at the rate after clamping: 2 / 8 = 0.25 s for
    // the second case and 2 / 0.1 = 20 s for the third.
    TimelineNs want_length;
  };
  const Case cases[] = {
      {1919, 1081, 29.6, 1, 1920, 1082, 30, 2 * kSecond},
      {7681, 10, 500, 20, 7680, 64, 120, kSecond / 4},  // rate held to 8
      {65, 7679, 0, 0.01, 66, 7680, 1, 20 * kSecond},   // rate held to 0.1
  };
  for (const auto& c : cases) {
    Json project = project_with({track("v1", "video")}, {clip("film", "v1", 0, 0, 2, c.rate)});
    // Replaces the helper's fixed frame values, so that one project shape serves all the cases.
    project["width"] = c.width;
    project["height"] = c.height;
    project["frameRate"] = c.frame_rate;
    const auto plan = plan_timeline_render(project);
    ASSERT_TRUE(plan);
    EXPECT_EQ(plan->width, c.want_width);
    EXPECT_EQ(plan->height, c.want_height);
    EXPECT_EQ(plan->frame_rate, c.want_frame_rate);
    EXPECT_EQ(plan->layers[0].clips[0].timeline_length, c.want_length) << c.rate;
  }
}

TEST(TimelineRenderPlan, PicturesAreContainedOrCoverTheFrameCentred) {
  struct Case {
    int source_width, source_height;
    FitMode fit;
    PlacedPicture want;
  };
  // The frame is 1080 x 1920, upright.
  const Case cases[] = {
      {1920, 1080, FitMode::Contain, {0, 656, 1080, 608}},
      {1920, 1080, FitMode::Cover, {-1166, 0, 3413, 1920}},
      {1080, 1920, FitMode::Contain, {0, 0, 1080, 1920}},
      {0, 0, FitMode::Contain, {0, 0, 1080, 1920}},
  };
  for (const auto& c : cases) {
    const PlacedPicture& want = c.want;
    const PlacedPicture placed = place_picture(c.source_width, c.source_height, 1080, 1920, c.fit);
    // PlacedPicture defines no comparison, so its fields are compared as tuples.
    EXPECT_EQ(std::tie(placed.x, placed.y, placed.width, placed.height), std::tie(want.x, want.y, want.width, want.height))
        << c.source_width << "x" << c.source_height;
  }
  // One size below the lower limit, one between the limits where the rate is exactly five bits a
  // pixel, and one above the upper limit.
  EXPECT_EQ(export_video_bit_rate(640, 360), 4'000'000);
  EXPECT_EQ(export_video_bit_rate(1920, 1080), 10'368'000);
  EXPECT_EQ(export_video_bit_rate(7680, 4320), 20'000'000);
}

TEST(TimelineRenderPlan, TheBackgroundIsDrawnOnlyWhereNoFrameFillingPictureCovers) {
  struct Case {
    const char* what;
    // Need not be sorted: the second case lists its spans backwards on purpose.
    std::vector<TimeSpan> covered;
    std::vector<std::pair<TimelineNs, TimelineNs>> open;
  };
  const Case cases[] = {
      {"nothing covers", {}, {{0, 10}}},
      {"all covered by two touching clips", {{5, 10}, {0, 5}}, {}},
      {"a gap, overlaps and a clip past the end", {{0, 3}, {2, 4}, {6, 12}}, {{4, 6}}},
      {"open at both ends", {{2, 8}}, {{0, 2}, {8, 10}}},
  };
  for (const auto& c : cases) {
    std::vector<std::pair<TimelineNs, TimelineNs>> open;
    // The film is 10 ns long here, so the spans can be small numbers. They are copied into pairs
    // because TimeSpan has no equality.
    for (const auto& span : uncovered_spans(c.covered, 10)) open.emplace_back(span.start, span.end);
    EXPECT_EQ(open, c.open) << c.what;
  }
  EXPECT_TRUE(fills_frame(place_picture(1920, 1080, 1920, 1080, FitMode::Contain), 1920, 1080));
  // The upright picture is scaled to 1920x3413 and overhangs above and below. Contained, as in the
  // next check, it is only 608 wide and leaves both sides open.
  EXPECT_TRUE(fills_frame(place_picture(1080, 1920, 1920, 1080, FitMode::Cover), 1920, 1080));
  EXPECT_FALSE(fills_frame(place_picture(1080, 1920, 1920, 1080, FitMode::Contain), 1920, 1080));
}

}  // namespace
}  // namespace velmora
