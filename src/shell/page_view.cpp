#include "shell/page_view.h"

#include <iostream>

#include "build_config.h"
#include "shell/asset_scheme.h"
#include "shell/bridge.h"
#include "shell/desktop_operations.h"

namespace velmora {
namespace {

UserGesture gesture_of(WebKitNavigationAction* action) {
  return webkit_navigation_action_is_user_gesture(action) ? UserGesture::Yes : UserGesture::No;
}

// Main frame on our scheme only; a web link the user follows goes to the browser; new windows never open here.
gboolean decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    return FALSE;  // responses: the default handling
  }
  auto* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  NavigationVerdict verdict = judge_navigation(uri ? uri : "", gesture_of(action));
  if (verdict == NavigationVerdict::Allow && type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    verdict = NavigationVerdict::Refuse;
  }
  switch (verdict) {
    case NavigationVerdict::Allow:
      webkit_policy_decision_use(decision);
      break;
    case NavigationVerdict::OpenInBrowser:
      if (auto opened = open_in_browser(uri); !opened) std::cerr << app_error_text(opened.error()) << '\n';
      webkit_policy_decision_ignore(decision);
      break;
    case NavigationVerdict::Refuse:
      webkit_policy_decision_ignore(decision);
      break;
  }
  return TRUE;
}

GtkWidget* refuse_new_view(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

// Camera, microphone, location, web notifications and the like: the page asks the shell for what it needs.
gboolean deny_permission(WebKitWebView*, WebKitPermissionRequest* request, gpointer) {
  webkit_permission_request_deny(request);
  return TRUE;
}

// `window.close()` of the page, and WebDriver's closing of the window, end the window itself.
void close_window(WebKitWebView* view, gpointer) {
  GtkWidget* toplevel = gtk_widget_get_toplevel(GTK_WIDGET(view));
  if (GTK_IS_WINDOW(toplevel)) gtk_widget_destroy(toplevel);
}

// WebKit's own close of a view does not wait for the page's "beforeunload" on this platform, so the page is
// asked directly: its listeners (the settings page's guard among them) cancel the event while closing would lose
// work, and the user then confirms or stays.
constexpr const char* kClosePending = "velmora-close-pending";
constexpr const char* kAskPageToClose = R"JS((() => {
  const event = new Event("beforeunload", { cancelable: true });
  window.dispatchEvent(event);
  return !event.defaultPrevented || window.confirm("当前页面有未保存的更改，确定要关闭窗口吗？");
})())JS";

void close_on_page_answer(GObject* source, GAsyncResult* result, gpointer) {
  auto* view = WEBKIT_WEB_VIEW(source);
  g_object_set_data(G_OBJECT(view), kClosePending, nullptr);
  GError* error = nullptr;
  JSCValue* answer = webkit_web_view_evaluate_javascript_finish(view, result, &error);
  // A page that cannot answer (not loaded, or its script failed) must not keep the window open.
  const bool stay = answer != nullptr && jsc_value_is_boolean(answer) && !jsc_value_to_boolean(answer);
  if (answer) g_object_unref(answer);
  if (error) g_error_free(error);
  if (!stay) close_window(view, nullptr);
}

// A crashed page process would leave an empty window for the rest of the run.
void reload_after_crash(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer) {
  if (reason == WEBKIT_WEB_PROCESS_CRASHED || reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT) {
    const char* shown = webkit_web_view_get_uri(view);
    const std::string address = address_after_crash(shown ? shown : "");
    std::cerr << "the page process ended unexpectedly; reloading the page at " << address << '\n';
    webkit_web_view_load_uri(view, address.c_str());
  }
}

WebKitWebView* hand_view_to_driver(WebKitAutomationSession*, gpointer view) { return WEBKIT_WEB_VIEW(view); }

void start_automation(WebKitWebContext*, WebKitAutomationSession* session, gpointer view) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, kAutomationName);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(hand_view_to_driver), view);
}

}  // namespace

PageView create_page_view(const PageViewSettings& settings) {
  PageView page;
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
      "base-data-directory", settings.web_data_dir.c_str(), "base-cache-directory", settings.web_cache_dir.c_str(),
      nullptr);
  page.context = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);
  webkit_web_context_set_cache_model(page.context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  register_page_scheme(page.context, settings.sources, settings.posts);

  page.content = webkit_user_content_manager_new();
  install_bridge_script(page.content,
                        {.media_base_url = settings.media_base_url, .platform_base_url = settings.sources.platform_base_url});

  WebKitSettings* view_settings = webkit_settings_new();
  const bool tools = settings.developer_tools == DeveloperTools::On;
  webkit_settings_set_enable_developer_extras(view_settings, tools);
  webkit_settings_set_enable_write_console_messages_to_stdout(view_settings, tools);
  webkit_settings_set_javascript_can_open_windows_automatically(view_settings, FALSE);
  webkit_settings_set_enable_back_forward_navigation_gestures(view_settings, FALSE);
  webkit_settings_set_allow_file_access_from_file_urls(view_settings, FALSE);
  webkit_settings_set_allow_universal_access_from_file_urls(view_settings, FALSE);
  if (settings.gl_rendering == GlRendering::Software) {
    // The crashes come from Skia's GPU painting workers on the software rasteriser; painting the layers with
    // Skia's CPU backend keeps compositing (and video frames) as they are. Turning acceleration off altogether
    // left pictures and videos unpainted for WebDriver. The page process inherits this before it is started.
    g_setenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING", "1", FALSE);
  }

  const bool automated = settings.automation == AutomationMode::On;
  if (automated) webkit_web_context_set_automation_allowed(page.context, TRUE);
  page.view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", page.context, "user-content-manager",
                                           page.content, "settings", view_settings, "is-controlled-by-automation",
                                           automated ? TRUE : FALSE, nullptr));
  g_object_unref(view_settings);

  g_signal_connect(page.view, "decide-policy", G_CALLBACK(decide_policy), nullptr);
  g_signal_connect(page.view, "create", G_CALLBACK(refuse_new_view), nullptr);
  g_signal_connect(page.view, "permission-request", G_CALLBACK(deny_permission), nullptr);
  g_signal_connect(page.view, "close", G_CALLBACK(close_window), nullptr);
  g_signal_connect(page.view, "web-process-terminated", G_CALLBACK(reload_after_crash), nullptr);
  if (automated) g_signal_connect(page.context, "automation-started", G_CALLBACK(start_automation), page.view);
  return page;
}

void load_page(WebKitWebView* view) { webkit_web_view_load_uri(view, std::string(kPageUrl).c_str()); }

void close_through_page(WebKitWebView* view) {
  if (!webkit_web_view_get_is_web_process_responsive(view)) return close_window(view, nullptr);
  // One question at a time: a second close while the page is still deciding waits for that answer.
  if (g_object_get_data(G_OBJECT(view), kClosePending) != nullptr) return;
  g_object_set_data(G_OBJECT(view), kClosePending, GINT_TO_POINTER(1));
  webkit_web_view_evaluate_javascript(view, kAskPageToClose, -1, nullptr, nullptr, nullptr, close_on_page_answer, nullptr);
}

}  // namespace velmora
