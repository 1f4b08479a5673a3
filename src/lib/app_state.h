#pragma once

// The one shared state of the backend, built once at set-up and lent to every command.

#include <filesystem>

namespace velmora {

struct AppPaths {
  std::filesystem::path data_dir;  // $XDG_DATA_HOME/ai.velmora.desktop
};

struct AppState {
  AppPaths paths;
};

}  // namespace velmora
