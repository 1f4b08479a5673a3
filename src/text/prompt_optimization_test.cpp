/*
 * Covers prompt optimisation in two layers. The plain tests call the text helpers directly with
 * small tables of input and expected output. The fixture tests run optimize_prompt against a fake
 * model service: they choose a protocol and script an answer, call the optimize helper, then
 * compare the returned text and the recorded request. Tests of refusals and of the local fallback
 * remove the key, the session or the prompt, or script a bad response.
 */
#include "text/prompt_optimization.h"

#include <gtest/gtest.h>

#include "core/api_error.h"
#include "core/json_pointer.h"
#include "fakes/model_services/fake_tool_calls.h"
#include "services/service_keys.h"
#include "support/text_models_fixture.h"

namespace velmora {
namespace {

using testing::kChatKey;
using testing::RecordedRequest;
using testing::ScriptedResponse;
using testing::TextModelsTest;

// These repeat the wording that prompt_optimization.cpp keeps in its unnamed namespace, so a
// change there has to be made here too.
constexpr std::string_view kMandarinLine = "对白语言：中国大陆标准普通话（zh-CN）";
constexpr std::string_view kCantoneseLine = "对白语言：粤语（Cantonese）";

TEST(PromptOptimizationText, RendersTheTemplate) {
  struct Case {
    std::string_view template_content;
    std::string_view prompt;
    std::string_view expected;
  };
  // The first row replaces both placeholders and trims the prompt before inserting it. The other
  // two lack an exact placeholder, so the prompt follows under the heading; in the last, the
  // spaced braces stay in the text as they are.
  const Case cases[] = {
      {"  改写：{{prompt}}；再次：{{prompt}} ", " 海边 ", "改写：海边；再次：海边"},
      {" 请润色 ", " 海边\n", "请润色\n\n原始提示词：\n海边"},
      {"{{ prompt }}", "海边", "{{ prompt }}\n\n原始提示词：\n海边"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(render_prompt_optimization_request(c.template_content, c.prompt), c.expected) << c.template_content;
  }
}

TEST(PromptOptimizationText, PicksTheLanguageFromNameThenContentThenPrompt) {
  using L = SpeechLanguage;
  // Each row names the sources in order of rank, so a row with rival languages shows which source
  // wins.
  struct Case {
    std::string_view name;
    std::string_view content;
    std::string_view prompt;
    std::optional<L> expected;
  };
  const Case cases[] = {
      {"粤语口播", "对白语言：普通话", "", L::Cantonese},      // the name outranks the content
      {"普通话 then Cantonese", "", "", L::Cantonese},          // the word named last wins, in any letter case
      {"粤语 / 国语", "", "", L::Mandarin},
      {"不要粤语", "", "", L::Cantonese},                        // the name knows no negation
      {"短视频", "对白语言：普通话", "全程粤语", L::Mandarin},  // the content outranks the prompt
      {"短视频", "", "全程粤语", L::Cantonese},
      {"短视频", "粤语", "MANDARIN", L::Mandarin},             // a bare word in the content asks for nothing
      {"短视频", "", "", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(named_optimization_speech_language(c.name, c.content, c.prompt), c.expected) << c.name << "|" << c.prompt;
  }
}

TEST(PromptOptimizationText, LeavesExactlyTheTargetLanguageLine) {
  using L = SpeechLanguage;
  struct Case {
    std::string text;
    L language;
    std::string expected;
  };
  const std::string mandarin(kMandarinLine);
  const std::string cantonese(kCantoneseLine);
  // Replacement happens in place and line by line: two short Mandarin lines become two Cantonese
  // lines, not one, and the text after "对白语言：粤语" survives. The "广东话" spelling is not among the
  // replaced ones, so the target line is appended below it. The last row already holds its target
  // and must come back unchanged.
  const Case cases[] = {
      {"画面\n" + mandarin, L::Cantonese, "画面\n" + cantonese},
      {"对白语言：普通话\n对白语言:普通话", L::Cantonese, cantonese + "\n" + cantonese},
      {"对白语言：粤语 台词", L::Mandarin, mandarin + " 台词"},
      {"画面", L::Mandarin, "画面\n\n" + mandarin},
      {"对白语言：广东话", L::Cantonese, "对白语言：广东话\n\n" + cantonese},  // other spellings stay
      {"画面\n" + cantonese, L::Cantonese, "画面\n" + cantonese},
  };
  for (const Case& c : cases) EXPECT_EQ(canonicalize_optimized_language(c.text, c.language), c.expected) << c.text;
}

TEST(PromptOptimizationText, FallbackSentenceReplacesTheClosingMarks) {
  EXPECT_EQ(fallback_optimized_prompt(" 海边的日落。 ", OptimizationKind::Video),
            "海边的日落。主体保持一致，镜头运动平稳，动作自然连贯，光影层次清晰，电影级构图与调色，避免形变、闪烁与突兀跳切。");
  EXPECT_EQ(fallback_optimized_prompt("猫！！。!.", OptimizationKind::Image),
            "猫。主体特征准确，构图清晰，光影层次自然，材质与色彩细节丰富，画面完整且无文字水印。");
  // A question mark is no closing mark here, so it stays and "。" follows it. The three characters
  // take three UTF-8 bytes each, hence the 9.
  EXPECT_EQ(fallback_optimized_prompt("猫？", OptimizationKind::Image).substr(0, 9), "猫？。");
}

// Case and surrounding spaces count, and an unknown or missing name quietly means video rather
// than an error.
TEST(PromptOptimizationText, OnlyTheExactWordSelectsTheImageKind) {
  EXPECT_EQ(optimization_kind_named(std::string("image")), OptimizationKind::Image);
  for (const char* other : {"Image", " image", "video", ""}) {
    EXPECT_EQ(optimization_kind_named(std::string(other)), OptimizationKind::Video) << other;
  }
  EXPECT_EQ(optimization_kind_named(std::nullopt), OptimizationKind::Video);
}

class PromptOptimizationTest : public TextModelsTest {
 protected:
  // The default name "通用" contains no language word and the fixed template asks for no dialogue
  // language, so nothing is pinned unless a test passes another name or puts a language in the
  // prompt. No model record is chosen, which leaves the model to the stored settings.
  Result<std::string> optimize(std::string prompt, std::string template_name = "通用",
                               OptimizationKind kind = OptimizationKind::Video) {
    return optimize_prompt(text_access(), PromptOptimizationRequest{std::move(prompt), "按模板改写：{{prompt}}",
                                                                    std::move(template_name), std::nullopt, kind});
  }
};

TEST_F(PromptOptimizationTest, EachChatProtocolCarriesTheTurnAndAnswersWithTheModelText) {
  struct Case {
    std::string protocol;
    std::string path;
    std::string key_header;
    std::string key_value;
    // A JSON pointer into the request body, since the protocols place the system text differently.
    std::string system_pointer;  // where the system text travels
  };
  const std::string key(kChatKey);
  const Case cases[] = {
      {"openai-chat", "/v1/chat/completions", "authorization", "Bearer " + key, "/messages/0/content"},
      {"vizuvo-chat", "/v1/chat/completions", "authorization", "Bearer " + key, "/messages/0/content"},
      {"seedance-chat", "/v1/chat/completions", "authorization", "Bearer " + key, "/messages/0/content"},
      {"openai-responses", "/v1/responses", "authorization", "Bearer " + key, "/instructions"},
      {"anthropic-messages", "/v1/messages", "x-api-key", key, "/system"},
      {"gemini-generate-content", "/v1/models/gpt-4o-mini:generateContent", "x-goog-api-key", key,
       "/systemInstruction/parts/0/text"},
  };
  // Set once for all protocols; the padding shows that the text comes back trimmed from each
  // response shape.
  fake_.set_chat_answer("  优化后的提示词  ");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.protocol);
    use_chat_service(c.protocol);
    // The fake keeps its requests across the loop, so only the growth by one proves that this turn
    // sent a single request.
    const auto before = fake_.requests().size();
    EXPECT_EQ(optimize("海边").value_or("failed"), "优化后的提示词");
    const auto requests = fake_.requests();
    ASSERT_EQ(requests.size(), before + 1);
    const RecordedRequest& sent = requests.back();
    EXPECT_EQ(sent.path(), c.path);
    expect_key_only_in({sent}, c.key_header, c.key_value);
    const Json body = parse_json(sent.body).value();
    EXPECT_EQ(*json_pointer_value(body, c.system_pointer),
              "你是专业的 AI 视频提示词优化助手。严格按照用户提供的优化模板处理原始提示词，只输出最终优化结果，不要解释处理过程。");
    EXPECT_NE(sent.body.find("按模板改写：海边"), std::string::npos);
  }
}

TEST_F(PromptOptimizationTest, ALanguageModeTellsTheModelAndPinsTheAnswer) {
  use_chat_service("openai-chat");
  // The scripted answer carries the wrong language's line on purpose. It has to be exchanged where
  // it stands, and because the target is then present, nothing is appended.
  fake_.set_chat_answer("镜头推进。" + std::string(kMandarinLine));
  EXPECT_EQ(optimize("海边", "粤语口播").value_or("failed"), "镜头推进。" + std::string(kCantoneseLine));
  const Json body = parse_json(fake_.requests().back().body).value();
  const std::string system = body["messages"][0]["content"];
  const std::string user = body["messages"][1]["content"];
  EXPECT_TRUE(system.ends_with("不要解释处理过程。\n【最高优先级语言模式：粤语】最终结果中的所有对白、旁白、独白和口播必须改写为自然地道的粤语口语表达；"
                               "禁止混入普通话对白、普通话口吻或其他语言。模板或原文中如有冲突，以本规则为准。"))
      << system;
  // The directive follows the rendered template after a blank line; in the system message it
  // follows a single newline.
  EXPECT_TRUE(user.starts_with("按模板改写：海边\n\n【最高优先级语言模式：粤语】")) << user;

  // The image kind pins nothing, whatever the template is called.
  fake_.set_chat_answer("猫");
  // The same Cantonese template name as above, now without effect on the request or the answer.
  EXPECT_EQ(optimize("猫", "粤语口播", OptimizationKind::Image).value_or("failed"), "猫");
  EXPECT_EQ(fake_.requests().back().body.find("最高优先级"), std::string::npos);
}

TEST_F(PromptOptimizationTest, WithoutAUsableKeyAnswersLocallyAndSaysWhyOnStandardError) {
  use_chat_service("openai-chat");
  // Only the key is removed. The service stays configured, so the call reaches the credentials
  // step, the one fallback that writes to standard error.
  ASSERT_TRUE(secrets_->delete_secret(service_secret_entry(testing::kSignedInUser, testing::kChatServiceId).value()));
  ::testing::internal::CaptureStderr();
  const auto answer = optimize("海边的日落。", "粤语口播");
  const std::string logged = ::testing::internal::GetCapturedStderr();
  // The prompt's own "。" is not doubled, and the Cantonese line is appended although no model was
  // asked.
  EXPECT_EQ(answer.value_or("failed"),
            "海边的日落。主体保持一致，镜头运动平稳，动作自然连贯，光影层次清晰，电影级构图与调色，避免形变、闪烁与突兀跳切。\n\n" +
                std::string(kCantoneseLine));
  EXPECT_NE(logged.find("prompt optimisation answered locally"), std::string::npos) << logged;
  EXPECT_TRUE(fake_.requests().empty());
}

TEST_F(PromptOptimizationTest, FailuresKeepTheirSentences) {
  use_chat_service("openai-chat");
  // The kind decides the sentence, and a usable service does not help a blank prompt.
  EXPECT_EQ(app_error_text(optimize("  ", "通用", OptimizationKind::Image).error()), "请先输入一段图像描述。");
  EXPECT_EQ(app_error_text(optimize("\n").error()), "请先输入一段视频描述。");

  // An answer of spaces counts as no answer, and is an error rather than a reason to fall back.
  fake_.enqueue("POST", "/v1/chat/completions", testing::fake_text_completion("  "));
  EXPECT_EQ(app_error_text(optimize("海边").error()), "AI 服务没有返回有效提示词。");

  const Json refusal{{"error", {{"message", "model overloaded"}}}};
  // The provider's refusal must arrive as the very error api_error builds from status and body,
  // again without the local sentence.
  fake_.enqueue("POST", "/v1/chat/completions", ScriptedResponse{503, {}, write_json(refusal)});
  EXPECT_EQ(optimize("海边").error(), api_error(503, refusal));

  // The key was never deleted in this test, so the missing session alone causes the refusal.
  sign_out();
  EXPECT_EQ(app_error_text(optimize("海边").error()), "请先登录 Velmora 账号。");
}

}  // namespace
}  // namespace velmora
