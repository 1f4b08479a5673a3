#include "shell/window_state.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "core/fs.h"
#include "shell/tray.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;

// What the window manager's close button does to a shown window; true when a handler kept the window open.
bool request_close(GtkWindow* window) {
  GdkEvent* event = gdk_event_new(GDK_DELETE);
  event->any.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(GTK_WIDGET(window))));
  gboolean kept = FALSE;
  g_signal_emit_by_name(window, "delete-event", event, &kept);
  gdk_event_free(event);
  return kept != FALSE;
}

// These run against a real GTK window and need a display (the test run provides Xvfb).
class WindowStateGtk : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!gtk_init_check(nullptr, nullptr)) GTEST_SKIP() << "no display";
    std::string pattern = (fs::temp_directory_path() / "velmora-shell-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    state_path_ = dir_ / "window-state.json";
    window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    g_object_ref_sink(window_);
    gtk_window_set_title(window_, "Velmora AI");
    gtk_window_set_default_size(window_, 1440, 920);
  }
  void TearDown() override {
    if (window_) {
      gtk_widget_destroy(GTK_WIDGET(window_));
      g_object_unref(window_);
    }
    if (!dir_.empty()) fs::remove_all(dir_);
  }

  fs::path dir_;
  fs::path state_path_;
  GtkWindow* window_ = nullptr;
};

CloseRuleInputs inputs(bool active_task, bool minimize) {
  return CloseRuleInputs{[active_task] { return Result<bool>(active_task); },
                         [minimize] { return Result<bool>(minimize); }};
}

TEST_F(WindowStateGtk, BrokenFileKeepsTheShellsSizeAndDestroyWritesTheHeldValue) {
  ASSERT_TRUE(write_file_atomically(state_path_, "{\"x\":1,"));
  const auto cell = install_window_state(window_, state_path_);
  const StoredWindowState held = cell->get();
  const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(window_));
  EXPECT_EQ(held.width, 1440u * scale);
  EXPECT_EQ(held.height, 920u * scale);
  EXPECT_FALSE(held.maximized);

  gtk_widget_destroy(GTK_WIDGET(window_));
  EXPECT_EQ(read_window_state(state_path_), held);
}

TEST_F(WindowStateGtk, StoredSizeIsBroughtBack) {
  ASSERT_TRUE(write_window_state(state_path_, StoredWindowState{0, 0, 1200, 760, false}));
  install_window_state(window_, state_path_);
  int width = 0;
  int height = 0;
  gtk_window_get_size(window_, &width, &height);
  const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(window_));
  // The display may be smaller than the stored size; the work area then bounds it.
  GdkRectangle area{};
  gdk_monitor_get_workarea(gdk_display_get_monitor(gdk_display_get_default(), 0), &area);
  EXPECT_EQ(width, std::min(1200 / scale, area.width));
  EXPECT_EQ(height, std::min(760 / scale, area.height));
}

TEST_F(WindowStateGtk, CloseWhileBusyHidesAndStillWritesTheGeometry) {
  install_window_state(window_, state_path_);
  bool page_asked = false;
  install_close_rule(window_, inputs(true, true), [] { return TrayHost::Present; }, [&] { page_asked = true; });
  gtk_widget_show(GTK_WIDGET(window_));
  EXPECT_TRUE(request_close(window_));
  EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(window_)));
  EXPECT_FALSE(page_asked);
  EXPECT_TRUE(read_window_state(state_path_).has_value());

  show_main_window(window_);
  EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(window_)));
}

TEST_F(WindowStateGtk, CloseRuleOutcomesReachTheWindow) {
  struct Case {
    const char* name;
    CloseRuleInputs inputs;
    TrayHost tray;
    bool page_asked;  // the close goes to the page, which ends the window unless it asks the user to stay
    bool visible_after;
  };
  const std::vector<Case> cases = {
      {"no task: the close goes ahead", inputs(false, true), TrayHost::Present, true, true},
      {"setting off: the close goes ahead", inputs(true, false), TrayHost::Present, true, true},
      {"no tray host: minimised, never hidden", inputs(true, true), TrayHost::Absent, false, true},
  };
  for (const auto& c : cases) {
    GtkWindow* window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    bool page_asked = false;
    install_close_rule(window, c.inputs, [tray = c.tray] { return tray; }, [&] { page_asked = true; });
    gtk_widget_show(GTK_WIDGET(window));
    // Held back in every case: by the rule itself, or until the page lets go.
    EXPECT_TRUE(request_close(window)) << c.name;
    EXPECT_EQ(page_asked, c.page_asked) << c.name;
    EXPECT_EQ(gtk_widget_get_visible(GTK_WIDGET(window)) != FALSE, c.visible_after) << c.name;
    gtk_widget_destroy(GTK_WIDGET(window));
  }
}

TEST_F(WindowStateGtk, TrayWithoutAnyHostIsNoFailure) {
  auto tray_host = install_tray(window_, dir_ / "icons");
  ASSERT_TRUE(tray_host) << app_error_text(tray_host.error());
  EXPECT_TRUE(fs::exists(dir_ / "icons" / "velmora-main-tray.png"));
  // The test display has neither a StatusNotifierItem host nor a system tray.
  EXPECT_EQ((*tray_host)(), TrayHost::Absent);
  gtk_widget_destroy(GTK_WIDGET(window_));
  EXPECT_EQ((*tray_host)(), TrayHost::Absent);
}

}  // namespace
}  // namespace velmora
