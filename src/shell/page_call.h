#pragma once

// One call of the page as the bridge received it, its answer as the bridge sends it back, and the routing of
// the call to a shell operation or to a program command. Knows nothing of WebKit.

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "lib/commands.h"
#include "lib/work_in_flight.h"
#include "shell/media_server.h"
#include "shell/page_write_scope.h"

namespace velmora {

// Binary members of the arguments object, sent beside the JSON so large byte arrays never become JSON text.
using Attachments = std::map<std::string, std::vector<unsigned char>, std::less<>>;

struct PageCall {
  std::string name;
  CallArguments arguments;
  Attachments attachments;
};

// A call's text, "[name, arguments]" as the bridge script writes it, cut at its arguments without parsing them:
// the decoded name and where the arguments' JSON text begins and ends (an empty span when the call has none).
// The arguments themselves are left for their reader to check.
struct CallTextParts {
  std::string name;
  std::size_t arguments_begin = 0;
  std::size_t arguments_end = 0;
};
std::optional<CallTextParts> split_call_text(std::string_view text);

CommandAnswer resolved_answer(const Json& value);
CommandAnswer rejected_answer(std::string_view text);  // the text becomes the JSON string of the rejection

// The reply string the bridge script decodes: "r" or "e", then the JSON of the value or of the rejection.
std::string encode_reply(const CommandAnswer& answer);

// Answers with a command-style result: the value, or the user text of the error as the rejection.
void answer_with(const AnswerSink& answer, const Result<Json>& result);

// The operations of the shell itself (window, dialogs, file writes, notifications, opener, process), named
// "plugin:<group>|<operation>" so that no name can collide with a program command. They run on the main thread.
using ShellOperation = std::function<void(const PageCall& call, AnswerSink answer)>;

// What an operation's answer lets the page do next; the operation grants it itself, and declares it when it is
// added so the shell's surface can be read and checked against the page.
enum class ShellGrant {
  None,
  ShowChosenFiles,  // the files the user picked may be shown by the media server
  WriteChosenPath,  // the path the user picked may be written by the page
};

struct ShellOperationDescription {
  std::string name;
  ShellGrant grant;
};

class ShellOperations {
 public:
  void add(std::string name, ShellOperation operation, ShellGrant grant = ShellGrant::None);
  const ShellOperation* find(std::string_view name) const;
  // Every operation by name, in name order.
  std::vector<ShellOperationDescription> describe() const;

 private:
  struct Entry {
    ShellOperation run;
    ShellGrant grant;
  };
  std::unordered_map<std::string, Entry> operations_;
};

// The refusal when the proposed file cannot join the writable paths, followed by the reason.
inline constexpr std::string_view kExportGrantRefused = "无法授权写入剪辑成片：";

class CallRouter {
 public:
  CallRouter(CommandDispatcher& dispatcher, const ShellOperations& operations, PageWriteScope& write_scope)
      : dispatcher_(dispatcher), operations_(operations), write_scope_(write_scope) {}

  // Answers exactly once: shell operations by their own names first, then the program's commands, and the
  // shell's not-found text for any other name.
  void route(PageCall call, AnswerSink answer);

  // Counts the program's commands and the file writes in `work` until they have answered, so an
  // update install or a restart can wait for them.
  void track_work(WorkInFlight& work) { work_ = &work; }

  // Files the program saves for the page to show, and the assets of the stored edit projects, join this list.
  void show_saved_media(MediaAllowList& media_allowed) { media_allowed_ = &media_allowed; }

 private:
  CommandDispatcher& dispatcher_;
  const ShellOperations& operations_;
  PageWriteScope& write_scope_;
  WorkInFlight* work_ = nullptr;
  MediaAllowList* media_allowed_ = nullptr;
};

}  // namespace velmora
