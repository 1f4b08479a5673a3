#include "video/task_locks.h"

namespace velmora {

TaskLocks::Hold TaskLocks::hold(std::string_view task_id) {
  std::unique_lock guard(mutex_);
  released_.wait(guard, [&] { return !busy_.contains(task_id); });
  busy_.emplace(std::string(task_id), true);
  return Hold(*this, std::string(task_id));
}

TaskLocks::Hold::~Hold() {
  if (locks_ == nullptr) return;
  {
    std::lock_guard guard(locks_->mutex_);
    locks_->busy_.erase(id_);
  }
  locks_->released_.notify_all();
}

}  // namespace velmora
