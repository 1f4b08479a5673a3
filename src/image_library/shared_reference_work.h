#pragma once

// The frames of one storyboard send the same references, and a protocol that inlines them would read, decode
// and encode each one once per frame: ten frames, ten times the work and the memory. A command hands its
// requests one of these, and each piece of work on each reference then runs once; the first request to need it
// does it while the others wait, and all of them share the answer (a failure included).

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/error.h"

namespace velmora {

class SharedReferenceWork {
 public:
  // `what` names the piece of work and the type it answers (for example "png data URL"); one name, one type.
  template <class T>
  Result<std::shared_ptr<const T>> once(std::size_t index, std::string_view what,
                                        const std::function<Result<T>()>& work) {
    const std::shared_ptr<Slot> slot = slot_for(index, what);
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

  std::shared_ptr<Slot> slot_for(std::size_t index, std::string_view what) {
    std::lock_guard hold(mutex_);
    std::shared_ptr<Slot>& slot = slots_[{index, std::string(what)}];
    if (!slot) slot = std::make_shared<Slot>();
    return slot;
  }

  std::mutex mutex_;
  std::map<std::pair<std::size_t, std::string>, std::shared_ptr<Slot>> slots_;
};

// The work on reference `index` through `shared` when the command shares it, else done here and now.
template <class T>
Result<std::shared_ptr<const T>> reference_work_once(SharedReferenceWork* shared, std::size_t index,
                                                     std::string_view what, const std::function<Result<T>()>& work) {
  if (shared) return shared->once<T>(index, what, work);
  Result<T> done = work();
  if (!done) return std::unexpected(done.error());
  return std::make_shared<const T>(std::move(*done));
}

}  // namespace velmora
