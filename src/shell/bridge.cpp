/*
 * Turns script messages into routed calls and carries the answers and events back to the page.
 * `PageBridge::on_call` wraps WebKit's reply in a shared `PendingReply`, checks that the view
 * shows our page and that a router is set, parses the message with `page_call_from` and passes on
 * the call with a sink for its answer. The sink may be used later and from another thread, since
 * the reply itself is touched on the main thread. Events take a separate path that holds the view
 * weakly and needs no `PageBridge`.
 */
#include "shell/bridge.h"

#include <atomic>
#include <cstdlib>
#include <string>
#include <utility>

#include "shell/embedded_assets.h"
#include "shell/main_thread.h"
#include "shell/page_policy.h"
#include "shell/startup_trace.h"

namespace velmora {
namespace {

std::string js_string(JSCValue* value) {
  char* text = jsc_value_to_string(value);
  std::string out = text ? text : "";
  g_free(text);
  return out;
}

// Bytes arrive as base64 text (see the bridge script).
std::optional<std::vector<unsigned char>> js_bytes(JSCValue* value) {
  // A missing property reads as undefined, which is not a string, so "no bytes" stays distinct
  // from an empty string, which gives zero bytes.
  if (!jsc_value_is_string(value)) return std::nullopt;
  char* text = jsc_value_to_string(value);
  gsize length = 0;
  guchar* data = g_base64_decode(text, &length);
  g_free(text);
  std::vector<unsigned char> bytes(data, data + length);
  g_free(data);
  return bytes;
}

// The result is a new reference, which the caller releases.
JSCValue* property(JSCValue* object, const char* name) { return jsc_value_object_get_property(object, name); }

// One pending answer to the page. The reply object belongs to the main thread, so it is released there even
// when the answer comes from a worker.
class PendingReply {
 public:
  // The context is kept as well, because the answer's string value is created in it when the
  // answer is sent.
  PendingReply(WebKitScriptMessageReply* reply, JSCContext* context)
      : reply_(webkit_script_message_reply_ref(reply)), context_(JSC_CONTEXT(g_object_ref(context))) {}

  ~PendingReply() {
    // Both this and `send` take the pointer by exchange, so one of them gets it and the other sees
    // null; the reply and the context are therefore released once. Here that happens when the last
    // sink was dropped without an answer.
    auto* reply = reply_.exchange(nullptr);
    if (!reply) return;
    run_on_main_thread([reply, context = context_] {
      webkit_script_message_reply_unref(reply);
      g_object_unref(context);
    });
  }

  void send(const CommandAnswer& answer) {
    auto* reply = reply_.exchange(nullptr);
    if (!reply) return;  // answered already
    // The answer is encoded while the captures are built, on the calling thread, so the main
    // thread receives finished text and `answer` need not outlive the call.
    run_on_main_thread([reply, context = context_, text = encode_reply(answer)] {
      JSCValue* value = jsc_value_new_string(context, text.c_str());
      webkit_script_message_reply_return_value(reply, value);
      g_object_unref(value);
      webkit_script_message_reply_unref(reply);
      g_object_unref(context);
    });
  }

