#include "shell/app.h"

#include <unistd.h>

#include <clocale>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>

#include "build_config.h"
#include "core/built_in_addresses.h"
#include "lib/app_paths.h"
#include "lib/commands.h"
#include "lib/update_package.h"
#include "lib/updater.h"
#include "lib/work_in_flight.h"
#include "media/clipboard_import.h"
#include "storage/stored_settings.h"
#include "shell/bridge.h"
#include "shell/dialog_operations.h"
#include "shell/dropped_files.h"
#include "shell/gl_rendering.h"
#include "shell/main_thread.h"
#include "shell/composite_upload.h"
#include "shell/media_server.h"
#include "shell/page_call.h"
#include "shell/page_write_scope.h"
#include "shell/setup_app.h"
#include "shell/shell_operation_set.h"
#include "shell/window_operations.h"
#include "shell/window_state.h"

namespace velmora {
namespace {

constexpr const char* kApplicationId = "ai.velmora.desktop";
constexpr const char* kWindowTitle = "Velmora AI";
constexpr int kInitialWidth = 1440;
constexpr int kInitialHeight = 920;
constexpr int kMinimumWidth = 1120;
constexpr int kMinimumHeight = 720;
// How long a restart waits for running submissions, queries and downloads before it goes ahead anyway.
constexpr std::chrono::minutes kRestartSettleBound{5};
// How long the program, once its window is gone, lets the last saves and reads of the page finish. They take
// milliseconds; the bound only keeps a stuck keychain from holding the process.
constexpr std::chrono::seconds kSyncCommandsSettleBound{10};

#ifdef VELMORA_DEVELOPER_TOOLS
constexpr DeveloperTools kDeveloperTools = DeveloperTools::On;
#else
constexpr DeveloperTools kDeveloperTools = DeveloperTools::Off;
#endif

// Everything the running program holds. It lives until the process ends.
struct Shell {
  ShellOptions options;
  GtkApplication* application = nullptr;
  GtkWindow* window = nullptr;
  PageView page;
  MediaAllowList media_allowed;
  std::unique_ptr<MediaServer> media_server;
  std::shared_ptr<AppState> state;
  std::shared_ptr<WindowStateCell> window_state;
  std::shared_ptr<TaskPool> pool = std::make_shared<TaskPool>();
  CompositeUploads composites{pool, media_allowed};
  DroppedFiles dropped{media_allowed};
  std::unique_ptr<CommandDispatcher> dispatcher;
  ShellOperations operations;
  PageWriteScope write_scope;
  std::unique_ptr<CallRouter> router;
  std::unique_ptr<PageBridge> bridge;
  WorkInFlight work;
  std::shared_ptr<Updater> updater;
  int exit_status = 0;
  bool restart = false;
};

GtkWindow* create_main_window(GtkApplication* application) {
  GtkWindow* window = GTK_WINDOW(gtk_application_window_new(application));
  gtk_widget_set_name(GTK_WIDGET(window), kMainWindowName);
  gtk_window_set_title(window, kWindowTitle);
  gtk_window_set_default_size(window, kInitialWidth, kInitialHeight);
  GdkGeometry minimum{};
  minimum.min_width = kMinimumWidth;
  minimum.min_height = kMinimumHeight;
  gtk_window_set_geometry_hints(window, nullptr, &minimum, GDK_HINT_MIN_SIZE);
  gtk_window_set_position(window, GTK_WIN_POS_CENTER);
  return window;
}

Result<PageViewSettings> page_view_settings(Shell& shell) {
  PageViewSettings settings;
  settings.web_data_dir = VL_TRY(application_data_dir()) / "webview";
  settings.web_cache_dir = VL_TRY(application_cache_dir()) / "webview";
  settings.sources.platform_base_url = built_in_platform_base_url();
  settings.sources.media_origin = shell.media_server->origin();
  settings.media_base_url = shell.media_server->base_url();
  settings.posts = [&composites = shell.composites](WebKitURISchemeRequest* request) { composites.handle(request); };
  settings.automation = shell.options.automation;
  settings.developer_tools = kDeveloperTools;
  const auto renderer = probe_gl_renderer();
  settings.gl_rendering = gl_rendering_of(renderer);
  if (settings.gl_rendering == GlRendering::Software) {
    std::cerr << "OpenGL is drawn in software (" << renderer.value_or("no GL")
              << "); the page paints its layers with the CPU\n";
  }
  return settings;
}

void fail_start(Shell& shell, std::string_view text) {
  // One write, so a line another process prints to the same terminal cannot land inside it.
  const std::string line = std::string(kStartFailureText) + ": " + std::string(text) + "\n";
  std::cerr.write(line.data(), static_cast<std::streamsize>(line.size()));
  std::cerr.flush();
  shell.exit_status = kStartFailureStatus;
  if (shell.window) gtk_widget_destroy(GTK_WIDGET(shell.window));
  shell.window = nullptr;
  g_application_quit(G_APPLICATION(shell.application));
}

void serve_page(Shell& shell) {
  shell.dispatcher = std::make_unique<CommandDispatcher>(shell.state, shell.pool, page_event_emitter(shell.page.view));
  shell.router = std::make_unique<CallRouter>(*shell.dispatcher, shell.operations, shell.write_scope);
  shell.router->track_work(shell.work);
  shell.router->show_saved_media(shell.media_allowed);
  shell.bridge->serve(*shell.router);
}

void add_shell_operations(Shell& shell) {
  std::shared_ptr<DialogProvider> dialogs = scripted_dialogs_from_environment();
  if (!dialogs) dialogs = system_dialogs(shell.window);
  add_every_shell_operation(shell.operations, {
      .window = shell.window,
      .dialogs = std::move(dialogs),
      .write_scope = shell.write_scope,
      .media_allowed = shell.media_allowed,
      .dropped = shell.dropped,
      .pool = shell.pool,
      .emit = page_event_emitter(shell.page.view),
      .updater = shell.updater,
      .restart =
          [&shell] {
            // A restart must not cut off a paid submission or a download half-way.
            when_work_settled(shell.work, kRestartSettleBound, *shell.pool, run_on_main_thread, [&shell] {
              shell.restart = true;
              if (shell.window) gtk_widget_destroy(GTK_WIDGET(shell.window));
            });
          },
  });
}

Result<std::shared_ptr<Updater>> create_updater(Shell& shell) {
  UpdaterSettings settings{
      .feed_template = build::kUpdateFeed,
      .public_key = build::kUpdatePublicKey,
      .current_version = build::kVersion,
      .platform_base_url = std::string(built_in_platform_base_url()),
      .install_root = VL_TRY(update_install_root()),
  };
  return std::make_shared<Updater>(std::move(settings), shell.state->http_client, shell.work);
}

void start(Shell& shell) {
  shell.window = create_main_window(shell.application);
  auto media = MediaServer::start({.may_serve = shell.media_allowed.as_check(), .page_origin = std::string(kPageOrigin)});
  if (!media) return fail_start(shell, app_error_text(media.error()));
  shell.media_server = std::move(*media);
  auto settings = page_view_settings(shell);
  if (!settings) return fail_start(shell, app_error_text(settings.error()));
  shell.page = create_page_view(*settings);
  gtk_container_add(GTK_CONTAINER(shell.window), GTK_WIDGET(shell.page.view));
  shell.dropped.watch(shell.page.view);
  g_signal_connect(shell.window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                     static_cast<Shell*>(data)->window = nullptr;
                   }),
                   &shell);

