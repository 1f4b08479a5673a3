#include "shell/desktop_operations.h"

#include <gio/gio.h>

#include <filesystem>
#include <memory>
#include <string>

#include "core/fs.h"
#include "lib/arguments.h"
#include "shell/page_policy.h"

namespace velmora {
namespace {

std::string take_error(GError* error) {
  std::string text = error ? error->message : "unknown error";
  if (error) g_error_free(error);
  return text;
}

// An asynchronous session-bus call whose outcome answers the page: null on success, the bus error otherwise.
void call_session_bus(const char* name, const char* path, const char* interface, const char* method,
                      GVariant* parameters, AnswerSink answer) {
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!bus) {
    g_variant_unref(g_variant_ref_sink(parameters));
    answer(rejected_answer(take_error(error)));
    return;
  }
  g_dbus_connection_call(
      bus, name, path, interface, method, parameters, nullptr, G_DBUS_CALL_FLAGS_NONE, 10000, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<AnswerSink> answer(static_cast<AnswerSink*>(data));
        GError* failure = nullptr;
        GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &failure);
        if (reply) {
          g_variant_unref(reply);
          (*answer)(resolved_answer(nullptr));
        } else {
          (*answer)(rejected_answer(take_error(failure)));
        }
      },
      new AnswerSink(std::move(answer)));
  g_object_unref(bus);
}

void open_url(const PageCall& call, AnswerSink answer) {
  Arguments args(call.name, call.arguments);
  auto url = args.get<std::string>("url");
  if (!url) return answer_with(answer, fail(url.error()));
  auto opened = open_in_browser(*url);
  answer_with(answer, opened ? Result<Json>(nullptr) : fail(opened.error()));
}

// The folder that holds `path`, opened by whatever the desktop uses for folders. The handler is chosen for the
// folder type rather than by looking at what the path names now, so a file put in the folder's place can never
// reach the program that opens such files.
Status open_containing_folder(const std::filesystem::path& path) {
  const std::filesystem::path folder = path.parent_path();
  std::error_code error;
  if (folder.empty() || !std::filesystem::is_directory(folder, error)) return fail_message("文件所在的文件夹不存在。");
  GAppInfo* handler = g_app_info_get_default_for_type("inode/directory", FALSE);
  if (!handler) return fail_message("没有可以打开文件夹的程序。");
  GError* failure = nullptr;
  gchar* uri = g_filename_to_uri(folder.c_str(), nullptr, &failure);
  bool launched = false;
  if (uri) {
    GList uris = {uri, nullptr, nullptr};
    launched = g_app_info_launch_uris(handler, &uris, nullptr, &failure);
    g_free(uri);
  }
  g_object_unref(handler);
  if (!launched) return fail_message(take_error(failure));
  return {};
}

// The file manager's own "show this item" first; desktops without that service (or one that refuses) get the
// containing folder opened instead, and only when that fails too does the page hear of a failure.
void reveal_item(const PageCall& call, AnswerSink answer) {
  Arguments args(call.name, call.arguments);
  auto text = args.get<std::string>("path");
  if (!text) return answer_with(answer, fail(text.error()));
  auto path = path_from_outside(*text);
  if (!path) return answer_with(answer, fail(path.error()));
  GError* error = nullptr;
  gchar* uri = g_filename_to_uri(path->c_str(), nullptr, &error);
  if (!uri) return answer(rejected_answer(take_error(error)));
  const gchar* uris[] = {uri, nullptr};
  GVariant* parameters = g_variant_new("(^ass)", uris, "");
  g_free(uri);
  call_session_bus("org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
                   "ShowItems", parameters,
                   [path = *path, answer = std::move(answer)](CommandAnswer shown) {
                     if (shown.resolved()) return answer(std::move(shown));
                     auto opened = open_containing_folder(path);
                     answer_with(answer, opened ? Result<Json>(nullptr) : fail(opened.error()));
                   });
}

// Sent straight over the bus without waiting: a missing notification service must never stall the window,
// and a notice that cannot be shown is not an error of the call.
void notify(const PageCall& call, AnswerSink answer) {
  Arguments args(call.name, call.arguments);
  auto title = args.get<std::string>("title");
  if (!title) return answer_with(answer, fail(title.error()));
  auto body = args.get_optional<std::string>("body");
  if (!body) return answer_with(answer, fail(body.error()));
  GVariantBuilder hints;
  g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
  const gchar* no_actions[] = {nullptr};
  GVariant* parameters = g_variant_new("(susss^asa{sv}i)", "Velmora AI", 0u, "", title->c_str(),
                                       body->value_or("").c_str(), no_actions, &hints, -1);
  call_session_bus("org.freedesktop.Notifications", "/org/freedesktop/Notifications", "org.freedesktop.Notifications",
                   "Notify", parameters, [](CommandAnswer) {});
  answer(resolved_answer(nullptr));
}

}  // namespace

Status open_in_browser(std::string_view url) {
  if (!is_web_url(url)) return fail_message("only http and https links can be opened");
  GError* error = nullptr;
  if (!g_app_info_launch_default_for_uri(std::string(url).c_str(), nullptr, &error)) {
    return fail_message(take_error(error));
  }
  return {};
}

void add_desktop_operations(ShellOperations& operations, std::function<void()> restart) {
  operations.add("plugin:opener|open_url", open_url);
  operations.add("plugin:opener|reveal_item_in_dir", reveal_item);
  operations.add("plugin:notification|notify", notify);
  // Desktop notifications need no permission on this platform.
  operations.add("plugin:notification|is_permission_granted",
                 [](const PageCall&, AnswerSink answer) { answer(resolved_answer(true)); });
  operations.add("plugin:notification|request_permission",
                 [](const PageCall&, AnswerSink answer) { answer(resolved_answer("granted")); });
  operations.add("plugin:process|restart", [restart = std::move(restart)](const PageCall&, AnswerSink answer) {
    answer(resolved_answer(nullptr));
    restart();
  });
}

}  // namespace velmora
