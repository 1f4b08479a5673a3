#include "shell/page_policy.h"

#include "core/text.h"

namespace velmora {
namespace {

// The scheme (lower-cased) and the authority of an absolute "scheme://authority/..." URL.
struct UrlHead {
  std::string scheme;
  std::string_view authority;
};

UrlHead head_of(std::string_view url) {
  const auto separator = url.find("://");
  if (separator == std::string_view::npos || separator == 0) return {};
  std::string_view rest = url.substr(separator + 3);
  const auto end = rest.find_first_of("/?#");
  return {to_ascii_lowercase(url.substr(0, separator)), rest.substr(0, end)};
}

}  // namespace

bool is_own_page_uri(std::string_view uri) {
  const std::string prefix = std::string(kPageOrigin) + "/";
  return uri == kPageOrigin || uri.starts_with(prefix);
}

bool is_web_url(std::string_view uri) {
  const UrlHead head = head_of(uri);
  if (head.scheme != "http" && head.scheme != "https") return false;
  // A user-info part ("https://trusted@evil") would show the user one host and open another.
  return !head.authority.empty() && head.authority.find('@') == std::string_view::npos;
}

std::string address_after_crash(std::string_view shown) {
  std::string address = std::string(kPageUrl) + "?" + std::string(kPageRecoveredMark);
  if (!is_own_page_uri(shown)) return address;
  // Only the fragment is kept: the page itself writes it there, and the query is ours.
  if (const auto fragment = shown.find('#'); fragment != std::string_view::npos) address += shown.substr(fragment);
  return address;
}

std::string origin_of(std::string_view url) {
  const UrlHead head = head_of(url);
  if (head.scheme.empty() || head.authority.empty()) return {};
  return head.scheme + "://" + to_ascii_lowercase(head.authority);
}

NavigationVerdict judge_navigation(std::string_view uri, UserGesture gesture) {
  if (is_own_page_uri(uri)) return NavigationVerdict::Allow;
  if (gesture == UserGesture::Yes && is_web_url(uri)) return NavigationVerdict::OpenInBrowser;
  return NavigationVerdict::Refuse;
}

std::string content_security_policy(const PageSources& sources) {
  const std::string self = "'self'";
  const std::string platform = origin_of(sources.platform_base_url);
  std::string media = self + " blob: data:";
  if (!sources.media_origin.empty()) media += " " + sources.media_origin;
  // Account avatars and managed templates carry pictures from the platform service.
  std::string images = media;
  if (!platform.empty()) images += " " + platform;

  std::string connect = self;
  if (!platform.empty()) {
    connect += " " + platform;
    // The realtime channel is a WebSocket on the same host.
    if (platform.starts_with("https://")) connect += " wss://" + platform.substr(8);
    if (platform.starts_with("http://")) connect += " ws://" + platform.substr(7);
  }
  if (!sources.media_origin.empty()) connect += " " + sources.media_origin;

  return "default-src 'none'; script-src " + self + "; style-src " + self + "; img-src " + images +
         "; media-src " + media + "; font-src " + self + " data:; connect-src " + connect +
         "; worker-src " + self + " blob:; object-src 'none'; frame-src 'none'; base-uri 'none'; form-action 'none'";
}

}  // namespace velmora
