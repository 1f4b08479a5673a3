#pragma once

// One turn of conversation with a text or vision model. Callers speak one message format, the chat-completions
// list ({role, content} where content is text or a list of text and image parts); the builder turns it into the
// request of the service's wire protocol and returns it unsent.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.h"
#include "core/http_client.h"
#include "core/json.h"

namespace velmora {

struct ChatTurn {
  std::string_view base_url;
  std::string_view api_key;
  std::string_view protocol;  // one of the six chat protocols; automatic ones are resolved before this
  std::string_view model;
  double temperature = 0;  // a value that is not finite is sent as null
  const Json& messages;
  std::uint32_t token_limit = 0;
};

// The POST of one turn, with the protocol's URL, key header and JSON body. A protocol other than the six chat
// protocols is refused with "不支持的对话接口协议。".
Result<HttpRequest> text_generation_request(const ChatTurn& turn);

// Sends a prepared chat request and reads its answer body: a body that is not JSON reads as an empty object, a
// status outside 2xx becomes the user's sentence for that refusal, and a request without an answer is a
// network error.
Result<Json> send_chat_request(const HttpClient& client, const HttpRequest& request);

// The text of the system messages (string contents only, trimmed, blank ones dropped), joined by a blank line.
std::optional<std::string> message_system_text(const Json& messages);

// The messages in the shape of the Responses, Anthropic or Gemini protocol: system messages left out (their
// text travels apart), parts converted, unusable parts and emptied messages dropped.
Json mapped_messages(const Json& messages, std::string_view protocol);

}  // namespace velmora
