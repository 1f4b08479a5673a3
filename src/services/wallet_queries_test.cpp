/*
 * Runs both wallet queries against a fake relay, with settings and keys stored through the
 * fixture. The fixture tests save service lists in the order video, text, image, store keys where
 * a service should get past the key lookup, and compare the result with the requests the fake
 * received. Request counts show which services were skipped or answered from the cache.
 */
#include "services/wallet_queries.h"

#include <gtest/gtest.h>

#include "support/model_services_fixture.h"

namespace velmora {
namespace {

using testing::kFakeServiceKey;
using testing::service_profile;

class WalletQueriesTest : public testing::ModelServicesTest {
 protected:
  Result<std::vector<ProviderWalletBalance>> balances(std::string_view account = testing::kSignedInUser) {
    return query_wallet_balances(access(), account);
  }
  std::size_t wallet_requests(std::string_view root_path = "") {
    return fake_.requests_to(std::string(root_path) + "/api/usage/wallet/").size();
  }
};

// The protocol is not trimmed, so a leading space rules it out. In the last case the id alone
// makes the difference: it marks a managed service.
TEST(BalanceCapableService, RelayProtocolsOfTheUsersOwnServices) {
  EXPECT_TRUE(is_balance_capable_service(service_profile("a", "https://h", "seedance-chat")));
  EXPECT_TRUE(is_balance_capable_service(service_profile("a", "https://h", "seedance-image")));
  EXPECT_FALSE(is_balance_capable_service(service_profile("a", "https://h", "openai-chat")));
  EXPECT_FALSE(is_balance_capable_service(service_profile("a", "https://h", "vizuvo-video")));
  EXPECT_FALSE(is_balance_capable_service(service_profile("a", "https://h", " seedance-video")));
  EXPECT_FALSE(is_balance_capable_service(service_profile("velmora-default-x", "https://h", "seedance-video")));
}

// Of six services, "viz" and "oc" drop out by protocol. "sv" is saved with "/v1/" and "dup"
// without a path, yet both come to the same root, which leaves three requests.
TEST_F(WalletQueriesTest, OneElementPerRootAndKeyInVideoTextImageOrder) {
  save_services({on_fake("viz", "vizuvo-video"), on_fake("sv", "seedance-video", "/v1/")},
                {on_fake("sc", "seedance-chat", "/a"), on_fake("oc", "openai-chat", "/a"), on_fake("dup", "seedance-chat")},
                {on_fake("si", "seedance-image", "/b")});
  // The services expected to drop out get a key as well, so a missing key cannot be the reason for
  // their absence.
  for (std::string_view id : {"viz", "sv", "sc", "oc", "dup", "si"}) store_key(id);

  const auto result = balances();
  ASSERT_TRUE(result) << app_error_text(result.error());
  ASSERT_EQ(result->size(), 3u);
  EXPECT_EQ((*result)[0].serviceId, "sv");  // "dup" has the same root and key and is not asked
  EXPECT_EQ((*result)[0].providerName, "服务 sv");
  EXPECT_EQ((*result)[1].serviceId, "sc");
  EXPECT_EQ((*result)[2].serviceId, "si");
  EXPECT_EQ((*result)[2].providerName, "服务 si");
  EXPECT_EQ((*result)[2].protocol, "seedance-image");
  EXPECT_EQ(fake_.requests().size(), 3u);
  expect_key_only_in(fake_.requests(), "authorization", "Bearer " + std::string(kFakeServiceKey));
}

// "two" has no key and vanishes without an error because the others answer. The exact JSON also
// pins the field order and the values used for what the wallet leaves out, such as "CNY" and 0.0.
TEST_F(WalletQueriesTest, ServicesWithoutAKeyAreLeftOutUnlessNothingAnswers) {
  save_services({on_fake("one", "seedance-video", "/1")}, {on_fake("two", "seedance-chat", "/2")},
                {on_fake("three", "seedance-image", "/3")});
  store_key("one");
  store_key("three");
  fake_.set_wallet(Json{{"data", {{"amount", 1234.5}, {"quota", 7}}}});
  const auto result = balances();
  ASSERT_TRUE(result);
  EXPECT_EQ(write_json(encode_json(*result)),
            R"([{"serviceId":"one","providerName":"服务 one","protocol":"seedance-video","balance":{"amount":1234.5,)"
            R"("usedAmount":0.0,"displayType":"CNY","quota":7,"usedQuota":0,"totalAvailable":7,"username":"","group":""}},)"
            R"({"serviceId":"three","providerName":"服务 three","protocol":"seedance-image","balance":{"amount":1234.5,)"
            R"("usedAmount":0.0,"displayType":"CNY","quota":7,"usedQuota":0,"totalAvailable":7,"username":"","group":""}}])");
}

// Both services lack a key, and the message names "one" because the video list is read first.
TEST_F(WalletQueriesTest, FailsWithTheFirstErrorOnlyWhenNothingCanBeShown) {
  save_services({on_fake("one", "seedance-video")}, {on_fake("two", "seedance-chat", "/2")}, {});
  const auto missing = balances();
  ASSERT_FALSE(missing);
  EXPECT_EQ(app_error_text(missing.error()), "API 服务“one”尚未配置 API Key，请前往设置页面。");

  save_services({service_profile("bad", "https://user:pw@relay.example", "seedance-video")}, {}, {});
  const auto refused = balances();  // no key is stored: the address is refused before the key is looked up
  ASSERT_FALSE(refused);
  EXPECT_EQ(app_error_text(refused.error()), "模型服务地址不能包含账号、密码、查询参数或片段。");

  // Both services are filtered out before any key lookup, so no error is kept and the general
  // sentence is returned.
  save_services({testing::managed_profile("velmora-default-video", fake_.base_url(), "auto-video")},
                {on_fake("oc", "openai-chat")}, {});
  const auto nothing = balances();
  ASSERT_FALSE(nothing);
  EXPECT_EQ(app_error_text(nothing.error()), "当前没有可查询钱包余额的 API 服务。");

  // The settings are unchanged, so the different message shows that the account is checked before
  // the services are looked at.
  const auto other_account = balances("u-2");
  ASSERT_FALSE(other_account);
  EXPECT_EQ(app_error_text(other_account.error()), "登录账号已发生变化，此操作已取消；请在当前账号下重试。");
  // Covers all four calls above: none of them got as far as a request.
  EXPECT_TRUE(fake_.requests().empty());
}

TEST_F(WalletQueriesTest, TheOlderFormAsksTheActiveSeedanceVideoService) {
  save_services({on_fake("first", "seedance-video", "/first"), on_fake("auto", "auto-video", "/auto")}, {}, {});
  store_key("first");
  store_key("auto");
  // "auto" is active, so the query refuses its protocol although "first" would qualify.
  store_settings([&](AppSettings& settings) {
    settings.videoApiServices = {on_fake("first", "seedance-video", "/first"), on_fake("auto", "auto-video", "/auto")};
    settings.activeVideoApiServiceId = "auto";
  });
  const auto automatic = query_wallet_balance(access(), "u-1");
  ASSERT_FALSE(automatic);
  EXPECT_EQ(app_error_text(automatic.error()), "当前视频协议不提供 Seedance 钱包余额接口。");

  // No service has the id "gone", so the first in the list is asked.
  store_settings([&](AppSettings& settings) {
    settings.videoApiServices = {on_fake("first", "seedance-video", "/first"), on_fake("auto", "auto-video", "/auto")};
    settings.activeVideoApiServiceId = "gone";
  });
  ASSERT_TRUE(query_wallet_balance(access(), "u-1"));
  ASSERT_TRUE(query_wallet_balance(access(), "u-1"));
  EXPECT_EQ(wallet_requests("/first"), 1u) << "a second call within 30 s is answered from the cache";

  // A Seedance text service does not help here, since this form reads the video list alone.
  save_services({}, {on_fake("sc", "seedance-chat")}, {});
  const auto none = query_wallet_balance(access(), "u-1");
  ASSERT_FALSE(none);
  EXPECT_EQ(app_error_text(none.error()), "当前尚未配置视频 API 服务。");
}

}  // namespace
}  // namespace velmora