 private:
  std::atomic<WebKitScriptMessageReply*> reply_;
  JSCContext* context_;
};

#ifdef VELMORA_TEST_HOOKS
// Test builds only, with VELMORA_BRIDGE_PROBE set: a bare message handler that answers at once, so a test can
// compare a call through the bridge with WebKit's own message round trip in the same page.
constexpr const char* kProbeHandlerName = "velmora_probe";

bool probe_wanted() { return std::getenv("VELMORA_BRIDGE_PROBE") != nullptr; }

gboolean answer_probe(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply, gpointer) {
  webkit_script_message_reply_return_value(reply, message);
  return TRUE;
}
#endif

// `event` and `payload` are the named arguments that `page_event_emitter` passes along. A page
// whose bridge object is not there yet ignores the event.
constexpr const char* kDeliverEvent =
    "const bridge = window.__velmora;"
    "if (bridge && typeof bridge.deliver === 'function') bridge.deliver(event, payload);";

}  // namespace

// A weak hold on the view that outlives it, for events sent from other threads.
struct ViewLink {
  // GLib registers the address of a weak reference, so it must not move once set; the emitter
  // therefore keeps this struct behind a shared pointer that its copies share.
  GWeakRef view;
  explicit ViewLink(WebKitWebView* target) { g_weak_ref_init(&view, target); }
  ~ViewLink() { g_weak_ref_clear(&view); }
};

// Leaves `error` filled whenever the result is absent, as `on_call` sends that text to the page.
// The arguments end up in one of three forms: raw text for commands that read it themselves, a
// JSON value, or raw bytes.
std::optional<PageCall> page_call_from(JSCValue* message, std::string& error) {
  // Most calls are one string: the JSON text of [cmd, args]. Calls with bytes are {call, bytes | attachments}.
  JSCValue* text_value = jsc_value_is_string(message) ? JSC_VALUE(g_object_ref(message))
                         : jsc_value_is_object(message) ? property(message, "call")
                                                        : nullptr;
  const bool textual = text_value && jsc_value_is_string(text_value);
  std::string text = textual ? js_string(text_value) : std::string();
  if (text_value) g_object_unref(text_value);
  if (!textual) {
    error = "the call is not a bridge message";
    return std::nullopt;
  }
  if (!jsc_value_is_object(message)) {
    // A command that reads its own arguments gets their text as it came: no tree of them is built here.
    if (auto parts = split_call_text(text); parts && reads_argument_text(parts->name)) {
      // An empty range means the call had a name and no arguments, which reads as an empty object,
      // the same as in the parsed path below.
      if (parts->arguments_begin == parts->arguments_end) {
        text = "{}";
      } else {
        // The tail goes first, because cutting the front would shift the end position. For
        // `["x",{"a":1}]` with the range 5 to 12, the first cut leaves `["x",{"a":1}` and the
        // second `{"a":1}`.
        text.erase(parts->arguments_end);
        text.erase(0, parts->arguments_begin);
      }
      return PageCall{std::move(parts->name), ArgumentText{std::move(text)}, {}};
    }
  }
  auto parsed = parse_json(text);
  if (!parsed) {
    error = app_error_text(parsed.error());
    return std::nullopt;
  }
  // One element is a call without arguments, two are name and arguments; an empty or longer array
  // is refused, as is a name that is not a string.
  if (!parsed->is_array() || parsed->empty() || parsed->size() > 2 || !(*parsed)[0].is_string()) {
    error = "the call has no command name";
    return std::nullopt;
  }

  PageCall call;
  call.name = (*parsed)[0].get<std::string>();
  call.arguments = parsed->size() == 2 ? std::move((*parsed)[1]) : Json::object();
  if (!jsc_value_is_object(message)) return call;

  JSCValue* bytes = property(message, "bytes");
  // Bytes take the place of the JSON arguments: with `["x",{"a":1}]` as the call and "AQI=" as its
  // bytes, the command gets the bytes 1 and 2, and the object is dropped.
  if (auto raw = js_bytes(bytes)) call.arguments = RawBytes{std::move(*raw)};
  g_object_unref(bytes);

  JSCValue* attachments = property(message, "attachments");
  if (jsc_value_is_object(attachments)) {
    gchar** keys = jsc_value_object_enumerate_properties(attachments);
    for (gchar** key = keys; key && *key; ++key) {
      JSCValue* member = property(attachments, *key);
      // A member that is not a string is left out without refusing the call, so a command has to
      // check that the attachment it needs is there.
      if (auto data = js_bytes(member)) call.attachments.emplace(*key, std::move(*data));
      g_object_unref(member);
    }
    g_strfreev(keys);
  }
  g_object_unref(attachments);
  return call;
}

namespace {

// Our own value, written as a JSON string literal (which is also a JavaScript one) over the script's marker.
void fill_in(std::string& source, std::string_view marker, std::string_view value) {
  // The markers include their quotation marks because the written literal brings its own. The
  // first occurrence is replaced, and a source without the marker stays as it is.
  if (const auto at = source.find(marker); at != std::string::npos) {
    source.replace(at, marker.size(), write_json(Json(std::string(value))));
  }
}

}  // namespace

std::string bridge_script_source(const BridgeScriptValues& values) {
  std::string source(embedded_bridge_script());
  fill_in(source, "\"__VELMORA_MEDIA_BASE__\"", values.media_base_url);
  fill_in(source, "\"__VELMORA_PLATFORM_BASE__\"", values.platform_base_url);
  return source;
}

void install_bridge_script(WebKitUserContentManager* content, const BridgeScriptValues& values) {
  const std::string source = bridge_script_source(values);
  const std::string pattern = std::string(kPageOrigin) + "/*";
  const char* allow[] = {pattern.c_str(), nullptr};
  WebKitUserScript* script =
      webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
}

PageBridge::PageBridge(WebKitWebView* view, WebKitUserContentManager* content) : content_(content) {
  g_weak_ref_init(&view_, view);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, kBridgeHandlerName, nullptr);
  // The part after `::` repeats `kBridgeHandlerName`; the two must change together, or calls no
  // longer reach `on_call`.
  handler_id_ = g_signal_connect(content, "script-message-with-reply-received::velmora", G_CALLBACK(on_call), this);
#ifdef VELMORA_TEST_HOOKS
  if (probe_wanted()) {
    webkit_user_content_manager_register_script_message_handler_with_reply(content, kProbeHandlerName, nullptr);
    probe_id_ = g_signal_connect(content, "script-message-with-reply-received::velmora_probe",
                                 G_CALLBACK(answer_probe), nullptr);
  }
#endif
}

