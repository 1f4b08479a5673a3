// The fake model services as a process of their own, for the end-to-end tests and for trying the program on one
// machine. Prints {"url": "http://127.0.0.1:<port>", "key": "<accepted key>"} on one line once it listens, then
// serves until SIGINT or SIGTERM. Other processes steer it through the control API:
//   GET  /__fake/requests              every request so far (method, target, headers, body)
//   POST /__fake/state  {...}          keys, models, chatAnswer, transcript, wallet, tokenUsage, costs, videoTasks,
//                                      videoFiles, imageTasks, seedanceImages, imageProtocols, delayMs
//   POST /__fake/routes {...}          a scripted answer for one method and path ("once": true queues it;
//                                      "delivery": "drop" closes the connection unanswered)
//   POST /__fake/reset                 back to the starting state
// Usage: velmora_fake_model_services [--key <accepted key>]...

#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "fakes/model_services/fake_model_services.h"

int main(int argc, char** argv) {
  std::vector<std::string> keys;
  for (int at = 1; at < argc; ++at) {
    const std::string argument = argv[at];
    if (argument == "--key" && at + 1 < argc) {
      keys.emplace_back(argv[++at]);
    } else {
      std::fprintf(stderr, "usage: %s [--key <accepted key>]...\n", argv[0]);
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
  const std::string first_key = keys.empty() ? std::string(velmora::testing::kFakeServiceKey) : keys.front();
  const velmora::Json ready{{"url", fake.base_url()}, {"key", first_key}};
  std::printf("%s\n", velmora::write_json(ready).c_str());
  std::fflush(stdout);

  int received = 0;
  sigwait(&stop_signals, &received);
  return 0;
}
