/*
 * Turns one chat turn into an HTTP request in the wire format of its protocol, and separately
 * sends such a request and reads the reply as JSON. Messages come in the chat-completions shape:
 * that format sends them unchanged, while the other three have each message converted and the
 * system text moved to a field of its own. The protocol is resolved to a format first, and the
 * format then picks the URL, the body layout and the shape of each part.
 */
#include "text/chat_request.h"

#include <cmath>

#include "core/api_error.h"
#include "core/json_pointer.h"
#include "core/text.h"
#include "services/endpoints.h"
#include "services/keyed_request.h"
#include "services/protocols.h"

namespace velmora {
namespace {

// Several protocols share one format, so the code that builds bodies switches on this and not on
// the protocol name.
enum class WireFormat { ChatCompletions, Responses, Anthropic, Gemini };

// None means an unknown protocol, and the callers differ on it: `text_generation_request` refuses,
// while `mapped_messages` leaves the messages as they are.
std::optional<WireFormat> wire_format(std::string_view protocol) {
  if (protocol == protocol::kOpenAiChat || protocol == protocol::kVizuvoChat || protocol == protocol::kSeedanceChat) {
    return WireFormat::ChatCompletions;
  }
  if (protocol == protocol::kOpenAiResponses) return WireFormat::Responses;
  if (protocol == protocol::kAnthropicMessages) return WireFormat::Anthropic;
  if (protocol == protocol::kGeminiGenerateContent) return WireFormat::Gemini;
  return std::nullopt;
}

struct InlineImage {
  std::string mime_type;
  std::string data;
};

// Anthropic and Gemini take images only inline: "data:<mime>;base64,<data>" with both parts non-empty.
std::optional<InlineImage> base64_data_url(std::string_view url) {
  // For "data:image/png;base64,AAAA", removing the 5-character prefix and splitting at the first
  // comma leaves the header "image/png;base64" and the data "AAAA".
  if (!url.starts_with("data:")) return std::nullopt;
  url.remove_prefix(5);
  const auto comma = url.find(',');
  if (comma == std::string_view::npos) return std::nullopt;
  std::string_view header = url.substr(0, comma);
  const std::string_view data = url.substr(comma + 1);
  constexpr std::string_view kBase64 = ";base64";
  // The size comparison catches "data:;base64,AAAA", whose header is the suffix alone and names no
  // type. The data is only checked for being non-empty, not for being valid base64.
  if (!header.ends_with(kBase64) || header.size() == kBase64.size() || data.empty()) return std::nullopt;
  header.remove_suffix(kBase64.size());
  return InlineImage{std::string(header), std::string(data)};
}

// The default case serves Gemini, whose text parts carry no `type`. Chat-completions messages are
// never converted, so that format does not get here.
Json text_part(WireFormat format, std::string text) {
  switch (format) {
    case WireFormat::Responses: return Json{{"type", "input_text"}, {"text", std::move(text)}};
    case WireFormat::Anthropic: return Json{{"type", "text"}, {"text", std::move(text)}};
    default: return Json{{"text", std::move(text)}};
  }
}

// Responses takes any URL as it is, remote or inline. For the other two a URL that is not a base64
// data URL gives none, and the caller drops the part.
std::optional<Json> image_part(WireFormat format, const std::string& url) {
  if (format == WireFormat::Responses) return Json{{"type", "input_image"}, {"image_url", url}};
  auto image = base64_data_url(url);
  if (!image) return std::nullopt;
  if (format == WireFormat::Anthropic) {
    return Json{{"type", "image"},
                {"source", {{"type", "base64"}, {"media_type", std::move(image->mime_type)}, {"data", std::move(image->data)}}}};
  }
  return Json{{"inlineData", {{"mimeType", std::move(image->mime_type)}, {"data", std::move(image->data)}}}};
}

// One input part in the protocol's shape; a part with usable text is a text part even when it also holds an
// image.
std::optional<Json> mapped_message_part(WireFormat format, const Json& part) {
  if (part.is_object()) {
    const auto text = part.find("text");
    if (text != part.end() && text->is_string() && !is_blank(text->get_ref<const std::string&>())) {
      return text_part(format, std::string(trim(text->get_ref<const std::string&>())));
    }
  }
  // Accepts both {"image_url":{"url":"..."}} and {"image_url":"..."}. The deeper place must be
  // tried first: the shorter pointer also matches the object form and would then fail the string
  // check.
  const Json* url = json_pointer_value(part, "/image_url/url");
  if (url == nullptr) url = json_pointer_value(part, "/image_url");
  if (url == nullptr || !url->is_string()) return std::nullopt;
  return image_part(format, url->get<std::string>());
}

// Every role except "assistant" becomes "user"; system messages are filtered out before this is
// called.
std::string_view mapped_role(WireFormat format, std::string_view role) {
  if (role == "assistant") return format == WireFormat::Gemini ? "model" : "assistant";
  return "user";
}

// Leaves out system messages, messages without a string role or any content, and those with no
// part that converts. The result can therefore be shorter than the input, and neighbouring
// messages may end up with the same role.
Json mapped_messages_in(const Json& messages, WireFormat format) {
  Json mapped = Json::array();
  if (!messages.is_array()) return mapped;
  for (const Json& message : messages) {
    if (!message.is_object()) continue;
    const auto role = message.find("role");
    if (role == message.end() || !role->is_string() || *role == "system") continue;
    const auto content = message.find("content");
    if (content == message.end()) continue;
    Json parts = Json::array();
    auto add = [&](const Json& part) {
      if (auto converted = mapped_message_part(format, part)) parts.push_back(std::move(*converted));
    };
    if (content->is_array()) {
      for (const Json& part : *content) add(part);
    } else {
      // Wraps plain string content as a text part so that it gets the same trimming and blank
      // check as array content. Other content, such as null, becomes an empty text that does not
      // convert, and the message is dropped below.
      add(Json{{"type", "text"}, {"text", content->is_string() ? content->get<std::string>() : std::string()}});
    }
    if (parts.empty()) continue;
    const std::string_view parts_key = format == WireFormat::Gemini ? "parts" : "content";
    mapped.push_back(Json{{"role", mapped_role(format, role->get_ref<const std::string&>())},
                          {std::string(parts_key), std::move(parts)}});
  }
  return mapped;
}

// JSON has no way to write NaN or infinity, so such a temperature is sent as null.
Json temperature_value(double temperature) { return std::isfinite(temperature) ? Json(temperature) : Json(nullptr); }

}  // namespace

// Joins the string contents of all system messages with a blank line between them and skips blank
// ones: "A", " ", "B" gives "A\n\nB". None, rather than an empty string, tells the request builder
// to leave the system field out.
std::optional<std::string> message_system_text(const Json& messages) {
  if (!messages.is_array()) return std::nullopt;
  std::string joined;
  for (const Json& message : messages) {
    if (!message.is_object()) continue;
    const auto role = message.find("role");
    const auto content = message.find("content");
    if (role == message.end() || *role != "system" || content == message.end() || !content->is_string()) continue;
    const std::string_view text = trim(content->get_ref<const std::string&>());
    if (text.empty()) continue;
    if (!joined.empty()) joined += "\n\n";
    joined += text;
  }
  if (joined.empty()) return std::nullopt;
  return joined;
}

// The chat-completions format and unknown protocols get the array back unchanged, system messages
// included. Input that is not an array gives an empty array for every protocol.
Json mapped_messages(const Json& messages, std::string_view protocol) {
  const auto format = wire_format(protocol);
  if (!format || *format == WireFormat::ChatCompletions) return messages.is_array() ? messages : Json::array();
  return mapped_messages_in(messages, *format);
}

Result<HttpRequest> text_generation_request(const ChatTurn& turn) {
  const auto format = wire_format(turn.protocol);
  if (!format) return fail_message("不支持的对话接口协议。");
  // Trimmed once here because the name goes into the body for three formats and into the URL for
  // Gemini.
  const std::string model(trim(turn.model));
  const auto system_text = message_system_text(turn.messages);
  std::string url;
  Json body;
  switch (*format) {
    case WireFormat::ChatCompletions:
      // `system_text` is not used in this branch: the system messages are still inside `messages`,
      // and adding the text again would send it twice.
      url = chat_completions_url(turn.base_url);
      body = Json{{"model", model},
                  {"stream", false},
                  {"temperature", temperature_value(turn.temperature)},
                  {"max_tokens", turn.token_limit},
                  {"messages", turn.messages}};
      break;
    case WireFormat::Responses:
      url = openai_responses_url(turn.base_url);
      body = Json{{"model", model},
                  {"store", false},
                  {"temperature", temperature_value(turn.temperature)},
                  {"max_output_tokens", turn.token_limit},
                  {"input", mapped_messages_in(turn.messages, *format)}};
      // The conversion above has removed the system messages, so without this field their text
      // would be lost. It is set only when there is text, which keeps an empty or null value out
      // of the body.
      if (system_text) body["instructions"] = *system_text;
      break;
    case WireFormat::Anthropic:
      url = anthropic_messages_url(turn.base_url);
      body = Json{{"model", model},
                  {"max_tokens", turn.token_limit},
                  {"temperature", temperature_value(turn.temperature)},
                  {"messages", mapped_messages_in(turn.messages, *format)}};
      if (system_text) body["system"] = *system_text;
      break;
    case WireFormat::Gemini:
      url = gemini_generate_content_url(turn.base_url, model);
      body = Json{{"contents", mapped_messages_in(turn.messages, *format)},
                  {"generationConfig",
                   {{"maxOutputTokens", turn.token_limit}, {"temperature", temperature_value(turn.temperature)}}}};
      // Gemini expects the system text in the same parts layout as a message, so it is wrapped as
      // a list with a single text part.
      if (system_text) body["systemInstruction"] = Json{{"parts", Json::array({Json{{"text", *system_text}}})}};
      break;
  }
  HttpRequest request = provider_json_request(HttpMethod::Post, std::move(url), turn.protocol, turn.api_key);
  request.headers.push_back({"Content-Type", "application/json"});
  request.body = write_json(body);
  return request;
}

Result<Json> send_chat_request(const HttpClient& client, const HttpRequest& request) {
  const HttpResponse response = VL_TRY(client.send(request));
  // A reply that is not JSON becomes an empty object before the status is looked at, so a failure
  // still yields an API error built from its status. With a success status the caller receives
  // that empty object, in which the answer reader finds no text.
  Json body = response.json().value_or(Json::object());
  if (!response.is_success()) return fail(api_error(response.status, body));
  return body;
}

}  // namespace velmora