PageBridge::~PageBridge() {
  // The signal carries a raw `this`, so it is cut before the members go. `content_` is held
  // without a reference and must still be alive here.
  g_signal_handler_disconnect(content_, handler_id_);
  if (probe_id_ != 0) g_signal_handler_disconnect(content_, probe_id_);
  webkit_user_content_manager_unregister_script_message_handler(content_, kBridgeHandlerName);
  g_weak_ref_clear(&view_);
}

// Returns TRUE on every path, which tells WebKit that the reply is taken care of, be it now or
// later. A refused call is answered as well, so the page's promise does not stay open.
gboolean PageBridge::on_call(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                             gpointer data) {
  auto* self = static_cast<PageBridge*>(data);
  note_first_bridge_call();
  // Shared because the sink is a copyable function; the reply lives until its last copy is gone.
  auto pending = std::make_shared<PendingReply>(reply, jsc_value_get_context(message));
  AnswerSink answer = [pending](CommandAnswer result) { pending->send(result); };

  // The bridge serves our own page only; the main frame can show nothing else, this is the second lock.
  auto* view = static_cast<WebKitWebView*>(g_weak_ref_get(&self->view_));
  const char* uri = view ? webkit_web_view_get_uri(view) : nullptr;
  const bool own_page = uri && is_own_page_uri(uri);
  if (view) g_object_unref(view);
  if (!own_page) {
    answer(rejected_answer("the bridge answers only the program's own page"));
    return TRUE;
  }
  if (!self->router_) {
    answer(rejected_answer("the program is still starting"));
    return TRUE;
  }

  std::string error;
  auto call = page_call_from(message, error);
  if (!call) {
    answer(rejected_answer(error));
    return TRUE;
  }
  self->router_->route(std::move(*call), std::move(answer));
  return TRUE;
}

EventEmitter page_event_emitter(WebKitWebView* view) {
  return [link = std::make_shared<ViewLink>(view)](std::string_view event, const Json& payload) {
    // The event name and the payload are copied into text here, on the sender's thread, so the
    // caller may change or free both as soon as the call returns.
    run_on_main_thread([link, event = std::string(event), payload = write_json(payload)] {
      auto* view = static_cast<WebKitWebView*>(g_weak_ref_get(&link->view));
      if (!view) return;
      const char* uri = webkit_web_view_get_uri(view);
      // The address is checked at delivery rather than at sending, since the view may have moved
      // on while the event waited.
      if (uri && is_own_page_uri(uri)) {
        GVariantBuilder arguments;
        g_variant_builder_init(&arguments, G_VARIANT_TYPE("a{sv}"));
        g_variant_builder_add(&arguments, "{sv}", "event", g_variant_new_string(event.c_str()));
        g_variant_builder_add(&arguments, "{sv}", "payload", g_variant_new_string(payload.c_str()));
        webkit_web_view_call_async_javascript_function(view, kDeliverEvent, -1, g_variant_builder_end(&arguments),
                                                       nullptr, nullptr, nullptr, nullptr, nullptr);
      }
      g_object_unref(view);
    });
  };
}

}  // namespace velmora
