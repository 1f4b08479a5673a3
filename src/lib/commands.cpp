#include "lib/commands.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <optional>
#include <sstream>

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

std::string_view path_name(CommandPath path) {
  switch (path) {
    case CommandPath::Sync: return "sync";
    case CommandPath::Ordered: return "ordered";
    case CommandPath::Async: return "async";
    case CommandPath::Keychain: return "keychain";
  }
  return "?";
}

// With VELMORA_COMMAND_TIMING=<milliseconds> set, a command that took at least that long from its call to its
// answer (its wait for the lane included) is written to standard error with both parts, so one stuck behind
// another shows which one held the lane; 0 writes every command. Only the name is written, never arguments.
std::optional<std::chrono::milliseconds> command_timing_threshold() {
  static const std::optional<std::chrono::milliseconds> threshold = []() -> std::optional<std::chrono::milliseconds> {
    const char* value = std::getenv("VELMORA_COMMAND_TIMING");
    if (!value || !*value) return std::nullopt;
    char* end = nullptr;
    const long ms = std::strtol(value, &end, 10);
    return std::chrono::milliseconds(*end == '\0' && ms > 0 ? ms : 0);
  }();
  return threshold;
}

void note_command_timing(const CommandEntry& entry, std::chrono::steady_clock::time_point posted,
                         std::chrono::steady_clock::time_point started) {
  using std::chrono::duration_cast;
  using std::chrono::milliseconds;
  const auto threshold = command_timing_threshold();
  const auto finished = std::chrono::steady_clock::now();
  if (!threshold || finished - posted < *threshold) return;
  std::ostringstream line;
  line << "command " << entry.name << " (" << path_name(entry.path) << "): waited "
       << duration_cast<milliseconds>(started - posted).count() << " ms, ran "
       << duration_cast<milliseconds>(finished - started).count() << " ms\n";
  std::cerr << line.str();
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
      keychain_(std::make_shared<OrderedLane>(pool_)),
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
  auto task = [entry, state = state_, emit = emit_, arguments = std::move(arguments), answer = std::move(answer),
               posted = std::chrono::steady_clock::now()] {
    const auto started = std::chrono::steady_clock::now();
    CommandContext context{*state, emit};
    CommandAnswer result = run_command(*entry, context, arguments);
    note_command_timing(*entry, posted, started);
    answer(std::move(result));
  };
  switch (entry->path) {
    case CommandPath::Sync: in_call_order_->post(std::move(task)); break;
    case CommandPath::Ordered: ordered_->post(std::move(task)); break;
    case CommandPath::Async: pool_->spawn(std::move(task)); break;
    case CommandPath::Keychain: keychain_->post(std::move(task)); break;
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
  const auto deadline = std::chrono::steady_clock::now() + bound;
  const bool saves_done = in_call_order_->wait_until_idle(bound);
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  const bool keys_done = keychain_->wait_until_idle(std::max(left, std::chrono::milliseconds(0)));
  return saves_done && keys_done;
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
