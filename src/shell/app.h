#pragma once

// The program's entry point `run`: builds the desktop shell around the page, runs the set-up, then the event
// loop until the main window is gone, and answers with the process's exit status.

#include <optional>
#include <string>
#include <vector>

#include "shell/page_view.h"

namespace velmora {

// What a start failure prints first on standard error; the exit status is then 101.
inline constexpr std::string_view kStartFailureText = "Velmora AI failed to start";
inline constexpr int kStartFailureStatus = 101;

struct ShellOptions {
  AutomationMode automation = AutomationMode::Off;
  std::vector<std::string> command_line;  // as started, for a restart
};

// Reads the command line: `--automation` is the only option. Absent for anything else.
std::optional<ShellOptions> parse_command_line(int argc, char** argv);

int run(const ShellOptions& options);

}  // namespace velmora
