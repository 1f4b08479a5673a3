#pragma once

// The WebKit side of the page bridge: receives the calls of `window.__velmora.invoke` through a script message
// handler with reply, hands them to the router and replies on the main thread; delivers events to the page's
// listeners from any thread.

#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "core/json.h"
#include "shell/page_call.h"

namespace velmora {

inline constexpr const char* kBridgeHandlerName = "velmora";

class PageBridge {
 public:
  // The bridge exists before the set-up has run so the page can load meanwhile; calls are answered once
  // `serve` has handed it the router (the event loop delivers none before that).
  PageBridge(WebKitWebView* view, WebKitUserContentManager* content);
  ~PageBridge();

  void serve(CallRouter& router) { router_ = &router; }
  PageBridge(const PageBridge&) = delete;
  PageBridge& operator=(const PageBridge&) = delete;

 private:
  static gboolean on_call(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                          gpointer self);

  GWeakRef view_;
  WebKitUserContentManager* content_;
  CallRouter* router_ = nullptr;
  gulong handler_id_ = 0;
  gulong probe_id_ = 0;  // test builds only
};

using EventEmitter = std::function<void(std::string_view event, const Json& payload)>;

// Sends named events to the page in the view. Safe from any thread and after the view is gone (the event is
// then dropped). The payload reaches the page as an argument of a fixed function, never as script text.
EventEmitter page_event_emitter(WebKitWebView* view);

// Reads the message posted by the bridge script into a call; absent when it is not one.
std::optional<PageCall> page_call_from(JSCValue* message, std::string& error);

// What the program tells the page through its bridge object.
struct BridgeScriptValues {
  std::string_view media_base_url;     // the media server's URL prefix
  std::string_view platform_base_url;  // the platform service of this run
};

// The bridge script with the values filled in.
std::string bridge_script_source(const BridgeScriptValues& values);

// Adds the bridge script for our own page's top frame to the view's content manager.
void install_bridge_script(WebKitUserContentManager* content, const BridgeScriptValues& values);

}  // namespace velmora
