#pragma once

// Files the user drops onto the window. The web view tells the page that something was dropped and where, but
// hides the dropped files' paths from it; the page asks the shell for them ("plugin:drop|files") when it hears
// of the drop. A drop is the user's choice of those files, like a pick in the file dialog, so they also join
// what the media server may show (a dropped video plays in its node).

#include <webkit2/webkit2.h>

#include <filesystem>
#include <vector>

#include "shell/media_server.h"
#include "shell/page_call.h"

namespace velmora {

// The local regular files that a drop's URI list names; other URIs (remote, folders, missing files) are left out.
std::vector<std::filesystem::path> dropped_files(const char* const* uris);

// Main thread only: the view's signals and the page's calls both arrive there.
class DroppedFiles {
 public:
  explicit DroppedFiles(MediaAllowList& media_allowed) : media_allowed_(media_allowed) {}
  DroppedFiles(const DroppedFiles&) = delete;
  DroppedFiles& operator=(const DroppedFiles&) = delete;

  // Follows the drops onto the view; this object must outlive it.
  void watch(WebKitWebView* view);
  // The files of the last drop, handed out once: a later drop of something else must not find them again.
  std::vector<std::filesystem::path> take();

 private:
  static void remember_offer(GtkWidget*, GdkDragContext*, gint, gint, GtkSelectionData*, guint, guint, gpointer);
  static gboolean take_drop(GtkWidget*, GdkDragContext*, gint, gint, guint, gpointer);

  MediaAllowList& media_allowed_;
  std::vector<std::filesystem::path> offered_;  // what the drag carries while it moves over the view
  std::vector<std::filesystem::path> dropped_;  // what the last drop let go here
};

void add_drop_operations(ShellOperations& operations, DroppedFiles& dropped);

}  // namespace velmora
