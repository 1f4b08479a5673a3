/*
 * Tests the prompt texts and the decoding of the request, then runs the whole agent against a fake
 * server that plays both the chat model and the search service. A test queues chat replies, calls
 * `run`, and inspects the result and the requests the fake recorded. Chat and search requests are
 * told apart by path, which is how the tests count them and check which key went where.
 */
#include "text/detail_page_agent.h"

#include <gtest/gtest.h>

#include <fstream>

#include "fakes/model_services/fake_tool_calls.h"
#include "imaging/base64.h"
#include "imaging/image_codec.h"
#include "support/image_fixtures.h"
#include "support/text_models_fixture.h"

namespace velmora {
namespace {

using testing::FakeToolCall;
using testing::fake_search_call;
using testing::fake_text_completion;
using testing::fake_tool_call_completion;
using testing::kChatKey;
using testing::kSearchKey;
using testing::kSessionAccessToken;
using testing::RecordedRequest;

// Used both to queue the model's replies and to pick out the requests that reached it.
constexpr std::string_view kChatPath = "/v1/chat/completions";

TEST(DetailPageMessage, InstructionEndsWithTheSkillAndTheProductInformation) {
  struct Case {
    std::string_view skill;
    std::string_view info;
    std::string_view ending;
  };
  const Case cases[] = {
      {"  九宫格卖点 ", " 保温 12 小时 ", "或边框。\n\n九宫格卖点\n\n用户补充信息：保温 12 小时"},
      {"九宫格卖点", " \n ", "或边框。\n\n九宫格卖点\n\n用户补充信息：无，请自行分析"},
  };
  for (const Case& c : cases) {
    const std::string instruction = detail_page_instruction(c.skill, c.info);
    EXPECT_TRUE(instruction.starts_with("你是 Velmora 的一键详情页 Agent。你必须先根据图片识别产品")) << instruction;
    EXPECT_TRUE(instruction.ends_with(c.ending)) << instruction;
  }
}

TEST(DetailPageMessage, EachPhotoFollowsItsCaption) {
  const Json parts = detail_page_message_parts("指令", {{"data:image/png;base64,AA=="}, {"data:image/jpeg;base64,BB=="}});
  const Json expected = Json::array({
      Json{{"type", "text"}, {"text", "指令"}},
      Json{{"type", "text"}, {"text", "这是产品图1，必须保持其真实外观、构图和比例。"}},
      Json{{"type", "image_url"}, {"image_url", {{"url", "data:image/png;base64,AA=="}}}},
      Json{{"type", "text"}, {"text", "这是产品图2，必须保持其真实外观、构图和比例。"}},
      Json{{"type", "image_url"}, {"image_url", {{"url", "data:image/jpeg;base64,BB=="}}}},
  });
  EXPECT_EQ(parts, expected);
}

TEST(DetailPageRequestRecord, ReadsBothFormsAndNeedsEveryPhotoField) {
  // In the array form values are matched by position, in the schema's order: images, product
  // information, skill text, model record id. The photo is itself an array of path and timestamp.
  const auto from_array = decode_json<DetailPageAgentRequest>(parse_json(R"([[["/a.png",0]],"","技能",null])").value());
  ASSERT_TRUE(from_array);
  EXPECT_EQ(from_array->images.at(0).path, "/a.png");
  EXPECT_FALSE(from_array->modelRecordId);
  // The object form may leave out the optional record id.
  EXPECT_TRUE(decode_json<DetailPageAgentRequest>(
      parse_json(R"({"images":[{"path":"/a.png","timestamp":1.5}],"productInfo":"","skillPrompt":"s"})").value()));
  // The three-value array fails because even the optional field needs its place there. The second
  // text lacks the photo's timestamp, and the third repeats a key. The check accepts a refusal
  // from either the parser or the decoder.
  for (const char* refused : {R"([[],"","s"])", R"({"images":[{"path":"/a.png"}],"productInfo":"","skillPrompt":"s"})",
                              R"({"images":[],"productInfo":"","skillPrompt":"s","skillPrompt":"t"})"}) {
    const auto parsed = parse_json(refused);
    EXPECT_FALSE(parsed && decode_json<DetailPageAgentRequest>(*parsed)) << refused;
  }
}

// Starts each test with an openai-chat model service and a direct search service, both on the
// fake, so no search has to take the platform relay unless a test changes that.
class DetailPageAgentTest : public testing::TextModelsTest {
 protected:
  DetailPageAgentTest() { use_chat_service("openai-chat", SearchService::OnFake); }

