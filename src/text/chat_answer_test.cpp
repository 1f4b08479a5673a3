/*
 * Feeds small JSON bodies to the answer reader and compares the text it finds. One table covers
 * the protocols with their usual and wrapped shapes, a second test covers bodies in which no
 * protocol should find an answer, and the last calls the fragment walk directly to pin down its
 * order.
 */
#include "text/chat_answer.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

// An `answer` of nullopt means that no text may be found, which is different from an empty string.
struct AnswerCase {
  std::string_view protocol;
  const char* body;
  std::optional<std::string> answer;
};

TEST(ProviderTextResponseContent, ReadsEachProtocolsShape) {
  // Several rows hold two candidate texts to fix which one wins: null or blank content falls
  // through to the reasoning text, and a top-level "text" beats the one under "data". The Gemini
  // row repeats p1 and p2 to show that repeats across candidates are kept.
  const AnswerCase cases[] = {
      {"openai-chat", R"({"choices":[{"message":{"content":null,"reasoning_content":" thought "}}]})", "thought"},
      {"openai-chat", R"({"choices":[{"message":{"content":"  ","reasoning_content":"r"}}]})", "r"},
      {"seedance-chat",
       R"({"choices":[{"message":{"content":[{"type":"text","text":" A "},{"type":"image_url","text":"no"},)"
       R"({"type":"text","text":"B"}]}}]})",
       "A\nB"},
      {"vizuvo-chat", R"({"data":{"choices":[{"text":"relay"}]}})", "relay"},
      {"auto-chat", R"({"result":{"response":"wrapped"}})", "wrapped"},
      {"openai-chat", R"({"text":"first","data":{"text":"second"}})", "first"},
      {"openai-chat", R"({"choices":[{"message":{"content":{"text":"t","content":"c"}}}]})", "t\nc"},
      {"openai-chat", R"({"choices":[{"message":{"content":""}}],"response":"later"})", "later"},
      {"gemini-generate-content",
       R"({"candidates":[{"content":{"parts":[{"text":"p1"},{"text":" "},{"text":"p2"}]}},)"
       R"({"content":{"parts":[{"text":"p1"},{"text":""},{"text":"p2"}]}}]})",
       "p1\np2\np1\np2"},
      {"gemini-generate-content", R"({"choices":[{"message":{"content":"x"}}]})", std::nullopt},
      {"anthropic-messages", R"({"content":[{"type":"tool_use","id":"t","input":{}}]})", std::nullopt},
      {"anthropic-messages", R"({"content":[{"type":"text","text":"hi"}]})", "hi"},
      {"openai-responses",
       R"({"output_text":"","output":[{"type":"message","content":[{"type":"output_text","text":"o"}]}]})", "o"},
      {"openai-responses", R"({"output_text":"direct","output":[]})", "direct"},
  };
  // The protocol and body are printed on failure because all rows share this one assertion.
  for (const auto& c : cases) {
    EXPECT_EQ(provider_text_response_content(c.protocol, parse_json(c.body).value()), c.answer)
        << c.protocol << " " << c.body;
  }
}

TEST(ProviderTextResponseContent, BodiesWithoutTextGiveNoAnswerUnderEveryProtocol) {
  for (std::string_view protocol : {"openai-chat", "openai-responses", "anthropic-messages", "gemini-generate-content"}) {
    // The fragment walk would find text in ["text"] and "just text", so these bodies prove that
    // the reader looks only in named places and never walks the whole body.
    for (const char* body : {"{}", "[]", R"(["text"])", R"("just text")", "null", "42"}) {
      EXPECT_EQ(provider_text_response_content(protocol, parse_json(body).value()), std::nullopt)
          << protocol << " " << body;
    }
  }
}

TEST(ResponseTextFragments, WalksTextMembersInTheirFixedOrder) {
  // The body lists "response" first, yet it comes out last, because the fixed member order
  // decides. "content" adds nothing, as it holds only an image part, a number, null and a boolean,
  // and "other" is not a text member.
  const Json value = parse_json(R"({"response":"r","text":"t","parts":[{"value":"v"}],"other":"x",)"
                                R"("content":[{"type":"inlineData","text":"img"},7,null,true]})")
                         .value();
  EXPECT_EQ(response_text_fragments(value), (std::vector<std::string>{"t", "v", "r"}));
  EXPECT_EQ(join_response_text(Json::array({" ", ""})), std::nullopt);
}

}  // namespace
}  // namespace velmora
