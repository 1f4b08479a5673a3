#include "services/service_keys.h"

#include <gtest/gtest.h>

#include "storage/settings_defaults.h"
#include "support/recording_secret_store.h"
#include "support/session_fixture.h"

namespace velmora {
namespace {

using testing::RecordingSecretStore;

TEST(ServiceSecretEntry, EncodesBothIdsUrlSafeWithoutPadding) {
  // "??>" and "???" are the inputs whose standard Base64 holds "+" and "/".
  EXPECT_EQ(service_secret_entry("?\?>", "?\?\?").value(), "vl-ai-service-v1-Pz8--Pz8_");
  EXPECT_EQ(service_secret_entry("u-1", "  svc ").value(), "vl-ai-service-v1-dS0x-c3Zj");
  EXPECT_NE(service_secret_entry("u-1", "svc").value(), service_secret_entry("u-2", "svc").value());
  EXPECT_EQ(service_secret_entry("u-1", " ").error(), AppError::Message("API 服务 ID 不能为空。"));
  EXPECT_EQ(service_secret_entry("u-1", "a\tb").error(), AppError::Message("API 服务 ID 无效。"));
}

TEST(ReadNonEmptyPassword, TrimsAndTreatsBlankAsNoneAndRefusesNonUtf8) {
  MemorySecretStore keychain;
  ASSERT_TRUE(keychain.set_secret("padded", "\u3000 key \n"));
  ASSERT_TRUE(keychain.set_secret("blank", " \t"));
  ASSERT_TRUE(keychain.set_secret("bytes", "\xff\xfe"));
  EXPECT_EQ(read_non_empty_password(keychain, "padded").value(), "key");
  EXPECT_EQ(read_non_empty_password(keychain, "blank").value(), std::nullopt);
  EXPECT_EQ(read_non_empty_password(keychain, "missing").value(), std::nullopt);
  EXPECT_EQ(read_non_empty_password(keychain, "bytes").error().kind(), AppError::Kind::CredentialStore);
}

class ServiceKeyLookupTest : public ::testing::Test {
 protected:
  Result<std::string> key_for(std::string_view id, std::string_view destination) {
    return service_api_key_for_session(keychain_, session_, id, destination);
  }

  PlatformSession session_ = testing::page_session("u-1");
  RecordingSecretStore keychain_;
};

TEST_F(ServiceKeyLookupTest, AManagedServiceGetsTheAccessTokenWithoutTheKeychain) {
  EXPECT_EQ(key_for(" velmora-default-text ", "https://platform.example").value(), "access-1");
  EXPECT_TRUE(keychain_.calls().empty());
}

TEST_F(ServiceKeyLookupTest, TheServiceEntryIsFoundUnderTheTrimmedId) {
  ASSERT_TRUE(keychain_.store().set_secret(service_secret_entry("u-1", "svc").value(), " own-key "));
  EXPECT_EQ(key_for("  svc  ", "https://api.other.example").value(), "own-key");
}

TEST_F(ServiceKeyLookupTest, AnOlderKeyServesTheRelayOnlyAndIsCopiedThere) {
  const std::string older = legacy_account_key_entry("u-1", "seedance");
  ASSERT_TRUE(keychain_.store().set_secret(older, "older-key"));

  const auto elsewhere = key_for("svc", "https://api.other.example/v1");
  ASSERT_FALSE(elsewhere);
  EXPECT_EQ(elsewhere.error(), AppError::Message("API 服务“svc”尚未配置 API Key，请前往设置页面。"));
  EXPECT_TRUE(keychain_.changes().empty());

  EXPECT_EQ(key_for("svc", relay_base_url() + "/v1").value(), "older-key");
  EXPECT_EQ(keychain_.store().get_secret(service_secret_entry("u-1", "svc").value()).value(), "older-key");
  // The lookup serves one service; moving the older key everywhere is the migration's job.
  EXPECT_EQ(keychain_.store().get_secret(older).value(), "older-key");
}

TEST_F(ServiceKeyLookupTest, KeychainFailuresPassOn) {
  keychain_.store().inject_failure(SecretOperation::Get, "no secret service");
  EXPECT_EQ(key_for("svc", relay_base_url()).error(), AppError::CredentialStore("no secret service"));
}

}  // namespace
}  // namespace velmora
