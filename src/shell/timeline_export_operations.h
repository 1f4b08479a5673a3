#pragma once

// The editor's MP4 export as shell operations of the page. The page's own media recording delivers no film in
// this web view, so the program renders the cut itself:
//   "plugin:timeline_export|supported" -> true when this system has the encoders an export needs
//   "plugin:timeline_export|render" {project, path} -> {outcome: "finished" | "stopped", size}, with
//       "timeline-export-progress" events {fraction} while it runs
//   "plugin:timeline_export|stop" -> null; the running export ends and writes nothing
// The film goes only to a path the page may write (a save dialog's answer, or the proposed export path), and
// only from files the page may show (those the user picked); the render runs on the pool.

#include <memory>
#include <string_view>

#include "core/runtime.h"
#include "shell/bridge.h"
#include "shell/media_server.h"
#include "shell/page_call.h"
#include "shell/page_write_scope.h"

namespace velmora {

inline constexpr std::string_view kTimelineExportProgressEvent = "timeline-export-progress";
inline constexpr std::string_view kExportBusyText = "another export is running";
inline constexpr std::string_view kSourceNotPickedText = "the export may only read files the user picked";

void add_timeline_export_operations(ShellOperations& operations, const PageWriteScope& write_scope,
                                    const MediaAllowList& media_allowed, std::shared_ptr<TaskPool> pool,
                                    EventEmitter emit);

}  // namespace velmora
