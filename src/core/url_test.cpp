/*
 * Checks URL splitting, refusal, origin comparison and path encoding through the public functions,
 * with tables of inputs and expected results. The URLs are only parsed, so no network is needed.
 * The expected parts rest on how the linked curl normalizes and refuses addresses, so a change of
 * curl can show up here.
 */
#include "core/url.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

namespace velmora {
namespace {

TEST(ParseUrl, SplitsWhatTheAddressRulesLookAt) {
  struct Case {
    std::string text;
    std::string scheme, host, port, path;
    bool has_credentials;
  };
  const Case cases[] = {
      {"HTTPS://API.Relay.Example/V1", "https", "api.relay.example", "443", "/V1", false},
      {"http://Relay.Example:8080", "http", "relay.example", "8080", "/", false},
      {"https://relay.example/v1?via=x#frag", "https", "relay.example", "443", "/v1", false},
      {"https://relay.example/a/../velmora-api/./b", "https", "relay.example", "443", "/velmora-api/b", false},
      {"https://[::1]:9000/x", "https", "[::1]", "9000", "/x", false},
      {"http://127.1/", "http", "127.0.0.1", "80", "/", false},
      {"https://user@relay.example", "https", "relay.example", "443", "/", true},
      {"https://:secret@relay.example", "https", "relay.example", "443", "/", true},
  };
  for (const Case& c : cases) {
    const auto parts = parse_url(c.text);
    ASSERT_TRUE(parts) << c.text;
    EXPECT_EQ(parts->scheme, c.scheme) << c.text;
    EXPECT_EQ(parts->host, c.host) << c.text;
    EXPECT_EQ(parts->port, c.port) << c.text;
    EXPECT_EQ(parts->path, c.path) << c.text;
    EXPECT_EQ(parts->has_credentials, c.has_credentials) << c.text;
  }
}

TEST(ParseUrl, RefusesWhatCurlWouldNotSendTo) {
  // Among these are texts without a scheme, white space, a port above 65535 and a scheme curl does
  // not know.
  for (const std::string text : {"relay.example/v1", "api.relay.example:443", " https://relay.example",
                                 "https://relay.example/a b", "https://relay.example:99999/", "unknown://host/"}) {
    EXPECT_FALSE(parse_url(text)) << text;
  }
  // Past a NUL curl would read only the start, and judge another address than the one given.
  EXPECT_FALSE(parse_url(std::string("https://good.example\0@evil.example/", 35)));
}

TEST(SameOrigin, SchemeHostAndPortWithDefaultPortsFilledIn) {
  // "h.example.evil" checks that the whole host is compared and not just its beginning; the last
  // row, that an unreadable text matches nothing.
  const std::vector<std::tuple<std::string, std::string, bool>> cases = {
      {"https://h.example/v1", "https://H.example:443/files/x.mp4", true},
      {"http://127.0.0.1:8080", "http://127.0.0.1:8080/a?b", true},
      {"http://127.0.0.1:8080", "http://127.0.0.1:8081/a", false},
      {"https://h.example", "http://h.example", false},
      {"https://h.example", "https://h.example.evil/", false},
      {"https://h.example", "not a url", false},
  };
  for (const auto& [a, b, expected] : cases) EXPECT_EQ(same_origin(a, b), expected) << a << " " << b;
}

TEST(PercentEncodePathSegment, LeavesOnlyUnreservedBytes) {
  // In "../x" the dots stay, because encoding the slash already keeps it one segment; only a bare
  // "." or ".." has its dots encoded. Each of the two Chinese characters is three UTF-8 bytes and
  // so becomes three escapes.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"task_1-a.b~", "task_1-a.b~"}, {"../x", "..%2Fx"}, {"..", "%2E%2E"}, {".", "%2E"},
      {"a?b#c", "a%3Fb%23c"},         {"任务", "%E4%BB%BB%E5%8A%A1"}, {"a b%", "a%20b%25"},
  };
  for (const auto& [id, encoded] : cases) EXPECT_EQ(percent_encode_path_segment(id), encoded) << id;
}

}  // namespace
}  // namespace velmora
