#pragma once

// The page's calls that are still running: submissions, queries and downloads. Installing an update and
// restarting the program wait (for a bounded time) until none runs, so a restart never cuts off a paid task or
// a download half-way.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>

#include "core/runtime.h"

namespace velmora {

class WorkInFlight {
 public:
  // One running piece of work; it ends when `finish` is called or the ticket is destroyed.
  class Ticket {
   public:
    explicit Ticket(WorkInFlight& work);
    ~Ticket() { finish(); }
    Ticket(Ticket&& other) noexcept;
    Ticket& operator=(Ticket&&) = delete;
    Ticket(const Ticket&) = delete;
    Ticket& operator=(const Ticket&) = delete;
    void finish();

   private:
    WorkInFlight* work_;
  };

  Ticket begin() { return Ticket(*this); }
  std::size_t count() const;

  // Waits until no work runs, for at most `bound`. True when none runs.
  bool wait_until_idle(std::chrono::milliseconds bound);

 private:
  void end();

  mutable std::mutex mutex_;
  std::condition_variable idle_;
  std::size_t running_ = 0;
};

// Runs `then` on the main thread once no work runs, or once `bound` has passed. The waiting happens on the
// pool; the last look is taken on the main thread, where new calls of the page begin, so no call can start
// between that look and `then`.
void when_work_settled(WorkInFlight& work, std::chrono::milliseconds bound, TaskPool& pool,
                       PostToMainThread post_to_main, std::function<void()> then);

}  // namespace velmora
