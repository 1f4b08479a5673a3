#pragma once

// Scripted chat-completions answers that call tools, as OpenAI-compatible services send them: the assistant
// message carries "tool_calls" (each with an id, the function's name and its arguments as JSON text) and a null
// content. Queue them with FakeModelServices::enqueue on the chat-completions path.

#include <optional>
#include <string>
#include <vector>

#include "support/loopback_http_server.h"

namespace velmora::testing {

struct FakeToolCall {
  std::optional<std::string> id;  // absent: the call carries no "id"
  std::string name = "felo_search";
  std::optional<std::string> arguments;  // the JSON text; absent: the call carries no "arguments"
};

// A call of the search tool with the query as its only argument.
FakeToolCall fake_search_call(std::string id, std::string_view query);

ScriptedResponse fake_tool_call_completion(const std::vector<FakeToolCall>& calls);

// A plain chat-completions answer with the given text, for queues that mix both.
ScriptedResponse fake_text_completion(std::string_view text);

}  // namespace velmora::testing
