#pragma once

// What several benchmarks share: this process's memory figures, the fake model services in a process of their
// own (so the fake's copies of bodies never count as the program's memory), and a batch of concurrent commands.

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <csignal>
#include <cstdint>
#include <fstream>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>

#include "lib/commands.h"
#include "process_memory.h"

namespace velmora::bench {

// Starts `count` calls of one command at once and waits for the last answer; the number of answers that were
// resolved and whose text holds `success_marker`.
inline int dispatch_all_at_once(CommandDispatcher& dispatcher, std::string_view command, int count,
                                const std::function<Json(int)>& arguments, std::string_view success_marker) {
  std::mutex mutex;
  std::condition_variable done;
  int answered = 0;
  int succeeded = 0;
  for (int i = 0; i < count; ++i) {
    dispatcher.dispatch_command(command, arguments(i), [&](CommandAnswer answer) {
      std::lock_guard guard(mutex);
      ++answered;
      if (answer.resolved() && answer.json.find(success_marker) != std::string::npos) ++succeeded;
      done.notify_one();
    });
  }
  std::unique_lock lock(mutex);
  done.wait(lock, [&] { return answered == count; });
  return succeeded;
}

// The fake model services in a process of their own; it prints its address on its first line and stops on
// SIGTERM.
class FakeProcess {
 public:
  FakeProcess() {
    int out[2];
    if (::pipe(out) != 0) throw std::runtime_error("cannot open a pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    char* const argv[] = {const_cast<char*>(VELMORA_FAKE_MODEL_SERVICES_BINARY), nullptr};
    const int spawned = posix_spawn(&pid_, argv[0], &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (spawned != 0) throw std::runtime_error("cannot start the fake model services");
    std::string ready;
    char c = 0;
    while (::read(out[0], &c, 1) == 1 && c != '\n') ready += c;
    ::close(out[0]);
    const auto start = ready.find("http://");
    if (start == std::string::npos) throw std::runtime_error("the fake model services did not start");
    url_ = ready.substr(start, ready.find('"', start) - start);
  }
  ~FakeProcess() {
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
  FakeProcess(const FakeProcess&) = delete;
  FakeProcess& operator=(const FakeProcess&) = delete;
  const std::string& url() const { return url_; }

 private:
  pid_t pid_ = 0;
  std::string url_;
};

}  // namespace velmora::bench
