// Export of a 60 s 1080p30 timeline of two 30 s clips with their sound, against a plain GStreamer transcode of
// the same two files to the same size and codecs (x264 at the export's rate and preset, AAC at 192 kbit/s) in
// the same run. Each side runs in a child process of its own, so its time and peak memory are its own.
// Counters: export_s, reference_s, ratio (export / reference; the target is at most 1.5), and the peaks in MiB.

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>

#include "timeline/timeline_render.h"
#include "support/temp_folder.h"
#include "support/timeline_media.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;

struct ChildRun {
  double seconds = 0;
  double peak_mib = 0;
};

// Runs `work` in a forked child (before this process has started any GStreamer thread) and measures it.
ChildRun in_child(const std::function<void()>& work) {
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = fork();
  if (child == 0) {
    try {
      work();
      _exit(0);
    } catch (...) {
      _exit(1);
    }
  }
  int status = 0;
  rusage usage{};
  wait4(child, &status, 0, &usage);
  const auto end = std::chrono::steady_clock::now();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error("the child run failed");
  return {std::chrono::duration<double>(end - start).count(), usage.ru_maxrss / 1024.0};
}

Json two_clip_project(const fs::path& first, const fs::path& second) {
  const auto clip = [](const char* id, const char* asset, const char* track, double start, const char* link) {
    return Json{{"id", id},          {"assetId", asset},    {"trackId", track},  {"timelineStart", start},
                {"sourceStart", 0},  {"sourceEnd", 30},     {"playbackRate", 1}, {"volume", 1},
                {"linkedClipId", link}};
  };
  return {{"id", "bench"},
          {"frameRate", 30},
          {"width", 1920},
          {"height", 1080},
          {"fitMode", "contain"},
          {"assets",
           {{{"id", "a"}, {"reference", {{"path", first.string()}}}},
            {{"id", "b"}, {"reference", {{"path", second.string()}}}}}},
          {"tracks", {{{"id", "v1"}, {"kind", "video"}}, {{"id", "a1"}, {"kind", "audio"}}}},
          {"clips",
           {clip("va", "a", "v1", 0, "sa"), clip("sa", "a", "a1", 0, "va"), clip("vb", "b", "v1", 30, "sb"),
            clip("sb", "b", "a1", 30, "vb")}}};
}

std::string plain_transcode(const fs::path& first, const fs::path& second, const fs::path& out) {
  const std::string rate = std::to_string(export_video_bit_rate(1920, 1080) / 1000);
  std::string description =
      "concat name=vc ! videoconvert ! videoscale ! video/x-raw,format=I420,width=1920,height=1080,framerate=30/1 "
      "! x264enc bitrate=" + rate + " speed-preset=veryfast ! h264parse ! mp4mux name=mux ! filesink location=\"" +
      out.string() + "\" "
      "concat name=ac ! audioconvert ! audioresample ! audio/x-raw,rate=48000,channels=2 ! avenc_aac bitrate=192000 ! mux. ";
  for (const auto& [name, file] : {std::pair{"d0", first}, std::pair{"d1", second}}) {
    description += std::string("filesrc location=\"") + file.string() + "\" ! decodebin name=" + name + " " + name +
                   ". ! video/x-raw ! queue ! vc. " + name + ". ! audio/x-raw ! queue ! ac. ";
  }
  return description;
}

void BM_TimelineExport60sTwoClips1080p(benchmark::State& state) {
  testing::TempFolder folder("velmora-bench");
  const fs::path first = folder.path() / "first.mp4";
  const fs::path second = folder.path() / "second.mp4";
  in_child([&] {
    for (const auto& file : {first, second}) {
      testing::make_test_video(file, {.seconds = 30, .width = 1920, .height = 1080, .frame_rate = 30});
    }
  });
  const Json project = two_clip_project(first, second);
  for (auto _ : state) {
    const ChildRun reference = in_child([&] {
      testing::run_pipeline_description(plain_transcode(first, second, folder.path() / "reference.mp4"));
    });
    const ChildRun exported = in_child([&] {
      const auto plan = plan_timeline_render(project);
      if (!plan) throw std::runtime_error("no plan");
      const auto outcome = render_timeline(*plan, folder.path() / "export.mp4", {}, {});
      if (!outcome || *outcome != RenderOutcome::Finished) throw std::runtime_error("export failed");
    });
    const auto facts = testing::discover_media(folder.path() / "export.mp4");
    if (facts.width != 1920 || std::abs(facts.duration_ns - 60'000'000'000LL) > 34'000'000) {
      state.SkipWithError("the export is not the 60 s 1080p film");
      return;
    }
    state.SetIterationTime(exported.seconds);
    state.counters["export_s"] = exported.seconds;
    state.counters["reference_s"] = reference.seconds;
    state.counters["ratio"] = exported.seconds / reference.seconds;
    state.counters["export_peak_mib"] = exported.peak_mib;
    state.counters["reference_peak_mib"] = reference.peak_mib;
  }
}
BENCHMARK(BM_TimelineExport60sTwoClips1080p)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace
}  // namespace velmora
