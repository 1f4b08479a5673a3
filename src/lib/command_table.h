#pragma once

// The registration table of every command, in registration order.

#include <span>
#include <string_view>

#include "lib/arguments.h"

namespace velmora {

using CommandBody = Result<Json> (*)(CommandContext&, const Arguments&);

struct CommandEntry {
  std::string_view name;
  CommandPath path;
  CommandBody run;
};

std::span<const CommandEntry> command_table();

// The answer of a command whose body is not built yet, after its arguments were checked.
inline constexpr std::string_view kUnderConstruction = "该功能尚在建设中。";

}  // namespace velmora
