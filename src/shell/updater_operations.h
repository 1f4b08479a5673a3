#pragma once

// The updater and the application's version as shell operations of the page:
//   "plugin:updater|check" {headers?, timeout? (ms)} -> the pending update or null
//   "plugin:updater|download_and_install" {rid} -> null, with "updater-download-progress" events
//   "plugin:updater|release" {rid} -> null
//   "plugin:app|version" -> the running version
// Checks and downloads run on the pool, never on the window's thread.

#include <memory>
#include <string_view>

#include "core/runtime.h"
#include "lib/updater.h"
#include "shell/bridge.h"
#include "shell/page_call.h"

namespace velmora {

// Payload: {rid, event: "Started" | "Progress" | "Finished", data: {contentLength} | {chunkLength} | {}}.
inline constexpr std::string_view kUpdateProgressEvent = "updater-download-progress";

// The longest a check may take when the page names no time-out.
inline constexpr std::chrono::milliseconds kDefaultUpdateCheckTimeout = std::chrono::seconds(30);

void add_updater_operations(ShellOperations& operations, std::shared_ptr<Updater> updater,
                            std::shared_ptr<TaskPool> pool, EventEmitter emit);

}  // namespace velmora
