/*
 * Serialises work on one task id through a shared mutex, a map of busy ids and a condition
 * variable. Taking a lock returns a movable Hold whose destructor frees the id and wakes the
 * waiters. Deletions are counted before they start waiting, which lets the current holder notice
 * them.
 */
#include "video/task_locks.h"

namespace velmora {

TaskLocks::Hold TaskLocks::wait_for(std::string_view task_id, std::unique_lock<std::mutex>& guard,
                                    Hold::Purpose purpose) {
  released_.wait(guard, [&] { return !busy_.contains(task_id); });
  busy_.emplace(std::string(task_id), true);
  return Hold(*this, std::string(task_id), purpose);
}

TaskLocks::Hold TaskLocks::hold(std::string_view task_id) {
  std::unique_lock guard(mutex_);
  return wait_for(task_id, guard, Hold::Purpose::Follow);
}

TaskLocks::Hold TaskLocks::hold_to_delete(std::string_view task_id) {
  std::unique_lock guard(mutex_);
  ++deleting_[std::string(task_id)];
  return wait_for(task_id, guard, Hold::Purpose::Delete);
}

bool TaskLocks::withdrawn(std::string_view task_id) {
  std::lock_guard guard(mutex_);
  return deleting_.contains(task_id) || deleted_.contains(task_id);
}

void TaskLocks::deleted(std::string_view task_id) {
  std::lock_guard guard(mutex_);
  deleted_.emplace(task_id);
}

TaskLocks::Hold::~Hold() {
  // A moved-from Hold has no owner; without this check the id would be released twice.
  if (locks_ == nullptr) return;
  {
    std::lock_guard guard(locks_->mutex_);
    locks_->busy_.erase(id_);
    if (purpose_ == Purpose::Delete) {
      const auto deleting = locks_->deleting_.find(id_);
      // With two deletions of one id the count goes 2, 1, 0, and the id leaves the map at 0, so it
      // stays withdrawn between them.
      if (--deleting->second == 0) locks_->deleting_.erase(deleting);
    }
  }
  // Waiters for different ids share one condition variable; waking a single thread could pick one
  // whose id is still busy.
  locks_->released_.notify_all();
}

}  // namespace velmora
