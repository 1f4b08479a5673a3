#include "shell/startup_trace.h"

#ifdef VELMORA_TEST_HOOKS
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#endif

namespace velmora {

#ifdef VELMORA_TEST_HOOKS
namespace {

// Milliseconds since the process started: the kernel's start time of this process (field 22 of
// /proc/self/stat, in clock ticks since boot) against the boot-time clock now.
long long milliseconds_since_process_start() {
  std::ifstream stat("/proc/self/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const auto after_name = text.rfind(')');
  if (after_name == std::string::npos) return -1;
  std::istringstream fields(text.substr(after_name + 2));
  std::string field;
  // Field 3 (state) is the first after the name; the start time is field 22.
  for (int index = 3; index <= 22 && fields >> field; ++index) {
  }
  const double ticks = std::stod(field);
  timespec now{};
  clock_gettime(CLOCK_BOOTTIME, &now);
  const double now_ms = static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1e6;
  return static_cast<long long>(now_ms - ticks * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK)));
}

}  // namespace

void note_first_bridge_call() {
  static std::atomic<bool> noted{false};
  if (noted.exchange(true) || !std::getenv("VELMORA_STARTUP_TRACE")) return;
  std::cerr << "velmora-trace: first bridge call " << milliseconds_since_process_start()
            << " ms after process start" << std::endl;
}
#else
void note_first_bridge_call() {}
#endif

}  // namespace velmora
