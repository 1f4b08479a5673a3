#pragma once

// The frames of one storyboard send the same references, and a protocol that inlines or uploads them would
// read, decode, encode or upload each one once per frame: ten frames, ten times the work. Through one of these
// each piece of work on each reference runs once per command; the first frame to need it does it while the
// others wait, and all of them share the answer (a failure included).

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "core/error.h"

namespace velmora {

class SharedReferenceWork {
 public:
  // `key` names the reference and the piece of work, and so the type it answers; one key, one type.
  template <class T>
  Result<std::shared_ptr<const T>> once(const std::string& key, const std::function<Result<T>()>& work) {
    const std::shared_ptr<Slot> slot = slot_for(key);
    std::lock_guard hold(slot->mutex);
    if (!slot->outcome) {
      Result<T> done = work();
      slot->outcome = done ? Result<std::shared_ptr<const void>>(std::make_shared<const T>(std::move(*done)))
                           : Result<std::shared_ptr<const void>>(std::unexpected(done.error()));
    }
    if (!*slot->outcome) return std::unexpected(slot->outcome->error());
    return std::static_pointer_cast<const T>(**slot->outcome);
  }

 private:
  struct Slot {
    std::mutex mutex;
    std::optional<Result<std::shared_ptr<const void>>> outcome;
  };

  std::shared_ptr<Slot> slot_for(const std::string& key) {
    std::lock_guard hold(mutex_);
    std::shared_ptr<Slot>& slot = slots_[key];
    if (!slot) slot = std::make_shared<Slot>();
    return slot;
  }

  std::mutex mutex_;
  std::map<std::string, std::shared_ptr<Slot>> slots_;
};

}  // namespace velmora
