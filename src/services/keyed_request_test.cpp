#include "services/keyed_request.h"

#include <gtest/gtest.h>

#include "support/service_settings.h"
#include "support/storage_fixture.h"

namespace velmora {
namespace {

// ---- the address form ----

constexpr std::string_view kNotAUrl = "模型服务地址不是有效 URL。";
constexpr std::string_view kNotHttp = "模型服务地址仅支持有效的 HTTP 或 HTTPS URL。";
constexpr std::string_view kExtraParts = "模型服务地址不能包含账号、密码、查询参数或片段。";

struct UrlCase {
  std::string_view given;
  std::string_view normal_or_refusal;
  bool accepted;
};

TEST(ValidatedModelServiceBaseUrl, NormalisesAcceptedAddressesAndNamesEachRefusal) {
  const UrlCase cases[] = {
      {"https://api.example.com/v1", "https://api.example.com/v1", true},
      {"  https://API.Example.COM:443/v1/  ", "https://api.example.com/v1", true},
      {"HTTP://example.com:80", "http://example.com", true},
      {"http://example.com:8080/x//", "http://example.com:8080/x", true},
      {"https://example.com/", "https://example.com", true},
      {"https://example.com/a/../v1", "https://example.com/v1", true},
      {"http://127.0.0.1:3000/v1", "http://127.0.0.1:3000/v1", true},
      {"", kNotAUrl, false},
      {"example.com/v1", kNotAUrl, false},
      {"https://exa mple.com", kNotAUrl, false},
      {"https://example.com:99999", kNotAUrl, false},
      {"ftp://example.com", kNotHttp, false},
      {"mailto:someone@example.com", kNotHttp, false},
      {"file:///etc/passwd", kNotHttp, false},
      {"https://user:secret@example.com", kExtraParts, false},
      {"https://user@example.com", kExtraParts, false},
      {"https://example.com/v1?key=1", kExtraParts, false},
      {"https://example.com/?", kExtraParts, false},
      {"https://example.com#", kExtraParts, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.given));
    const auto result = validated_model_service_base_url(c.given);
    if (c.accepted) {
      ASSERT_TRUE(result) << std::string(result.error().message());
      EXPECT_EQ(*result, c.normal_or_refusal);
    } else {
      ASSERT_FALSE(result) << *result;
      EXPECT_EQ(result.error(), AppError::Message(std::string(c.normal_or_refusal)));
    }
  }
}

// ---- the saved-service guard ----

using testing::service_profile;

class SavedServiceGuardTest : public testing::StorageTest {
 protected:
  SavedServiceGuardTest() {
    const auto settings = testing::settings_with_services(
        {service_profile("vid", "https://Video.Example:443/v1/", "seedance-video")},
        {service_profile("txt", "https://text.example/v1", "openai-chat")},
        {service_profile("img", "https://images.example/v1?tenant=1", "openai-image")});
    with_local([&](Database& db) {
      ASSERT_TRUE(db.execute("INSERT INTO settings (id, json, updated_at) VALUES (1, ?1, 'now')",
                             write_settings_json(settings)));
    });
  }

  Result<ApiServiceProfile> guard(std::string_view category, std::string_view id, std::string_view base_url,
                                  std::optional<std::string_view> protocol = std::nullopt) {
    return persisted_api_service_target_from_state(state().databases, category, id, base_url, protocol);
  }
};

TEST_F(SavedServiceGuardTest, AnswersTheSavedProfileForTheSameAddressInAnySpelling) {
  const auto saved = guard("video", " vid ", "https://video.example/v1", "  seedance-video ");
  ASSERT_TRUE(saved) << app_error_text(saved.error());
  EXPECT_EQ(saved->baseUrl, "https://Video.Example:443/v1");  // the stored value, not the page's
  EXPECT_TRUE(guard("text", "txt", "HTTPS://TEXT.example:443/v1/"));
}

TEST_F(SavedServiceGuardTest, RefusesEverythingElseBeforeAnyKeyIsRead) {
  struct Case {
    std::string_view category, id, base_url;
    std::optional<std::string_view> protocol;
    std::string_view refusal;
  };
  const Case cases[] = {
      {"audio", "vid", "https://video.example/v1", std::nullopt, "不支持的 API 服务类型。"},
      {"video", "", "https://video.example/v1", std::nullopt, "API 服务 ID 不能为空。"},
      {"image", "vid", "https://video.example/v1", std::nullopt, "指定的 API 服务不在已保存配置中。"},
      {"text", "txt", "https://text.example/v1/extra", std::nullopt, "API 服务地址与已保存配置不一致，已拒绝发送密钥。"},
      {"text", "txt", "https://text.example/v1?x=1", std::nullopt, "模型服务地址不能包含账号、密码、查询参数或片段。"},
      {"text", "txt", "https://text.example/v1", "openai-responses", "API 服务协议与已保存配置不一致，已拒绝发送密钥。"},
      // A saved address with a query is refused whatever the page sends.
      {"image", "img", "https://images.example/v1", std::nullopt, "模型服务地址不能包含账号、密码、查询参数或片段。"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.category) + " " + std::string(c.id) + " " + std::string(c.base_url));
    const auto result = guard(c.category, c.id, c.base_url, c.protocol);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), AppError::Message(std::string(c.refusal)));
  }
}

}  // namespace
}  // namespace velmora
