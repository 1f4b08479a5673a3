/*
 * Checks the geometry rules, the held state and the state file without a desktop. A fake window
 * returns preset answers and logs each request as text, so tests can compare both the returned
 * state and the order of the requests. Rules with many variants run from tables whose row name is
 * printed on failure. The file tests work in a fresh temporary folder per test and go through the
 * real read and write functions.
 */
#include "lib/window_geometry.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "core/fs.h"

namespace velmora {

// Found by GoogleTest through the type's namespace, so failures show the numbers.
static void PrintTo(const StoredWindowState& s, std::ostream* out) {
  *out << "{" << s.x << "," << s.y << " " << s.width << "x" << s.height << (s.maximized ? " max}" : "}");
}

namespace {

MonitorInfo monitor(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h, double scale = 1.0) {
  return MonitorInfo{PixelRect{x, y, w, h}, scale};
}

// A window that answers from fixed values and writes down every request in order.
class FakeWindow : public WindowSurface {
 public:
  // The defaults describe a readable, normal window with no monitors, so each test sets only what
  // it is about.
  std::optional<PixelPoint> position{PixelPoint{10, 20}};
  std::optional<PixelSize> size{PixelSize{1300, 800}};
  std::optional<bool> minimized{false};
  std::optional<bool> maximized{false};
  std::vector<MonitorInfo> monitor_list;
  std::optional<MonitorInfo> primary;
  // Left empty, this makes the position unreadable once `center` has been called.
  std::optional<PixelPoint> position_after_center;
  std::vector<std::string> requests;

