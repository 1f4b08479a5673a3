#pragma once

// The web view that shows the page: its own data folders (the page's local storage survives restarts), the
// custom scheme, the lock-down of what the view may show, and the opt-in to being driven by WebKitWebDriver.

#include <webkit2/webkit2.h>

#include <filesystem>
#include <string>

#include "shell/asset_scheme.h"
#include "shell/gl_rendering.h"
#include "shell/page_policy.h"

namespace velmora {

enum class AutomationMode { Off, On };
enum class DeveloperTools { Off, On };

// The name the program reports to WebKitWebDriver; sessions ask for it as their browser name.
inline constexpr const char* kAutomationName = "velmora";

struct PageViewSettings {
  std::filesystem::path web_data_dir;   // local storage and the other stores of the page
  std::filesystem::path web_cache_dir;
  PageSources sources;
  std::string media_base_url;  // the media server's URL prefix, handed to the page's bridge object
  PagePostHandler posts;       // the page's POSTs to its own scheme
  AutomationMode automation = AutomationMode::Off;
  DeveloperTools developer_tools = DeveloperTools::Off;
  GlRendering gl_rendering = GlRendering::Hardware;  // software: the view paints its layers with the CPU
};

struct PageView {
  WebKitWebContext* context = nullptr;          // owned
  WebKitUserContentManager* content = nullptr;  // owned
  WebKitWebView* view = nullptr;                // floating until packed into the window
};

PageView create_page_view(const PageViewSettings& settings);

void load_page(WebKitWebView* view);

// Closes the window through the page: the page's "beforeunload" listeners run first, and when one of them wants
// the user's word the user confirms or stays. A page process that no longer answers is not asked, so a hung page
// never keeps the window open.
void close_through_page(WebKitWebView* view);

}  // namespace velmora
