// The managed channel's address as a settings save and a managed call both see it.
#include <gtest/gtest.h>

#include "build_config.h"
#include "lib/save_settings.h"
#include "storage/service_list_shape.h"
#include "services/ai_credentials.h"
#include "support/model_services_fixture.h"

namespace velmora {
namespace {

class ManagedAddressTest : public testing::ModelServicesTest {
 protected:
  Result<AiCredentials> credentials(std::string_view base_url, std::string_view service_id) {
    return ai_credentials(data_dir(), *secrets_, base_url, service_id);
  }
};

// A session stored without a platform address stands for the built-in platform, in a settings save and in a
// managed call alike: the managed service the save accepts is one its token may reach.
TEST_F(ManagedAddressTest, ASessionWithoutAPlatformAddressUsesTheBuiltInOneForSavesAndCalls) {
  sign_in_on_platform("");
  const std::string built_in = trimmed_base_url(build::kPlatformBaseUrl);
  const AppSettings settings = testing::settings_with_services(
      {}, {testing::managed_profile("velmora-default-text", built_in, "auto-chat")}, {});
  const auto saved = save_settings(state().service_access(), settings, testing::kSignedInUser);
  ASSERT_TRUE(saved) << app_error_text(saved.error());

  const auto managed = credentials(built_in + "/_feature/text.optimize.video", "velmora-default-text");
  ASSERT_TRUE(managed) << app_error_text(managed.error());
  EXPECT_EQ(managed->apiKey, testing::kSessionAccessToken);
  const auto elsewhere = credentials("https://relay.example/_feature/x", "velmora-default-text");
  ASSERT_FALSE(elsewhere);
  EXPECT_EQ(app_error_text(elsewhere.error()), "默认渠道地址与当前登录的平台不一致，已拒绝发送登录凭据。");
}

}  // namespace
}  // namespace velmora
