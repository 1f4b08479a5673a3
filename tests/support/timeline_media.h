#pragma once

// Small media files made at test time with GStreamer's test sources, and what a finished file turns out to hold.

#include <cstdint>
#include <filesystem>
#include <string>

namespace velmora::testing {

struct TestVideo {
  double seconds = 2;
  int width = 320;
  int height = 240;
  int frame_rate = 30;
  bool with_sound = true;
};

// An H.264 (+ AAC) MP4; throws when it cannot be made.
void make_test_video(const std::filesystem::path& path, const TestVideo& video);
// A stereo 48 kHz WAV tone.
void make_test_audio(const std::filesystem::path& path, double seconds);

struct MediaFacts {
  std::string video_caps;  // structure name of the video stream, "" without one
  std::string audio_caps;  // structure name plus its mpegversion when it has one
  int width = 0;
  int height = 0;
  std::int64_t duration_ns = 0;
};
MediaFacts discover_media(const std::filesystem::path& path);

// Runs a gst-launch style description to its end; throws on an error.
void run_pipeline_description(const std::string& description);

}  // namespace velmora::testing
