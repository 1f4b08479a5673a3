/*
 * Checks how one chat-completions message list becomes the request of each wire protocol; nothing
 * is sent. `built` calls text_generation_request with a fixed key and token limit, and `header_of`
 * and `body_of` read the result back. Several bodies are compared as written text, so the order of
 * JSON members is part of what these tests hold fixed. mapped_messages is also called directly,
 * for the parts and messages it must drop.
 */
#include "text/chat_request.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace velmora {
namespace {

Json parsed(std::string_view text) { return parse_json(text).value(); }

// std::get throws when the body holds another alternative than text, so a request without a
// written JSON body cannot pass unnoticed.
Json body_of(const HttpRequest& request) { return parse_json(std::get<std::string>(request.body)).value(); }

// Names are compared exactly, letter case included, and the first match wins. An absent header is
// nullopt and not an empty text, which lets a test assert that a header was not sent.
std::optional<std::string> header_of(const HttpRequest& request, std::string_view name) {
  for (const auto& header : request.headers) {
    if (header.name == name) return header.value;
  }
  return std::nullopt;
}

// The default model is padded with blanks, so each expected "m-1" in a URL or body also proves
// that the builder trims it. A refused request is recorded as a failure and replaced by an empty
// one, which lets a table loop go on to its next case.
HttpRequest built(std::string_view protocol, std::string_view base_url, const Json& messages,
                  double temperature = 0.7, std::string_view model = " m-1 ") {
  auto request = text_generation_request(
      {.base_url = base_url, .api_key = "k-1", .protocol = protocol, .model = model, .temperature = temperature,
       .messages = messages, .token_limit = 8});
  EXPECT_TRUE(request) << protocol;
  return request.value_or(HttpRequest{});
}

// Each entry exercises one rule of the mapping. The system texts "  A  " and "B" become "A\n\nB",
// while the system message whose content is a list adds nothing. The tool message has to come out
// under the user role in the protocols that map messages.
const Json kTwoTurns = parsed(R"([
  {"role":"system","content":"  A  "},
  {"role":"system","content":[{"type":"text","text":"ignored"}]},
  {"role":"system","content":"B"},
  {"role":"user","content":"hello"},
  {"role":"assistant","content":"hi"},
  {"role":"tool","content":"result"}
])");

TEST(TextGenerationRequest, UrlsFollowEachProtocolsSuffixRule) {
  struct Case {
    std::string_view protocol, base, url;
  };
  const Case cases[] = {
      {"openai-responses", "https://h/v1/", "https://h/v1/responses"},
      {"openai-responses", "https://h/x/responses///", "https://h/x/responses"},
      {"openai-responses", "https://h", "https://h/v1/responses"},
      {"openai-responses", "", "/v1/responses"},
      {"anthropic-messages", "https://h/v1/", "https://h/v1/messages"},
      {"anthropic-messages", "https://h/messages//", "https://h/messages"},
      {"anthropic-messages", "https://h", "https://h/v1/messages"},
      {"openai-chat", "https://h/v1", "https://h/v1/chat/completions"},
      {"seedance-chat", "https://h/", "https://h/v1/chat/completions"},
      {"gemini-generate-content", "https://h", "https://h/v1beta/models/m-1:generateContent"},
  };
  for (const auto& c : cases) {
    const HttpRequest request = built(c.protocol, c.base, kTwoTurns);
    EXPECT_EQ(request.url, c.url) << c.protocol << " " << c.base;
    EXPECT_EQ(request.method, HttpMethod::Post);
    EXPECT_EQ(request.credentials, Credentials::Carried);
    EXPECT_EQ(header_of(request, "Content-Type"), "application/json");
  }
}

TEST(TextGenerationRequest, KeyTravelsInTheProtocolsHeader) {
  EXPECT_EQ(header_of(built("openai-responses", "https://h", kTwoTurns), "Authorization"), "Bearer k-1");
  const HttpRequest anthropic = built("anthropic-messages", "https://h", kTwoTurns);
  EXPECT_EQ(header_of(anthropic, "x-api-key"), "k-1");
  EXPECT_EQ(header_of(anthropic, "anthropic-version"), "2023-06-01");
  // The key must not travel a second time in the bearer header.
  EXPECT_FALSE(header_of(anthropic, "Authorization"));
  EXPECT_EQ(header_of(built("gemini-generate-content", "https://h", kTwoTurns), "x-goog-api-key"), "k-1");
}

TEST(TextGenerationRequest, BodiesByProtocol) {
  // This protocol takes the caller's list untouched, so the system and tool messages are expected
  // inside "messages" exactly as they were given.
  EXPECT_EQ(write_json(body_of(built("openai-chat", "https://h", kTwoTurns))),
            R"({"model":"m-1","stream":false,"temperature":0.7,"max_tokens":8,"messages":)" + write_json(kTwoTurns) +
                "}");
  // System text leaves the list and travels as "instructions". The assistant's earlier words are
  // marked input_text like the user's.
  EXPECT_EQ(write_json(body_of(built("openai-responses", "https://h", kTwoTurns))),
            R"({"model":"m-1","store":false,"temperature":0.7,"max_output_tokens":8,"input":[)"
            R"({"role":"user","content":[{"type":"input_text","text":"hello"}]},)"
            R"({"role":"assistant","content":[{"type":"input_text","text":"hi"}]},)"
            R"({"role":"user","content":[{"type":"input_text","text":"result"}]}],"instructions":"A\n\nB"})");
  EXPECT_EQ(write_json(body_of(built("anthropic-messages", "https://h", kTwoTurns))),
            R"({"model":"m-1","max_tokens":8,"temperature":0.7,"messages":[)"
            R"({"role":"user","content":[{"type":"text","text":"hello"}]},)"
            R"({"role":"assistant","content":[{"type":"text","text":"hi"}]},)"
            R"({"role":"user","content":[{"type":"text","text":"result"}]}],"system":"A\n\nB"})");
  // The assistant role is renamed "model" here, and the body carries no model name because the URL
  // already does.
  EXPECT_EQ(write_json(body_of(built("gemini-generate-content", "https://h", kTwoTurns))),
            R"({"contents":[{"role":"user","parts":[{"text":"hello"}]},{"role":"model","parts":[{"text":"hi"}]},)"
            R"({"role":"user","parts":[{"text":"result"}]}],"generationConfig":{"maxOutputTokens":8,"temperature":0.7},)"
            R"("systemInstruction":{"parts":[{"text":"A\n\nB"}]}})");
}

