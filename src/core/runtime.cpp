/*
 * Closures travel through mutex-guarded queues: pool workers take them in `work`, a lane spawns
 * one pool task that drains its own queue, and the main-thread queue runs them inside `run_until`.
 * The lock is released before a closure runs, so a closure may post more work. When the pool is
 * destroyed, workers empty the queue before they obey the stop flag.
 */
#include "core/runtime.h"

#include <thread>

namespace velmora {

TaskPool::TaskPool(std::size_t idle_reserve, std::chrono::milliseconds idle_linger)
    : idle_reserve_(idle_reserve), idle_linger_(idle_linger) {}

TaskPool::~TaskPool() {
  std::unique_lock lock(mutex_);
  stopping_ = true;
  wake_.notify_all();
  drained_.wait(lock, [&] { return workers_ == 0; });
}

void TaskPool::spawn(std::function<void()> task) {
  std::lock_guard lock(mutex_);
  queue_.push_back(std::move(task));
  // `idle_` still counts a worker that was notified but has not woken, so it is compared with the
  // whole queue: with one idle worker, a second quick spawn finds 1 < 2 and starts a thread.
  if (idle_ >= queue_.size()) {
    wake_.notify_one();
    return;
  }
  ++workers_;
  std::thread([this] { work(); }).detach();
}

std::size_t TaskPool::worker_count() const {
  std::lock_guard lock(mutex_);
  return workers_;
}

void TaskPool::work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    if (!queue_.empty()) {
      auto task = std::move(queue_.front());
      queue_.pop_front();
      lock.unlock();
      task();
      lock.lock();
      continue;
    }
    if (stopping_) break;
    ++idle_;
    const bool woken = wake_.wait_for(lock, idle_linger_, [&] { return stopping_ || !queue_.empty(); });
    --idle_;
    // `workers_` includes busy ones: with a reserve of 4, a timed-out worker ends when 5 exist and
    // waits again when 4 do.
    if (!woken && workers_ > idle_reserve_) break;
  }
  --workers_;
  if (workers_ == 0) drained_.notify_all();
}

void OrderedLane::post(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(task));
    if (draining_) return;
    draining_ = true;
  }
  pool_->spawn([lane = shared_from_this()] { lane->drain(); });
}

void OrderedLane::drain() {
  for (;;) {
    std::function<void()> task;
    {
      std::lock_guard lock(mutex_);
      if (queue_.empty()) {
        // Cleared under the same lock as the empty check, so a concurrent post is either seen here
        // or starts a new drain.
        draining_ = false;
        idle_.notify_all();
        return;
      }
      task = std::move(queue_.front());
      queue_.pop_front();
    }
    task();
  }
}

bool OrderedLane::wait_until_idle(std::chrono::milliseconds bound) {
  std::unique_lock lock(mutex_);
  return idle_.wait_for(lock, bound, [&] { return !draining_; });
}

PostToMainThread MainThreadQueue::poster() {
  return [this](std::function<void()> work) { post(std::move(work)); };
}

void MainThreadQueue::post(std::function<void()> work) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(work));
  }
  wake_.notify_all();
}

bool MainThreadQueue::run_until(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (done()) return true;
    std::unique_lock lock(mutex_);
    // Work already queued satisfies the wait even after the deadline; only an empty queue times
    // out.
    if (!wake_.wait_until(lock, deadline, [&] { return !queue_.empty(); })) return done();
    auto work = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    work();
  }
}

}  // namespace velmora
