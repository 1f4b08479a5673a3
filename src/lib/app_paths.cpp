#include "lib/app_paths.h"

#include <cstdlib>

namespace velmora {
namespace {

// The XDG base folder named by `variable` when it holds an absolute path (the XDG rule: a relative one is
// ignored), else `fallback` under the home folder.
Result<std::filesystem::path> base_folder(const EnvironmentLookup& environment, std::string_view variable,
                                          std::string_view fallback) {
  if (auto value = environment(variable); value && std::filesystem::path(*value).is_absolute()) {
    return std::filesystem::path(*value) / kBundleIdentifier;
  }
  auto home = environment("HOME");
  if (!home || home->empty() || !std::filesystem::path(*home).is_absolute()) {
    return fail_message("unknown path: the user's home folder cannot be found");
  }
  return std::filesystem::path(*home) / fallback / kBundleIdentifier;
}

}  // namespace

std::optional<std::string> process_environment(std::string_view name) {
  const char* value = std::getenv(std::string(name).c_str());
  if (!value) return std::nullopt;
  return std::string(value);
}

Result<std::filesystem::path> application_data_dir(const EnvironmentLookup& environment) {
  return base_folder(environment, "XDG_DATA_HOME", ".local/share");
}

Result<std::filesystem::path> application_cache_dir(const EnvironmentLookup& environment) {
  return base_folder(environment, "XDG_CACHE_HOME", ".cache");
}

}  // namespace velmora
