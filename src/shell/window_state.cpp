#include "shell/window_state.h"

#include <algorithm>
#include <cmath>
#include <utility>

#ifdef GDK_WINDOWING_WAYLAND
#include <gdk/gdkwayland.h>
#endif

namespace velmora {
namespace {

// GTK speaks in logical pixels, one scale factor per window and monitor; the stored state is in physical pixels.
class GtkWindowSurface final : public WindowSurface {
 public:
  explicit GtkWindowSurface(GtkWindow* window) : window_(window) {}

  static WindowPositioning positioning_of(GtkWindow* window) {
#ifdef GDK_WINDOWING_WAYLAND
    if (GDK_IS_WAYLAND_DISPLAY(gtk_widget_get_display(GTK_WIDGET(window)))) return WindowPositioning::Unavailable;
#else
    (void)window;
#endif
    return WindowPositioning::Available;
  }

  std::optional<PixelPoint> outer_position() override {
    // Wayland answers 0, 0 for every window; taking that as a position would overwrite the stored one.
    if (positioning_of(window_) == WindowPositioning::Unavailable) return std::nullopt;
    int x = 0;
    int y = 0;
    gtk_window_get_position(window_, &x, &y);
    return PixelPoint{x * scale(), y * scale()};
  }

  std::optional<PixelSize> inner_size() override {
    int width = 0;
    int height = 0;
    gtk_window_get_size(window_, &width, &height);
    if (width <= 0 || height <= 0) return std::nullopt;
    return PixelSize{static_cast<std::uint32_t>(width * scale()), static_cast<std::uint32_t>(height * scale())};
  }

  std::optional<bool> is_minimized() override {
    GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window_));
    if (!surface) return false;  // not realised yet, so not minimised either
    return (gdk_window_get_state(surface) & GDK_WINDOW_STATE_ICONIFIED) != 0;
  }

  std::optional<bool> is_maximized() override { return gtk_window_is_maximized(window_) != FALSE; }

  std::vector<MonitorInfo> monitors() override {
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window_));
    std::vector<MonitorInfo> list;
    const int count = gdk_display_get_n_monitors(display);
    for (int i = 0; i < count; ++i) {
      if (GdkMonitor* monitor = gdk_display_get_monitor(display, i)) list.push_back(describe(monitor));
    }
    return list;
  }

  std::optional<MonitorInfo> primary_monitor() override {
    GdkMonitor* monitor = gdk_display_get_primary_monitor(gtk_widget_get_display(GTK_WIDGET(window_)));
    if (!monitor) return std::nullopt;
    return describe(monitor);
  }

  void set_inner_size(PixelSize size) override {
    gtk_window_resize(window_, std::max(1, to_logical(size.width)), std::max(1, to_logical(size.height)));
  }

  void set_outer_position(PixelPoint position) override {
    gtk_window_move(window_, to_logical(position.x), to_logical(position.y));
  }

  void center() override { gtk_window_set_position(window_, GTK_WIN_POS_CENTER); }

  void maximize() override { gtk_window_maximize(window_); }

 private:
  int scale() const { return std::max(1, gtk_widget_get_scale_factor(GTK_WIDGET(window_))); }

  int to_logical(double physical) const { return static_cast<int>(std::lround(physical / scale())); }

  static MonitorInfo describe(GdkMonitor* monitor) {
    GdkRectangle area{};
    gdk_monitor_get_workarea(monitor, &area);
    const int factor = std::max(1, gdk_monitor_get_scale_factor(monitor));
    return MonitorInfo{PixelRect{area.x * factor, area.y * factor, area.width * factor, area.height * factor},
                       static_cast<double>(factor)};
  }

  GtkWindow* window_;
};

struct WindowStateHook {
  GtkWindow* window;
  std::filesystem::path path;
  std::shared_ptr<WindowStateCell> cell;
  guint pending_capture = 0;  // idle source of a capture after moves and resizes

  StoredWindowState capture() {
    GtkWindowSurface surface(window);
    return cell->capture(surface);
  }
  void write(const StoredWindowState& value) const {
    // A failed write is passed over: the next focus loss or close writes again.
    (void)write_window_state(path, value);
  }
};

