#pragma once

// Everything the page shows from storage, in one answer at its start: the settings, the signed-in account's
// video tasks, the prompt templates and the media templates. On the way old history rows are brought up to
// date by the attribution back-fills.

#include <optional>
#include <string>
#include <vector>

#include "core/error.h"
#include "core/record.h"
#include "storage/database_state.h"
#include "storage/media_templates.h"
#include "storage/prompt_templates.h"
#include "records/settings.h"
#include "records/video_task.h"

namespace velmora {

struct BootstrapBundle {
  AppSettings settings;
  std::vector<VideoTask> tasks;
  std::vector<PromptTemplate> templates;
  std::vector<MediaTemplate> mediaTemplates;
};

template <>
struct RecordSchema<BootstrapBundle> {
  using R = BootstrapBundle;
  static constexpr std::string_view name = "BootstrapBundle";
  static inline const auto fields =
      std::make_tuple(required("settings", &R::settings), required("tasks", &R::tasks),
                      required("templates", &R::templates), required("mediaTemplates", &R::mediaTemplates));
};

// Reads under the local lock, releases it, then back-fills and lists under the history lock. Without an account
// the task list is empty, but the back-fills for every owner still run. Unreadable rows are left out; any other
// failure fails the whole answer (back-fill writes committed before it stay).
Result<BootstrapBundle> bootstrap_app(DatabaseState& databases, const std::optional<std::string>& account);

}  // namespace velmora
