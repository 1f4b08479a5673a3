/*
 * Brings the program up by running a fixed table of steps, with one SetupRun carrying what an
 * earlier step produced to the steps that need it. A step reports failure as text, and the first
 * failure ends the run and becomes the result of setup_app. The data folder comes first; the
 * remembered user id is then needed to open the local database, whose settings in turn locate the
 * history database. Near the end both databases move into the shared AppState. close_rule_inputs
 * works on that state later, when the close rule asks its questions.
 */
#include "shell/setup_app.h"

#include <array>
#include <cstring>
#include <string_view>

#include "core/fs.h"
#include "core/libsecret_store.h"
#include "lib/app_paths.h"
#include "services/platform_session.h"
#include "shell/tray.h"
#include "shell/window_state.h"
#include "storage/database_schema.h"
#include "storage/stored_settings.h"
#include "storage/task_store.h"

namespace velmora {
namespace {

using StepOutcome = Expected<void, std::string>;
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
  // Set only after the folder was created, so the steps that build paths from run.data_dir can
  // count on it.
  run.data_dir = std::move(*folder);
  return {};
}

// A session of this run only must not outlive it: its file and its tokens go before anything can read them.
StepOutcome remove_runtime_session(SetupRun& run) {
  run.secrets = std::make_shared<LibsecretStore>();
  clear_runtime_platform_session(run.data_dir, *run.secrets);
  return {};
}

// Dereferences the secret store that remove_runtime_session made, so it must stay behind that
// step, and it must precede the opening of the local database, which takes the id.
StepOutcome read_remembered_user(SetupRun& run) {
  run.remembered_user_id = remembered_platform_user_id(run.data_dir, *run.secrets);
  return {};
}

StepOutcome build_http_client(SetupRun& run) {
  auto client = HttpClient::create();
  if (!client) return std::unexpected(app_error_text(client.error()));
  run.http_client = std::move(*client);
  return {};
}

StepOutcome find_main_window_and_restore_geometry(SetupRun& run) {
  // The order of the tests guards the calls: both pointers are checked before GTK sees them. The
  // last test requires the view to be packed into this very window already, so the caller has to
  // assemble the window before running the set-up.
  const bool found = run.window && run.view &&
                     std::strcmp(gtk_widget_get_name(GTK_WIDGET(run.window)), kMainWindowName) == 0 &&
                     gtk_widget_get_toplevel(GTK_WIDGET(run.view)) == GTK_WIDGET(run.window);
  if (!found) return std::unexpected("找不到主窗口");
  run.window_state = install_window_state(run.window, run.data_dir / "window-state.json");
  return {};
}

StepOutcome open_local_database_step(SetupRun& run) {
  auto local = open_local_database(run.data_dir, run.remembered_user_id);
  if (!local) return std::unexpected(app_error_text(local.error()));
  run.local_db = std::move(*local);
  return {};
}

// The settings serve only to find the history folder.
StepOutcome read_settings_step(SetupRun& run) {
  auto settings = read_settings(*run.local_db);
  if (!settings) return std::unexpected(app_error_text(settings.error()));
  run.history_directory = std::move(settings->historyDirectory);
  return {};
}

StepOutcome open_history_database_step(SetupRun& run) {
  auto history = open_history_at_startup(*run.local_db, run.history_directory, run.data_dir);
  if (!history) return std::unexpected(app_error_text(history.error()));
  run.history = std::move(*history);
  return {};
}

StepOutcome create_working_folders(SetupRun& run) {
  // An existing folder is not an error for create_directories, so later starts pass through here
  // and leave the contents alone.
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
  run.state->secrets = run.secrets;
  run.state->http_client = run.http_client;
  // Both databases are moved out of the run here, so a step that reads run.local_db or run.history
  // has to come earlier in the table. The HTTP client and the secret store are copied into the
  // state above and must likewise be ready by now.
  install_databases(run.state->databases, StartupDatabases{std::move(*run.local_db), std::move(*run.history)});
  return {};
}

StepOutcome create_tray_icon(SetupRun& run) {
  auto tray = install_tray(run.window, default_tray_icon_folder());
  if (!tray) return std::unexpected(app_error_text(tray.error()));
  run.tray_host = std::move(*tray);
  return {};
}

// One row of the table. When adding a step, raise the array size with it: too many rows do not
// compile, but too few leave a row with a null body, which setup_app would call.
struct SetupStep {
  std::string_view name;
  StepBody body;
};

// The set-up steps in their fixed order.
constexpr std::array<SetupStep, 11> kSetupSteps{{
    {"create the application data folder", prepare_data_folder},
    {"remove the runtime session file and its keychain entry", remove_runtime_session},
    {"find the main window and restore its geometry", find_main_window_and_restore_geometry},
    {"read the remembered session's user id", read_remembered_user},
    {"open and upgrade the local database", open_local_database_step},
    {"read the settings", read_settings_step},
    {"open the history database and copy old rows into it", open_history_database_step},
    {"create the working folders", create_working_folders},
    {"build the HTTP client", build_http_client},
    {"install the shared state", install_state},
    {"create the tray icon", create_tray_icon},
}};

}  // namespace

Expected<SetupOutcome, std::string> setup_app(GtkWindow* window, WebKitWebView* view) {
  SetupRun run;
  run.window = window;
  run.view = view;
  for (const auto& step : kSetupSteps) {
    if (auto done = step.body(run); !done) return std::unexpected(std::move(done).error());
  }
  return SetupOutcome{run.state, run.window_state, run.tray_host};
}

// The close rule asks the history database whether a task of any account is queued or in progress, and the
// settings for `minimizeOnActiveTask`; it never holds both locks.
CloseRuleInputs close_rule_inputs(std::shared_ptr<AppState> state) {
  // Both functions capture the shared pointer by value, so the state lives as long as either of
  // them does. Nothing is read while the inputs are built; the databases are consulted at the time
  // of each call.
  return CloseRuleInputs{
      .active_task_exists = [state]() -> Result<bool> {
        auto history = VL_TRY(lock_history_database(state->databases));
        return any_task_active(*history);
      },
      .minimize_on_active_task = [state]() -> Result<bool> {
        const auto settings = VL_TRY(read_settings_locked(state->databases));
        return settings.minimizeOnActiveTask;
      },
  };
}

}  // namespace velmora
