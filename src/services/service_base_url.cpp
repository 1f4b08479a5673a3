#include "services/service_base_url.h"

#include <optional>

#include "core/text.h"
#include "core/url.h"

namespace velmora {
namespace {

constexpr std::string_view kNotAUrl = "模型服务地址不是有效 URL。";
constexpr std::string_view kNotHttp = "模型服务地址仅支持有效的 HTTP 或 HTTPS URL。";
constexpr std::string_view kExtraParts = "模型服务地址不能包含账号、密码、查询参数或片段。";

// The scheme in front of the first ":", when the text starts with one at all.
std::optional<std::string> leading_scheme(std::string_view text) {
  const auto colon = text.find(':');
  if (colon == std::string_view::npos || colon == 0) return std::nullopt;
  const auto is_alpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  if (!is_alpha(text[0])) return std::nullopt;
  for (char c : text.substr(0, colon)) {
    if (!is_alpha(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.') return std::nullopt;
  }
  return to_ascii_lowercase(text.substr(0, colon));
}

bool is_default_port(std::string_view scheme, std::string_view port) {
  return (scheme == "http" && port == "80") || (scheme == "https" && port == "443");
}

}  // namespace

Result<std::string> validated_model_service_base_url(std::string_view base_url) {
  const std::string text(trim(base_url));
  const auto scheme = leading_scheme(text);
  if (!scheme) return fail_message(std::string(kNotAUrl));
  if (*scheme != "http" && *scheme != "https") return fail_message(std::string(kNotHttp));

  const auto url = parse_url(text);
  if (!url) return fail_message(std::string(kNotAUrl));
  if (url->host.empty()) return fail_message(std::string(kNotHttp));
  // A "?" or "#" anywhere starts a query or a fragment, even an empty one, which the parsed parts cannot show.
  if (url->has_credentials || text.find_first_of("?#") != std::string::npos) {
    return fail_message(std::string(kExtraParts));
  }

  std::string normal = *scheme + "://" + url->host;
  if (!url->port.empty() && !is_default_port(*scheme, url->port)) normal += ":" + url->port;
  normal += url->path;
  while (normal.ends_with('/')) normal.pop_back();
  return normal;
}

}  // namespace velmora
