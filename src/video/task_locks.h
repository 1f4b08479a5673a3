#pragma once

// One lock per stored video task, held by whoever reads a task, asks the network about it and writes it back
// (a status query, the offline sync). Without it the slower of two such callers would write back a task that
// lacks what the other one just stored, such as the path of the downloaded video. Locks of different tasks never
// wait on each other, and the database locks are still taken only around single reads and writes inside.

#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <string_view>

namespace velmora {

class TaskLocks {
 public:
  class Hold {
   public:
    Hold(Hold&& other) noexcept
        : locks_(other.locks_), id_(std::move(other.id_)), purpose_(other.purpose_) {
      other.locks_ = nullptr;
    }
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;
    Hold& operator=(Hold&&) = delete;
    ~Hold();

   private:
    friend class TaskLocks;
    enum class Purpose { Follow, Delete };
    Hold(TaskLocks& locks, std::string id, Purpose purpose) : locks_(&locks), id_(std::move(id)), purpose_(purpose) {}
    TaskLocks* locks_;
    std::string id_;
    Purpose purpose_;
  };

  // Waits until no one else holds the task's lock.
  Hold hold(std::string_view task_id);

  // As `hold`, for a deletion. While it waits and until it is released the task counts as withdrawn, so a holder
  // that is about to download for it stops instead of saving a video for a task the user is deleting.
  Hold hold_to_delete(std::string_view task_id);

  // Whether a deletion of the task is waiting, under way or done in this run.
  bool withdrawn(std::string_view task_id);

  // Notes a finished deletion, so that a late write of the page's older copy (a stop, say) cannot store the task
  // again.
  void deleted(std::string_view task_id);

 private:
  Hold wait_for(std::string_view task_id, std::unique_lock<std::mutex>& guard, Hold::Purpose purpose);

  std::mutex mutex_;
  std::condition_variable released_;
  std::map<std::string, bool, std::less<>> busy_;  // the ids held now; an id leaves when its holder is done
  std::map<std::string, int, std::less<>> deleting_;  // how many deletions of each id wait or run
  std::set<std::string, std::less<>> deleted_;         // the ids deleted in this run
};

}  // namespace velmora