  // The page process starts and loads while the set-up runs; its calls wait for the event loop.
  shell.bridge = std::make_unique<PageBridge>(shell.page.view, shell.page.content);
  load_page(shell.page.view);

  auto setup = setup_app(shell.window, shell.page.view);
  if (!setup) return fail_start(shell, setup.error());
  shell.state = std::move(setup->state);
  shell.composites.serve(shell.state);
  shell.window_state = std::move(setup->window_state);
  // The settings page may hold unsaved edits, so a close the rule lets through asks the page first.
  install_close_rule(shell.window, close_rule_inputs(shell.state), std::move(setup->tray_host),
                     [view = shell.page.view] { close_through_page(view); });
  // The working folders hold copies the page shows.
  shell.media_allowed.allow_folder(shell.state->paths.data_dir / "media-library");
  shell.media_allowed.allow_folder(shell.state->paths.data_dir / "video-preview-cache");
  // Finished videos, generated images and imported works land in the output folder, which the user may move.
  shell.media_allowed.allow_moving_folder([state = shell.state]() -> std::optional<std::filesystem::path> {
    auto settings = read_settings_locked(state->databases);
    if (!settings) return std::nullopt;
    return effective_output_directory(*settings);
  });
  // Pasted images become files there, shown as the references they are.
  if (auto clipboard = prepare_clipboard_folder(clipboard_folder_place_from_environment())) {
    std::error_code error;
    const auto resolved = std::filesystem::weakly_canonical(*clipboard, error);
    shell.media_allowed.allow_folder(error ? *clipboard : resolved);
  }

