/*
 * Lets the page control a window and hear about its changes. The operations act on the window
 * within the call and answer at once, without the pool; they keep a bare pointer, so the window
 * must outlive them. In the other direction, two GTK signals feed one shared record, and an event
 * goes out only when the size or the maximised state differs from what the record holds.
 */
#include "shell/window_operations.h"

#include <array>
#include <memory>
#include <utility>

#include "lib/arguments.h"

namespace velmora {
namespace {

// Names are compared exactly, case included, so "north" is rejected.
constexpr std::array<std::pair<std::string_view, GdkWindowEdge>, 8> kEdges{{
    {"North", GDK_WINDOW_EDGE_NORTH},
    {"South", GDK_WINDOW_EDGE_SOUTH},
    {"West", GDK_WINDOW_EDGE_WEST},
    {"East", GDK_WINDOW_EDGE_EAST},
    {"NorthWest", GDK_WINDOW_EDGE_NORTH_WEST},
    {"NorthEast", GDK_WINDOW_EDGE_NORTH_EAST},
    {"SouthWest", GDK_WINDOW_EDGE_SOUTH_WEST},
    {"SouthEast", GDK_WINDOW_EDGE_SOUTH_EAST},
}};

// Dragging starts from wherever the pointer is now: the page's press is already over when the call arrives.
struct PointerAt {
  // Null when the display has no seat or the seat has no pointer; the position then stays 0, 0 and
  // no drag is started.
  GdkDevice* device = nullptr;
  int x = 0;
  int y = 0;
};

PointerAt pointer_of(GtkWindow* window) {
  PointerAt at;
  GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(GTK_WIDGET(window)));
  at.device = seat ? gdk_seat_get_pointer(seat) : nullptr;
  // With no window asked for, the position is in root coordinates, which is what the drag calls
  // expect.
  if (at.device) gdk_device_get_position(at.device, nullptr, &at.x, &at.y);
  return at;
}

using WindowAction = void (*)(GtkWindow*);

// Wraps a plain function as an operation. The null answer means that the action was requested, as
// the window manager may carry it out later or not at all.
ShellOperation window_action(GtkWindow* window, WindowAction action) {
  return [window, action](const PageCall&, AnswerSink answer) {
    action(window);
    answer(resolved_answer(nullptr));
  };
}

void toggle_maximize(GtkWindow* window) {
  if (gtk_window_is_maximized(window)) {
    gtk_window_unmaximize(window);
  } else {
    gtk_window_maximize(window);
  }
}

void start_dragging(GtkWindow* window) {
  GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window));
  PointerAt at = pointer_of(window);
  // The surface is missing until the window is realised. Button 1 is the primary one, whose
  // release ends the drag.
  if (surface && at.device) gdk_window_begin_move_drag_for_device(surface, at.device, 1, at.x, at.y, GDK_CURRENT_TIME);
}

struct ResizeReport {
  std::function<void(std::string_view, const Json&)> emit;
  int width = -1;
  int height = -1;
  bool maximized = false;
};

void report_if_changed(GtkWindow* window, ResizeReport& report) {
  int width = 0;
  int height = 0;
  gtk_window_get_size(window, &width, &height);
  const bool maximized = gtk_window_is_maximized(window);
  // One change can raise both signals. If the first already saw the new size and state, the second
  // finds nothing different and stays silent.
  if (width == report.width && height == report.height && maximized == report.maximized) return;
  report.width = width;
  report.height = height;
  report.maximized = maximized;
  report.emit(kWindowResizedEvent, Json{{"width", width}, {"height", height}, {"maximized", maximized}});
}

}  // namespace

void add_window_operations(ShellOperations& operations, GtkWindow* window) {
  operations.add("plugin:window|is_maximized", [window](const PageCall&, AnswerSink answer) {
    answer(resolved_answer(static_cast<bool>(gtk_window_is_maximized(window))));
  });
  operations.add("plugin:window|toggle_maximize", window_action(window, toggle_maximize));
  operations.add("plugin:window|minimize", window_action(window, gtk_window_iconify));
  operations.add("plugin:window|close", window_action(window, gtk_window_close));
  operations.add("plugin:window|start_dragging", window_action(window, start_dragging));
  operations.add("plugin:window|start_resize_dragging", [window](const PageCall& call, AnswerSink answer) {
    Arguments args(call.name, call.arguments);
    auto direction = args.get<std::string>("direction");
    if (!direction) return answer_with(answer, fail(direction.error()));
    for (const auto& [name, edge] : kEdges) {
      if (name != *direction) continue;
      GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window));
      PointerAt at = pointer_of(window);
      if (surface && at.device) {
        gdk_window_begin_resize_drag_for_device(surface, edge, at.device, 1, at.x, at.y, GDK_CURRENT_TIME);
      }
      // Also the answer when no drag could start for want of a surface or pointer.
      return answer(resolved_answer(nullptr));
    }
    answer(rejected_answer("unknown resize direction " + *direction));
  });
}

void report_window_resizes(GtkWindow* window, std::function<void(std::string_view, const Json&)> emit) {
  // Owned by the "size-allocate" connection, whose destroy notify deletes it. The
  // "window-state-event" handler only borrows it, so the first connection must not be removed
  // alone.
  auto* report = new ResizeReport{std::move(emit)};
  // Seeded with the present size and state, so the first event marks a change from here on and not
  // the starting size.
  gtk_window_get_size(window, &report->width, &report->height);
  report->maximized = gtk_window_is_maximized(window);
  g_signal_connect_data(
      window, "size-allocate",
      G_CALLBACK(+[](GtkWidget* widget, GdkRectangle*, gpointer data) {
        report_if_changed(GTK_WINDOW(widget), *static_cast<ResizeReport*>(data));
      }),
      report, [](gpointer data, GClosure*) { delete static_cast<ResizeReport*>(data); }, G_CONNECT_AFTER);
  g_signal_connect(window, "window-state-event",
                   G_CALLBACK(+[](GtkWidget* widget, GdkEventWindowState*, gpointer data) -> gboolean {
                     report_if_changed(GTK_WINDOW(widget), *static_cast<ResizeReport*>(data));
                     // FALSE lets the event go on to other handlers.
                     return FALSE;
                   }),
                   report);
}

}  // namespace velmora
