#pragma once

// A pause that ends early when the program stops: long polls wait on it, so closing the window never waits
// out a poll interval.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace velmora {

class CancellableWait {
 public:
  // Waits the whole duration; false when the wait was (or already is) cancelled.
  bool wait_for(std::chrono::milliseconds duration) {
    std::unique_lock lock(mutex_);
    return !wake_.wait_for(lock, duration, [&] { return cancelled_; });
  }
  // Ends every current and later wait at once.
  void cancel() {
    {
      std::lock_guard lock(mutex_);
      cancelled_ = true;
    }
    wake_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable wake_;
  bool cancelled_ = false;
};

// The pause between two polls as a poller sees it: true to go on, false when the program is stopping.
using PollSleeper = std::function<bool(std::chrono::milliseconds)>;

}  // namespace velmora
