#pragma once

// The plan of a finished cut: which stretch of which file plays where, at what speed and loudness, on which
// layer. Worked out from the editor's project record alone (no media is opened), so every rule of the cut is
// testable without a decoder; the renderer only carries the plan out.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "core/json.h"

namespace velmora {

// The export's fixed frame colour behind every picture, as 0xAARRGGBB.
inline constexpr std::uint32_t kTimelineBackgroundArgb = 0xff0b0c0d;
inline constexpr std::string_view kNothingToExportText = "请先把至少一个视频片段放入时间线。";

enum class FitMode { Contain, Cover };

// Nanoseconds, the unit of the media framework.
using TimelineNs = std::int64_t;

struct PlannedClip {
  std::string path;
  TimelineNs start = 0;            // on the timeline
  TimelineNs in_point = 0;         // in the source
  TimelineNs source_length = 0;    // of the source stretch
  TimelineNs timeline_length = 0;  // source_length / rate
  double rate = 1.0;
  double volume = 1.0;
};

// The clips of one editor track that take part. Picture layers come first in the editor's track order, so the
// first one covers the others.
struct PlannedLayer {
  enum class Kind { Picture, Sound } kind = Kind::Picture;
  std::vector<PlannedClip> clips;
};

struct TimelineRenderPlan {
  int width = 1920;
  int height = 1080;
  int frame_rate = 30;
  FitMode fit = FitMode::Contain;
  TimelineNs duration = 0;
  std::vector<PlannedLayer> layers;
  std::vector<std::string> source_paths;  // each file once, in first use
};

// Hidden picture tracks and muted sound tracks take no part; the duration is the last end of any clip, as the
// editor counts it. Refused with kNothingToExportText when no picture clip or no duration is left.
Result<TimelineRenderPlan> plan_timeline_render(const Json& project);

// Where a source of the given size sits in the frame: contained (bars) or covering (cropped), centred.
struct PlacedPicture {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};
PlacedPicture place_picture(int source_width, int source_height, int frame_width, int frame_height, FitMode fit);

bool fills_frame(const PlacedPicture& placed, int frame_width, int frame_height);

// The stretches of [0, duration) that no frame-filling picture covers: only there does the background show, so
// only there is one drawn (compositing a second full frame under every picture costs a good part of an export).
struct TimeSpan {
  TimelineNs start = 0;
  TimelineNs end = 0;
};
std::vector<TimeSpan> uncovered_spans(std::vector<TimeSpan> covered, TimelineNs duration);

// The video bit rate of the export in bits per second: five bits a pixel, held to 4 to 20 Mbit/s.
std::int64_t export_video_bit_rate(int width, int height);

}  // namespace velmora
