#include "storage/settings_normalize.h"

#include <algorithm>

#include "core/text.h"
#include "storage/service_list_shape.h"
#include "storage/settings_defaults.h"
#include "storage/settings_upgrade.h"

namespace velmora {
namespace {

constexpr std::uint32_t kMinCanvasAutoSaveSeconds = 10;
constexpr std::uint32_t kMaxCanvasAutoSaveSeconds = 3600;
constexpr std::size_t kMaxPromptOptimizationTemplates = 30;

// The public OpenAI address that older versions put in by default; with no model given it means "not set up".
constexpr std::string_view kPublicOpenAiBaseUrl = "https://api.openai.com/v1";
// Retired text models, each replaced once by the migration that retired it.
constexpr std::string_view kModelRetiredBeforeFirstMigration = "kimi-k3";
constexpr std::string_view kModelRetiredBeforeRevision2 = "bytedance/doubao-seed-2.0-pro";

constexpr std::string_view kMigratedPromptTemplateId = "migrated-prompt-template";
constexpr std::string_view kMigratedPromptTemplateName = "原自定义模板";
constexpr std::string_view kMigratedStoryboardTemplateId = "migrated-storyboard-template";
constexpr std::string_view kMigratedStoryboardTemplateName = "原自定义分镜模板";

void trim_in_place(std::string& text) { text = std::string(trim(text)); }

void default_when_empty(std::string& text, const std::string& fallback) {
  trim_in_place(text);
  if (text.empty()) text = fallback;
}

// Trims id, name and content and keeps an entry only when all three are left and its id is new to the list.
template <class Template>
void keep_usable_templates(std::vector<Template>& templates) {
  std::vector<Template> kept;
  for (auto& entry : templates) {
    trim_in_place(entry.id);
    trim_in_place(entry.name);
    trim_in_place(entry.content);
    if (entry.id.empty() || entry.name.empty() || entry.content.empty()) continue;
    if (std::ranges::any_of(kept, [&](const Template& earlier) { return earlier.id == entry.id; })) continue;
    kept.push_back(std::move(entry));
  }
  templates = std::move(kept);
}

template <class Template>
Template migrated_template(std::string_view id, std::string_view name, std::string content) {
  Template entry;
  entry.id = std::string(id);
  entry.name = std::string(name);
  entry.content = std::move(content);
  return entry;
}

// Points the default id at an entry (itself when it names one, else the first) and copies that entry's content
// into the legacy single-text field; an empty list empties both.
template <class Template>
void settle_default_template(const std::vector<Template>& templates, std::string& default_id,
                             std::string& legacy_text) {
  if (templates.empty()) {
    default_id.clear();
    legacy_text.clear();
    return;
  }
  auto entry = std::ranges::find_if(templates, [&](const Template& t) { return t.id == default_id; });
  if (entry == templates.end()) entry = templates.begin();
  default_id = entry->id;
  legacy_text = entry->content;
}

}  // namespace

void normalize_upload_optimization(AppSettings& settings) {
  if (settings.uploadOptimization != "original" && settings.uploadOptimization != "fast") {
    settings.uploadOptimization = default_upload_optimization();
  }
}

void normalize_video_ai_settings(AppSettings& settings) {
  default_when_empty(settings.videoAiModel, settings_literal::video_ai_model());
}

void normalize_prompt_ai_settings(AppSettings& settings) {
  std::string base = trimmed_base_url(settings.openAiBaseUrl);
  std::string model(trim(settings.openAiModel));

  settings.openAiBaseUrl =
      base.empty() || (base == kPublicOpenAiBaseUrl && model.empty()) ? relay_base_url() : std::move(base);

  const bool retired = model.empty() || (model == kModelRetiredBeforeFirstMigration && !settings.promptAiModelMigrated) ||
                       (model == kModelRetiredBeforeRevision2 && settings.promptAiModelRevision < kCurrentPromptAiModelRevision);
  settings.openAiModel = retired ? default_prompt_ai_model() : std::move(model);
  // The replacements above happen once: a user who picks a retired model again later keeps it.
  settings.promptAiModelMigrated = true;
  settings.promptAiModelRevision = kCurrentPromptAiModelRevision;

  default_when_empty(settings.videoReverseSpeechModel, default_video_reverse_speech_model());
  default_when_empty(settings.videoReverseVisualModel, settings.openAiModel);
  default_when_empty(settings.videoReverseRewriteModel, settings.openAiModel);
  default_when_empty(settings.imageReverseModel, settings.openAiModel);
  trim_in_place(settings.videoReverseVisualPromptTemplate);
  trim_in_place(settings.videoReverseRewritePromptTemplate);
  default_when_empty(settings.imageReversePromptTemplate, default_image_reverse_prompt_template());
}

void normalize_prompt_optimization_settings(AppSettings& settings) {
  auto& templates = settings.promptOptimizationTemplates;
  std::string legacy(trim(settings.promptOptimizationTemplate));
  if (templates.empty()) {
    // Only a list that was empty to begin with takes over the older single template.
    if (!legacy.empty()) {
      templates.push_back(migrated_template<PromptOptimizationTemplate>(
          kMigratedPromptTemplateId, kMigratedPromptTemplateName, std::move(legacy)));
      settings.defaultPromptOptimizationTemplateId = std::string(kMigratedPromptTemplateId);
    }
  } else {
    keep_usable_templates(templates);
    if (templates.size() > kMaxPromptOptimizationTemplates) templates.resize(kMaxPromptOptimizationTemplates);
  }
  settle_default_template(templates, settings.defaultPromptOptimizationTemplateId,
                          settings.promptOptimizationTemplate);
}

void normalize_image_prompt_presets(AppSettings& settings) {
  auto& presets = settings.imagePromptPresets;
  for (auto& preset : presets) {
    trim_in_place(preset.id);
    trim_in_place(preset.name);
    trim_in_place(preset.prompt);
    if (preset.targetNode != "imageEdit") preset.targetNode = "imageInput";
  }
  std::erase_if(presets, [](const ImagePromptPreset& p) { return p.id.empty() || p.name.empty() || p.prompt.empty(); });
}

void normalize_storyboard_prompt_templates(AppSettings& settings) {
  auto& templates = settings.storyboardPromptTemplates;
  std::string legacy(trim(settings.storyboardPrompt));
  keep_usable_templates(templates);
  // Unlike the optimisation list, the older text also comes back when every entry was dropped.
  if (templates.empty() && !legacy.empty()) {
    templates.push_back(migrated_template<StoryboardPromptTemplate>(
        kMigratedStoryboardTemplateId, kMigratedStoryboardTemplateName, std::move(legacy)));
  }
  settle_default_template(templates, settings.defaultStoryboardPromptTemplateId, settings.storyboardPrompt);
  settings.storyboardPromptInitialized = true;
}

void normalize_settings(AppSettings& settings, SettingsNormalization purpose) {
  if (purpose == SettingsNormalization::ForRead && is_blank(settings.outputDirectory)) {
    settings.outputDirectory = default_output_directory();
  }
  trim_in_place(settings.historyDirectory);
  settings.canvasAutoSaveIntervalSeconds =
      std::clamp(settings.canvasAutoSaveIntervalSeconds, kMinCanvasAutoSaveSeconds, kMaxCanvasAutoSaveSeconds);
  settings.cornerRadius = 0;
  normalize_upload_optimization(settings);
  // Whether keys exist is the keychain's to say; a stored flag is never trusted.
  settings.seedanceKeyConfigured = false;
  settings.openAiKeyConfigured = false;
  settings.imageAiKeyConfigured = false;
  normalize_video_ai_settings(settings);
  normalize_prompt_ai_settings(settings);
  // After the text settings, so the service lists see the normalised text base URL.
  normalize_api_service_settings(settings);
  normalize_prompt_optimization_settings(settings);
  normalize_image_prompt_presets(settings);
  normalize_storyboard_prompt_templates(settings);
}

StoredSettings settings_from_stored_text(std::optional<std::string_view> row_text) {
  std::optional<std::string> unreadable_reason;
  std::optional<AppSettings> settings;
  if (row_text) {
    auto stored = parse_stored_settings(*row_text);
    if (stored) {
      settings = std::move(*stored);
    } else {
      unreadable_reason = app_error_text(stored.error());
    }
  }
  StoredSettings out{settings ? std::move(*settings) : default_settings(), std::move(unreadable_reason)};
  normalize_settings(out.settings, SettingsNormalization::ForRead);
  return out;
}

}  // namespace velmora
