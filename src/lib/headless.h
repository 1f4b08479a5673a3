#pragma once

// Calls commands exactly as the page does, without a window: a name and the JSON text of the arguments in, the
// resolved value or the rejection string out. Asynchronous answers come back through a main-thread queue that
// the caller's own thread drains, as the GTK main loop does in the program.

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include "lib/app_state.h"
#include "lib/commands.h"

namespace velmora {

class HeadlessCaller {
 public:
  explicit HeadlessCaller(std::shared_ptr<AppState> state);
  HeadlessCaller(std::shared_ptr<AppState> state, std::span<const CommandEntry> table);

  // Blocks until the answer arrives (or the time-out passes, which answers a rejection saying so).
  CommandAnswer call(std::string_view name, std::string_view arguments_json = "{}",
                     std::chrono::milliseconds timeout = std::chrono::seconds(30));

  // Every event emitted so far, as {name, payload}.
  std::vector<std::pair<std::string, Json>> events() const;

  AppState& state() { return *state_; }

 private:
  std::shared_ptr<AppState> state_;
  std::shared_ptr<TaskPool> pool_;
  MainThreadQueue main_;
  mutable std::mutex events_mutex_;
  std::vector<std::pair<std::string, Json>> events_;
  CommandDispatcher dispatcher_;
};

}  // namespace velmora
