/*
 * Runs ai_credentials on the data folder and secret store of a shared fixture and checks the
 * returned address and key as well as the exact text of each refusal. The tests never sign in
 * themselves, so they rely on the fixture for a session.
 */
#include "services/ai_credentials.h"

#include <gtest/gtest.h>

#include "support/model_services_fixture.h"

namespace velmora {
namespace {

class AiCredentialsTest : public testing::ModelServicesTest {
 protected:
  Result<AiCredentials> credentials(std::string_view base_url, std::string_view service_id) {
    return ai_credentials(data_dir(), *secrets_, base_url, service_id);
  }
};

TEST_F(AiCredentialsTest, TheServicesKeyForItsAddress) {
  store_key("svc", "sk-own");
  // Two trailing slashes must go from the address, and blanks around the id must not hide the key
  // stored under "svc".
  const auto found = credentials("https://relay.example/v1//", " svc ");
  ASSERT_TRUE(found) << app_error_text(found.error());
  EXPECT_EQ(found->baseUrl, "https://relay.example/v1");
  EXPECT_EQ(found->apiKey, "sk-own");
}

TEST_F(AiCredentialsTest, TheManagedChannelsTokenGoesOnlyToThePlatform) {
  // Capitals in the host and the default port 443 still count as the platform's address; the loop
  // below then tries another host, plain http and another port.
  const auto platform = credentials("https://Platform.Example:443/_feature/text.optimize.video", "velmora-default-text");
  ASSERT_TRUE(platform) << app_error_text(platform.error());
  EXPECT_EQ(platform->apiKey, testing::kSessionAccessToken);
  for (std::string_view elsewhere : {"https://relay.example/_feature/x", "http://platform.example/_feature/x",
                                     "https://platform.example:8443/_feature/x"}) {
    const auto refused = credentials(elsewhere, "velmora-default-text");
    ASSERT_FALSE(refused) << elsewhere;
    EXPECT_EQ(app_error_text(refused.error()), "默认渠道地址与当前登录的平台不一致，已拒绝发送登录凭据。");
  }
}

TEST_F(AiCredentialsTest, Refusals) {
  struct Case {
    std::string_view base_url, service_id, message;
  };
  // No key is stored: an address refusal proves the keychain was not consulted first.
  const Case cases[] = {
      {"https://relay.example/v1?tenant=1", "svc", "模型服务地址不能包含账号、密码、查询参数或片段。"},
      {"ftp://relay.example", "svc", "模型服务地址仅支持有效的 HTTP 或 HTTPS URL。"},
      {"https://relay.example", "  ", "API 服务 ID 不能为空。"},
      {"https://relay.example", "svc", "API 服务“svc”尚未配置 API Key，请前往设置页面。"},
  };
  for (const auto& c : cases) {
    const auto refused = credentials(c.base_url, c.service_id);
    ASSERT_FALSE(refused) << c.base_url;
    EXPECT_EQ(app_error_text(refused.error()), c.message);
  }
  // Comes last because the session is resolved first: signed out, the cases above would not reach
  // their address, id and key errors.
  sign_out();
  const auto signed_out = credentials("https://relay.example", "svc");
  ASSERT_FALSE(signed_out);
  EXPECT_EQ(app_error_text(signed_out.error()), "请先登录 Velmora 账号。");
}

}  // namespace
}  // namespace velmora
