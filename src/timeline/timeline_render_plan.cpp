/*
 * Works out a render plan from the editor's project JSON, without opening any media.
 * plan_timeline_render reads the JSON into plain records through the RecordSchema tables, makes a
 * layer for each track that takes part, and turns the clips' seconds into nanoseconds on those
 * layers. The remaining functions are the arithmetic the renderer calls while carrying the plan
 * out: placing pictures, finding where the background shows, and choosing the bit rate. They keep
 * no state, so their results depend on their arguments alone.
 */
#include "timeline/timeline_render_plan.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>

#include "core/record.h"

namespace velmora {
namespace {

// The parts of the editor's project the film depends on; everything else in it is the page's business.
struct SourceFile {
  std::string path;
};
struct EditAsset {
  std::string id;
  SourceFile reference;
};
struct EditTrack {
  std::string id;
  std::string kind;
  bool muted = false;
  bool hidden = false;
};
// Names its asset and track by id; plan_timeline_render checks that both exist. Times are in
// seconds: the start counts on the timeline, the other two within the source file.
struct EditClip {
  std::string asset_id;
  std::string track_id;
  double timeline_start = 0;
  double source_start = 0;
  double source_end = 0;
  double playback_rate = 1;
  double volume = 1;
};
struct EditProject {
  double frame_rate = 30;
  double width = 1920;
  double height = 1080;
  std::optional<std::string> fit_mode;
  std::vector<EditAsset> assets;
  std::vector<EditTrack> tracks;
  std::vector<EditClip> clips;
};

}  // namespace

// The schemas stand outside the unnamed namespace because a template can be specialised only in a
// namespace that encloses it. They must come before the read_record call that uses them. The
// quoted names are the keys in the JSON and have to match what the editor writes.
template <>
struct RecordSchema<SourceFile> {
  static constexpr std::string_view name = "SourceFile";
  static inline const auto fields = std::make_tuple(required("path", &SourceFile::path));
};
template <>
struct RecordSchema<EditAsset> {
  static constexpr std::string_view name = "EditAsset";
  static inline const auto fields =
      std::make_tuple(required("id", &EditAsset::id), required("reference", &EditAsset::reference));
};
template <>
struct RecordSchema<EditTrack> {
  static constexpr std::string_view name = "EditTrack";
  static inline const auto fields =
      std::make_tuple(required("id", &EditTrack::id), required("kind", &EditTrack::kind),
                      defaulted("muted", &EditTrack::muted), defaulted("hidden", &EditTrack::hidden));
};
template <>
struct RecordSchema<EditClip> {
  static constexpr std::string_view name = "EditClip";
  static inline const auto fields = std::make_tuple(
      required("assetId", &EditClip::asset_id), required("trackId", &EditClip::track_id),
      required("timelineStart", &EditClip::timeline_start), required("sourceStart", &EditClip::source_start),
      required("sourceEnd", &EditClip::source_end), defaulted("playbackRate", &EditClip::playback_rate),
      defaulted("volume", &EditClip::volume));
};
template <>
struct RecordSchema<EditProject> {
  static constexpr std::string_view name = "EditProject";
  static inline const auto fields = std::make_tuple(
      defaulted("frameRate", &EditProject::frame_rate), defaulted("width", &EditProject::width),
      defaulted("height", &EditProject::height), optional("fitMode", &EditProject::fit_mode),
      required("assets", &EditProject::assets), required("tracks", &EditProject::tracks),
      required("clips", &EditProject::clips));
};

namespace {

constexpr int kSmallestSide = 64;
constexpr int kLargestSide = 7680;

// The editor keeps sizes even (the H.264 encoder needs it); a record that slipped past it is held the same way.
int even_side(double value) {
  // Rounds first, then clamps: 10 becomes 64 and 7681 becomes 7680.
  int side = std::clamp(static_cast<int>(std::lround(value)), kSmallestSide, kLargestSide);
  // Odd sides go up by one, 1919 to 1920. Both limits are even, so an odd side is at most 7679 and
  // the step stays in range.
  if (side % 2 != 0) side = std::min(side + 1, kLargestSide);
  return side;
}

// Rounds to the nearest nanosecond instead of cutting off, so binary fractions just below a whole
// value do not lose one.
TimelineNs to_ns(double seconds) { return static_cast<TimelineNs>(std::llround(seconds * 1e9)); }

}  // namespace

Result<TimelineRenderPlan> plan_timeline_render(const Json& value) {
  auto read = read_record<EditProject>(value);
  if (!read) return fail(AppError::DataFormat(std::move(read).error()));
  const EditProject& project = *read;

  TimelineRenderPlan plan;
  plan.width = even_side(project.width);
  plan.height = even_side(project.height);
  // The plan holds whole frame rates only: 29.97 becomes 30, and 0 becomes 1.
  plan.frame_rate = std::clamp(static_cast<int>(std::lround(project.frame_rate)), 1, 120);
  // A missing mode or an unknown word means Contain.
  plan.fit = project.fit_mode == "cover" ? FitMode::Cover : FitMode::Contain;

  // The maps point into the record read above, which must stay alive and unchanged until the end
  // of the function. With duplicate ids, the first entry wins.
  std::map<std::string, const EditAsset*, std::less<>> assets;
  for (const auto& asset : project.assets) assets.emplace(asset.id, &asset);
  std::map<std::string, std::size_t, std::less<>> layer_of_track;
  // Holds every track, hidden and muted ones too, so that a clip on a track that is left out can
  // be told from a clip on a track that does not exist.
  std::map<std::string, const EditTrack*, std::less<>> tracks;
  for (const auto& track : project.tracks) tracks.emplace(track.id, &track);

  // Picture layers in track order first, then the sound layers: the order the compositor stacks them in.
  std::vector<const EditTrack*> ordered;
  // `hidden` matters for picture tracks only and `muted` for sound tracks only. A track of another
  // kind gets no layer.
  for (const auto& track : project.tracks) {
    if (track.kind == "video" && !track.hidden) ordered.push_back(&track);
  }
  for (const auto& track : project.tracks) {
    if (track.kind == "audio" && !track.muted) ordered.push_back(&track);
  }
  for (const auto* track : ordered) {
    // The size before the push is the index of the layer about to be added.
    layer_of_track.emplace(track->id, plan.layers.size());
    plan.layers.push_back(
        {.kind = track->kind == "video" ? PlannedLayer::Kind::Picture : PlannedLayer::Kind::Sound, .clips = {}});
  }

  bool any_picture = false;
  for (const auto& clip : project.clips) {
    const auto asset = assets.find(clip.asset_id);
    // A dangling id refuses the whole project, even if the clip would have been skipped later.
    if (asset == assets.end()) return fail(AppError::DataFormat("clip names an asset the project lacks"));
    if (!tracks.contains(clip.track_id)) return fail(AppError::DataFormat("clip names a track the project lacks"));
    // The lower limit also keeps the divisions below away from zero.
    const double rate = std::clamp(clip.playback_rate, 0.1, 8.0);
    // A stretch whose end lies before its start counts as empty.
    const double source_seconds = std::max(0.0, clip.source_end - clip.source_start);
    const double start = std::max(0.0, clip.timeline_start);
    // Every clip counts for the length of the film, as the editor counts it, whether it is seen or not.
    plan.duration = std::max(plan.duration, to_ns(start + source_seconds / rate));
    const auto layer = layer_of_track.find(clip.track_id);
    // Must follow the duration update above: a clip on a hidden or muted track gets no further
    // than this, but has already counted for the length.
    if (layer == layer_of_track.end() || source_seconds <= 0) continue;
    const std::string& path = asset->second->reference.path;
    // For example, seconds 1 to 5 at rate 2 give a source length of 4 s and a timeline length of 2
    // s.
    plan.layers[layer->second].clips.push_back({
        .path = path,
        .start = to_ns(start),
        .in_point = to_ns(std::max(0.0, clip.source_start)),
        .source_length = to_ns(source_seconds),
        .timeline_length = to_ns(source_seconds / rate),
        .rate = rate,
        .volume = std::clamp(clip.volume, 0.0, 2.0),
    });
    // A linear search keeps the paths in order of first use. Files used only by skipped clips are
    // not listed.
    if (std::ranges::find(plan.source_paths, path) == plan.source_paths.end()) plan.source_paths.push_back(path);
    if (plan.layers[layer->second].kind == PlannedLayer::Kind::Picture) any_picture = true;
  }
  // Sound alone is not a film. The duration test still matters when a stretch is so short that it
  // rounds to 0 ns.
  if (!any_picture || plan.duration <= 0) return fail_message(std::string(kNothingToExportText));
  return plan;
}

// Scales both sides by one factor, the smaller ratio to contain and the larger to cover. For
// 1920x1080 in a 1080x1920 frame the ratios are 0.5625 and about 1.78: containing gives 1080x608
// at y = 656, covering gives 3413x1920 with a negative x.
PlacedPicture place_picture(int source_width, int source_height, int frame_width, int frame_height, FitMode fit) {
  // The source size is unknown, so the picture is given the whole frame.
  if (source_width <= 0 || source_height <= 0) return {0, 0, frame_width, frame_height};
  const double across = static_cast<double>(frame_width) / source_width;
  const double down = static_cast<double>(frame_height) / source_height;
  const double scale = fit == FitMode::Cover ? std::max(across, down) : std::min(across, down);
  const int width = static_cast<int>(std::lround(source_width * scale));
  const int height = static_cast<int>(std::lround(source_height * scale));
  return {(frame_width - width) / 2, (frame_height - height) / 2, width, height};
}

// Negative offsets and overhanging edges count as filled. The test is exact to the pixel: a
// 1919x1080 picture contained in a 1920x1080 frame leaves one column open, so it does not fill.
bool fills_frame(const PlacedPicture& placed, int frame_width, int frame_height) {
  return placed.x <= 0 && placed.y <= 0 && placed.x + placed.width >= frame_width &&
         placed.y + placed.height >= frame_height;
}

// Sweeps once over the spans, sorted by start, with `reached` as the end of what is covered so
// far. The list is taken by value because sorting reorders it.
std::vector<TimeSpan> uncovered_spans(std::vector<TimeSpan> covered, TimelineNs duration) {
  std::ranges::sort(covered, {}, &TimeSpan::start);
  std::vector<TimeSpan> open;
  TimelineNs reached = 0;
  for (const auto& span : covered) {
    // A gap before a span that starts after the film's end is cut at that end.
    if (span.start > reached) open.push_back({reached, std::min(span.start, duration)});
    // The maximum matters for a span lying inside an earlier one: after 0 to 8, a span of 2 to 4
    // must not pull the mark back.
    reached = std::max(reached, span.end);
    if (reached >= duration) break;
  }
  if (reached < duration) open.push_back({reached, duration});
  // Empty stretches can arise only when the duration is zero or less.
  std::erase_if(open, [](const TimeSpan& span) { return span.end <= span.start; });
  return open;
}

std::int64_t export_video_bit_rate(int width, int height) {
  // 1280x720 gives 4,608,000, 640x360 is raised to the lower limit, and 3840x2160 is held to the
  // upper one.
  return std::clamp<std::int64_t>(static_cast<std::int64_t>(width) * height * 5, 4'000'000, 20'000'000);
}

}  // namespace velmora
