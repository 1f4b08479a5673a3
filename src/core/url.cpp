/*
 * Splits URLs with curl's parser, compares their origins and encodes text for use in a path.
 * parse_url loads the text into a curl handle and copies each part out through url_part, giving
 * lower-case scheme and host and a filled-in port. same_origin relies on that normal form, so it
 * can compare plain strings. percent_encode_path_segment works on bytes alone and needs no curl
 * handle.
 */
#include "core/url.h"

#include <curl/curl.h>

#include <memory>

#include "core/text.h"

namespace velmora {
namespace {

struct UrlFree {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

// Copies one part out of the handle. curl allocates the text, so it must go back through
// curl_free; a part the URL lacks comes back as no value.
std::optional<std::string> url_part(CURLU* url, CURLUPart part, unsigned int flags = 0) {
  char* raw = nullptr;
  if (curl_url_get(url, part, &raw, flags) != CURLUE_OK || raw == nullptr) return std::nullopt;
  std::string text(raw);
  curl_free(raw);
  return text;
}

}  // namespace

std::optional<UrlParts> parse_url(std::string_view text) {
  // curl reads a C string: everything after a NUL would silently drop out of the judged address.
  if (text.find('\0') != std::string_view::npos) return std::nullopt;
  std::unique_ptr<CURLU, UrlFree> url(curl_url());
  const std::string owned(text);
  // With flags of 0 curl does not guess a missing scheme, so "relay.example/v1" is refused.
  if (!url || curl_url_set(url.get(), CURLUPART_URL, owned.c_str(), 0) != CURLUE_OK) return std::nullopt;
  UrlParts parts;
  parts.scheme = to_ascii_lowercase(url_part(url.get(), CURLUPART_SCHEME).value_or(""));
  parts.host = to_ascii_lowercase(url_part(url.get(), CURLUPART_HOST).value_or(""));
  parts.port = url_part(url.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT).value_or("");
  parts.path = url_part(url.get(), CURLUPART_PATH).value_or("/");
  parts.has_credentials =
      url_part(url.get(), CURLUPART_USER).has_value() || url_part(url.get(), CURLUPART_PASSWORD).has_value();
  return parts;
}

bool same_origin(std::string_view a, std::string_view b) {
  const auto first = parse_url(a);
  const auto second = parse_url(b);
  // Both must parse: two unreadable texts are not the same origin, even when they are equal.
  return first && second && first->scheme == second->scheme && first->host == second->host &&
         first->port == second->port;
}

std::string percent_encode_path_segment(std::string_view text) {
  constexpr std::string_view kHex = "0123456789ABCDEF";
  // A segment of only dots would still be read as "this folder" or "the folder above".
  if (text == "." || text == "..") return text == "." ? "%2E" : "%2E%2E";
  std::string encoded;
  encoded.reserve(text.size());
  for (const char c : text) {
    // char may be signed; without the cast, bytes from 0x80 up could turn negative and index
    // outside kHex.
    const auto byte = static_cast<unsigned char>(c);
    const bool unreserved = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
                            (byte >= '0' && byte <= '9') || c == '-' || c == '.' || c == '_' || c == '~';
    if (unreserved) {
      encoded += c;
    } else {
      // One byte becomes three characters: 0xE4 gives "%E4". "%" is encoded as well, so text that
      // has already been encoded would be encoded twice.
      encoded += '%';
      encoded += kHex[byte >> 4];
      encoded += kHex[byte & 0x0F];
    }
  }
  return encoded;
}

}  // namespace velmora
