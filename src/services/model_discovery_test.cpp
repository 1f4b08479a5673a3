/*
 * Runs discovery against a fake HTTP service that scripts the answers and logs the requests. The
 * fixture saves one service per protocol under test and stores a key for each, so a test names a
 * service id and protocol and then checks the merged ids, the error text or the request log.
 * Expected error texts are compared whole, so rewording a message in the code means changing it
 * here too.
 */
#include "services/model_discovery.h"

#include <gtest/gtest.h>

#include "support/model_services_fixture.h"

namespace velmora {
namespace {

using testing::FakeModel;
using testing::FakeModelKind;
using testing::kFakeServiceKey;
using testing::ScriptedResponse;
using Ids = std::vector<std::string>;

ScriptedResponse json_answer(int status, std::string body) {
  return ScriptedResponse{status, {{"Content-Type", "application/json"}}, std::move(body)};
}

class DiscoveryTest : public testing::ModelServicesTest {
 protected:
  // Discovery compares the requested protocol with the saved one, so the id and protocol passed to
  // discover() must match a pair saved here unless a refusal is wanted. "oai" is saved with an
  // endpoint suffix in its address.
  DiscoveryTest() {
    save_services({on_fake("vid", "auto-video"), on_fake("viz", "vizuvo-video")},
                  {on_fake("chat", "auto-chat"), on_fake("oai", "openai-chat", "/v1/chat/completions"),
                   on_fake("gem", "gemini-generate-content"), on_fake("felo", "felo-search")},
                  {on_fake("img", "openai-image")});
    for (std::string_view id : {"vid", "viz", "chat", "oai", "gem", "felo", "img"}) store_key(id);
  }

  // The path has to repeat the suffix the service was saved with, as "oai" does with
  // "/v1/chat/completions"; the account defaults to the signed-in user.
  Result<Ids> discover(std::string_view id, std::string_view protocol, std::string_view path = "",
                       std::string_view account = testing::kSignedInUser) {
    return discover_service_models(access(), id, fake_.url(path), protocol, account);
  }
};

TEST_F(DiscoveryTest, AutomaticChatAsksEveryCandidateWithItsOwnHeader) {
  fake_.set_models({{"gpt-4o", FakeModelKind::Chat}, {"GPT-4o", FakeModelKind::Chat}});
  const auto ids = discover("chat", " auto-chat ");
  ASSERT_TRUE(ids) << app_error_text(ids.error());
  // The same ids from several candidates are listed once; ids that differ only in case both stay.
  EXPECT_EQ(*ids, (Ids{"GPT-4o", "gpt-4o"}));

  const auto log = fake_.requests();
  // Automatic chat has six candidates. The assertion stops the test on another count, since the
  // loop below indexes expected[] by log position.
  ASSERT_EQ(log.size(), 6u);
  const std::string key(kFakeServiceKey);
  struct Expected {
    std::string target, header, value;
  };
  // Rows follow the candidate order of discovery_candidate_protocols, so reordering that list
  // means reordering these.
  const Expected expected[] = {
      {"/v1/models", "authorization", "Bearer " + key},          // openai-chat
      {"/v1/models", "authorization", "Bearer " + key},          // openai-responses
      {"/v1/models", "x-api-key", key},                          // anthropic-messages
      {"/v1beta/models", "x-goog-api-key", key},                 // gemini-generate-content
      {"/v1/models", "authorization", "Bearer " + key},          // seedance-chat
      {"/v1/skills/models?type=chat", "authorization", "Bearer " + key},  // vizuvo-chat
  };
  for (std::size_t i = 0; i < log.size(); ++i) {
    EXPECT_EQ(log[i].target, expected[i].target) << i;
    expect_key_only_in({log[i]}, expected[i].header, expected[i].value);
  }
  // Index 2 is the anthropic-messages request, the third candidate.
  EXPECT_EQ(log[2].header("anthropic-version"), "2023-06-01");
}

TEST_F(DiscoveryTest, OtherCandidatesFailuresAreNotReportedWhenOneFoundModels) {
  fake_.set_models({{"only-openai", FakeModelKind::Chat}});
  // Gemini and the last candidate both fail here, so an error is pending when the merge finds
  // "only-openai" in the /v1/models answers.
  fake_.set_route("GET", "/v1beta/models", json_answer(500, R"({"error":{"message":"down"}})"));
  fake_.set_route("GET", "/v1/skills/models", json_answer(401, "{}"));
  const auto ids = discover("chat", "auto-chat");
  ASSERT_TRUE(ids);
  EXPECT_EQ(*ids, Ids{"only-openai"});
}

TEST_F(DiscoveryTest, GeminiListsAreFilteredPerProtocol) {
  // One id for each filter word, with "Veo" capitalised to prove that the match ignores case.
  fake_.set_models({{"gemini-2.5-flash", FakeModelKind::Chat},
                    {"text-embedding-004", FakeModelKind::Embedding},
                    {"Veo-3.0-Generate", FakeModelKind::Video},
                    {"gemini-2.5-flash-image", FakeModelKind::Image},
                    {"aqa", FakeModelKind::Chat}});
  const auto chat = discover("gem", "gemini-generate-content");
  ASSERT_TRUE(chat);
  EXPECT_EQ(*chat, Ids{"gemini-2.5-flash"});
  const auto video = discover("vid", "auto-video");
  ASSERT_TRUE(video) << app_error_text(video.error());
  // seedance-video lists everything, gemini-veo only Veo models (without "models/"), VizuVO its video skills.
  EXPECT_EQ(*video, (Ids{"aqa", "gemini-2.5-flash", "gemini-2.5-flash-image", "text-embedding-004",
                         "Veo-3.0-Generate"}));
  const auto log = fake_.requests();
  // The log also holds the earlier chat discovery, so the video requests are counted from the end:
  // gemini-veo is second to last and the last candidate comes after it.
  EXPECT_EQ(log[log.size() - 2].target, "/v1beta/models");
  EXPECT_EQ(log.back().target, "/v1/skills/models?type=video");
}

TEST_F(DiscoveryTest, EndpointSuffixOfTheSavedAddressIsRemoved) {
  const auto ids = discover("oai", "openai-chat", "/v1/chat/completions");
  ASSERT_TRUE(ids);
  // A concrete protocol is its own single candidate, hence one request.
  ASSERT_EQ(fake_.requests().size(), 1u);
  EXPECT_EQ(fake_.requests().front().target, "/v1/models");
}

TEST_F(DiscoveryTest, FailuresWhenNothingWasFound) {
  struct Case {
    ScriptedResponse answer;
    std::string_view message;
  };
  // openai-image has a single candidate, so its error is the one reported. The 404 row shows that
  // parsing comes before the status check, and the last row is a valid answer with an empty list.
  const Case cases[] = {
      {ScriptedResponse{404, {{"Content-Type", "text/html"}}, "<html>not here</html>"},
       "模型列表接口返回了无法解析的 JSON。"},
      {json_answer(401, R"({"error":{"message":"bad key"}})"), "401：API Key 无效或已失效。bad key"},
      {json_answer(200, ""), "模型列表接口返回了无法解析的 JSON。"},
      {json_answer(200, R"({"data":[]})"), "接口连接正常，但没有识别到可添加的模型。"},
  };
  for (const auto& c : cases) {
    fake_.set_route("GET", "/v1/models", c.answer);
    const auto ids = discover("img", "openai-image");
    ASSERT_FALSE(ids) << c.message;
    EXPECT_EQ(app_error_text(ids.error()), c.message);
  }
}

TEST_F(DiscoveryTest, ModelListsUpToTwoMebibytesAreRead) {
  const std::string prefix = R"({"data":[{"id":"big"}],"pad":")";
  const std::string suffix = "\"}";
  // The padding takes up what prefix and suffix leave of the limit, so the body is exactly 2 ×
  // 1024 × 1024 = 2097152 bytes and still valid JSON.
  std::string exact = prefix + std::string(kModelListBodyLimit - prefix.size() - suffix.size(), 'x') + suffix;
  ASSERT_EQ(exact.size(), kModelListBodyLimit);
  fake_.set_route("GET", "/v1/models", json_answer(200, exact));
  const auto read = discover("img", "openai-image");
  ASSERT_TRUE(read) << app_error_text(read.error());
  EXPECT_EQ(*read, Ids{"big"});

