#pragma once

// Locks around shared state. A holder that fails half-way (an exception leaves its scope while it holds the
// lock) may have left the value inconsistent, so the lock is "poisoned": from then on every caller gets its
// own fixed sentence instead of the value, and no command crashes or acts on half-changed state.
//
//   Guarded<Database> local_db{open_database(...), &kDatabaseLocks};
//   auto db = VL_TRY(local_db.lock("无法访问本地数据库。"));
//   db->execute(...);

#include <atomic>
#include <exception>
#include <mutex>
#include <string_view>
#include <utility>

#include "core/error.h"

namespace velmora {

template <class T>
class Guard;
template <class T>
class Guarded;

// A set of locks of which one thread may hold at most one at a time (the two database locks: code that needs
// both takes one, releases it, then takes the other). Debug builds stop the program at the first violation;
// release builds report it on standard error.
class LockExclusion {
 public:
  explicit constexpr LockExclusion(std::string_view name) : name_(name) {}
  LockExclusion(const LockExclusion&) = delete;
  LockExclusion& operator=(const LockExclusion&) = delete;

  std::string_view name() const { return name_; }
  bool held_by_this_thread() const;

 private:
  template <class>
  friend class Guard;
  template <class>
  friend class Guarded;

  void before_acquire() const;
  void acquired() const;
  void released() const;

  std::string_view name_;
};

// Access to a Guarded value while its lock is held. Moving a guard moves the hold; it ends with the guard.
template <class T>
class Guard {
 public:
  Guard(Guard&& other) noexcept
      : lock_(std::move(other.lock_)),
        value_(other.value_),
        poisoned_(other.poisoned_),
        exclusion_(std::exchange(other.exclusion_, nullptr)),
        uncaught_at_start_(other.uncaught_at_start_) {}
  Guard& operator=(Guard&&) = delete;
  Guard(const Guard&) = delete;
  Guard& operator=(const Guard&) = delete;

  ~Guard() {
    if (!lock_.owns_lock()) return;
    // More exceptions in flight than when the lock was taken: this scope is being unwound by a failure.
    if (std::uncaught_exceptions() > uncaught_at_start_) poison();
    if (exclusion_) exclusion_->released();
  }

  T& operator*() const { return *value_; }
  T* operator->() const { return value_; }

  // For a holder that knows it left the value inconsistent without throwing.
  void poison() { poisoned_->store(true, std::memory_order_release); }

 private:
  friend class Guarded<T>;
  Guard(std::unique_lock<std::mutex> lock, T* value, std::atomic<bool>* poisoned, const LockExclusion* exclusion)
      : lock_(std::move(lock)),
        value_(value),
        poisoned_(poisoned),
        exclusion_(exclusion),
        uncaught_at_start_(std::uncaught_exceptions()) {
    if (exclusion_) exclusion_->acquired();
  }

  std::unique_lock<std::mutex> lock_;
  T* value_;
  std::atomic<bool>* poisoned_;
  const LockExclusion* exclusion_;
  int uncaught_at_start_;
};

template <class T>
class Guarded {
 public:
  explicit Guarded(T value = T{}, const LockExclusion* exclusion = nullptr)
      : value_(std::move(value)), exclusion_(exclusion) {}
  Guarded(const Guarded&) = delete;
  Guarded& operator=(const Guarded&) = delete;

  // Waits for the lock; a poisoned lock answers AppError::Message with the caller's sentence.
  Result<Guard<T>> lock(std::string_view poisoned_sentence) {
    Guard<T> guard = lock_ignoring_poison();
    if (is_poisoned()) return fail_message(std::string(poisoned_sentence));
    return guard;
  }

  // For state whose every value is usable (the last window geometry, say), so a failed holder changes nothing.
  Guard<T> lock_ignoring_poison() {
    if (exclusion_) exclusion_->before_acquire();
    return Guard<T>(std::unique_lock<std::mutex>(mutex_), &value_, &poisoned_, exclusion_);
  }

  bool is_poisoned() const { return poisoned_.load(std::memory_order_acquire); }

 private:
  std::mutex mutex_;
  std::atomic<bool> poisoned_{false};
  T value_;
  const LockExclusion* exclusion_;
};

}  // namespace velmora
