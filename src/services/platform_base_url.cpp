#include "services/platform_base_url.h"

#include <algorithm>

#include "core/built_in_addresses.h"
#include "core/url.h"
#include "services/service_profiles.h"

namespace velmora {
namespace {

bool is_loopback_host(std::string_view host) {
  if (host == "localhost" || host == "[::1]") return true;
  // curl has already brought an IPv4 host into dotted form, so 127.0.0.0/8 is a prefix test.
  return host.starts_with("127.") && std::all_of(host.begin(), host.end(), [](char c) { return c == '.' || (c >= '0' && c <= '9'); });
}

bool is_acceptable(std::string_view text) {
  // Control characters and blanks have no place in an address we send a token to.
  if (std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) <= 0x20 || c == 0x7f; })) {
    return false;
  }
  const auto url = parse_url(text);
  if (!url || url->has_credentials || url->host.empty()) return false;
  if (url->scheme == "https") return true;
  return url->scheme == "http" && is_loopback_host(url->host);
}

}  // namespace

std::string accepted_platform_base_url(std::string_view text) {
  if (text.empty()) return {};
  if (is_acceptable(text)) return std::string(text);
  return std::string(built_in_platform_base_url());
}

std::string managed_platform_base_url(const PlatformSession& session) {
  std::string url = trimmed_base_url(session.api_base_url);
  return url.empty() ? trimmed_base_url(built_in_platform_base_url()) : url;
}

}  // namespace velmora
