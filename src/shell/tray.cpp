/*
 * Draws the icon, writes it as a PNG for the panel and ties an indicator object to the window. The
 * indicator's own class replaces the library's fallback hooks, so one object serves both as a
 * panel item with a menu and as a status icon, and both lead back to showing the window. A state
 * record attached to the indicator holds the window and the current fallback icon. The window owns
 * the indicator, while the function handed to the caller has only a weak reference to it.
 */
#include "shell/tray.h"

#include <libayatana-appindicator/app-indicator.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "core/fs.h"
#include "lib/app_paths.h"

// An indicator whose fallback (used where no StatusNotifierItem host runs) is our own status icon: the library's
// own fallback opens a menu on a left click, while ours brings the window back at once.
G_BEGIN_DECLS
typedef struct {
  // GObject needs the parent as the first member, so that a pointer to this object also works as
  // an AppIndicator pointer.
  AppIndicator parent;
} VelmoraTrayIndicator;
typedef struct {
  AppIndicatorClass parent_class;
} VelmoraTrayIndicatorClass;
GType velmora_tray_indicator_get_type(void);
G_END_DECLS

namespace velmora {
namespace {

constexpr const char* kTrayIdentifier = "main-tray";
// The indicator refers to the image by this name, so the file in the icon folder must be called
// the same with ".png" added.
constexpr const char* kTrayIconName = "velmora-main-tray";
constexpr const char* kTrayStateKey = "velmora-tray-state";

// ---- the picture ----

float clamp01(float value) { return std::clamp(value, 0.0f, 1.0f); }

// Distance from a point to the segment a-b.
float segment_distance(float px, float py, float ax, float ay, float bx, float by) {
  const float dx = bx - ax;
  const float dy = by - ay;
  // Clamping to 0..1 makes points beyond an end measure to that end. The two ends must differ, or
  // this divides zero by zero.
  const float t = clamp01(((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy));
  return std::hypot(px - (ax + t * dx), py - (ay + t * dy));
}

TrayIconPixels draw_tray_icon() {
  // A rounded square shading from violet to blue with a white "V", edges smoothed by pixel coverage.
  constexpr float kCentre = 16.0f;
  constexpr float kHalf = 15.0f;
  constexpr float kRadius = 7.0f;
  constexpr float kStroke = 2.3f;
  TrayIconPixels pixels{};
  for (int y = 0; y < kTrayIconSize; ++y) {
    for (int x = 0; x < kTrayIconSize; ++x) {
      // Half a pixel in, so the sample sits at the pixel's centre and the square comes out
      // symmetric around 16.
      const float px = static_cast<float>(x) + 0.5f;
      const float py = static_cast<float>(y) + 0.5f;
      const float qx = std::abs(px - kCentre) - (kHalf - kRadius);
      const float qy = std::abs(py - kCentre) - (kHalf - kRadius);
      // Signed distance to the edge of the rounded square, negative inside. In a middle row the
      // first pixel has px 0.5, so qx is 15.5 - 8 = 7.5 and the distance 0.5, which makes `shape`
      // 0; the next has distance -0.5 and is fully covered.
      const float outside = std::hypot(std::max(qx, 0.0f), std::max(qy, 0.0f)) + std::min(std::max(qx, qy), 0.0f) - kRadius;
      const float shape = clamp01(0.5f - outside);
      const float v = std::min(segment_distance(px, py, 9.0f, 10.0f, 16.0f, 23.0f),
                               segment_distance(px, py, 16.0f, 23.0f, 23.0f, 10.0f));
      // The stroke reaches 2.3 to each side of its line: full white up to a distance of 1.8,
      // fading to nothing at 2.8.
      const float mark = clamp01(0.5f + kStroke - v);
      const float t = py / static_cast<float>(kTrayIconSize);
      const float red = (124.0f + (37.0f - 124.0f) * t) * (1.0f - mark) + 255.0f * mark;
      const float green = (58.0f + (99.0f - 58.0f) * t) * (1.0f - mark) + 255.0f * mark;
      const float blue = (237.0f + (235.0f - 237.0f) * t) * (1.0f - mark) + 255.0f * mark;
      auto* pixel = &pixels[static_cast<std::size_t>((y * kTrayIconSize + x) * 4)];
      pixel[0] = static_cast<std::uint8_t>(std::lround(red));
      pixel[1] = static_cast<std::uint8_t>(std::lround(green));
      pixel[2] = static_cast<std::uint8_t>(std::lround(blue));
      // The outline alone sets the alpha. The colours are not multiplied by it, because GdkPixbuf
      // takes straight RGBA.
      pixel[3] = static_cast<std::uint8_t>(std::lround(255.0f * shape));
    }
  }
  return pixels;
}

// The caller owns the returned reference and must release it.
GdkPixbuf* tray_pixbuf() {
  const auto& pixels = tray_icon_pixels();
  // The pixels are static, so the pixbuf may point at them without a copy.
  GBytes* bytes = g_bytes_new_static(pixels.data(), pixels.size());
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, kTrayIconSize, kTrayIconSize,
                                                kTrayIconSize * 4);
  g_bytes_unref(bytes);
  return pixbuf;
}

Status write_tray_image(const std::filesystem::path& file) {
  GdkPixbuf* pixbuf = tray_pixbuf();
  gchar* png = nullptr;
  gsize length = 0;
  GError* error = nullptr;
  // Encoded in memory first, so a failed encoding is reported before the target file is touched.
  const gboolean saved = gdk_pixbuf_save_to_buffer(pixbuf, &png, &length, "png", &error, nullptr);
  g_object_unref(pixbuf);
  if (!saved) {
    std::string message = error ? error->message : "PNG";
    g_clear_error(&error);
    return fail(AppError::File(std::move(message)));
  }
  Status written = write_file_atomically(file, std::string_view(png, length));
  // The buffer comes from GLib and is only viewed by the write, so it is freed here, after the
  // write.
  g_free(png);
  return written;
}

// ---- the icon and its window ----

struct TrayState {
  GtkWindow* window = nullptr;  // cleared when the window is destroyed
  // The icon in use while the library asks for a fallback, otherwise null; `drop_fallback_icon`
  // clears it before releasing the icon.
  GtkStatusIcon* fallback_icon = nullptr;
};

// Null until `install_tray` has attached the state, which happens after the indicator is
// constructed, so callers check the result.
TrayState* state_of(gpointer indicator) {
  return static_cast<TrayState*>(g_object_get_data(G_OBJECT(indicator), kTrayStateKey));
}

// The click handlers carry the indicator and not the window, so a late click meets a null pointer
// here instead of a destroyed window.
void show_window_of(gpointer indicator) {
  if (TrayState* state = state_of(indicator); state && state->window) show_main_window(state->window);
}

G_GNUC_BEGIN_IGNORE_DEPRECATIONS

// Only a release of the left button counts as the click; presses, other buttons and the pointer passing over
// do nothing.
gboolean on_status_icon_release(GtkStatusIcon*, GdkEventButton* event, gpointer indicator) {
  if (event->button != GDK_BUTTON_PRIMARY) return FALSE;
  show_window_of(indicator);
  return TRUE;
}

// Called by the library through the class's `fallback` hook. The new icon's reference goes to the
// library and comes back to `drop_fallback_icon`, which releases it.
GtkStatusIcon* make_fallback_icon(AppIndicator* indicator) {
  GdkPixbuf* pixbuf = tray_pixbuf();
  GtkStatusIcon* icon = gtk_status_icon_new_from_pixbuf(pixbuf);
  g_object_unref(pixbuf);
  gtk_status_icon_set_name(icon, kTrayIdentifier);
  if (const gchar* title = app_indicator_get_title(indicator)) gtk_status_icon_set_tooltip_text(icon, title);
  g_signal_connect(icon, "button-release-event", G_CALLBACK(on_status_icon_release), indicator);
  gtk_status_icon_set_visible(icon, TRUE);
  if (TrayState* state = state_of(indicator)) state->fallback_icon = icon;
  return icon;
}

void drop_fallback_icon(AppIndicator* indicator, GtkStatusIcon* icon) {
  // Cleared only when it is this very icon, so dropping an older one leaves the record of a newer
  // one alone.
  if (TrayState* state = state_of(indicator); state && state->fallback_icon == icon) state->fallback_icon = nullptr;
  // The click handler holds a bare indicator pointer, so it is cut off in case something else
  // still keeps the icon alive.
  g_signal_handlers_disconnect_by_data(icon, indicator);
  gtk_status_icon_set_visible(icon, FALSE);
  g_object_unref(icon);
}

bool fallback_is_embedded(const TrayState& state) {
  return state.fallback_icon && gtk_status_icon_is_embedded(state.fallback_icon);
}

G_GNUC_END_IGNORE_DEPRECATIONS

TrayHost host_of(AppIndicator* indicator) {
  gboolean connected = FALSE;
  g_object_get(indicator, "connected", &connected, nullptr);
  const TrayState* state = state_of(indicator);
  // Either way of showing the icon is enough: a connected panel host, or the fallback embedded in
  // a classic tray.
  return connected || (state && fallback_is_embedded(*state)) ? TrayHost::Present : TrayHost::Absent;
}

// StatusNotifierItem panels open the item's menu on a click, so the menu's one entry brings the window back;
// a middle click does the same without the menu.
GtkWidget* build_menu(AppIndicator* indicator, const char* title) {
  GtkWidget* menu = gtk_menu_new();
  GtkWidget* show = gtk_menu_item_new_with_label(title);
  // Swapped, so that `show_window_of` gets the indicator as its first argument and not the menu
  // item.
  g_signal_connect_swapped(show, "activate", G_CALLBACK(show_window_of), indicator);
  gtk_menu_shell_append(GTK_MENU_SHELL(menu), show);
  gtk_widget_show_all(menu);
  app_indicator_set_secondary_activate_target(indicator, show);
  return menu;
}

}  // namespace

const TrayIconPixels& tray_icon_pixels() {
  // Drawn on the first call and kept until the program ends, which is what allows `tray_pixbuf` to
  // borrow the bytes.
  static const TrayIconPixels pixels = draw_tray_icon();
  return pixels;
}

void show_main_window(GtkWindow* window) {
  gtk_widget_show(GTK_WIDGET(window));
  gtk_window_deiconify(window);
  // The time of the event being handled helps the window manager accept the request for focus;
  // outside an event it is GDK_CURRENT_TIME.
  gtk_window_present_with_time(window, gtk_get_current_event_time());
}

std::filesystem::path default_tray_icon_folder() {
  return std::filesystem::path(g_get_user_runtime_dir()) / kBundleIdentifier;
}

Result<std::function<TrayHost()>> install_tray(GtkWindow* window, const std::filesystem::path& icon_folder) {
  // Both steps that can fail come before the indicator exists, so an early return leaves nothing
  // to undo.
  VL_TRY_STATUS(create_private_directory(icon_folder));
  VL_TRY_STATUS(write_tray_image(icon_folder / (std::string(kTrayIconName) + ".png")));

  const gchar* title = gtk_window_get_title(window);
  auto* indicator = static_cast<AppIndicator*>(g_object_new(velmora_tray_indicator_get_type(), "id", kTrayIdentifier,
                                                            "category", "ApplicationStatus", nullptr));
  auto* state = new TrayState{window, nullptr};
  // The state is deleted together with the indicator, so it lasts as long as the handlers that
  // look it up.
  g_object_set_data_full(G_OBJECT(indicator), kTrayStateKey, state,
                         +[](gpointer data) { delete static_cast<TrayState*>(data); });
  app_indicator_set_icon_theme_path(indicator, icon_folder.c_str());
  app_indicator_set_icon_full(indicator, kTrayIconName, title);
  if (title) app_indicator_set_title(indicator, title);
  // A window without a title still gets a labelled menu entry, from the identifier.
  app_indicator_set_menu(indicator, GTK_MENU(build_menu(indicator, title ? title : kTrayIdentifier)));
  app_indicator_set_status(indicator, APP_INDICATOR_STATUS_ACTIVE);

  // The icon lives as long as the window; a click after the window is gone finds nothing to show.
  g_signal_connect(window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer indicator) {
                     // Destruction can come well before the window's last reference goes and
                     // releases the indicator, so the pointer is cleared right away.
                     if (TrayState* state = state_of(indicator)) state->window = nullptr;
                   }),
                   indicator);
  // Hands the reference from `g_object_new` to the window, which drops it with its own data.
  g_object_set_data_full(G_OBJECT(window), kTrayStateKey, indicator, g_object_unref);

  // A GWeakRef must stay at one address, while a std::function may be copied; the shared pointer
  // lets all copies use the same heap cell.
  GWeakRef* weak = g_new0(GWeakRef, 1);
  g_weak_ref_init(weak, indicator);
  std::shared_ptr<GWeakRef> reference(weak, [](GWeakRef* ref) {
    g_weak_ref_clear(ref);
    g_free(ref);
  });
  return std::function<TrayHost()>([reference] {
    // Yields a strong reference or null, so the indicator cannot disappear during the query. The
    // unref below gives it back.
    auto* alive = static_cast<AppIndicator*>(g_weak_ref_get(reference.get()));
    if (!alive) return TrayHost::Absent;
    const TrayHost host = host_of(alive);
    g_object_unref(alive);
    return host;
  });
}

}  // namespace velmora

G_DEFINE_TYPE(VelmoraTrayIndicator, velmora_tray_indicator, APP_INDICATOR_TYPE)

static void velmora_tray_indicator_class_init(VelmoraTrayIndicatorClass* klass) {
  AppIndicatorClass* indicator_class = APP_INDICATOR_CLASS(klass);
  // Set on the class, so the hooks are in place before an instance exists.
  indicator_class->fallback = velmora::make_fallback_icon;
  indicator_class->unfallback = velmora::drop_fallback_icon;
}

// G_DEFINE_TYPE refers to this function by name, so it has to exist even with nothing to set up.
static void velmora_tray_indicator_init(VelmoraTrayIndicator*) {}
