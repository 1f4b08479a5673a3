#pragma once

// The main window's geometry and close rule, wired to GTK: restore at set-up, record while the window is used,
// write "window-state.json" on focus loss, close and destruction, and decide what a close request does while
// tasks are running.

#include <gtk/gtk.h>

#include <filesystem>
#include <functional>
#include <memory>

#include "lib/close_rule.h"
#include "lib/window_geometry.h"

namespace velmora {

// Restores the window from the file (a missing or broken file leaves the shell's own placement) and keeps the
// held state current from then on. Call once during set-up, before the window is shown. The returned cell is
// the run's window state; it stays valid after the window is gone.
std::shared_ptr<WindowStateCell> install_window_state(GtkWindow* window, const std::filesystem::path& state_path);

// Installs the close rule on the window's close requests. It runs after the geometry write of the same request
// (install_window_state first). `tray_host` is asked at each close, since a panel can come and go. When the rule
// lets the window close, the request is handed to `close_window` (the page, which may still want to ask the
// user) instead of closing the window at once.
void install_close_rule(GtkWindow* window, CloseRuleInputs inputs, std::function<TrayHost()> tray_host,
                        std::function<void()> close_window);

}  // namespace velmora
