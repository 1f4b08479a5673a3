#pragma once

// The command surface: every call of the page arrives here as a name and a JSON object of arguments and is
// answered exactly once, with a JSON value or with a rejection that is always a bare JSON string.

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <unordered_map>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/json.h"
#include "core/runtime.h"

namespace velmora {

struct AppState;
struct CommandEntry;

// Sync: one at a time in call order, each answered before the next starts, as the page expects of a save and
// the read after it; they run on a lane of their own off the calling thread, since every one of them reads
// files, a database or the keychain and the window must not wait for that. Async: on a worker of the pool,
// concurrently with others. Ordered: on a worker, one at a time in call order, on another lane, for commands
// that must not overlap and may take long (a document read, a project package), so they never hold up the
// Sync lane. Keychain: the same rule on a third lane, for the commands whose work is the service keys in the
// keychain: a Secret Service slow to answer (busy, or waiting on an unlock prompt the user has not seen) then
// holds up other key commands, not the settings saves, works and templates on the Sync lane (only a key being
// stored or removed keeps the settings row for the check that its service is saved). The page waits for a key
// command's answer before the save that follows it, so the two lanes need no order between them.
enum class CommandPath { Sync, Async, Ordered, Keychain };

// What a successful answer lets the page do next. The shell grants it as the answer passes, so the rights a
// command hands the page are declared with the command itself and can be read from the command surface.
enum class CommandGrant {
  None,
  WriteAnsweredPath,  // the answer is a file the page then writes itself (the edited film)
  ShowAnsweredFile,   // the answer's `path` is a file just written for the page to show
  ShowProjectAssets,  // the answered edit projects name the user's own files, picked in an earlier run
  ShowCanvasNodeMedia,      // the answered canvas projects' nodes hold such files, shown again on the board
  ShowImageWorkReferences,  // the answered image works name the pictures each was made from, reused on a board
};

struct CommandAnswer {
  enum class Outcome { Resolved, Rejected };
  Outcome outcome;
  std::string json;  // compact JSON of the value, or the rejection as a JSON string

  bool resolved() const { return outcome == Outcome::Resolved; }
};

// Called exactly once per dispatched call, from a worker thread.
using AnswerSink = std::function<void(CommandAnswer)>;

// The arguments as the shell delivers them: a JSON object, raw bytes that no command accepts, or the JSON text
// of the arguments object left unparsed for a command that reads it as it parses (see `reads_argument_text`).
struct RawBytes {
  std::vector<unsigned char> bytes;
};
struct ArgumentText {
  std::string json;
};
using CallArguments = std::variant<Json, RawBytes, ArgumentText>;

// Whether the command reads its arguments from their JSON text itself, so the shell should not parse them
// into a tree first: pasted images arrive as one JSON number per byte.
bool reads_argument_text(std::string_view command);

// What a command body may use besides its arguments.
struct CommandContext {
  AppState& state;
  // Emits a named event to the page; may be called from any thread.
  std::function<void(std::string_view event, const Json& payload)> emit;
};

class CommandDispatcher {
 public:
  CommandDispatcher(std::shared_ptr<AppState> state, std::shared_ptr<TaskPool> pool,
                    std::function<void(std::string_view, const Json&)> emit);
  // Serves another table; tests use it to reach the boundary rules with bodies of their own.
  CommandDispatcher(std::shared_ptr<AppState> state, std::shared_ptr<TaskPool> pool,
                    std::function<void(std::string_view, const Json&)> emit, std::span<const CommandEntry> table);

  // Returns false when the name is not one of the program's commands; the caller then rejects the call with
  // `command_not_found_text`. Every command is answered later, from a worker; none runs on the calling thread.
  bool dispatch_command(std::string_view name, CallArguments arguments, AnswerSink answer);

  std::optional<CommandPath> path_of(std::string_view name) const;
  // None for a name that is no command.
  CommandGrant grant_of(std::string_view name) const;

  // Waits, for at most `bound`, until the Sync and Keychain commands called so far have answered: the program
  // ends only after a save or a key the page asked for, as it did when those commands ran on the window's thread.
  bool finish_sync_commands(std::chrono::milliseconds bound);

 private:
  const CommandEntry* find(std::string_view name) const;

  std::unordered_map<std::string_view, const CommandEntry*> index_;
  std::shared_ptr<AppState> state_;
  std::shared_ptr<TaskPool> pool_;
  std::shared_ptr<OrderedLane> in_call_order_;  // the Sync commands
  std::shared_ptr<OrderedLane> ordered_;
  std::shared_ptr<OrderedLane> keychain_;
  std::function<void(std::string_view, const Json&)> emit_;
};

// The shell's own rejection for an unknown name: "Command {} not found" as a JSON string.
std::string command_not_found_text(std::string_view name);

// The names of all commands in registration order.
const std::vector<std::string_view>& command_names();

}  // namespace velmora
