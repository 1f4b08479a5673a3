// The fake model services as a process of their own, for the end-to-end tests and for trying the program on one
// machine. Prints {"url": "http://127.0.0.1:<port>", "key": "<accepted key>"} on one line once it listens, then
// serves until SIGINT or SIGTERM. Other processes steer it through the control API:
//   GET  /__fake/requests              every request so far (method, target, headers, body)
//   POST /__fake/state  {...}          keys, models, chatAnswer, transcript, wallet, tokenUsage, costs, videoTasks,
//                                      videoFiles, imageTasks, seedanceImages, imageProtocols, delayMs
//   POST /__fake/routes {...}          a scripted answer for one method and path ("once": true queues it;
//                                      "delivery": "drop" closes the connection unanswered)
//   POST /__fake/reset                 back to the starting state
// Usage: velmora_fake_model_services [--key <accepted key>]... [--video <MP4 file>] [--image <PNG file>]
// With --video every video task finishes at once with that clip; with --image every image request answers that
// picture. So the demo of `scripts/run` makes real media with no provider of its own (see README.md here).

#include <csignal>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "fakes/model_services/fake_model_services.h"

namespace {

// A demo file is made by `scripts/run` at start; anything larger is not one.
constexpr std::size_t kDemoFileLimit = 64 * 1024 * 1024;

std::optional<std::string> read_demo_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string bytes;
  std::vector<char> chunk(64 * 1024);
  while (in.read(chunk.data(), static_cast<std::streamsize>(chunk.size())) || in.gcount() > 0) {
    bytes.append(chunk.data(), static_cast<std::size_t>(in.gcount()));
    if (bytes.size() > kDemoFileLimit) return std::nullopt;
  }
  return bytes;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> keys;
  std::optional<std::string> video_path;
  std::optional<std::string> image_path;
  for (int at = 1; at < argc; ++at) {
    const std::string argument = argv[at];
    if (argument == "--key" && at + 1 < argc) {
      keys.emplace_back(argv[++at]);
    } else if (argument == "--video" && at + 1 < argc) {
      video_path = argv[++at];
    } else if (argument == "--image" && at + 1 < argc) {
      image_path = argv[++at];
    } else {
      std::fprintf(stderr, "usage: %s [--key <accepted key>]... [--video <MP4 file>] [--image <PNG file>]\n", argv[0]);
      return 2;
    }
  }
  std::optional<std::string> video;
  std::optional<std::string> image;
  for (const auto& [path, bytes] : {std::pair{&video_path, &video}, std::pair{&image_path, &image}}) {
    if (!*path) continue;
    *bytes = read_demo_file(**path);
    if (!*bytes) {
      std::fprintf(stderr, "cannot read %s (or it is larger than 64 MiB)\n", (*path)->c_str());
      return 2;
    }
  }
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  // Blocked before the server's threads start, so they inherit the mask and only sigwait below sees the signals.
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

  velmora::testing::FakeModelServices fake;
  if (!keys.empty()) fake.set_accepted_keys(keys);
  if (video) {
    fake.set_video_file("demo.mp4", std::make_shared<const std::string>(std::move(*video)));
    fake.finish_video_tasks_with("demo.mp4");
  }
  if (image) {
    fake.set_protocol_image(*image);
    fake.script_seedance_images(velmora::testing::FakeImageResultShape::PngUrl, 0, std::nullopt, std::move(*image));
  }
  const std::string first_key = keys.empty() ? std::string(velmora::testing::kFakeServiceKey) : keys.front();
  const velmora::Json ready{{"url", fake.base_url()}, {"key", first_key}};
  std::printf("%s\n", velmora::write_json(ready).c_str());
  std::fflush(stdout);

  int received = 0;
  sigwait(&stop_signals, &received);
  return 0;
}