  auto updater = create_updater(shell);
  if (!updater) return fail_start(shell, app_error_text(updater.error()));
  shell.updater = std::move(*updater);
  add_shell_operations(shell);
  serve_page(shell);
  report_window_resizes(shell.window, page_event_emitter(shell.page.view));
  gtk_widget_show_all(GTK_WIDGET(shell.window));
}

// The first start builds everything; a later launch of the program for the same user lands here too and only
// brings the running window forward.
void activate(GtkApplication*, gpointer data) {
  auto& shell = *static_cast<Shell*>(data);
  if (shell.window) {
    gtk_window_present(shell.window);
    return;
  }
  // GTK set every locale category from the user's environment when it started. Numbers written into prompts,
  // file names and requests must not turn into "4,50" under a German locale, so LC_NUMERIC stays "C"; the
  // user's language still reaches GTK's own texts.
  std::setlocale(LC_NUMERIC, "C");
  if (!shell.state) start(shell);
}

// Starts the version an update installed in this run, or else this program again.
[[noreturn]] void restart_process(const ShellOptions& options, const std::shared_ptr<Updater>& updater) {
  std::vector<char*> argv;
  for (const auto& argument : options.command_line) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  const auto installed = updater ? updater->installed_program() : std::nullopt;
  execv(installed ? installed->c_str() : "/proc/self/exe", argv.data());
  std::cerr << "restart failed: " << std::strerror(errno) << std::endl;
  std::_Exit(1);
}

}  // namespace

std::optional<ShellOptions> parse_command_line(int argc, char** argv) {
  ShellOptions options;
  for (int i = 0; i < argc; ++i) options.command_line.emplace_back(argv[i]);
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--automation") == 0) {
      options.automation = AutomationMode::On;
    } else {
      return std::nullopt;
    }
  }
  return options;
}

int run(const ShellOptions& options) {
  // Lives to the end of the process: workers may still hold parts of it while the process exits.
  auto* shell = new Shell();
  shell->options = options;
  // Under automation the program belongs to the test driving it and must not hand the driver's start over to
  // a window the user already has open.
  const GApplicationFlags flags =
      options.automation == AutomationMode::On ? G_APPLICATION_NON_UNIQUE : G_APPLICATION_DEFAULT_FLAGS;
  shell->application = gtk_application_new(kApplicationId, flags);
  g_signal_connect(shell->application, "activate", G_CALLBACK(activate), shell);
  char* no_arguments[] = {const_cast<char*>(options.command_line.empty() ? "velmora" : options.command_line[0].c_str()),
                          nullptr};
  const int loop_status = g_application_run(G_APPLICATION(shell->application), 1, no_arguments);
  if (shell->state) shell->state->stopping->cancel();  // polls waiting between two requests end now
  if (shell->dispatcher) (void)shell->dispatcher->finish_sync_commands(kSyncCommandsSettleBound);
  if (shell->restart) {
    g_object_unref(shell->application);  // gives up the single-instance name before the new process asks for it
    restart_process(options, shell->updater);
  }
  return shell->exit_status != 0 ? shell->exit_status : loop_status;
}

}  // namespace velmora