  std::optional<PixelPoint> outer_position() override { return position; }
  std::optional<PixelSize> inner_size() override { return size; }
  std::optional<bool> is_minimized() override { return minimized; }
  std::optional<bool> is_maximized() override { return maximized; }
  std::vector<MonitorInfo> monitors() override { return monitor_list; }
  std::optional<MonitorInfo> primary_monitor() override { return primary; }
  // Only logs: `size` stays as it was, so a result with the requested size must come from the
  // code's own calculation and not from reading the window back.
  void set_inner_size(PixelSize s) override {
    requests.push_back("size " + std::to_string(s.width) + "x" + std::to_string(s.height));
  }
  void set_outer_position(PixelPoint p) override {
    requests.push_back("move " + std::to_string(p.x) + "," + std::to_string(p.y));
  }
  void center() override {
    requests.push_back("center");
    // Replaces the position so a test can tell a read made after centring from one made before it.
    position = position_after_center;
  }
  void maximize() override { requests.push_back("maximize"); }
};

TEST(FitToMonitor, AppliesScaledMinimumThenWorkAreaThenKeepsInside) {
  struct Case {
    const char* name;
    StoredWindowState stored;
    MonitorInfo monitor;
    StoredWindowState expected;
  };
  // In the first row, scale 2 raises 800x800 to 2240x1440, and 100,100 still fits. In the second,
  // width 5000 is cut to 3000, which leaves 0 as the only possible x. In the fifth, the lowest
  // allowed y is 30 + 1050 - 800 = 280.
  const std::vector<Case> cases = {
      {"minimum at scale 2", {100, 100, 800, 800, false}, monitor(0, 0, 3000, 2000, 2.0), {100, 100, 2240, 1440, false}},
      {"work area wins and pushes to its left edge", {500, 0, 5000, 1500, true}, monitor(0, 0, 3000, 2000, 2.0),
       {0, 0, 3000, 1500, true}},
      {"scale 1.25 rounds the minimum", {0, 0, 100, 100, false}, monitor(0, 0, 4000, 4000, 1.25),
       {0, 0, 1400, 900, false}},
      {"work area smaller than the minimum", {0, 0, 1000, 600, false}, monitor(0, 0, 1024, 700, 1.0),
       {0, 0, 1024, 700, false}},
      {"outside below right is pulled in", {9000, 9000, 1200, 800, false}, monitor(-1920, 30, 1920, 1050, 1.0),
       {-1200, 280, 1200, 800, false}},
      {"outside above left is pulled in", {-9000, -9000, 1200, 800, false}, monitor(1920, 30, 1920, 1050, 1.0),
       {1920, 30, 1200, 800, false}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(fit_to_monitor(c.stored, c.monitor), c.expected) << c.name;
  }
}

TEST(ChooseMonitor, TakesFirstPositiveOverlapElsePrimaryElseNone) {
  const MonitorInfo left = monitor(0, 0, 1920, 1080, 1.0);
  const MonitorInfo right = monitor(1920, 0, 2560, 1440, 2.0);
  // Passed both in the list and as the primary in its row, so the usability check is exercised on
  // both paths.
  const MonitorInfo empty = monitor(5000, 0, 0, 0, 1.0);
  // Its scale of 3.0 differs from the listed monitors, so a fallback to the primary cannot be
  // mistaken for an overlap match.
  const MonitorInfo primary = monitor(0, 0, 100, 100, 3.0);
  constexpr std::int32_t kMaxI32 = std::numeric_limits<std::int32_t>::max();
  struct Case {
    const char* name;
    std::vector<MonitorInfo> monitors;
    std::optional<MonitorInfo> primary;
    StoredWindowState stored;
    std::optional<double> expected_scale;  // identifies the chosen monitor
  };
  // The touching rows meet exactly at 1920 and at 0, where the strict comparisons fail. In the
  // last row the stored right edge is 90 past the 32-bit maximum; a wrapped sum would turn
  // negative and miss the overlap of 5 pixels.
  const std::vector<Case> cases = {
      {"overlap with the second", {left, right}, primary, {3000, 100, 500, 500, false}, 2.0},
      {"overlap with both picks the first", {left, right}, primary, {1800, 100, 500, 500, false}, 1.0},
      {"touching the right edge only", {left}, primary, {1920, 0, 500, 500, false}, 3.0},
      {"touching the top edge only", {left}, primary, {0, -500, 500, 500, false}, 3.0},
      {"nothing overlaps, no primary", {left}, std::nullopt, {-900, -900, 100, 100, false}, std::nullopt},
      {"empty work area is never chosen", {empty}, empty, {5000, 0, 100, 100, false}, std::nullopt},
      {"sums do not wrap", {monitor(kMaxI32 - 50, 0, 45, 100, 2.0)}, std::nullopt, {kMaxI32 - 10, 0, 100, 100, false},
       2.0},
  };
  for (const auto& c : cases) {
    const auto chosen = choose_monitor(c.monitors, c.primary, c.stored);
    // A fatal assertion, so the expected scale is only dereferenced below when it has a value; a
    // mismatch ends the test and skips the remaining rows.
    ASSERT_EQ(chosen.has_value(), c.expected_scale.has_value()) << c.name;
    if (chosen) {
      EXPECT_EQ(chosen->scale_factor, *c.expected_scale) << c.name;
    }
  }
}

// The largest x that fits is 1920 - 1200 = 720 and the largest y is 1050 - 800 = 250, so 1500,400
// moves to 720,250. The log must end with the maximise request.
TEST(RestoreWindowState, MaximisedWindowGetsNormalBoundsFirst) {
  FakeWindow window;
  window.monitor_list = {monitor(0, 0, 1920, 1050, 1.0)};
  const StoredWindowState stored{1500, 400, 1200, 800, true};
  const auto result = restore_window_state(window, stored, WindowPositioning::Available);
  EXPECT_EQ(result, (StoredWindowState{720, 250, 1200, 800, true}));
  EXPECT_EQ(window.requests, (std::vector<std::string>{"size 1200x800", "move 720,250", "maximize"}));
}

// At 5000,5000 the rectangle overlaps no listed monitor, so only the primary can supply a work
// area; without it the window would be centred instead.
TEST(RestoreWindowState, OffscreenRectangleLandsOnPrimary) {
  FakeWindow window;
  window.monitor_list = {monitor(0, 0, 1920, 1050, 1.0)};
  window.primary = monitor(0, 0, 1920, 1050, 1.0);
  const auto result = restore_window_state(window, StoredWindowState{5000, 5000, 1200, 800, false},
                                           WindowPositioning::Available);
  EXPECT_EQ(result, (StoredWindowState{720, 250, 1200, 800, false}));
  EXPECT_EQ(window.requests, (std::vector<std::string>{"size 1200x800", "move 720,250"}));
}

// The first window's readable values come back as they are. The second reads nothing, so each
// value takes its own fallback: 0,0 for the position, the default size and a cleared flag.
TEST(RestoreWindowState, WithoutFileSendsNothingAndKeepsWhatTheShellChose) {
  FakeWindow window;
  window.maximized = true;
  EXPECT_EQ(restore_window_state(window, std::nullopt, WindowPositioning::Available),
            (StoredWindowState{10, 20, 1300, 800, true}));
  EXPECT_TRUE(window.requests.empty());

  FakeWindow unreadable;
  unreadable.position.reset();
  unreadable.size.reset();
  unreadable.maximized.reset();
  EXPECT_EQ(restore_window_state(unreadable, std::nullopt, WindowPositioning::Available),
            (StoredWindowState{0, 0, 1440, 920, false}));
  EXPECT_TRUE(unreadable.requests.empty());
}

// 640x480 is below the minimum size yet is sent as stored, since no monitor gives a scale. The
// position in the result is the one read after centring.
TEST(RestoreWindowState, WithoutMonitorSetsStoredSizeAndCentres) {
  FakeWindow window;
  window.position_after_center = PixelPoint{240, 60};
  const StoredWindowState stored{-7000, 3, 640, 480, true};
  EXPECT_EQ(restore_window_state(window, stored, WindowPositioning::Available),
            (StoredWindowState{240, 60, 640, 480, true}));
  EXPECT_EQ(window.requests, (std::vector<std::string>{"size 640x480", "center", "maximize"}));

  FakeWindow position_unreadable;  // centring worked but the position cannot be read back
  position_unreadable.position_after_center = std::nullopt;
  // With no position to read back, the whole stored value is returned, including x = -7000.
  EXPECT_EQ(restore_window_state(position_unreadable, stored, WindowPositioning::Available), stored);
}

TEST(RestoreWindowState, WithoutPositionsRestoresSizeAndFlagOnly) {
  FakeWindow window;
  window.position.reset();
  // The first listed monitor differs from the primary, so the expected size shows that the primary
  // was used: width 1000 rises to 2240 at scale 2, and height 3000 is cut to 1800.
  window.monitor_list = {monitor(0, 0, 1000, 1000, 1.0), monitor(0, 0, 2880, 1800, 2.0)};
  window.primary = monitor(0, 0, 2880, 1800, 2.0);
  const StoredWindowState stored{123, 456, 1000, 3000, true};
  // Fitting would have moved y from 456 to 0, because the window fills the full height; the
  // expected 456 shows that the stored position survives. No move request may appear in the log.
  EXPECT_EQ(restore_window_state(window, stored, WindowPositioning::Unavailable),
            (StoredWindowState{123, 456, 2240, 1800, true}));
  EXPECT_EQ(window.requests, (std::vector<std::string>{"size 2240x1800", "maximize"}));

  FakeWindow no_primary;  // compositors often name no primary monitor; the first one still bounds the size
  no_primary.monitor_list = {monitor(0, 0, 1600, 900, 1.0)};
  // At scale 1 the minimum raises the width to 1120, and the work area cuts the height to 900.
  EXPECT_EQ(restore_window_state(no_primary, stored, WindowPositioning::Unavailable),
            (StoredWindowState{123, 456, 1120, 900, true}));
  EXPECT_EQ(no_primary.requests, (std::vector<std::string>{"size 1120x900", "maximize"}));
}

TEST(WindowStateCell, CaptureTakesBoundsOnlyFromANormalWindow) {
  const StoredWindowState held{1, 2, 1300, 900, false};
  struct Case {
    const char* name;
    std::optional<bool> minimized;
    std::optional<bool> maximized;
    bool held_maximized;
    std::optional<PixelPoint> position;
    std::optional<PixelSize> size;
    StoredWindowState expected;
  };
  // The third row starts with the flag held as true and expects false, so the flag is updated even
  // while minimised. In the fifth row the held true stands in for the unreadable flag, which also
  // keeps the bounds from being taken.
  const std::vector<Case> cases = {
      {"normal window", false, false, false, PixelPoint{50, 60}, PixelSize{1500, 1000}, {50, 60, 1500, 1000, false}},
      {"maximised: only the flag", false, true, false, PixelPoint{0, 0}, PixelSize{3000, 2000}, {1, 2, 1300, 900, true}},
      {"minimised: bounds kept", true, false, true, PixelPoint{-32000, -32000}, PixelSize{10, 10},
       {1, 2, 1300, 900, false}},
      {"unreadable minimised counts as not minimised", std::nullopt, false, false, PixelPoint{5, 5}, PixelSize{9, 9},
       {5, 5, 9, 9, false}},
      {"unreadable maximised keeps the held flag", false, std::nullopt, true, PixelPoint{5, 5}, PixelSize{9, 9},
       {1, 2, 1300, 900, true}},
      {"unreadable position keeps that pair", false, false, false, std::nullopt, PixelSize{1400, 950},
       {1, 2, 1400, 950, false}},
      {"unreadable size keeps that pair", false, false, false, PixelPoint{7, 8}, std::nullopt,
       {7, 8, 1300, 900, false}},
  };
  for (const auto& c : cases) {
    StoredWindowState initial = held;
    // Each row gets its own cell, so no captured value carries over to the next.
    initial.maximized = c.held_maximized;
    WindowStateCell cell(initial);
    FakeWindow window;
    window.minimized = c.minimized;
    window.maximized = c.maximized;
    window.position = c.position;
    window.size = c.size;
    // Checks the returned copy and then the held value, since a capture could return the right
    // state without storing it.
    EXPECT_EQ(cell.capture(window), c.expected) << c.name;
    EXPECT_EQ(cell.get(), c.expected) << c.name;
  }
}

class WindowStateFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // `mkdtemp` overwrites the six X characters in place, so the pattern must be a writable
    // string, and `dir_` is assigned only after the call.
    std::string pattern = (std::filesystem::temp_directory_path() / "velmora-window-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    path_ = dir_ / "window-state.json";
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  // The temporary stream closes at the end of the statement, so the text is on file before the
  // next read. Opening it truncates, so each call replaces the previous content.
  void put(const std::string& text) { std::ofstream(path_, std::ios::binary) << text; }

  std::filesystem::path dir_;
  std::filesystem::path path_;
};

TEST_F(WindowStateFile, WritesCompactObjectInKeyOrderAndReadsItBack) {
  const StoredWindowState value{-1920, 35, 2240, 1440, true};
  // None of the folders below `dir_` exist yet, so the write has to create more than one level.
  const auto nested = dir_ / "not" / "yet" / "window-state.json";
  ASSERT_TRUE(write_window_state(nested, value));
  // The expected key order is that of the `fields` tuple in the record schema, and the text has no
  // spaces or final newline.
  EXPECT_EQ(read_file(nested).value(), R"({"x":-1920,"y":35,"width":2240,"height":1440,"maximized":true})");
  EXPECT_EQ(read_window_state(nested), value);
}

// Object keys may come in any order, with surrounding whitespace and an unknown key; the array
// form has no names, so its values follow the schema's field order.
TEST_F(WindowStateFile, AcceptsObjectAndArrayForms) {
  const StoredWindowState expected{-5, 7, 1400, 900, false};
  for (const std::string text : {
           R"({"x":-5,"y":7,"width":1400,"height":900,"maximized":false})",
           " \n{\"maximized\":false,\"height\":900,\"extra\":[1,{}],\"width\":1400,\"y\":7,\"x\":-5}\t\n",
           R"([-5,7,1400,900,false])",
       }) {
    put(text);
    EXPECT_EQ(read_window_state(path_), expected) << text;
  }
}

TEST_F(WindowStateFile, AnyFaultMakesTheWholeFileCountAsAbsent) {
  // Has to come before the first `put`, which creates the file.
  EXPECT_EQ(read_window_state(path_), std::nullopt) << "missing file";
  // Each text breaks one rule, among them a negative width, a missing or repeated key, a trailing
  // comma, a fraction, and 2147483648, which is one more than a 32-bit signed x can hold. The
  // arrays are one value short and one too long. No field may be salvaged from the rest.
  for (const std::string text : {
           R"({"x":0,"y":0,"width":-1,"height":900,"maximized":false})",
           R"({"x":0,"y":0,"height":900,"maximized":false})",
           R"({"x":0,"y":0,"width":1400,"height":900,"maximized":false,})",
           R"({"x":0.5,"y":0,"width":1400,"height":900,"maximized":false})",
           R"({"x":2147483648,"y":0,"width":1400,"height":900,"maximized":false})",
           R"({"x":0,"x":0,"y":0,"width":1400,"height":900,"maximized":false})",
           R"({"x":0,"y":0,"width":1400,"height":900,"maximized":null})",
           R"({"x":0,"y":0,"width":1400,"height":900,"maximized":false} x)",
           R"([0,0,1400,900])",
           R"([0,0,1400,900,false,1])",
           "",
       }) {
    put(text);
    EXPECT_EQ(read_window_state(path_), std::nullopt) << text;
  }
}

TEST_F(WindowStateFile, WriteFailureIsReported) {
  // Makes `path_` a regular file, so using it as a parent folder below cannot succeed and the
  // error has to come back through the status.
  put("occupied");
  EXPECT_FALSE(write_window_state(path_ / "window-state.json", StoredWindowState{}));
}

}  // namespace
}  // namespace velmora
