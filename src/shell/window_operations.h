#pragma once

// The window operations the page's own title bar uses, and the "window-resized" event that lets it follow the
// maximised state however it changed.

#include <gtk/gtk.h>

#include <functional>
#include <string_view>

#include "core/json.h"
#include "shell/page_call.h"

namespace velmora {

inline constexpr std::string_view kWindowResizedEvent = "window-resized";

// "plugin:window|is_maximized", "|toggle_maximize", "|minimize", "|close" (a close request, so the close rule
// applies), "|start_dragging", "|start_resize_dragging" {direction: "North" ... "SouthEast"}.
void add_window_operations(ShellOperations& operations, GtkWindow* window);

// Emits "window-resized" (payload: {width, height, maximized}) whenever the size or the maximised state changes.
void report_window_resizes(GtkWindow* window, std::function<void(std::string_view, const Json&)> emit);

}  // namespace velmora