  // Written on first use and then reused within the test. The temporary stream closes at the end
  // of its statement, so the file is complete before its path is handed out.
  std::string photo() {
    if (photo_bytes_.empty()) {
      photo_bytes_ = encode_png(testing::pattern_image(32, 24)).value();
      std::ofstream(data_dir() / "product.png", std::ios::binary) << photo_bytes_;
    }
    return (data_dir() / "product.png").string();
  }

  // Repeats the same file when several photos are asked for; zero reaches the refusal for missing
  // pictures. The model record id is left empty, so the model comes from the saved settings.
  Result<DetailPageAgentResult> run(std::size_t photos = 1) {
    DetailPageAgentRequest request{{}, "保温杯", "九宫格卖点", std::nullopt};
    for (std::size_t i = 0; i < photos; ++i) request.images.push_back({photo(), 0});
    return run_detail_page_agent(text_access(), request);
  }

  std::vector<RecordedRequest> chat_requests() const { return fake_.requests_to(kChatPath); }

  // Doubles as the mark that the file exists, and is kept to compare with the data URL that was
  // sent.
  std::string photo_bytes_;
};

TEST_F(DetailPageAgentTest, SearchesThenAnswersWithEveryKeyAtItsOwnServiceOnly) {
  // Padded on purpose: the result must hold it trimmed.
  fake_.set_chat_answer("  保温杯卖点：长效保温  ");  // the search service's answer
  // The first reply asks for two searches at once, the second call without an id; the next reply
  // is the final text. Two model requests therefore cover two searches.
  fake_.enqueue("POST", kChatPath,
                fake_tool_call_completion({fake_search_call("call-1", " 保温杯 卖点 "),
                                           FakeToolCall{std::nullopt, "felo_search", R"({"query":"保温杯 场景"})"}}));
  fake_.enqueue("POST", kChatPath, fake_text_completion(" [IMAGE_PROMPT]杯子[/IMAGE_PROMPT] "));

  const auto result = run();
  ASSERT_TRUE(result) << app_error_text(result.error());
  EXPECT_EQ(result->content, "[IMAGE_PROMPT]杯子[/IMAGE_PROMPT]");
  EXPECT_EQ(result->searchQueries, (std::vector<std::string>{"保温杯 卖点", "保温杯 场景"}));
  // The fake gives the same answer to both questions, so the joined text holds it twice.
  EXPECT_EQ(result->searchAnswer, "保温杯卖点：长效保温\n\n保温杯卖点：长效保温");

  const auto chats = chat_requests();
  ASSERT_EQ(chats.size(), 2u);
  const Json first = parse_json(chats[0].body).value();
  EXPECT_EQ(first["model"], "gpt-4o-mini");
  EXPECT_EQ(first["tool_choice"], "auto");
  EXPECT_EQ(first["tools"][0]["function"]["name"], "felo_search");
  // Index 2 is the picture, after the instruction and the caption. Equality with the file's bytes
  // shows that a PNG this small is sent without being encoded anew.
  EXPECT_EQ(first["messages"][0]["content"][2]["image_url"]["url"], data_url("image/png", photo_bytes_));

  const Json second = parse_json(chats[1].body).value();
  const Json& messages = second["messages"];
  // The user message, the assistant's turn with both calls, and one tool result per call.
  ASSERT_EQ(messages.size(), 4u);
  EXPECT_EQ(messages[1]["role"], "assistant");
  EXPECT_TRUE(messages[1]["content"].is_null());
  EXPECT_EQ(messages[1]["tool_calls"].size(), 2u);
  EXPECT_EQ(messages[2], (Json{{"role", "tool"},
                               {"tool_call_id", "call-1"},
                               {"name", "felo_search"},
                               {"content", R"({"answer":"保温杯卖点：长效保温","queryAnalysis":[]})"}}));
  // The call without an id gets the fallback, so its result still names one.
  EXPECT_EQ(messages[3]["tool_call_id"], "felo-search");

  // Chat and search have different keys, and neither may turn up at the other's service.
  expect_key_only_in(chats, "authorization", "Bearer " + std::string(kChatKey));
  expect_key_only_in(fake_.requests_to("/v2/chat"), "authorization", "Bearer " + std::string(kSearchKey));
  // The signed-in session's access token must reach neither service, since both are configured
  // with keys of their own.
  for (const RecordedRequest& request : fake_.requests()) {
    EXPECT_EQ(request.header("authorization")->find(kSessionAccessToken), std::string::npos) << request.target;
  }
}

TEST_F(DetailPageAgentTest, StopsWithItsSentenceWhenTheModelDoesNotFollowTheLoop) {
  struct Case {
    std::string_view name;
    std::vector<testing::ScriptedResponse> replies;
    std::string_view message;
    std::size_t chat_requests;
    std::size_t searches;
  };
  // Each use of this reply costs one chat request and one search.
  const testing::ScriptedResponse searching = fake_tool_call_completion({fake_search_call("c", "卖点")});
  // The numbers after each sentence are the expected chat requests and searches. A bad question
  // costs one request and no search. Four searching replies use up the limit with four of each,
  // and the queued "late" answer is never fetched.
  const Case cases[] = {
      {"answers without searching", {fake_text_completion("[IMAGE_PROMPT]x[/IMAGE_PROMPT]")},
       "图像分析模型没有先调用联网搜索工具，已停止详情页生成。请使用支持 tools/function calling 的 GPT 模型。", 1, 0},
      {"no arguments", {fake_tool_call_completion({FakeToolCall{"c", "felo_search", std::nullopt}})},
       "图像分析模型没有提供有效的联网搜索问题。", 1, 0},
      {"blank query", {fake_tool_call_completion({fake_search_call("c", "  ")})},
       "图像分析模型没有提供有效的联网搜索问题。", 1, 0},
      {"arguments not JSON", {fake_tool_call_completion({FakeToolCall{"c", "felo_search", "{query: x}"}})},
       "图像分析模型没有提供有效的联网搜索问题。", 1, 0},
      {"arguments with a repeated key", {fake_tool_call_completion({FakeToolCall{"c", "felo_search", R"({"query":"a","query":"b"})"}})},
       "图像分析模型没有提供有效的联网搜索问题。", 1, 0},
      {"searches after searching", {searching, searching, searching, searching, fake_text_completion("late")},
       "图像分析模型多次调用联网搜索后仍未返回提示词，请重试。", 4, 4},
      {"final reply without text", {searching, fake_text_completion("  ")}, "图像分析模型没有返回详情页提示词。", 2, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The "late" reply of the limit case is left in the queue and would answer the next case's
    // first request if it stayed. The accepted keys are set again after the reset.
    fake_.reset();
    fake_.set_accepted_keys({std::string(kChatKey), std::string(kSearchKey)});
    // Counting from a starting point keeps each case's numbers apart from requests recorded
    // earlier.
    const auto chats_before = chat_requests().size();
    const auto searches_before = fake_.requests_to("/v2/chat").size();
    for (const auto& reply : c.replies) fake_.enqueue("POST", kChatPath, reply);
    const auto result = run();
    ASSERT_FALSE(result);
    EXPECT_EQ(app_error_text(result.error()), c.message);
    EXPECT_EQ(chat_requests().size() - chats_before, c.chat_requests);
    EXPECT_EQ(fake_.requests_to("/v2/chat").size() - searches_before, c.searches);
  }
}

TEST_F(DetailPageAgentTest, RefusesBeforeAnyRequest) {
  // Missing photos are refused while the request is being prepared. The protocols below are
  // refused only when the loop is entered, after the photo has been loaded, yet still before
  // anything is sent.
  EXPECT_EQ(app_error_text(run(0).error()), "一键详情页至少需要一张产品图片。");
  for (std::string_view protocol : {"anthropic-messages", "openai-responses", "gemini-generate-content"}) {
    use_chat_service(std::string(protocol), SearchService::OnFake);
    EXPECT_EQ(app_error_text(run().error()),
              "一键详情页的图像分析模型需要支持 OpenAI 工具调用（tools/function calling），请在模型池选择 GPT 兼容模型。")
        << protocol;
  }
  EXPECT_TRUE(fake_.requests().empty());
}

}  // namespace
}  // namespace velmora
