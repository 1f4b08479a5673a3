#include "core/url.h"

#include <gtest/gtest.h>

#include <string>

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
  for (const std::string text : {"relay.example/v1", "api.relay.example:443", " https://relay.example",
                                 "https://relay.example/a b", "https://relay.example:99999/", "unknown://host/"}) {
    EXPECT_FALSE(parse_url(text)) << text;
  }
  // Past a NUL curl would read only the start, and judge another address than the one given.
  EXPECT_FALSE(parse_url(std::string("https://good.example\0@evil.example/", 35)));
}

}  // namespace
}  // namespace velmora
