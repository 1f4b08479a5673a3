/*
 * Turns a saved window rectangle into one that fits the current monitors, and keeps the held and
 * on-disk copies of it. Restoring picks a monitor, fits the stored bounds to its work area, sends
 * the requests to the window and returns the value to hold. Later captures refresh that value
 * under a mutex. Reading and writing go through the record parser and an atomic file write, and a
 * failed read becomes an empty optional.
 */
#include "lib/window_geometry.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/fs.h"

namespace velmora {
namespace {

// The file holds five numbers; anything much larger is not ours and is not worth reading.
constexpr std::uint64_t kMaxWindowStateFileBytes = 64 * 1024;

// The finite check rejects an infinite scale, which would pass the `> 0.0` test; NaN fails both.
bool is_usable(const MonitorInfo& monitor) {
  return monitor.work_area.width > 0 && monitor.work_area.height > 0 && std::isfinite(monitor.scale_factor) &&
         monitor.scale_factor > 0.0;
}

// Positive-area overlap; the sums are taken in 64 bits so a rectangle near the edge of the coordinate range
// cannot wrap around.
bool overlaps(const PixelRect& area, const StoredWindowState& rect) {
  const std::int64_t left = area.x;
  const std::int64_t top = area.y;
  const std::int64_t right = left + area.width;
  const std::int64_t bottom = top + area.height;
  return left < std::int64_t{rect.x} + rect.width && std::int64_t{rect.x} < right &&
         top < std::int64_t{rect.y} + rect.height && std::int64_t{rect.y} < bottom;
}

// At scale 1.25 the logical minimum 1120x720 becomes 1400x900.
std::int64_t scaled_minimum(std::uint32_t logical, double scale) {
  return std::llround(scale * static_cast<double>(logical));  // halves away from zero
}

std::int32_t saturate_i32(std::int64_t value) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, std::numeric_limits<std::int32_t>::min(),
                                                            std::numeric_limits<std::int32_t>::max()));
}

// Only the primary monitor is asked when positions are unknown; a compositor without one still has monitors,
// and the first is the best guess for fitting the size.
std::optional<MonitorInfo> monitor_for_size_only(WindowSurface& window) {
  if (auto primary = window.primary_monitor(); primary && is_usable(*primary)) return primary;
  for (const auto& monitor : window.monitors()) {
    if (is_usable(monitor)) return monitor;
  }
  return std::nullopt;
}

}  // namespace

std::optional<MonitorInfo> choose_monitor(const std::vector<MonitorInfo>& monitors,
                                          const std::optional<MonitorInfo>& primary, const StoredWindowState& stored) {
  // List order decides, not the size of the overlap: a window mostly on the second monitor still
  // goes to the first if it reaches into it.
  for (const auto& monitor : monitors) {
    if (is_usable(monitor) && overlaps(monitor.work_area, stored)) return monitor;
  }
  if (primary && is_usable(*primary)) return primary;
  return std::nullopt;
}

StoredWindowState fit_to_monitor(const StoredWindowState& stored, const MonitorInfo& monitor) {
  const PixelRect& area = monitor.work_area;
  const std::int64_t min_width = scaled_minimum(kMinimumWindowSizeLogical.width, monitor.scale_factor);
  const std::int64_t min_height = scaled_minimum(kMinimumWindowSizeLogical.height, monitor.scale_factor);
  // The minimum is applied before the work area cap, so the cap wins when they conflict: a minimum
  // of 1120 on a 1024 wide area gives 1024.
  const std::int64_t width = std::min<std::int64_t>(std::max<std::int64_t>(stored.width, min_width), area.width);
  const std::int64_t height = std::min<std::int64_t>(std::max<std::int64_t>(stored.height, min_height), area.height);
  // `std::clamp` needs its low bound not above its high one, which holds because `width` was
  // capped to the area first. With an area from -1920, 1920 wide, and a 1200 wide window, x may
  // run from -1920 to -1200, so 9000 becomes -1200.
  const std::int64_t x = std::clamp<std::int64_t>(stored.x, area.x, std::int64_t{area.x} + area.width - width);
  const std::int64_t y = std::clamp<std::int64_t>(stored.y, area.y, std::int64_t{area.y} + area.height - height);
  return StoredWindowState{saturate_i32(x), saturate_i32(y), static_cast<std::uint32_t>(width),
                           static_cast<std::uint32_t>(height), stored.maximized};
}

