#pragma once

// The tray icon "main-tray": the way back to the main window after the close rule hid it. It is a
// StatusNotifierItem where a panel hosts those, and an XEmbed status icon where the panel only has a classic
// system tray. A desktop with neither is not a start-up failure; the close rule then minimises instead of
// hiding (see `tray_host` below).

#include <gtk/gtk.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>

#include "core/error.h"
#include "lib/close_rule.h"

namespace velmora {

inline constexpr int kTrayIconSize = 32;
using TrayIconPixels = std::array<std::uint8_t, kTrayIconSize * kTrayIconSize * 4>;  // 8-bit RGBA, rows top down

// The application's icon at tray size, drawn by the program itself so no image file has to ship.
const TrayIconPixels& tray_icon_pixels();

// Brings the window back: shows it, leaves the minimised state and gives it the keyboard focus.
void show_main_window(GtkWindow* window);

// Creates the tray icon for the window and keeps it for the window's life. The icon's image is written to
// `icon_folder` (the panel reads it from there). Fails only when that image cannot be written. The answer
// tells, whenever asked, whether a tray host shows the icon now.
Result<std::function<TrayHost()>> install_tray(GtkWindow* window, const std::filesystem::path& icon_folder);

// The folder for the tray image: the user's runtime folder, private to the program.
std::filesystem::path default_tray_icon_folder();

}  // namespace velmora
