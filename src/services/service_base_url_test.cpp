#include "services/service_base_url.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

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

}  // namespace
}  // namespace velmora
