#include "services/platform_base_url.h"

#include <curl/curl.h>

#include <algorithm>
#include <memory>
#include <optional>

#include "build_config.h"

namespace velmora {
namespace {

struct UrlFree {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

struct CurlTextFree {
  void operator()(char* text) const { curl_free(text); }
};
using CurlText = std::unique_ptr<char, CurlTextFree>;

std::optional<std::string> url_part(CURLU* url, CURLUPart part) {
  char* raw = nullptr;
  if (curl_url_get(url, part, &raw, 0) != CURLUE_OK || raw == nullptr) return std::nullopt;
  CurlText text(raw);
  return std::string(text.get());
}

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
  std::unique_ptr<CURLU, UrlFree> url(curl_url());
  if (!url) return false;
  const std::string owned(text);
  if (curl_url_set(url.get(), CURLUPART_URL, owned.c_str(), 0) != CURLUE_OK) return false;
  if (url_part(url.get(), CURLUPART_USER) || url_part(url.get(), CURLUPART_PASSWORD)) return false;
  const auto scheme = url_part(url.get(), CURLUPART_SCHEME);
  const auto host = url_part(url.get(), CURLUPART_HOST);
  if (!scheme || !host || host->empty()) return false;
  if (*scheme == "https") return true;
  return *scheme == "http" && is_loopback_host(*host);
}

}  // namespace

std::string accepted_platform_base_url(std::string_view text) {
  if (text.empty()) return {};
  if (is_acceptable(text)) return std::string(text);
  return build::kPlatformBaseUrl;
}

}  // namespace velmora
