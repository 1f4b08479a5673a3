#include "shell/page_call.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <system_error>

#include "core/fs.h"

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

bool is_json_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::size_t skip_space(std::string_view text, std::size_t at) {
  while (at < text.size() && is_json_space(text[at])) ++at;
  return at;
}

// A stored media reference's file, when it names a regular file (after links): the folders, devices and missing
// files a hand-edited project might name grant nothing.
void allow_reference_file(const Json& reference, MediaAllowList& allowed) {
  if (!reference.is_object()) return;
  const auto path = reference.find("path");
  if (path == reference.end() || !path->is_string()) return;
  const auto file = path_from_outside(path->get_ref<const std::string&>());
  std::error_code error;
  if (file && std::filesystem::is_regular_file(*file, error)) allowed.allow_file(*file);
}

// The members of each object of `list` (when it is one) that hold a reference.
template <typename Visit>
void for_each_object(const Json& list, Visit&& visit) {
  if (!list.is_array()) return;
  for (const Json& entry : list) {
    if (entry.is_object()) visit(entry);
  }
}

const Json& member(const Json& object, std::string_view key) {
  static const Json absent;
  const auto found = object.find(key);
  return found == object.end() ? absent : *found;
}

// Every asset of every edit project in the answer.
void allow_edit_project_assets(const Json& projects, MediaAllowList& allowed) {
  for_each_object(projects, [&](const Json& project) {
    for_each_object(member(project, "assets"), [&](const Json& asset) { allow_reference_file(member(asset, "reference"), allowed); });
  });
}

// The pictures each image work was made from: reusing a work puts them on a new board, which shows them.
void allow_image_work_references(const Json& works, MediaAllowList& allowed) {
  for_each_object(works, [&](const Json& work) {
    for_each_object(member(work, "references"), [&](const Json& reference) { allow_reference_file(reference, allowed); });
  });
}

// What every node of every canvas project holds and shows: its own media and its results.
void allow_canvas_node_media(const Json& projects, MediaAllowList& allowed) {
  for_each_object(projects, [&](const Json& project) {
    for_each_object(member(project, "nodes"), [&](const Json& node) {
      for_each_object(member(node, "references"), [&](const Json& reference) { allow_reference_file(reference, allowed); });
      for_each_object(member(node, "resultOutputs"), [&](const Json& reference) { allow_reference_file(reference, allowed); });
      allow_reference_file(member(node, "resultOutput"), allowed);
    });
  });
}

// For a command whose answer lists stored records that name the user's own files, picked in an earlier run: how
// to find those files in it.
using StoredMediaGrant = void (*)(const Json&, MediaAllowList&);
StoredMediaGrant stored_media_grant(CommandGrant grant) {
  switch (grant) {
    case CommandGrant::ShowProjectAssets: return allow_edit_project_assets;
    case CommandGrant::ShowCanvasNodeMedia: return allow_canvas_node_media;
    case CommandGrant::ShowImageWorkReferences: return allow_image_work_references;
    case CommandGrant::None:
    case CommandGrant::WriteAnsweredPath:
    case CommandGrant::ShowAnsweredFile: return nullptr;
  }
  return nullptr;
}

}  // namespace

std::optional<CallTextParts> split_call_text(std::string_view text) {
  std::size_t at = skip_space(text, 0);
  if (at == text.size() || text[at] != '[') return std::nullopt;
  at = skip_space(text, at + 1);
  if (at == text.size() || text[at] != '"') return std::nullopt;
  const std::size_t name_begin = at;
  for (++at; at < text.size() && text[at] != '"'; ++at) {
    if (text[at] == '\\') ++at;
  }
  if (at >= text.size()) return std::nullopt;
  auto name = parse_json(text.substr(name_begin, at + 1 - name_begin));
  if (!name || !name->is_string()) return std::nullopt;

  CallTextParts parts{name->get<std::string>()};
  at = skip_space(text, at + 1);
  std::size_t end = text.size();
  while (end > at && is_json_space(text[end - 1])) --end;
  if (end == at || text[end - 1] != ']') return std::nullopt;
  if (text[at] == ']') {
    if (at + 1 != end) return std::nullopt;
    parts.arguments_begin = parts.arguments_end = at;
    return parts;
  }
  if (text[at] != ',') return std::nullopt;
  parts.arguments_begin = skip_space(text, at + 1);
  parts.arguments_end = end - 1;
  while (parts.arguments_end > parts.arguments_begin && is_json_space(text[parts.arguments_end - 1])) {
    --parts.arguments_end;
  }
  return parts;
}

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

void ShellOperations::add(std::string name, ShellOperation operation, ShellGrant grant) {
  operations_.insert_or_assign(std::move(name), Entry{std::move(operation), grant});
}

const ShellOperation* ShellOperations::find(std::string_view name) const {
  auto it = operations_.find(std::string(name));
  return it == operations_.end() ? nullptr : &it->second.run;
}

std::vector<ShellOperationDescription> ShellOperations::describe() const {
  std::vector<ShellOperationDescription> described;
  for (const auto& [name, entry] : operations_) described.push_back({name, entry.grant});
  std::ranges::sort(described, {}, &ShellOperationDescription::name);
  return described;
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
  const CommandGrant grant = dispatcher_.grant_of(call.name);
  if (grant == CommandGrant::WriteAnsweredPath) {
    // The film is written by the page itself, so the path this command proposes joins the writable paths.
    answer = [inner = std::move(answer), &scope = write_scope_](CommandAnswer result) {
      if (result.resolved()) {
        auto value = parse_json(result.json);
        if (!value || !value->is_string() || !scope.allow(value->get<std::string>())) {
          result = {CommandAnswer::Outcome::Rejected,
                    write_json(Json(std::string(kExportGrantRefused) + "the path cannot be resolved to one file"))};
        }
      }
      inner(std::move(result));
    };
  }
  if (grant == CommandGrant::ShowAnsweredFile && media_allowed_ != nullptr) {
    answer = [inner = std::move(answer), &allowed = *media_allowed_](CommandAnswer result) {
      if (result.resolved()) {
        const auto value = parse_json(result.json);
        if (value && value->is_object() && value->contains("path") && (*value)["path"].is_string()) {
          allowed.allow_file((*value)["path"].get<std::string>());
        }
      }
      inner(std::move(result));
    };
  }
  if (const auto allow = stored_media_grant(grant); allow != nullptr && media_allowed_ != nullptr) {
    answer = [inner = std::move(answer), allow, &allowed = *media_allowed_](CommandAnswer result) {
      if (result.resolved()) {
        if (const auto projects = parse_json(result.json)) allow(*projects, allowed);
      }
      inner(std::move(result));
    };
  }
  const std::string name = call.name;
  // Every command runs off this thread, so a restart must wait for its answer like any other work.
  if (dispatcher_.path_of(name)) answer = counted(work_, std::move(answer));
  AnswerSink fallback = answer;
  if (!dispatcher_.dispatch_command(name, std::move(call.arguments), std::move(answer))) {
    fallback({CommandAnswer::Outcome::Rejected, command_not_found_text(name)});
  }
}

}  // namespace velmora