  // One more padding byte makes 2097153, the smallest body that must be refused.
  exact.insert(prefix.size(), "x");
  fake_.set_route("GET", "/v1/models", json_answer(200, exact));
  const auto refused = discover("img", "openai-image");
  ASSERT_FALSE(refused);
  EXPECT_EQ(app_error_text(refused.error()), "模型列表响应超过 2MB，已停止读取。");
}

TEST_F(DiscoveryTest, RefusalsBeforeAnything) {
  struct Case {
    std::string_view id, protocol, account, message;
  };
  // The last two rows use a saved service and a known protocol: one differs in the account, the
  // other asks for openai-chat where auto-chat was saved.
  const Case cases[] = {
      {"felo", "felo-search", "u-1", "Felo 联网搜索服务不需要模型 ID，请直接在联网搜索功能中使用。"},
      {"chat", "openai", "u-1", "不支持的模型服务协议。"},
      {"chat", "auto-chat", "u-2", "登录账号已发生变化，此操作已取消；请在当前账号下重试。"},
      {"chat", "openai-chat", "u-1", "API 服务协议与已保存配置不一致，已拒绝发送密钥。"},
  };
  for (const auto& c : cases) {
    const auto ids = discover(c.id, c.protocol, "", c.account);
    ASSERT_FALSE(ids) << c.message;
    EXPECT_EQ(app_error_text(ids.error()), c.message);
  }
  // Checked after all four cases: no refusal may cost a request, because a request would carry the
  // key.
  EXPECT_TRUE(fake_.requests().empty());
}

TEST_F(DiscoveryTest, FeloIsRefusedWithoutReadingSettingsOrKeychain) {
  // With key reads failing and the settings table gone, touching either would give another error
  // than the expected one. The leading space in the protocol below also shows that trimming comes
  // before the comparison.
  secrets_->inject_failure(SecretOperation::Get, "locked");
  with_local([](Database& db) { ASSERT_TRUE(db.execute("DROP TABLE settings")); });
  const auto ids = discover("felo", " felo-search");
  ASSERT_FALSE(ids);
  EXPECT_EQ(app_error_text(ids.error()), "Felo 联网搜索服务不需要模型 ID，请直接在联网搜索功能中使用。");
}

}  // namespace
}  // namespace velmora
