#pragma once

// What the bounded-input benchmarks share: a hostile file read beside a plain file of the same size, each in a
// process of its own so that its peak memory is its own, and the rule they are held to: the hostile file is
// read within 4x the plain file's memory, or refused within 2 s and 64 MiB above idle.

#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "process_memory.h"

namespace velmora::bench {

enum class Outcome : std::uint8_t { Read, Refused, Crashed };

struct Reading {
  double seconds = 0;
  double peak_mib_above_idle = 0;
  Outcome outcome = Outcome::Crashed;
};

// Runs `read` (true when the file was read, false when it was refused) in a child process and answers its time
// and its peak resident memory above what the child held just before. A reader still busy after
// `allowed_seconds` is killed, so a reader that never ends shows as crashed instead of holding the run.
inline Reading read_in_child(const std::function<bool()>& read, unsigned allowed_seconds = 120) {
  int pipe_ends[2];
  if (::pipe(pipe_ends) != 0) throw std::runtime_error("cannot open a pipe");
  const pid_t child = ::fork();
  if (child < 0) throw std::runtime_error("cannot fork");
  if (child == 0) {
    ::close(pipe_ends[0]);
    ::alarm(allowed_seconds);
    reset_peak_resident_size();  // the peak from here on is the reader's own
    const std::uint64_t idle_kib = status_kib("VmRSS:");
    const auto start = std::chrono::steady_clock::now();
    const bool was_read = read();
    Reading reading;
    reading.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const std::uint64_t peak_kib = status_kib("VmHWM:");
    reading.peak_mib_above_idle = static_cast<double>(peak_kib - std::min(peak_kib, idle_kib)) / 1024.0;
    reading.outcome = was_read ? Outcome::Read : Outcome::Refused;
    [[maybe_unused]] const auto written = ::write(pipe_ends[1], &reading, sizeof reading);
    ::_exit(0);
  }
  ::close(pipe_ends[1]);
  Reading reading;
  if (::read(pipe_ends[0], &reading, sizeof reading) != static_cast<ssize_t>(sizeof reading)) reading = Reading{};
  ::close(pipe_ends[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  return reading;
}

// The bytes an input holds on disk: a file's size, or the sum of the files inside a folder. Links are not
// followed, so a link to `/proc` or to `/` counts for nothing, as it should for an input that is only a link.
inline std::uintmax_t bytes_on_disk(const std::filesystem::path& input) {
  if (std::filesystem::is_symlink(input)) return 0;
  if (!std::filesystem::is_directory(input)) return std::filesystem::file_size(input);
  std::uintmax_t bytes = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(input)) {
    if (!entry.is_symlink() && entry.is_regular_file()) bytes += entry.file_size();
  }
  return bytes;
}

// Whether the hostile reading keeps the rule against its plain equivalent.
inline bool keeps_the_bound(const Reading& hostile, const Reading& plain) {
  if (hostile.outcome == Outcome::Read) return hostile.peak_mib_above_idle <= 4 * std::max(plain.peak_mib_above_idle, 1.0);
  return hostile.outcome == Outcome::Refused && hostile.seconds <= 2.0 && hostile.peak_mib_above_idle <= 64.0;
}

// Measures both files once and reports the figures as counters, with a label saying what became of the hostile
// file and whether the rule holds.
inline std::string_view outcome_name(Outcome outcome) {
  return outcome == Outcome::Read ? "read" : outcome == Outcome::Refused ? "refused" : "crashed";
}

inline void report_hostile_beside_plain(benchmark::State& state, const std::function<bool()>& read_hostile,
                                        const std::function<bool()>& read_plain,
                                        const std::filesystem::path& hostile_input) {
  Reading hostile, plain;
  for (auto _ : state) {
    plain = read_in_child(read_plain);
    hostile = read_in_child(read_hostile);
  }
  state.counters["file_KiB"] = static_cast<double>(bytes_on_disk(hostile_input)) / 1024.0;
  state.counters["hostile_MiB"] = hostile.peak_mib_above_idle;
  state.counters["hostile_s"] = hostile.seconds;
  state.counters["plain_MiB"] = plain.peak_mib_above_idle;
  state.counters["plain_s"] = plain.seconds;
  state.SetLabel(std::string(outcome_name(hostile.outcome)) + (keeps_the_bound(hostile, plain) ? ", within bounds" : ", OUT OF BOUNDS"));
}

}  // namespace velmora::bench
