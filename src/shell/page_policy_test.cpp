/*
 * Checks the page's navigation, crash-reload, origin and Content-Security-Policy rules as plain
 * string functions, with no web view or server running. The navigation and crash cases sit in
 * tables whose loops attach the input to a failed expectation, so a broken row names itself. The
 * policy test searches the finished header for whole directives, which ties it to the order in
 * which sources are appended.
 */
#include "shell/page_policy.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

TEST(PagePolicy, MainFrameNavigations) {
  struct Case {
    const char* uri;
    UserGesture gesture;
    NavigationVerdict verdict;
  };
  const Case cases[] = {
      {"velmora://app/", UserGesture::No, NavigationVerdict::Allow},
      {"velmora://app/index.html?x=1#top", UserGesture::No, NavigationVerdict::Allow},
      {"velmora://app", UserGesture::No, NavigationVerdict::Allow},
      {"velmora://other/", UserGesture::Yes, NavigationVerdict::Refuse},
      {"velmora://app.evil/", UserGesture::Yes, NavigationVerdict::Refuse},
      {"https://example.com/help", UserGesture::Yes, NavigationVerdict::OpenInBrowser},
      {"HTTP://example.com/", UserGesture::Yes, NavigationVerdict::OpenInBrowser},
      {"https://example.com/help", UserGesture::No, NavigationVerdict::Refuse},
      {"https://trusted.example@evil.example/", UserGesture::Yes, NavigationVerdict::Refuse},
      {"file:///etc/passwd", UserGesture::Yes, NavigationVerdict::Refuse},
      {"javascript:alert(1)", UserGesture::Yes, NavigationVerdict::Refuse},
      {"about:blank", UserGesture::Yes, NavigationVerdict::Refuse},
      {"data:text/html,<b>x</b>", UserGesture::Yes, NavigationVerdict::Refuse},
      {"https:///no-host", UserGesture::Yes, NavigationVerdict::Refuse},
      {"", UserGesture::Yes, NavigationVerdict::Refuse},
  };
  for (const auto& c : cases) EXPECT_EQ(judge_navigation(c.uri, c.gesture), c.verdict) << c.uri;
}

TEST(PagePolicy, AddressAfterACrashKeepsOnlyThePageFragment) {
  // The second row reloads an address that already carries the mark: the old query is dropped and
  // a new one written, so repeated crashes never pile up marks. A foreign address loses even its
  // fragment.
  const std::pair<const char*, const char*> cases[] = {
      {"velmora://app/#canvas", "velmora://app/?recovered#canvas"},
      {"velmora://app/?recovered#editor", "velmora://app/?recovered#editor"},
      {"velmora://app/", "velmora://app/?recovered"},
      {"", "velmora://app/?recovered"},
      {"https://evil.example/#canvas", "velmora://app/?recovered"},
  };
  for (const auto& [shown, expected] : cases) EXPECT_EQ(address_after_crash(shown), expected) << shown;
}

TEST(PagePolicy, OriginOfAnAbsoluteUrl) {
  // Scheme and host are lower-cased and the port stays; the path, query and fragment are cut at
  // the first "/", "?" or "#".
  EXPECT_EQ(origin_of("https://Platform.Example:8443/api/v1?x#y"), "https://platform.example:8443");
  EXPECT_EQ(origin_of("http://127.0.0.1:4100"), "http://127.0.0.1:4100");
  EXPECT_EQ(origin_of("not a url"), "");
  EXPECT_EQ(origin_of("https://"), "");
}

TEST(PagePolicy, ContentSecurityPolicyAllowsOnlyOurOwnCode) {
  const std::string policy =
      content_security_policy({.media_origin = "http://127.0.0.1:41234", .platform_base_url = "https://p.example/api"});
  EXPECT_NE(policy.find("default-src 'none'"), std::string::npos);
  EXPECT_NE(policy.find("script-src 'self';"), std::string::npos);
  EXPECT_NE(policy.find("style-src 'self';"), std::string::npos);
  EXPECT_NE(policy.find("media-src 'self' blob: data: http://127.0.0.1:41234;"), std::string::npos);
  EXPECT_NE(policy.find("img-src 'self' blob: data: http://127.0.0.1:41234 https://p.example;"), std::string::npos);
  // The path "/api" is gone because only the origin enters the policy, and the https origin also
  // yields a wss source.
  EXPECT_NE(policy.find("connect-src 'self' https://p.example wss://p.example http://127.0.0.1:41234"),
            std::string::npos);
  EXPECT_NE(policy.find("object-src 'none'"), std::string::npos);
  EXPECT_EQ(policy.find("unsafe"), std::string::npos);

  const std::string without_media = content_security_policy({.media_origin = "", .platform_base_url = "http://127.0.0.1:9"});
  // The closing semicolon right after the ws source proves that an empty media origin adds
  // nothing.
  EXPECT_NE(without_media.find("connect-src 'self' http://127.0.0.1:9 ws://127.0.0.1:9;"), std::string::npos);
  EXPECT_NE(without_media.find("media-src 'self' blob: data:;"), std::string::npos);
}

}  // namespace
}  // namespace velmora
