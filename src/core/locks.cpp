#include "core/locks.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace velmora {

namespace {

// The exclusion sets of the locks this thread holds, once per guard.
thread_local std::vector<const LockExclusion*> held_exclusions;

}  // namespace

bool LockExclusion::held_by_this_thread() const {
  return std::find(held_exclusions.begin(), held_exclusions.end(), this) != held_exclusions.end();
}

void LockExclusion::before_acquire() const {
  // Checked before waiting: taking the second lock is the mistake, whether or not it would deadlock this time.
  if (!held_by_this_thread()) return;
  const std::string report = "lock exclusion violated: this thread already holds a lock of \"" + std::string(name_) +
                             "\" and takes another\n";
  std::fputs(report.c_str(), stderr);
#ifndef NDEBUG
  std::abort();
#endif
}

void LockExclusion::acquired() const { held_exclusions.push_back(this); }

void LockExclusion::released() const {
  const auto found = std::find(held_exclusions.rbegin(), held_exclusions.rend(), this);
  if (found != held_exclusions.rend()) held_exclusions.erase(std::next(found).base());
}

}  // namespace velmora
