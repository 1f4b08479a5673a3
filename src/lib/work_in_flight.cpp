/*
 * Counts running work through tickets and runs a callback once the count reaches zero or a
 * deadline passes. Waiting alternates between a pool task that blocks and a main-thread check that
 * either finishes or starts another round.
 */
#include "lib/work_in_flight.h"

#include <algorithm>
#include <memory>

namespace velmora {

WorkInFlight::Ticket::Ticket(WorkInFlight& work) : work_(&work) {
  std::lock_guard lock(work.mutex_);
  ++work.running_;
}

// Emptying the source keeps the work from being ended twice.
WorkInFlight::Ticket::Ticket(Ticket&& other) noexcept : work_(other.work_) { other.work_ = nullptr; }

void WorkInFlight::Ticket::finish() {
  if (work_ == nullptr) return;
  work_->end();
  work_ = nullptr;
}

void WorkInFlight::end() {
  std::lock_guard lock(mutex_);
  // An extra `end` would wrap the unsigned count, so tickets clear their pointer after finishing.
  if (--running_ == 0) idle_.notify_all();
}

std::size_t WorkInFlight::count() const {
  std::lock_guard lock(mutex_);
  return running_;
}

bool WorkInFlight::wait_until_idle(std::chrono::milliseconds bound) {
  std::unique_lock lock(mutex_);
  return idle_.wait_for(lock, bound, [this] { return running_ == 0; });
}

namespace {

// Holds references, so the work and the pool must outlive the wait.
struct SettleWait {
  WorkInFlight& work;
  std::chrono::steady_clock::time_point deadline;
  TaskPool& pool;
  PostToMainThread post_to_main;
  std::function<void()> then;
};

void wait_for_settling(std::shared_ptr<SettleWait> wait) {
  wait->pool.spawn([wait] {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(wait->deadline - std::chrono::steady_clock::now());
    // A passed deadline gives a negative remainder, raised here to zero.
    wait->work.wait_until_idle(std::max(left, std::chrono::milliseconds(0)));
    wait->post_to_main([wait] {
      if (wait->work.count() == 0 || std::chrono::steady_clock::now() >= wait->deadline) {
        wait->then();
      } else {
        wait_for_settling(wait);  // the page began more work meanwhile
      }
    });
  });
}

}  // namespace

void when_work_settled(WorkInFlight& work, std::chrono::milliseconds bound, TaskPool& pool,
                       PostToMainThread post_to_main, std::function<void()> then) {
  // The deadline is fixed once, so repeated rounds share one bound.
  wait_for_settling(std::make_shared<SettleWait>(
      SettleWait{work, std::chrono::steady_clock::now() + bound, pool, std::move(post_to_main), std::move(then)}));
}

}  // namespace velmora
