#include "shell/dropped_files.h"

#include <gtk/gtk.h>

#include <string>
#include <string_view>
#include <system_error>
#include <utility>

namespace velmora {

namespace fs = std::filesystem;

std::vector<fs::path> dropped_files(const char* const* uris) {
  std::vector<fs::path> files;
  for (const char* const* uri = uris; uri != nullptr && *uri != nullptr; ++uri) {
    // Only file: URIs name a file; one with a host names a file of another machine.
    g_autofree char* host = nullptr;
    g_autofree char* name = g_filename_from_uri(*uri, &host, nullptr);
    if (name == nullptr || (host != nullptr && std::string_view(host) != "localhost")) continue;
    std::error_code error;
    if (fs::is_regular_file(name, error)) files.emplace_back(name);
  }
  return files;
}

void DroppedFiles::remember_offer(GtkWidget*, GdkDragContext*, gint, gint, GtkSelectionData* data, guint, guint,
                                  gpointer self) {
  g_auto(GStrv) uris = gtk_selection_data_get_uris(data);
  // A drag of something else (text, a drag inside the page) carries no files.
  static_cast<DroppedFiles*>(self)->offered_ = dropped_files(uris);
}

gboolean DroppedFiles::take_drop(GtkWidget*, GdkDragContext*, gint, gint, guint, gpointer self) {
  auto& files = *static_cast<DroppedFiles*>(self);
  files.dropped_ = std::move(files.offered_);
  files.offered_.clear();
  for (const fs::path& file : files.dropped_) files.media_allowed_.allow_file(file);
  return FALSE;  // the web view goes on to hand the drop to the page
}

void DroppedFiles::watch(WebKitWebView* view) {
  // The view hands a drop to the page process after these have run, and the page asks for the files only once it
  // has heard of the drop, so they are known and allowed by then.
  g_signal_connect(view, "drag-data-received", G_CALLBACK(remember_offer), this);
  g_signal_connect(view, "drag-drop", G_CALLBACK(take_drop), this);
}

std::vector<fs::path> DroppedFiles::take() { return std::exchange(dropped_, {}); }

void add_drop_operations(ShellOperations& operations, DroppedFiles& dropped) {
  operations.add("plugin:drop|files", [&dropped](const PageCall&, AnswerSink answer) {
    Json paths = Json::array();
    for (const fs::path& file : dropped.take()) paths.push_back(file.string());
    answer(resolved_answer(paths));
  });
}

}  // namespace velmora
