/*
 * Turns page calls into calls on one shared updater, and its results into JSON answers. Arguments
 * are read before any work is queued, so a bad call is answered without using the pool. The `rid`
 * the page sends selects the update to install or release, and returns in every progress event so
 * the page can tell which download it belongs to.
 */
#include "shell/updater_operations.h"

#include <map>
#include <string>

#include "lib/arguments.h"

namespace velmora {
namespace {

Json progress_payload(std::uint64_t id, const DownloadProgress& progress) {
  switch (progress.kind) {
    case DownloadProgress::Kind::Started:
      // An unknown length is sent as null, so the key is present either way.
      return {{"rid", id},
              {"event", "Started"},
              {"data", {{"contentLength", progress.content_length ? Json(*progress.content_length) : Json(nullptr)}}}};
    case DownloadProgress::Kind::Chunk:
      return {{"rid", id}, {"event", "Progress"}, {"data", {{"chunkLength", progress.chunk_length}}}};
    case DownloadProgress::Kind::Finished:
      break;
  }
  return {{"rid", id}, {"event", "Finished"}, {"data", Json::object()}};
}

}  // namespace

void add_updater_operations(ShellOperations& operations, std::shared_ptr<Updater> updater,
                            std::shared_ptr<TaskPool> pool, EventEmitter emit) {
  operations.add("plugin:updater|check", [updater, pool](const PageCall& call, AnswerSink answer) {
    Arguments args(call.name, call.arguments);
    auto headers = args.get_optional<std::map<std::string, std::string>>("headers");
    if (!headers) return answer_with(answer, fail(headers.error()));
    auto timeout = args.get_optional<std::uint64_t>("timeout");
    if (!timeout) return answer_with(answer, fail(timeout.error()));
    // The outer layer, a failed read, was handled above; the inner one is empty when the page
    // named no time-out. So 5000 gives five seconds and no value gives thirty.
    const auto limit = timeout->has_value() ? std::chrono::milliseconds(**timeout) : kDefaultUpdateCheckTimeout;
    pool->spawn([updater, headers = headers->value_or(std::map<std::string, std::string>{}), limit,
                 answer = std::move(answer)] {
      auto pending = updater->check(headers, limit);
      if (!pending) return answer_with(answer, fail(pending.error()));
      // A check that worked but found no update answers null, which is distinct from the error
      // above.
      answer_with(answer, *pending ? pending_update_json(**pending) : Json(nullptr));
    });
  });

  operations.add("plugin:updater|download_and_install", [updater, pool, emit](const PageCall& call, AnswerSink answer) {
    Arguments args(call.name, call.arguments);
    auto id = args.get<std::uint64_t>("rid");
    if (!id) return answer_with(answer, fail(id.error()));
    // The task holds its own share of the updater, so the updater lives at least until the
    // download ends.
    pool->spawn([updater, emit, id = *id, answer = std::move(answer)] {
      const auto installed = updater->download_and_install(
          id, [&](const DownloadProgress& progress) { emit(kUpdateProgressEvent, progress_payload(id, progress)); });
      answer_with(answer, installed ? Result<Json>(nullptr) : fail(installed.error()));
    });
  });

  operations.add("plugin:updater|release", [updater](const PageCall& call, AnswerSink answer) {
    Arguments args(call.name, call.arguments);
    auto id = args.get<std::uint64_t>("rid");
    if (!id) return answer_with(answer, fail(id.error()));
    // Runs directly in the call, not on the pool, and the answer is null whatever the id.
    updater->release(*id);
    answer(resolved_answer(nullptr));
  });

  operations.add("plugin:app|version", [updater](const PageCall&, AnswerSink answer) {
    answer(resolved_answer(updater->current_version()));
  });
}

}  // namespace velmora
