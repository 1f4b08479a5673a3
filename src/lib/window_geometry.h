#pragma once

// Where the main window reopens: the last normal bounds and the maximised flag, kept in "window-state.json".
// The window and the monitors are reached through `WindowSurface`, so the placement rules run the same against
// GTK and against the fake monitors of the tests. All sizes and positions here are physical pixels in desktop
// coordinates.

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <tuple>
#include <vector>

#include "core/error.h"
#include "core/record.h"

namespace velmora {

struct StoredWindowState {
  std::int32_t x = 0;  // outer position, frame included
  std::int32_t y = 0;
  std::uint32_t width = 0;  // inner size, content area
  std::uint32_t height = 0;
  bool maximized = false;

  friend bool operator==(const StoredWindowState&, const StoredWindowState&) = default;
};

template <>
struct RecordSchema<StoredWindowState> {
  static constexpr std::string_view name = "StoredWindowState";
  static inline const auto fields = std::make_tuple(
      required("x", &StoredWindowState::x), required("y", &StoredWindowState::y),
      required("width", &StoredWindowState::width), required("height", &StoredWindowState::height),
      required("maximized", &StoredWindowState::maximized));
};

struct PixelPoint {
  std::int32_t x = 0;
  std::int32_t y = 0;
  friend bool operator==(const PixelPoint&, const PixelPoint&) = default;
};

struct PixelSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  friend bool operator==(const PixelSize&, const PixelSize&) = default;
};

struct PixelRect {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
};

struct MonitorInfo {
  PixelRect work_area;  // the screen minus panels and docks
  double scale_factor = 1.0;
};

// The window operations the geometry rules ask of the desktop shell. A read that fails answers nothing; a
// request that fails is simply not carried out.
class WindowSurface {
 public:
  virtual ~WindowSurface() = default;
  virtual std::optional<PixelPoint> outer_position() = 0;
  virtual std::optional<PixelSize> inner_size() = 0;
  virtual std::optional<bool> is_minimized() = 0;
  virtual std::optional<bool> is_maximized() = 0;
  virtual std::vector<MonitorInfo> monitors() = 0;  // in the platform's order; empty when unreadable
  virtual std::optional<MonitorInfo> primary_monitor() = 0;
  virtual void set_inner_size(PixelSize size) = 0;
  virtual void set_outer_position(PixelPoint position) = 0;
  virtual void center() = 0;
  virtual void maximize() = 0;
};

// Wayland compositors place windows themselves and tell clients nothing about positions; there only the size
// and the maximised flag can be brought back.
enum class WindowPositioning { Available, Unavailable };

inline constexpr PixelSize kMinimumWindowSizeLogical{1120, 720};
inline constexpr PixelSize kDefaultWindowSize{1440, 920};

// The monitor a stored rectangle belongs to: the first whose work area overlaps it with a positive area
// (touching edges do not count), else the primary one, else none. Monitors with an empty work area or a
// scale factor that is not a positive number are never chosen: nothing could be fitted onto them.
std::optional<MonitorInfo> choose_monitor(const std::vector<MonitorInfo>& monitors,
                                          const std::optional<MonitorInfo>& primary, const StoredWindowState& stored);

// The stored bounds fitted onto a monitor: at least the minimum size at the monitor's scale, at most its work
// area (the work area wins), and moved inside the work area. The flag is kept.
StoredWindowState fit_to_monitor(const StoredWindowState& stored, const MonitorInfo& monitor);

// Brings the window to the stored geometry (or, without one, reads what the shell gave it) and returns the
// value that becomes the held window state. Never fails: every refused window operation is passed over.
StoredWindowState restore_window_state(WindowSurface& window, const std::optional<StoredWindowState>& stored,
                                       WindowPositioning positioning);

// The held window state of the run. The lock is a plain one on purpose: a failed holder cannot leave a
// half-written value of five plain numbers, so the value is always used.
class WindowStateCell {
 public:
  explicit WindowStateCell(StoredWindowState initial) : value_(initial) {}
  StoredWindowState get() const;

  // Updates the held value from the window: bounds only while the window is neither minimised nor maximised,
  // the flag always. The window is read while the lock is held. Returns a copy of the new value.
  StoredWindowState capture(WindowSurface& window);

 private:
  mutable std::mutex mutex_;
  StoredWindowState value_;
};

// Reads "window-state.json"; anything missing, unreadable or not a valid record counts as no stored state.
std::optional<StoredWindowState> read_window_state(const std::filesystem::path& path);

// Replaces the file whole, creating its folder first. Callers ignore the failure: the next trigger writes again.
Status write_window_state(const std::filesystem::path& path, const StoredWindowState& value);

}  // namespace velmora
