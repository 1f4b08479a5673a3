#pragma once

// Where the program keeps its files: the data folder `$XDG_DATA_HOME/ai.velmora.desktop` (by default under
// `~/.local/share`) and the matching cache folder.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.h"

namespace velmora {

inline constexpr std::string_view kBundleIdentifier = "ai.velmora.desktop";

// Reads one environment variable; absent when unset.
using EnvironmentLookup = std::function<std::optional<std::string>(std::string_view name)>;

std::optional<std::string> process_environment(std::string_view name);

// The folders for this user. Without any home folder the error is a Message naming the unknown path.
Result<std::filesystem::path> application_data_dir(const EnvironmentLookup& environment = process_environment);
Result<std::filesystem::path> application_cache_dir(const EnvironmentLookup& environment = process_environment);

}  // namespace velmora
