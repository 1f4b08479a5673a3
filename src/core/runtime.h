#pragma once

// The async runtime of the commands. Asynchronous commands wait on the network for minutes, so the pool never
// makes a task queue behind a busy one: an idle worker takes the task, and when none is idle a new worker is
// started. Idle workers beyond a small reserve end after a while.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace velmora {

class TaskPool {
 public:
  explicit TaskPool(std::size_t idle_reserve = 4, std::chrono::milliseconds idle_linger = std::chrono::seconds(30));
  ~TaskPool();  // waits for running tasks to finish
  TaskPool(const TaskPool&) = delete;
  TaskPool& operator=(const TaskPool&) = delete;

  void spawn(std::function<void()> task);

  std::size_t worker_count() const;

 private:
  void work();

  const std::size_t idle_reserve_;
  const std::chrono::milliseconds idle_linger_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable drained_;
  std::deque<std::function<void()>> queue_;
  std::size_t workers_ = 0;
  std::size_t idle_ = 0;
  bool stopping_ = false;
};

// Runs tasks on the pool one at a time, in the order they were posted: a worker drains the lane while it has
// work, and the next post after it ran dry starts another.
class OrderedLane : public std::enable_shared_from_this<OrderedLane> {
 public:
  explicit OrderedLane(std::shared_ptr<TaskPool> pool) : pool_(std::move(pool)) {}
  void post(std::function<void()> task);
  // Waits until every task posted so far has run, for at most `bound`; true when the lane ran dry.
  bool wait_until_idle(std::chrono::milliseconds bound);

 private:
  void drain();

  std::shared_ptr<TaskPool> pool_;
  std::mutex mutex_;
  std::condition_variable idle_;
  std::deque<std::function<void()>> queue_;
  bool draining_ = false;
};

// Hands a piece of work to the thread that answers the page (the GTK main loop in the program, a test's own
// thread in headless use).
using PostToMainThread = std::function<void(std::function<void()>)>;

// A main-thread queue for headless use: work is posted from any thread and run where `run_pending` is called.
class MainThreadQueue {
 public:
  PostToMainThread poster();
  void post(std::function<void()> work);
  // Runs posted work until `done` returns true or the time-out passes; returns whether `done` held.
  bool run_until(const std::function<bool()>& done, std::chrono::milliseconds timeout);

 private:
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> queue_;
};

}  // namespace velmora
