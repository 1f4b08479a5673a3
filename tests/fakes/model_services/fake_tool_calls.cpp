/*
 * Builds HTTP 200 chat-completions answers from plain values. The public builders make only the
 * assistant message and hand it to one shared wrapper, which adds the envelope and the finish
 * reason.
 */
#include "fakes/model_services/fake_tool_calls.h"

#include "core/json.h"

namespace velmora::testing {
namespace {

ScriptedResponse completion(Json message, std::string_view finish_reason) {
  const Json body{{"id", "chatcmpl-fake"},
                  {"object", "chat.completion"},
                  {"choices", Json::array({Json{{"index", 0}, {"message", std::move(message)},
                                                {"finish_reason", finish_reason}}})}};
  return ScriptedResponse{200, {{"Content-Type", "application/json"}}, write_json(body)};
}

}  // namespace

FakeToolCall fake_search_call(std::string id, std::string_view query) {
  // The query object becomes text here and is escaped again with the whole body, so the arguments
  // arrive as a string holding JSON, not as a nested object.
  return FakeToolCall{std::move(id), "felo_search", write_json(Json{{"query", query}})};
}

ScriptedResponse fake_tool_call_completion(const std::vector<FakeToolCall>& calls) {
  Json tool_calls = Json::array();
  for (const FakeToolCall& call : calls) {
    Json function{{"name", call.name}};
    // An absent value leaves its key out instead of writing null; the same holds for the id below.
    if (call.arguments) function["arguments"] = *call.arguments;
    Json entry{{"type", "function"}, {"function", std::move(function)}};
    if (call.id) entry["id"] = *call.id;
    tool_calls.push_back(std::move(entry));
  }
  return completion(Json{{"role", "assistant"}, {"content", nullptr}, {"tool_calls", std::move(tool_calls)}},
                    "tool_calls");
}

ScriptedResponse fake_text_completion(std::string_view text) {
  return completion(Json{{"role", "assistant"}, {"content", text}}, "stop");
}

}  // namespace velmora::testing
