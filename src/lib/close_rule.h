#pragma once

// What closing the main window does while video tasks are still queued or running: by default the program keeps
// working out of sight, so the tasks finish and the window can be brought back.

#include <functional>

#include "core/error.h"

namespace velmora {

enum class CloseOutcome {
  Close,    // let the window close
  Hide,     // prevent the close and hide the window; the tray icon brings it back
  Iconify,  // prevent the close and minimise: without a tray host a hidden window could never be reached again
};

enum class TrayHost { Present, Absent };

struct CloseRuleInputs {
  // Whether a task of any account is queued or in progress. An error (a broken database lock, a failing query)
  // counts as no such task: a fault of the history database must never keep the user from closing.
  std::function<Result<bool>()> active_task_exists;
  // The setting `minimizeOnActiveTask`, read only when a task is active. An error (a broken lock, unreadable
  // settings) keeps the program running, since closing would end the tasks the user may still be waiting for.
  std::function<Result<bool>()> minimize_on_active_task;
};

CloseOutcome decide_close(const CloseRuleInputs& inputs, TrayHost tray_host);

}  // namespace velmora
