#include "core/built_in_addresses.h"

#include <cstdlib>
#include <string>

#include "build_config.h"

namespace velmora {

std::string_view built_in_platform_base_url() {
#ifdef VELMORA_TEST_HOOKS
  // Read once: the shell, the page and the backend must agree on one address for the whole run.
  static const std::string address = [] {
    const char* chosen = std::getenv("VELMORA_TEST_PLATFORM_BASE_URL");
    return std::string(chosen && *chosen ? chosen : build::kPlatformBaseUrl);
  }();
  return address;
#else
  return build::kPlatformBaseUrl;
#endif
}

}  // namespace velmora
