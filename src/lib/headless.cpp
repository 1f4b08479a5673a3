/*
 * Turns a command that may answer later into a blocking call: the arguments are parsed, the
 * command is dispatched, and the calling thread drains its queue until the answer lands there or
 * time runs out. Events emitted meanwhile are collected under a lock.
 */
#include "lib/headless.h"

#include <optional>

#include "lib/command_table.h"

namespace velmora {

HeadlessCaller::HeadlessCaller(std::shared_ptr<AppState> state) : HeadlessCaller(std::move(state), command_table()) {}

HeadlessCaller::HeadlessCaller(std::shared_ptr<AppState> state, std::span<const CommandEntry> table)
    : state_(std::move(state)),
      pool_(std::make_shared<TaskPool>()),
      dispatcher_(
          state_, pool_,
          [this](std::string_view event, const Json& payload) {
            std::lock_guard lock(events_mutex_);
            events_.emplace_back(std::string(event), payload);
          },
          table) {}

CommandAnswer HeadlessCaller::call(std::string_view name, std::string_view arguments_json,
                                   std::chrono::milliseconds timeout) {
  auto arguments = parse_json(arguments_json);
  if (!arguments) return {CommandAnswer::Outcome::Rejected, app_error_to_ipc_error(arguments.error())};

  // Shared with the callback, so an answer that comes after the time-out still has a place to be
  // written.
  auto answer = std::make_shared<std::optional<CommandAnswer>>();
  auto post = main_.poster();
  const bool known = dispatcher_.dispatch_command(name, std::move(*arguments), [answer, post](CommandAnswer a) {
    post([answer, a = std::move(a)]() mutable { *answer = std::move(a); });
  });
  if (!known) return {CommandAnswer::Outcome::Rejected, command_not_found_text(name)};
  // The posted answer is stored by this thread while it drains the queue, so reading it needs no
  // lock.
  if (!main_.run_until([&] { return answer->has_value(); }, timeout)) {
    return {CommandAnswer::Outcome::Rejected, write_json(Json("no answer within the time-out"))};
  }
  return std::move(**answer);
}

std::vector<std::pair<std::string, Json>> HeadlessCaller::events() const {
  std::lock_guard lock(events_mutex_);
  return events_;
}

}  // namespace velmora