TEST(TextGenerationRequest, NoSystemMemberWithoutSystemTextAndNullForNonFiniteTemperature) {
  const Json user_only = parsed(R"([{"role":"user","content":"q"}])");
  // JSON has no literal for NaN or infinity, so null has to stand in for both.
  for (double temperature : {std::nan(""), std::numeric_limits<double>::infinity()}) {
    const Json body = body_of(built("anthropic-messages", "https://h", user_only, temperature));
    EXPECT_TRUE(body.at("temperature").is_null());
    EXPECT_FALSE(body.contains("system"));
  }
  // The member has to be absent, not present with an empty text.
  EXPECT_FALSE(body_of(built("openai-responses", "https://h", user_only)).contains("instructions"));
  EXPECT_FALSE(body_of(built("gemini-generate-content", "https://h", user_only)).contains("systemInstruction"));
}

TEST(TextGenerationRequest, OtherProtocolsAreRefused) {
  // Protocol names match exactly: another letter case or a leading blank is enough for refusal.
  // "auto-chat" is refused too, since it must be resolved to a concrete protocol before this call.
  for (std::string_view protocol : {"auto-chat", "felo-search", "OpenAI-Chat", " openai-chat", "seedance-video"}) {
    const auto request = text_generation_request(
        {.base_url = "https://h", .api_key = "k", .protocol = protocol, .model = "m", .messages = kTwoTurns});
    ASSERT_FALSE(request) << protocol;
    EXPECT_EQ(request.error().message(), "不支持的对话接口协议。");
  }
}

TEST(MappedMessages, ImagePartsByProtocol) {
  // The first message mixes usable parts with ones that fail for different reasons. The messages
  // after it have only a remote image, blank text, no content, no role, or are not objects.
  const Json messages = parsed(R"([
    {"role":"user","content":[
      {"type":"text","text":"  look  "},
      {"type":"image_url","image_url":{"url":"data:image/png;base64,QUJD"}},
      {"type":"image_url","image_url":"https://example.com/a.png"},
      {"type":"image_url","image_url":{"url":"data:;base64,QUJD"}},
      {"type":"image_url","image_url":{"url":"data:image/png,QUJD"}},
      {"type":"image_url","image_url":{"url":"data:image/png;base64,"}},
      {"type":"text","text":"   "},
      "bare string part",
      {"type":"image_url","image_url":{"url":7}}
    ]},
    {"role":"user","content":[{"type":"image_url","image_url":{"url":"https://example.com/only.png"}}]},
    {"role":"user","content":"   "},
    {"role":"user"},
    {"content":"no role"},
    "not an object"
  ])");
  // An inline image needs a media type, the base64 mark and some data. Of the image parts only
  // "data:image/png;base64,QUJD" has all three, so the remote address and the incomplete data URLs
  // go. The second message held nothing but a remote image and disappears with it.
  EXPECT_EQ(write_json(mapped_messages(messages, "anthropic-messages")),
            R"([{"role":"user","content":[{"type":"text","text":"look"},)"
            R"({"type":"image","source":{"type":"base64","media_type":"image/png","data":"QUJD"}}]}])");
  EXPECT_EQ(write_json(mapped_messages(messages, "gemini-generate-content")),
            R"([{"role":"user","parts":[{"text":"look"},{"inlineData":{"mimeType":"image/png","data":"QUJD"}}]}])");
  // Here the image URL is passed on as text without being taken apart, so the five textual ones
  // survive, in both the object and the plain string form. Only the numeric url 7 is dropped.
  EXPECT_EQ(write_json(mapped_messages(messages, "openai-responses")),
            R"([{"role":"user","content":[{"type":"input_text","text":"look"},)"
            R"({"type":"input_image","image_url":"data:image/png;base64,QUJD"},)"
            R"({"type":"input_image","image_url":"https://example.com/a.png"},)"
            R"({"type":"input_image","image_url":"data:;base64,QUJD"},)"
            R"({"type":"input_image","image_url":"data:image/png,QUJD"},)"
            R"({"type":"input_image","image_url":"data:image/png;base64,"}]},)"
            R"({"role":"user","content":[{"type":"input_image","image_url":"https://example.com/only.png"}]}])");
  // Input that is not a list maps to an empty list instead of failing.
  EXPECT_EQ(mapped_messages(Json("not a list"), "openai-responses"), Json::array());
}

TEST(MappedMessages, ChatCompletionsKeepsTheListAsGiven) {
  const Json body = body_of(built("vizuvo-chat", "https://h", kTwoTurns));
  EXPECT_EQ(body.at("messages"), kTwoTurns);
  EXPECT_FALSE(body.contains("system"));
}

}  // namespace
}  // namespace velmora
