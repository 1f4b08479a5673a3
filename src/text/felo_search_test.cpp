/*
 * Exercises the Felo search at three levels: the answer reader gets raw status and body pairs, the
 * relay address is built from a prepared session, and search_felo_with_state runs against the
 * fixture's fake service. The fixture tests set up service, key and sign-in state first, then call
 * the search, then read what the fake recorded. Most failures are compared by the user's sentence;
 * the unreadable body is compared by error kind.
 */
#include "text/felo_search.h"

#include <gtest/gtest.h>

#include "core/built_in_addresses.h"
#include "services/service_keys.h"
#include "support/session_fixture.h"
#include "support/text_models_fixture.h"

namespace velmora {
namespace {

using testing::kSearchKey;
using testing::TextModelsTest;

TEST(FeloSearchAnswer, ReadsEveryAnswerShapeAndRefusal) {
  struct Case {
    std::uint16_t status;
    std::string_view body;
    std::optional<FeloSearchResult> result;
    std::string_view error;  // the user's text when there is no result
  };
  using R = FeloSearchResult;
  // The rows fix the reader's precedence. An object under "data" wins over top-level keys, and a
  // "data" that is no object does not fall back to them. A present query_analysis hides
  // queryAnalysis even when it is no array, so the third row ends with an empty list. List items
  // that are not strings are dropped and the others keep their spaces, while the answer is
  // trimmed. In a refusal, a message that is not a string likewise hides "error".
  const Case cases[] = {
      {200, R"({"data":{"answer":"  x  ","query_analysis":["a",1,"b"]}})", R{"x", {"a", "b"}}, ""},
      {200, R"({"answer":"x","queryAnalysis":[" a "]})", R{"x", {" a "}}, ""},
      {200, R"({"answer":"x","query_analysis":"a","queryAnalysis":["b"]})", R{"x", {}}, ""},
      {200, R"({"data":{"answer":"x"},"answer":"top"})", R{"x", {}}, ""},
      {200, R"({"data":{"answer":" "}})", std::nullopt, kNoSearchAnswer},
      {200, R"({"data":"x","answer":"top"})", std::nullopt, kNoSearchAnswer},
      {200, R"(["x"])", std::nullopt, kNoSearchAnswer},
      {500, R"({"message":"quota used up","error":"e"})", std::nullopt, "联网搜索失败（HTTP 500）：quota used up"},
      {500, R"({"message":7,"error":"e"})", std::nullopt, "联网搜索失败（HTTP 500）：Felo 搜索服务返回错误。"},
      {500, R"({"error":"bad key"})", std::nullopt, "联网搜索失败（HTTP 500）：bad key"},
      {401, R"([])", std::nullopt, "联网搜索失败（HTTP 401）：Felo 搜索服务返回错误。"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    const auto read = read_felo_search_answer(c.status, c.body);
    if (c.result) {
      ASSERT_TRUE(read) << app_error_text(read.error());
      EXPECT_EQ(read->answer, c.result->answer);
      EXPECT_EQ(read->queryAnalysis, c.result->queryAnalysis);
    } else {
      ASSERT_FALSE(read);
      EXPECT_EQ(app_error_text(read.error()), c.error);
    }
  }
  // A body that is not JSON is a broken exchange, whatever the status says.
  for (std::uint16_t status : {200, 502}) {
    const auto read = read_felo_search_answer(status, "<html>bad gateway</html>");
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().kind(), AppError::Kind::Network);
  }
}

TEST(FeloSearchAnswer, WritesTheResultCompactlyInItsKeyOrder) {
  EXPECT_EQ(write_json(encode_json(FeloSearchResult{"答", {"a"}})), R"({"answer":"答","queryAnalysis":["a"]})");
}

TEST(FeloRelay, GoesToTheSessionPlatformElseTheBuiltInOne) {
  PlatformSession session = testing::page_session();
  // All three trailing slashes go, while the path before them stays in front of /v1/felo/search.
  session.api_base_url = "https://relay.example/velmora-api///";
  EXPECT_EQ(felo_relay_search_url(session), "https://relay.example/velmora-api/v1/felo/search");
  // An address of spaces counts as absent, not as a base to append to.
  session.api_base_url = "  ";
  EXPECT_EQ(felo_relay_search_url(session), std::string(built_in_platform_base_url()) + "/v1/felo/search");
}

class FeloSearchTest : public TextModelsTest {};

TEST_F(FeloSearchTest, TheActiveSearchServiceElseTheFirstOneGetsTheTrimmedQuestionWithItsOwnKey) {
  use_chat_service("openai-chat", SearchService::OnFake);
  fake_.set_chat_answer("  同类产品卖点  ");
  const auto found = search_felo_with_state(text_access(), "  保温杯 卖点 ");
  ASSERT_TRUE(found) << app_error_text(found.error());
  EXPECT_EQ(found->answer, "同类产品卖点");
  const auto sent = fake_.requests_to("/v2/chat");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].body, R"({"query":"保温杯 卖点"})");
  expect_key_only_in(sent, "authorization", "Bearer " + std::string(kSearchKey));

  // Two search services, the second one active: that one answers.
  store_settings([&](AppSettings& settings) {
    settings.providerMode = "custom";
    settings.promptApiServices = {on_fake("search-a", "felo-search", "/a"), on_fake("search-b", "felo-search", "/b")};
    settings.activePromptApiServiceId = "search-b";
  });
  // Both services hold the same key, so the path alone tells which one answered.
  store_key("search-a", kSearchKey);
  store_key("search-b", kSearchKey);
  ASSERT_TRUE(search_felo_with_state(text_access(), "q"));
  EXPECT_EQ(fake_.requests().back().path(), "/b/v2/chat");
}

// The obstacles pile up, which also shows the order of the checks. The blank question is refused
// while key and session are still in place. At the end both the key and the session are gone, yet
// the sign-in sentence appears, so the session is checked before the key.
TEST_F(FeloSearchTest, RefusesBeforeAnythingIsReadOrSent) {
  use_chat_service("openai-chat", SearchService::OnFake);
  EXPECT_EQ(app_error_text(search_felo_with_state(text_access(), " \t ").error()), "联网搜索需要一个有效的搜索问题。");
  ASSERT_TRUE(secrets_->delete_secret(service_secret_entry(testing::kSignedInUser, testing::kSearchServiceId).value()));
  EXPECT_EQ(app_error_text(search_felo_with_state(text_access(), "q").error()),
            "API 服务“search-1”尚未配置 API Key，请前往设置页面。");
  sign_out();
  EXPECT_EQ(app_error_text(search_felo_with_state(text_access(), "q").error()), "请先登录 Velmora 账号。");
  EXPECT_TRUE(fake_.requests().empty());
}

}  // namespace
}  // namespace velmora
