#pragma once

// What the video commands reach in the shared state: the shared services, the per-task locks, and the page's
// events (the progress of reference uploads).

#include "media/upload.h"
#include "services/service_access.h"
#include "video/task_locks.h"

namespace velmora {

struct VideoAccess : ServiceAccess {
  TaskLocks& task_locks;
  const PageEventSink& events;
};

}  // namespace velmora
