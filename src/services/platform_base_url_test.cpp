#include "services/platform_base_url.h"

#include <gtest/gtest.h>

#include "build_config.h"

namespace velmora {
namespace {

TEST(PlatformBaseUrl, KeepsOnlyAddressesTheTokenMayTravelTo) {
  const std::string built_in = build::kPlatformBaseUrl;
  const struct {
    const char* text;
    std::string kept;
  } cases[] = {
      {"", ""},
      {"https://platform.example", "https://platform.example"},
      {"https://platform.example:8443/api/", "https://platform.example:8443/api/"},
      {"HTTPS://Platform.Example", "HTTPS://Platform.Example"},
      {"http://127.0.0.1:5173", "http://127.0.0.1:5173"},
      {"http://localhost:8080", "http://localhost:8080"},
      {"http://[::1]:8080", "http://[::1]:8080"},
      {"http://platform.example", built_in},
      {"http://127.0.0.1.evil.example", built_in},
      {"https://user:secret@platform.example", built_in},
      {"https://user@platform.example", built_in},
      {"ftp://platform.example", built_in},
      {"javascript:alert(1)", built_in},
      {"platform.example", built_in},
      {"https://", built_in},
      {"https://:443/", built_in},
      {" https://platform.example", built_in},
      {"https://platform.example/a b", built_in},
      {"https://platform.example/\n", built_in},
  };
  for (const auto& c : cases) EXPECT_EQ(accepted_platform_base_url(c.text), c.kept) << c.text;
}

}  // namespace
}  // namespace velmora
