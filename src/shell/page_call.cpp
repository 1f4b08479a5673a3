#include "shell/page_call.h"

#include <memory>

namespace velmora {
namespace {

constexpr std::string_view kShellOperationPrefix = "plugin:";
constexpr std::string_view kFileWritePrefix = "plugin:fs|";

// The answer, with the work counted as running until it is given.
AnswerSink counted(WorkInFlight* work, AnswerSink answer) {
  if (!work) return answer;
  auto ticket = std::make_shared<WorkInFlight::Ticket>(work->begin());
  return [ticket, inner = std::move(answer)](CommandAnswer result) {
    inner(std::move(result));
    ticket->finish();
  };
}

// Program commands take JSON only; a binary member reaches them as the array of numbers the page would
// otherwise have sent.
void merge_attachments(PageCall& call) {
  if (call.attachments.empty()) return;
  auto* object = std::get_if<Json>(&call.arguments);
  if (!object || !object->is_object()) return;
  for (auto& [key, bytes] : call.attachments) (*object)[key] = Json(bytes);
  call.attachments.clear();
}

}  // namespace

CommandAnswer resolved_answer(const Json& value) { return {CommandAnswer::Outcome::Resolved, write_json(value)}; }

CommandAnswer rejected_answer(std::string_view text) {
  return {CommandAnswer::Outcome::Rejected, write_json(Json(std::string(text)))};
}

std::string encode_reply(const CommandAnswer& answer) { return (answer.resolved() ? "r" : "e") + answer.json; }

void answer_with(const AnswerSink& answer, const Result<Json>& result) {
  if (result) {
    answer(resolved_answer(*result));
  } else {
    answer({CommandAnswer::Outcome::Rejected, app_error_to_ipc_error(result.error())});
  }
}

void ShellOperations::add(std::string name, ShellOperation operation) {
  operations_.insert_or_assign(std::move(name), std::move(operation));
}

const ShellOperation* ShellOperations::find(std::string_view name) const {
  auto it = operations_.find(std::string(name));
  return it == operations_.end() ? nullptr : &it->second;
}

void CallRouter::route(PageCall call, AnswerSink answer) {
  if (call.name.starts_with(kShellOperationPrefix)) {
    if (const ShellOperation* operation = operations_.find(call.name)) {
      if (call.name.starts_with(kFileWritePrefix)) answer = counted(work_, std::move(answer));
      (*operation)(call, std::move(answer));
    } else {
      answer({CommandAnswer::Outcome::Rejected, command_not_found_text(call.name)});
    }
    return;
  }

  merge_attachments(call);
  if (call.name == kExportPathCommand) {
    // The film is written by the page itself, so the path this command proposes joins the writable paths.
    answer = [inner = std::move(answer), &scope = write_scope_](CommandAnswer result) {
      if (result.resolved()) {
        auto value = parse_json(result.json);
        if (value && value->is_string()) scope.allow(value->get<std::string>());
      }
      inner(std::move(result));
    };
  }
  const std::string name = call.name;
  if (dispatcher_.path_of(name) == CommandPath::Async) answer = counted(work_, std::move(answer));
  AnswerSink fallback = answer;
  if (!dispatcher_.dispatch_command(name, std::move(call.arguments), std::move(answer))) {
    fallback({CommandAnswer::Outcome::Rejected, command_not_found_text(name)});
  }
}

}  // namespace velmora