StoredWindowState restore_window_state(WindowSurface& window, const std::optional<StoredWindowState>& stored,
                                       WindowPositioning positioning) {
  if (!stored) {
    // Nothing to bring back: the place and size the shell chose become the held value.
    const PixelPoint position = window.outer_position().value_or(PixelPoint{0, 0});
    const PixelSize size = window.inner_size().value_or(kDefaultWindowSize);
    return StoredWindowState{position.x, position.y, size.width, size.height, window.is_maximized().value_or(false)};
  }

  // Starts from the stored value so that whatever is not replaced below, such as the flag, carries
  // over.
  StoredWindowState result = *stored;
  const auto monitor = positioning == WindowPositioning::Available
                           ? choose_monitor(window.monitors(), window.primary_monitor(), *stored)
                           : monitor_for_size_only(window);
  if (monitor) {
    const StoredWindowState fitted = fit_to_monitor(*stored, *monitor);
    window.set_inner_size(PixelSize{fitted.width, fitted.height});
    if (positioning == WindowPositioning::Available) {
      window.set_outer_position(PixelPoint{fitted.x, fitted.y});
      result = fitted;
    } else {
      // The stored x and y are kept, not the fitted ones, because the window was never moved to
      // the fitted place.
      result.width = fitted.width;
      result.height = fitted.height;
    }
  } else {
    // Without a monitor there is no scale or work area to fit to, so the stored size is sent
    // unchanged, even below the minimum.
    window.set_inner_size(PixelSize{stored->width, stored->height});
    if (positioning == WindowPositioning::Available) {
      window.center();
      // Centring picks a place this code does not compute, so it is read back; if that fails, the
      // stored position stays.
      if (auto position = window.outer_position()) {
        result.x = position->x;
        result.y = position->y;
      }
    }
  }
  // The normal bounds go first, so leaving the maximised state later returns to them.
  if (stored->maximized) window.maximize();
  return result;
}

StoredWindowState WindowStateCell::get() const {
  std::lock_guard lock(mutex_);
  return value_;
}

StoredWindowState WindowStateCell::capture(WindowSurface& window) {
  // The mutex is not recursive, so the window's read methods must not call back into this cell.
  std::lock_guard lock(mutex_);
  const bool minimized = window.is_minimized().value_or(false);
  // An unreadable flag falls back to the held one, so a window last known as maximised does not
  // have its bounds taken as normal ones.
  const bool maximized = window.is_maximized().value_or(value_.maximized);
  if (!minimized && !maximized) {
    if (auto position = window.outer_position()) {
      value_.x = position->x;
      value_.y = position->y;
    }
    if (auto size = window.inner_size()) {
      value_.width = size->width;
      value_.height = size->height;
    }
  }
  value_.maximized = maximized;
  return value_;
}

std::optional<StoredWindowState> read_window_state(const std::filesystem::path& path) {
  auto text = read_file(path, kMaxWindowStateFileBytes);
  if (!text) return std::nullopt;
  auto record = parse_record<StoredWindowState>(*text);
  if (!record) return std::nullopt;
  return *record;
}

Status write_window_state(const std::filesystem::path& path, const StoredWindowState& value) {
  // A bare file name has no parent, so there is no folder to create.
  if (path.has_parent_path()) {
    std::error_code error;
    std::filesystem::create_directories(path.parent_path(), error);
    if (error) return fail(file_error(error));
  }
  return write_file_atomically(path, write_record(value));
}

}  // namespace velmora
