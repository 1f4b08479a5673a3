#pragma once

// Splitting an absolute URL into the parts the address rules look at. curl reads the URL here, the same parser
// that later sends the request, so a rule never judges a different host or path than the one contacted.

#include <optional>
#include <string>
#include <string_view>

namespace velmora {

struct UrlParts {
  std::string scheme;  // lower case
  std::string host;    // lower case; an IPv6 address keeps its brackets
  std::string port;    // the port the URL names, else the scheme's default
  std::string path;    // "/" at least; dot segments resolved, query and fragment left out
  bool has_credentials = false;  // a user name or a password before the host
};

// Absent when curl does not take the text as a URL of a scheme it supports. The text is used as it stands:
// surrounding white space makes it no URL.
std::optional<UrlParts> parse_url(std::string_view text);

// Whether both texts are URLs with the same scheme, host and port (a default port written or not); the test
// before a key follows a URL that a remote party handed us.
bool same_origin(std::string_view a, std::string_view b);

// The text as one path segment: every byte but the unreserved letters, digits and "-._~" percent-encoded, so an
// id from outside ("../x", "..", "a?b") can never change which path a request goes to.
std::string percent_encode_path_segment(std::string_view text);

}  // namespace velmora
