#include "lib/commands.h"

#include <exception>
#include <iostream>

#include "lib/command_table.h"

namespace velmora {
namespace {

constexpr std::string_view kInternalError = "程序内部错误，请重试。";

// Decodes, runs and answers one call. Nothing thrown by a body may escape: the process serves the page for the
// whole session, so a stray exception becomes the internal-error sentence and its detail goes to standard error.
CommandAnswer run_command(const CommandEntry& entry, CommandContext& context, const CallArguments& arguments) {
  Result<Json> result = fail_message(std::string(kInternalError));
  try {
    result = entry.run(context, Arguments(entry.name, arguments));
  } catch (const std::exception& ex) {
    std::cerr << "command " << entry.name << " failed unexpectedly: " << ex.what() << '\n';
  } catch (...) {
    std::cerr << "command " << entry.name << " failed unexpectedly\n";
  }
  if (!result) return {CommandAnswer::Outcome::Rejected, app_error_to_ipc_error(result.error())};
  return {CommandAnswer::Outcome::Resolved, write_json(*result)};
}

}  // namespace

CommandDispatcher::CommandDispatcher(std::shared_ptr<AppState> state, std::shared_ptr<TaskPool> pool,
                                     std::function<void(std::string_view, const Json&)> emit)
    : CommandDispatcher(std::move(state), std::move(pool), std::move(emit), command_table()) {}

CommandDispatcher::CommandDispatcher(std::shared_ptr<AppState> state, std::shared_ptr<TaskPool> pool,
                                     std::function<void(std::string_view, const Json&)> emit,
                                     std::span<const CommandEntry> table)
    : state_(std::move(state)),
      pool_(std::move(pool)),
      in_call_order_(std::make_shared<OrderedLane>(pool_)),
      ordered_(std::make_shared<OrderedLane>(pool_)),
      emit_(std::move(emit)) {
  // Names are matched exactly: byte for byte, no trimming, no case folding.
  for (const auto& entry : table) index_.emplace(entry.name, &entry);
}

const CommandEntry* CommandDispatcher::find(std::string_view name) const {
  auto it = index_.find(name);
  return it == index_.end() ? nullptr : it->second;
}

bool CommandDispatcher::dispatch_command(std::string_view name, CallArguments arguments, AnswerSink answer) {
  const CommandEntry* entry = find(name);
  if (!entry) return false;
  // The task keeps the state alive on its own, so an answer can still be sent while the program shuts down.
  auto task = [entry, state = state_, emit = emit_, arguments = std::move(arguments), answer = std::move(answer)] {
    CommandContext context{*state, emit};
    answer(run_command(*entry, context, arguments));
  };
  switch (entry->path) {
    case CommandPath::Sync: in_call_order_->post(std::move(task)); break;
    case CommandPath::Ordered: ordered_->post(std::move(task)); break;
    case CommandPath::Async: pool_->spawn(std::move(task)); break;
  }
  return true;
}

std::optional<CommandPath> CommandDispatcher::path_of(std::string_view name) const {
  const CommandEntry* entry = find(name);
  if (!entry) return std::nullopt;
  return entry->path;
}

CommandGrant CommandDispatcher::grant_of(std::string_view name) const {
  const CommandEntry* entry = find(name);
  return entry ? entry->grant : CommandGrant::None;
}

bool CommandDispatcher::finish_sync_commands(std::chrono::milliseconds bound) {
  return in_call_order_->wait_until_idle(bound);
}

std::string command_not_found_text(std::string_view name) {
  return write_json(Json("Command " + std::string(name) + " not found"));
}

const std::vector<std::string_view>& command_names() {
  static const auto names = [] {
    std::vector<std::string_view> out;
    for (const auto& entry : command_table()) out.push_back(entry.name);
    return out;
  }();
  return names;
}

}  // namespace velmora
