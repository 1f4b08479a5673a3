#pragma once

// The one-time set-up between creating the main window and starting the event loop: the data folder, the
// window's geometry, the shared state and everything it holds, and the tray icon, in a fixed order. A failed
// step stops the program before its window is used; the text says why.

#include <webkit2/webkit2.h>

#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/expected.h"
#include "lib/app_state.h"
#include "lib/close_rule.h"
#include "lib/window_geometry.h"
#include "storage/startup_databases.h"

namespace velmora {

inline constexpr const char* kMainWindowName = "main";

// What the steps read and build, handed from one step to the next.
struct SetupRun {
  GtkWindow* window = nullptr;
  WebKitWebView* view = nullptr;
  std::filesystem::path data_dir;
  std::shared_ptr<SecretStore> secrets;
  std::shared_ptr<const HttpClient> http_client;
  std::shared_ptr<WindowStateCell> window_state;
  std::optional<std::string> remembered_user_id;
  std::optional<Database> local_db;
  std::string history_directory;
  std::optional<OpenHistory> history;
  std::shared_ptr<AppState> state;
  std::function<TrayHost()> tray_host;
};

// The results the running shell keeps.
struct SetupOutcome {
  std::shared_ptr<AppState> state;
  std::shared_ptr<WindowStateCell> window_state;
  std::function<TrayHost()> tray_host;
};

Expected<SetupOutcome, std::string> setup_app(GtkWindow* window, WebKitWebView* view);

// What the close rule of the main window asks the shared state.
CloseRuleInputs close_rule_inputs(std::shared_ptr<AppState> state);

}  // namespace velmora
