#pragma once

// The answer text of a chat model, read out of the answer body of any of the chat protocols. Relays wrap the
// common shapes in "data" or "result" envelopes, so the chat-completions family is read through a fixed list of
// places. Nothing here fails: a body without text gives no answer, and the caller says what that means.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"

namespace velmora {

// The non-blank texts in a value, trimmed, in document order. Objects contribute their text members (text,
// content, output_text, value, message, parts, response, in that order); image parts contribute nothing.
std::vector<std::string> response_text_fragments(const Json& value);

// The fragments joined by line feeds; none when there are none.
std::optional<std::string> join_response_text(const Json& value);

std::optional<std::string> provider_text_response_content(std::string_view protocol, const Json& body);

}  // namespace velmora
