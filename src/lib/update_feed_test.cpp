/*
 * Pins down the rules of an update check without any network: version order, placeholder filling,
 * which headers may travel, and how an answer becomes an offer, no offer or an error. Version and
 * header rules are checked through tables of cases, each failure naming its input. The answer
 * tests share one JSON builder in which just the version varies, and change or replace its result
 * to reach the other outcomes.
 */
#include "lib/update_feed.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

TEST(UpdateVersion, OnlyAHigherVersionIsNewer) {
  struct Case {
    const char* offered;
    const char* running;
    bool newer;
  };
  // Most rows isolate one step of the comparison. beta.11 beats beta.2 because both parts are
  // numbers and the longer is larger, where plain text order would say the opposite. The
  // twenty-nines row does not fit in 64 bits, and the last row shows that an unreadable running
  // version also blocks an update.
  const Case cases[] = {
      {"0.5.15", "0.5.14", true},
      {"0.5.14", "0.5.14", false},
      {"0.5.9", "0.5.14", false},  // numbers, not text
      {"0.10.0", "0.9.99", true},
      {"1.0.0", "1.0.0-rc.1", true},  // a release follows its pre-releases
      {"1.0.0-rc.1", "1.0.0", false},
      {"1.0.0-beta.11", "1.0.0-beta.2", true},
      {"1.0.0-beta", "1.0.0-1", true},  // words sort after numbers
      {"1.0.0-beta.1", "1.0.0-beta", true},
      {"0.5.15+build.7", "0.5.14", true},
      // Not versions: never newer, whatever they look like.
      {"1.2", "0.5.14", false},
      {"01.0.0", "0.5.14", false},
      {"v1.0.0", "0.5.14", false},
      {"1.0.0-", "0.5.14", false},
      {"1.0.0-beta..1", "0.5.14", false},
      {"99999999999999999999.0.0", "0.5.14", false},
      {"1.0.0", "not a version", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_newer_version(c.offered, c.running), c.newer) << c.offered << " vs " << c.running;
  }
}

TEST(UpdateFeed, FillsEveryPlaceholder) {
  // "{{target}}" appears twice, so replacing just its first occurrence would fail here.
  EXPECT_EQ(update_feed_url("https://p.example/u/{{target}}/{{arch}}/{{current_version}}?t={{target}}", "0.5.14"),
            "https://p.example/u/linux/x86_64/0.5.14?t=linux");
}

TEST(UpdateFeed, TokenAndDeviceGoOnlyToThePlatformsOwnHttpsOrigin) {
  // The lower-case "authorization" has to come out as "Authorization", and the cookie must be
  // dropped even when the origin matches.
  const std::map<std::string, std::string> page = {
      {"authorization", "Bearer token-1"}, {"X-Velmora-Device", "device-1"}, {"Cookie", "c=1"}};
  const std::vector<HttpHeader> both = {{"Authorization", "Bearer token-1"}, {"X-Velmora-Device", "device-1"}};
  struct Case {
    const char* feed;
    const char* platform;
    bool carried;
  };
  // The second row passes only if host case and the default port are evened out before the
  // comparison. The last row has an empty platform address, which has no origin to match.
  const Case cases[] = {
      {"https://platform.example/updates/linux", "https://platform.example", true},
      {"https://PLATFORM.example:443/updates", "https://platform.example/", true},
      {"http://platform.example/updates", "http://platform.example", false},  // never in clear
      {"https://cdn.example/updates", "https://platform.example", false},
      {"https://platform.example:8443/updates", "https://platform.example", false},
      {"https://user:pw@platform.example/updates", "https://platform.example", false},
      {"https://platform.example/updates", "", false},
  };
  for (const Case& c : cases) {
    const auto headers = update_check_headers(c.feed, c.platform, page);
    // The size must be asserted before the loop, since the loop indexes `both` by the number of
    // headers returned.
    ASSERT_EQ(headers.size(), c.carried ? both.size() : 0u) << c.feed;
    for (std::size_t i = 0; i < headers.size(); ++i) {
      EXPECT_EQ(headers[i].name, both[i].name);
      EXPECT_EQ(headers[i].value, both[i].value);
    }
  }
}

// The linux package sits beside one for another platform, so a lookup has to pick by key and not
// by position. "forced" belongs to no field of UpdateFeedAnswer and can be seen only in the raw
// answer.
Json feed(std::string version) {
  return parse_json(R"({"version":")" + version +
                    R"(","notes":"修复","pub_date":"2026-01-02T00:00:00Z","forced":true,"platforms":{
                       "windows-x86_64":{"url":"https://w","signature":"w"},
                       "linux-x86_64":{"url":"https://cdn.example/v.tar.gz","signature":"c2ln"}}})")
      .value();
}

TEST(UpdateFeed, OffersANewerVersionForThisPlatformWithTheWholeAnswer) {
  const auto offer = read_update_offer(feed("0.5.15"), "0.5.14");
  ASSERT_TRUE(offer.has_value());
  // There are two layers: the outer value says the answer was readable, the inner one that it
  // holds an offer.
  ASSERT_TRUE(offer->has_value());
  EXPECT_EQ((*offer)->version, "0.5.15");
  EXPECT_EQ((*offer)->current_version, "0.5.14");
  EXPECT_EQ((*offer)->notes, "修复");
  EXPECT_EQ((*offer)->package.url, "https://cdn.example/v.tar.gz");
  EXPECT_EQ((*offer)->package.signature, "c2ln");
  EXPECT_EQ((*offer)->raw.at("forced"), true);
}

TEST(UpdateFeed, OffersNothingOlderNorForAnotherPlatform) {
  EXPECT_FALSE(read_update_offer(feed("0.5.14"), "0.5.14").value().has_value());
  EXPECT_FALSE(read_update_offer(feed("0.4.0"), "0.5.14").value().has_value());
  // The version is newer here, so the absent linux package alone must be what prevents the offer.
  Json windows_only = feed("0.6.0");
  windows_only["platforms"].erase("linux-x86_64");
  EXPECT_FALSE(read_update_offer(windows_only, "0.5.14").value().has_value());
}

TEST(UpdateFeed, RefusesAnAnswerThatIsNotAFeed) {
  // In order: a version that does not parse, no version at all, a package without its signature,
  // and JSON that is not an object.
  for (const char* text : {R"({"version":"latest","platforms":{}})", R"({"platforms":{}})",
                           R"({"version":"0.6.0","platforms":{"linux-x86_64":{"url":"u"}}})", "[1]"}) {
    const auto offer = read_update_offer(parse_json(text).value(), "0.5.14");
    ASSERT_FALSE(offer.has_value()) << text;
    EXPECT_EQ(offer.error().kind(), AppError::Kind::DataFormat);
  }
}

}  // namespace
}  // namespace velmora
