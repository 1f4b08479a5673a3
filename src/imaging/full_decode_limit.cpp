/*
 * Limits full decodes with one program-wide semaphore and a nesting count per thread, so that only
 * a thread's outermost slot waits.
 */
#include "imaging/full_decode_limit.h"

#include <semaphore>

namespace velmora {
namespace {

std::counting_semaphore<kConcurrentFullDecodes>& slots() {
  static std::counting_semaphore<kConcurrentFullDecodes> shared(kConcurrentFullDecodes);
  return shared;
}

thread_local int held_on_this_thread = 0;

}  // namespace

FullDecodeSlot::FullDecodeSlot() {
  if (held_on_this_thread++ == 0) {
    slots().acquire();
    counted_ = true;
  }
}

FullDecodeSlot::~FullDecodeSlot() {
  --held_on_this_thread;
  // Only the object that acquired the semaphore gives it back.
  if (counted_) slots().release();
}

}  // namespace velmora
