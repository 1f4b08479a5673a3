#include "shell/setup_app.h"

#include <array>
#include <cstring>
#include <string_view>

#include "core/fs.h"
#include "lib/app_paths.h"
#include "shell/tray.h"
#include "shell/window_state.h"

namespace velmora {
namespace {

using StepOutcome = std::expected<void, std::string>;
using StepBody = StepOutcome (*)(SetupRun&);

// The system's own description for a file-system failure, without the user-facing prefix of file errors.
std::string system_description(const AppError& error) {
  if (const auto* file = std::get_if<FileFailure>(&error.payload())) return file->message;
  return app_error_text(error);
}

StepOutcome prepare_data_folder(SetupRun& run) {
  auto folder = application_data_dir();
  if (!folder) return std::unexpected(app_error_text(folder.error()));
  if (auto created = create_private_directory(*folder); !created) {
    return std::unexpected(system_description(created.error()));
  }
  run.data_dir = std::move(*folder);
  return {};
}

StepOutcome find_main_window_and_restore_geometry(SetupRun& run) {
  const bool found = run.window && run.view &&
                     std::strcmp(gtk_widget_get_name(GTK_WIDGET(run.window)), kMainWindowName) == 0 &&
                     gtk_widget_get_toplevel(GTK_WIDGET(run.view)) == GTK_WIDGET(run.window);
  if (!found) return std::unexpected("找不到主窗口");
  run.window_state = install_window_state(run.window, run.data_dir / "window-state.json");
  return {};
}

StepOutcome create_working_folders(SetupRun& run) {
  for (const char* name : {"media-library", "video-preview-cache"}) {
    std::error_code error;
    std::filesystem::create_directories(run.data_dir / name, error);
    if (error) return std::unexpected(error.message());
  }
  return {};
}

StepOutcome install_state(SetupRun& run) {
  run.state = std::make_shared<AppState>();
  run.state->paths.data_dir = run.data_dir;
  return {};
}

StepOutcome create_tray_icon(SetupRun& run) {
  auto tray = install_tray(run.window, default_tray_icon_folder());
  if (!tray) return std::unexpected(app_error_text(tray.error()));
  run.tray_host = std::move(*tray);
  return {};
}

struct SetupStep {
  std::string_view name;
  StepBody body;  // nullptr: not wired yet
};

// PENDING marks a step whose body comes with another part of the program; until it is wired here the step is
// skipped and the program starts without what it would build.
constexpr StepBody PENDING = nullptr;

// The set-up steps in their fixed order.
constexpr std::array<SetupStep, 11> kSetupSteps{{
    {"create the application data folder", prepare_data_folder},
    {"remove the runtime session file and its keychain entry", PENDING},
    {"find the main window and restore its geometry", find_main_window_and_restore_geometry},
    {"read the remembered session's user id", PENDING},
    {"open and upgrade the local database", PENDING},
    {"read the settings", PENDING},
    {"open the history database and copy old rows into it", PENDING},
    {"create the working folders", create_working_folders},
    {"build the HTTP client", PENDING},
    {"install the shared state", install_state},
    {"create the tray icon", create_tray_icon},
}};

}  // namespace

std::expected<SetupOutcome, std::string> setup_app(GtkWindow* window, WebKitWebView* view) {
  SetupRun run;
  run.window = window;
  run.view = view;
  for (const auto& step : kSetupSteps) {
    if (!step.body) continue;
    if (auto done = step.body(run); !done) return std::unexpected(std::move(done).error());
  }
  return SetupOutcome{run.state, run.window_state, run.tray_host};
}

// PENDING with the databases: the close rule asks the history database whether a task of any account is queued
// or in progress, and the settings for `minimizeOnActiveTask`. Until those are wired no task can be active, so
// a close request always closes.
CloseRuleInputs close_rule_inputs(std::shared_ptr<AppState> state) {
  return CloseRuleInputs{
      .active_task_exists = [state]() -> Result<bool> { return false; },
      .minimize_on_active_task = [state]() -> Result<bool> { return true; },
  };
}

}  // namespace velmora
