/*
 * Checks an export request from the page first and renders it on the pool afterwards. A request
 * must pass the path, plan and source checks before it claims the single export slot, so a refused
 * one never blocks the next. The slot's stop source links the stop operation to the renderer, and
 * the render task itself frees the slot and answers with the outcome.
 */
#include "shell/timeline_export_operations.h"

#include <chrono>
#include <filesystem>
#include <mutex>
#include <optional>
#include <stop_token>

#include "lib/arguments.h"
#include "shell/file_operations.h"
#include "timeline/timeline_render.h"

namespace velmora {
namespace {

// One export at a time: the one the dialog shows and can stop.
class RunningExport {
 public:
  // Empty means that an export already holds the slot. Each export gets a fresh stop source, so an
  // earlier stop cannot end a later one.
  std::optional<std::stop_token> begin() {
    std::lock_guard lock(mutex_);
    if (stop_) return std::nullopt;
    stop_.emplace();
    return stop_->get_token();
  }
  void end() {
    std::lock_guard lock(mutex_);
    stop_.reset();
  }
  // Does nothing when no export runs. The slot stays taken until the render returns and `end` is
  // called, so a render asked for right after a stop can still be refused as busy.
  void stop() {
    std::lock_guard lock(mutex_);
    if (stop_) stop_->request_stop();
  }

 private:
  std::mutex mutex_;
  std::optional<std::stop_source> stop_;
};

bool sources_allowed(const TimelineRenderPlan& plan, const MediaAllowList& media_allowed) {
  for (const auto& path : plan.source_paths) {
    std::error_code error;
    // Links and ".." are resolved first, so the list is asked about the file itself and not about
    // the spelling in the plan. A path that fails to resolve is refused.
    const auto resolved = std::filesystem::weakly_canonical(path, error);
    if (error || !media_allowed.allows(resolved)) return false;
  }
  return true;
}

// Progress reaches the page a few times a second at most, however often the renderer reports.
class ProgressEvents {
 public:
  explicit ProgressEvents(EventEmitter emit) : emit_(std::move(emit)) {}
  void operator()(double fraction) {
    const auto now = std::chrono::steady_clock::now();
    // Reports less than 200 ms after the last event are dropped, but a fraction of 1.0 goes out at
    // once so the page sees the end.
    if (fraction < 1.0 && now - last_ < std::chrono::milliseconds(200)) return;
    last_ = now;
    emit_(kTimelineExportProgressEvent, Json{{"fraction", fraction}});
  }

 private:
  EventEmitter emit_;
  std::chrono::steady_clock::time_point last_{};
};

}  // namespace

void add_timeline_export_operations(ShellOperations& operations, const PageWriteScope& write_scope,
                                    const MediaAllowList& media_allowed, std::shared_ptr<TaskPool> pool,
                                    EventEmitter emit) {
  auto running = std::make_shared<RunningExport>();
  operations.add("plugin:timeline_export|supported", [pool](const PageCall&, AnswerSink answer) {
    // The first look loads the plugin registry, which can take a moment.
    pool->spawn([answer = std::move(answer)] { answer(resolved_answer(Json(check_timeline_render_support().has_value()))); });
  });
  operations.add("plugin:timeline_export|stop", [running](const PageCall&, AnswerSink answer) {
    running->stop();
    answer(resolved_answer(nullptr));
  });
  operations.add("plugin:timeline_export|render", [&write_scope, &media_allowed, pool, emit, running](
                                                      const PageCall& call, AnswerSink answer) {
    Arguments args(call.name, call.arguments);
    auto path = args.get<std::string>("path");
    if (!path) return answer_with(answer, fail(path.error()));
    auto project = args.get<Json>("project");
    if (!project) return answer_with(answer, fail(project.error()));
    if (!write_scope.allows(*path)) return answer(rejected_answer(kWriteOutsideScopeText));
    auto plan = plan_timeline_render(*project);
    if (!plan) return answer_with(answer, fail(plan.error()));
    if (!sources_allowed(*plan, media_allowed)) return answer(rejected_answer(kSourceNotPickedText));
    auto stop = running->begin();
    if (!stop) return answer(rejected_answer(kExportBusyText));
    pool->spawn([plan = std::move(*plan), target = std::filesystem::path(*path), emit, running, stop = *stop,
                 answer = std::move(answer)] {
      ProgressEvents progress(emit);
      auto outcome = render_timeline(plan, target, std::ref(progress), stop);
      // Freed before the answer goes out, so the page can start another export as soon as it hears
      // about this one.
      running->end();
      if (!outcome) return answer_with(answer, fail(outcome.error()));
      std::error_code error;
      // A stopped export reports size 0, and so does a finished one whose size cannot be read.
      const auto size = *outcome == RenderOutcome::Finished ? std::filesystem::file_size(target, error) : 0;
      answer(resolved_answer(Json{{"outcome", *outcome == RenderOutcome::Finished ? "finished" : "stopped"},
                                  {"size", error ? 0 : size}}));
    });
  });
}

}  // namespace velmora
