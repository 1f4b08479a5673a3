#pragma once

// File dialogs for the page: "plugin:dialog|open" {title?, defaultPath?, startFolder?, directory?, multiple?,
// filters?} answers a path, a list of paths (multiple) or null when cancelled; "plugin:dialog|save" {title?,
// defaultPath?, startFolder?, filters?} answers a path or null, and the path joins the files the page may write. Files the user opens join
// the files the page may show, so a picked picture or clip can be previewed.

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shell/media_server.h"
#include "shell/page_call.h"
#include "shell/page_write_scope.h"

namespace velmora {

struct DialogFilter {
  std::string name;
  std::vector<std::string> extensions;
};

enum class DialogKind { Open, Save };

struct DialogRequest {
  DialogKind kind = DialogKind::Open;
  std::optional<std::string> title;
  std::optional<std::string> default_path;
  // Where the chooser opens when `default_path` names no folder; without either, it would open in the program's
  // working directory.
  std::optional<std::string> start_folder;
  bool directory = false;
  bool multiple = false;
  std::vector<DialogFilter> filters;
};

// The folder a chooser opens in: the folder `default_path` names, else `start_folder`; none when neither says.
std::optional<std::string> dialog_start_folder(const DialogRequest& request);

// The chosen paths; empty when the user cancelled.
using DialogDone = std::function<void(std::vector<std::string> chosen)>;

class DialogProvider {
 public:
  virtual ~DialogProvider() = default;
  virtual void ask(const DialogRequest& request, DialogDone done) = 0;
};

// The system's file chooser, modal on the main window.
std::unique_ptr<DialogProvider> system_dialogs(GtkWindow* parent);

// Test builds only: when VELMORA_TEST_DIALOG_ANSWERS names a file, each dialog writes its request next to it
// ("<file>.request") and answers with the file's JSON (null, a path, or a list of paths) without showing
// anything. Absent in other builds and without the variable.
std::unique_ptr<DialogProvider> scripted_dialogs_from_environment();

void add_dialog_operations(ShellOperations& operations, std::shared_ptr<DialogProvider> provider,
                           PageWriteScope& write_scope, MediaAllowList& media_allowed);

}  // namespace velmora
