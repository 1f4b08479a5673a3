#pragma once

// This process's memory figures, as the benchmarks read them.

#include <cstdint>
#include <fstream>
#include <string>
#include <string_view>

namespace velmora::bench {

// A field of /proc/self/status in KiB ("VmRSS:", "VmHWM:").
inline std::uint64_t status_kib(std::string_view field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with(field)) return std::stoull(line.substr(field.size() + 1));
  }
  return 0;
}

// Resets the peak resident size, so a peak read afterwards belongs to what ran since.
inline void reset_peak_resident_size() { std::ofstream("/proc/self/clear_refs") << "5"; }

}  // namespace velmora::bench