// Moves and resizes arrive in bursts, and a maximise may report its new size before its new state; capturing
// once the burst is over reads the size together with the state it belongs to.
void schedule_capture(WindowStateHook* hook) {
  if (hook->pending_capture != 0) return;
  hook->pending_capture = g_idle_add(
      +[](gpointer data) -> gboolean {
        auto* hook = static_cast<WindowStateHook*>(data);
        hook->pending_capture = 0;
        hook->capture();
        return G_SOURCE_REMOVE;
      },
      hook);
}

gboolean on_configure(GtkWidget*, GdkEvent*, gpointer data) {
  schedule_capture(static_cast<WindowStateHook*>(data));
  return FALSE;
}

gboolean on_window_state(GtkWidget*, GdkEventWindowState*, gpointer data) {
  schedule_capture(static_cast<WindowStateHook*>(data));
  return FALSE;
}

void on_scale_factor(GObject*, GParamSpec*, gpointer data) { schedule_capture(static_cast<WindowStateHook*>(data)); }

gboolean on_focus_out(GtkWidget*, GdkEventFocus*, gpointer data) {
  auto* hook = static_cast<WindowStateHook*>(data);
  hook->write(hook->capture());
  return FALSE;
}

gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
  auto* hook = static_cast<WindowStateHook*>(data);
  hook->write(hook->capture());
  return FALSE;  // the close rule, connected after this, decides what the request does
}

void on_destroy(GtkWidget*, gpointer data) {
  auto* hook = static_cast<WindowStateHook*>(data);
  if (hook->pending_capture != 0) {
    g_source_remove(hook->pending_capture);
    hook->pending_capture = 0;
  }
  // The window is going away: what it reports now is no longer its normal geometry.
  hook->write(hook->cell->get());
}

struct CloseRuleHook {
  CloseRuleInputs inputs;
  std::function<TrayHost()> tray_host;
  std::function<void()> close_window;
};

gboolean on_close_request(GtkWidget* widget, GdkEvent*, gpointer data) {
  const auto* hook = static_cast<const CloseRuleHook*>(data);
  const TrayHost tray = hook->tray_host ? hook->tray_host() : TrayHost::Absent;
  switch (decide_close(hook->inputs, tray)) {
    case CloseOutcome::Close:
      if (!hook->close_window) return FALSE;
      hook->close_window();
      return TRUE;
    case CloseOutcome::Hide:
      gtk_widget_hide(widget);
      return TRUE;
    case CloseOutcome::Iconify:
      gtk_window_iconify(GTK_WINDOW(widget));
      return TRUE;
  }
  return FALSE;
}

}  // namespace

std::shared_ptr<WindowStateCell> install_window_state(GtkWindow* window, const std::filesystem::path& state_path) {
  GtkWindowSurface surface(window);
  auto cell = std::make_shared<WindowStateCell>(
      restore_window_state(surface, read_window_state(state_path), GtkWindowSurface::positioning_of(window)));

  auto* hook = new WindowStateHook{window, state_path, cell};
  g_object_set_data_full(G_OBJECT(window), "velmora-window-state", hook,
                         +[](gpointer data) { delete static_cast<WindowStateHook*>(data); });
  g_signal_connect(window, "configure-event", G_CALLBACK(on_configure), hook);
  g_signal_connect(window, "window-state-event", G_CALLBACK(on_window_state), hook);
  g_signal_connect(window, "notify::scale-factor", G_CALLBACK(on_scale_factor), hook);
  g_signal_connect(window, "focus-out-event", G_CALLBACK(on_focus_out), hook);
  g_signal_connect(window, "delete-event", G_CALLBACK(on_delete), hook);
  g_signal_connect(window, "destroy", G_CALLBACK(on_destroy), hook);
  return cell;
}

void install_close_rule(GtkWindow* window, CloseRuleInputs inputs, std::function<TrayHost()> tray_host,
                        std::function<void()> close_window) {
  auto* hook = new CloseRuleHook{std::move(inputs), std::move(tray_host), std::move(close_window)};
  // Connected after the ordinary handlers, so the geometry of this request is written before a hide.
  g_signal_connect_data(window, "delete-event", G_CALLBACK(on_close_request), hook,
                        +[](gpointer data, GClosure*) { delete static_cast<CloseRuleHook*>(data); },
                        G_CONNECT_AFTER);
}

}  // namespace velmora
