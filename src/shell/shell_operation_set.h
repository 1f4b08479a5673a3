#pragma once

// Every operation of the shell, added in one place: the program adds them with its window and parts, and the
// shell's tests add them the same way to read the surface the page may call.

#include <gtk/gtk.h>

#include <functional>
#include <memory>

#include "core/runtime.h"
#include "lib/updater.h"
#include "shell/bridge.h"
#include "shell/dialog_operations.h"
#include "shell/dropped_files.h"
#include "shell/media_server.h"
#include "shell/page_call.h"
#include "shell/page_write_scope.h"

namespace velmora {

struct ShellOperationParts {
  GtkWindow* window = nullptr;
  std::shared_ptr<DialogProvider> dialogs;
  PageWriteScope& write_scope;
  MediaAllowList& media_allowed;
  DroppedFiles& dropped;
  std::shared_ptr<TaskPool> pool;
  EventEmitter emit;
  std::shared_ptr<Updater> updater;
  // What "plugin:process|restart" does.
  std::function<void()> restart;
};

void add_every_shell_operation(ShellOperations& operations, ShellOperationParts parts);

}  // namespace velmora
