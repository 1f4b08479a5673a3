#pragma once

// The remote addresses this program was built with, as one run sees them.

#include <string_view>

namespace velmora {

// The platform account service. A test build also honours VELMORA_TEST_PLATFORM_BASE_URL, so that every test run
// can start its own fake platform on a free port instead of sharing the one fixed port of the build.
std::string_view built_in_platform_base_url();

}  // namespace velmora
