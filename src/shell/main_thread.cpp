/*
 * Carries the callable through GLib's C callback as a heap object, which the destroy notify
 * deletes.
 */
#include "shell/main_thread.h"

#include <glib.h>

namespace velmora {

void run_on_main_thread(std::function<void()> work) {
  auto* held = new std::function<void()>(std::move(work));
  g_main_context_invoke_full(
      nullptr, G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        // One run only: G_SOURCE_CONTINUE would repeat the work.
        return G_SOURCE_REMOVE;
      },
      held, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

}  // namespace velmora
