/*
 * Finds the answer text in a chat response body, with the protocol deciding where to look. Apart
 * from Gemini, which has its own reader, each place found is walked recursively into trimmed
 * fragments that are then joined by line feeds. Blank text counts as no answer at every step, and
 * this is what lets the search move on to the next place.
 */
#include "text/chat_answer.h"

#include <array>

#include "core/json_pointer.h"
#include "core/text.h"
#include "services/protocols.h"

namespace velmora {
namespace {

// The order sets the order of the output and is no choice between members:
// {"text":"t","content":"c"} gives "t\nc".
constexpr std::array<std::string_view, 7> kTextMembers = {"text",  "content", "output_text", "value",
                                                          "message", "parts", "response"};

constexpr std::array<std::string_view, 5> kImageTypes = {"image", "image_url", "inlineData", "input_image",
                                                         "inline_data"};

// Where the chat-completions family and its relays put the answer, most specific first.
constexpr std::array<std::string_view, 17> kAnswerPointers = {
    "/choices/0/message/content",
    "/choices/0/message/reasoning_content",
    "/choices/0/text",
    "/data/choices/0/message/content",
    "/data/choices/0/text",
    "/result/choices/0/message/content",
    "/result/choices/0/text",
    "/output_text",
    "/data/output_text",
    "/result/output_text",
    "/text",
    "/data/text",
    "/data/content",
    "/result/text",
    "/result/content",
    "/response",
    "/result/response",
};

// An object without a string `type` does not count as an image, so its text members are still
// read.
bool is_image_typed(const Json& object) {
  const auto type = object.find("type");
  if (type == object.end() || !type->is_string()) return false;
  for (std::string_view image_type : kImageTypes) {
    if (*type == image_type) return true;
  }
  return false;
}

// Strings end the recursion, while numbers, booleans and null add nothing. An image-typed object
// is skipped with everything beneath it, so a caption inside it never reaches the answer.
void collect_fragments(const Json& value, std::vector<std::string>& fragments) {
  if (value.is_string()) {
    const std::string_view text = trim(value.get_ref<const std::string&>());
    if (!text.empty()) fragments.emplace_back(text);
  } else if (value.is_array()) {
    for (const Json& element : value) collect_fragments(element, fragments);
  } else if (value.is_object() && !is_image_typed(value)) {
    for (std::string_view member : kTextMembers) {
      const auto found = value.find(std::string(member));
      if (found != value.end()) collect_fragments(*found, fragments);
    }
  }
}

// Trims again because Gemini texts arrive here raw. The separator goes in only after some text, so
// blank entries leave no empty lines: "p1", " ", "p2" gives "p1\np2".
std::optional<std::string> joined_lines(const std::vector<std::string>& texts) {
  std::string joined;
  for (const std::string& text : texts) {
    const std::string_view trimmed = trim(text);
    if (trimmed.empty()) continue;
    if (!joined.empty()) joined += '\n';
    joined += trimmed;
  }
  if (joined.empty()) return std::nullopt;
  return joined;
}

// A missing member and a member without text give the same result, so a caller can simply try
// another member.
std::optional<std::string> join_member(const Json& body, std::string_view member) {
  if (!body.is_object()) return std::nullopt;
  const auto found = body.find(std::string(member));
  if (found == body.end()) return std::nullopt;
  return join_response_text(*found);
}

// Takes the direct `text` strings of the parts of every candidate, not just the first, and keeps
// repeated texts. A candidate without a parts array is passed over and the rest are still read.
std::optional<std::string> gemini_answer(const Json& body) {
  const Json* candidates = json_pointer_value(body, "/candidates");
  if (!body.is_object() || candidates == nullptr || !candidates->is_array()) return std::nullopt;
  std::vector<std::string> texts;
  for (const Json& candidate : *candidates) {
    const Json* parts = json_pointer_value(candidate, "/content/parts");
    if (parts == nullptr || !parts->is_array()) continue;
    for (const Json& part : *parts) {
      const Json* text = json_pointer_value(part, "/text");
      if (text != nullptr && text->is_string()) texts.push_back(text->get<std::string>());
    }
  }
  return joined_lines(texts);
}

}  // namespace

std::vector<std::string> response_text_fragments(const Json& value) {
  std::vector<std::string> fragments;
  collect_fragments(value, fragments);
  return fragments;
}

std::optional<std::string> join_response_text(const Json& value) { return joined_lines(response_text_fragments(value)); }

std::optional<std::string> provider_text_response_content(std::string_view protocol, const Json& body) {
  if (protocol == protocol::kGeminiGenerateContent) return gemini_answer(body);
  if (protocol == protocol::kAnthropicMessages) return join_member(body, "content");
  if (protocol == protocol::kOpenAiResponses) {
    // An empty `output_text` gives none here, so the text is then gathered from the `output`
    // items.
    if (auto answer = join_member(body, "output_text")) return answer;
    return join_member(body, "output");
  }
  // Reached by every protocol not handled above, unknown ones included. The first place with
  // usable text wins: if `content` is null and `reasoning_content` is " thought ", the answer is
  // "thought".
  for (std::string_view pointer : kAnswerPointers) {
    const Json* value = json_pointer_value(body, pointer);
    if (value == nullptr) continue;
    if (auto answer = join_response_text(*value)) return answer;
  }
  return std::nullopt;
}

}  // namespace velmora
