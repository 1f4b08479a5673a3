#pragma once

// The one-time set-up between creating the main window and starting the event loop: the data folder, the
// shared state and everything it holds, in a fixed order. A failed step stops the program before its window
// is used; the text says why.

#include <webkit2/webkit2.h>

#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "lib/app_state.h"

namespace velmora {

inline constexpr const char* kMainWindowName = "main";

// What the steps read and build, handed from one step to the next.
struct SetupRun {
  GtkWindow* window = nullptr;
  WebKitWebView* view = nullptr;
  std::filesystem::path data_dir;
  std::optional<std::string> remembered_user_id;
  std::shared_ptr<AppState> state;
};

std::expected<std::shared_ptr<AppState>, std::string> setup_app(GtkWindow* window, WebKitWebView* view);

}  // namespace velmora
