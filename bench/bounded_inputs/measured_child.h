#pragma once

// Runs one reading in a child process of its own and reports its time and its peak memory above the child's
// idle size, so a case's figures are its own: no earlier case's heap, no allocator cache, no shared peak.

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <functional>

#include <benchmark/benchmark.h>

#include "bench_support.h"

namespace velmora::bench {

struct ChildFigures {
  double seconds = 0;
  double peak_mib_above_idle = 0;
  bool accepted = false;  // the reading answered success (false: refused)
  bool finished = false;  // the child ended on its own within the time allowed
};

// `work` answers whether the reading succeeded. A child still running after `allowed_seconds` is killed and
// reported unfinished.
inline ChildFigures measure_in_child(const std::function<bool()>& work, unsigned allowed_seconds = 300) {
  int channel[2];
  if (::pipe(channel) != 0) return {};
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(channel[0]);
    ::alarm(allowed_seconds);
    reset_peak_resident_size();
    const std::uint64_t idle = status_kib("VmRSS:");
    const auto start = std::chrono::steady_clock::now();
    const bool accepted = work();
    ChildFigures figures;
    figures.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const std::uint64_t peak = status_kib("VmHWM:");
    figures.peak_mib_above_idle = peak > idle ? static_cast<double>(peak - idle) / 1024.0 : 0.0;
    figures.accepted = accepted;
    figures.finished = true;
    (void)!::write(channel[1], &figures, sizeof figures);
    ::_exit(0);
  }
  ::close(channel[1]);
  ChildFigures figures;
  if (::read(channel[0], &figures, sizeof figures) != static_cast<ssize_t>(sizeof figures)) figures = {};
  ::close(channel[0]);
  ::waitpid(child, nullptr, 0);
  return figures;
}

// Reports the figures as counters of the running benchmark and as its manual time.
inline void report(benchmark::State& state, const std::function<bool()>& work) {
  ChildFigures figures;
  for (auto _ : state) {
    figures = measure_in_child(work);
    state.SetIterationTime(figures.seconds);
  }
  state.counters["seconds"] = figures.seconds;
  state.counters["peak_MiB"] = figures.peak_mib_above_idle;
  state.counters["accepted"] = figures.accepted ? 1 : 0;
  if (!figures.finished) state.SkipWithError("the reading did not finish in time");
}

}  // namespace velmora::bench
