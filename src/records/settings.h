/*
 * Defines the settings as plain structs, each paired with a RecordSchema specialisation that ties
 * JSON keys to members and says what an absent key means. Reading goes through the key list of
 * AppSettings and on into those of the nested presets, templates, profiles and models; writing
 * uses the same lists in the same order. Many defaults come from functions named in the schema and
 * not from the member initialisers, so a default constructed AppSettings differs from one read
 * from a sparse row. Ties between fields, such as an active id and its list, are not checked here.
 */
#pragma once

// The one settings record of the program and the small template records it carries. Stored as compact JSON in
// the settings row, sent to the page whole and received back whole; it never holds a key, only whether keys
// are configured.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/record.h"
#include "records/service_profiles.h"
#include "records/settings_defaults.h"

namespace velmora {

// An image processing preset offered in the canvas menus.
struct ImagePromptPreset {
  std::optional<std::string> inputMode;  // "current", "all", or absent for the page's automatic choice
  std::string id;
  std::string name;
  std::string prompt;
  // The schema gives the same text for an absent key. Change both together, or a preset built in
  // code and one read without `targetNode` would differ.
  std::string targetNode = "imageInput";  // or "imageEdit"
  std::optional<std::string> managedCode;
  // Absent and 0 are different states, and operator== tells them apart.
  std::optional<std::uint32_t> managedRevision;
  bool userModified = false;

  friend bool operator==(const ImagePromptPreset&, const ImagePromptPreset&) = default;
};

// The prompt optimisation and storyboard templates have the same fields but are distinct records: each is named
// by its own record name when it does not read.
template <class Kind>
struct TextTemplate {
  std::string id;
  std::string name;
  std::string content;
  bool builtin = false;
  std::optional<std::string> managedCode;
  std::optional<std::uint32_t> managedRevision;
  bool userModified = false;

  // Both sides must have the same Kind, because TextTemplate here means this very instantiation;
  // comparing a prompt optimisation template with a storyboard one does not compile.
  friend bool operator==(const TextTemplate&, const TextTemplate&) = default;
};

// A tag that no template stores: it keeps the two record types distinct and supplies the name that
// RecordSchema takes from Kind.
struct PromptOptimizationKind {
  static constexpr std::string_view name = "PromptOptimizationTemplate";
};
struct StoryboardKind {
  static constexpr std::string_view name = "StoryboardPromptTemplate";
};
using PromptOptimizationTemplate = TextTemplate<PromptOptimizationKind>;
using StoryboardPromptTemplate = TextTemplate<StoryboardKind>;

// Reading and writing go by the key list in RecordSchema<AppSettings>, not by this struct. A
// member added here without an entry there would still be compared by operator==, but would be
// neither written nor filled on reading. The zeros and blanks below are a starting state, not the
// defaults a user sees: `fontScale` is 0 here, while a row without that key gets the value of
// settings_literal::font_scale.
struct AppSettings {
  std::string providerMode;
  // A row without this key reads as false, so it counts as not yet migrated.
  bool providerChannelsMigrated = false;
  bool providerModelLibraryMigrated = false;
  std::string apiBaseUrl;
  std::vector<ApiServiceProfile> videoApiServices;
  // Empty when the key is absent, even though `videoApiServices` is then filled by its own default
  // function; the reader does not pick an entry from the list.
  std::string activeVideoApiServiceId;
  std::string videoAiModel;
  std::vector<AiModelRecord> modelLibrary;
  std::vector<AiModelPool> modelPools;
  // When unset, the key is left out of the written text instead of being written as null, so
  // absence survives a round trip. An empty list is a different state from an unset one.
  std::optional<std::vector<AiModelPool>> defaultProviderModelPools;
  std::string outputDirectory;
  std::string historyDirectory;
  std::uint32_t canvasAutoSaveIntervalSeconds = 0;
  // The type sets the accepted range, 0 to 255: a stored 256 makes the whole record fail to read
  // instead of wrapping to 0.
  std::uint8_t concurrency = 0;
  std::string theme;
  // Whole numbers are accepted in the JSON as well, so both 1 and 1.25 read.
  double fontScale = 0;
  double menuScale = 0;
  std::string accentColor;
  std::uint8_t cornerRadius = 0;
  std::string uploadOptimization;
  bool minimizeOnActiveTask = false;
  bool notifyOnComplete = false;
  std::string openAiBaseUrl;
  std::vector<ApiServiceProfile> promptApiServices;
  std::string activePromptApiServiceId;
  std::string openAiModel;
  std::string videoReverseSpeechModel;
  std::string videoReverseVisualModel;
  std::string videoReverseRewriteModel;
  // No default function backs this text, so an absent key reads as empty;
  // `imageReversePromptTemplate` below does get a default text.
  std::string videoReverseVisualPromptTemplate;
  std::string videoReverseRewritePromptTemplate;
  std::string imageReverseModel;
  std::string imageReversePromptTemplate;
  std::string semanticLayerPromptTemplate;
  std::string layerAiErasePromptTemplate;
  std::string layerAiModifyPromptTemplate;
  std::string layerAiSketchPromptTemplate;
  std::string detailPagePromptTemplate;
  bool promptAiModelMigrated = false;
  std::uint8_t promptAiModelRevision = 0;
  // Separate from the template list below: the reader copies neither into the other, and either
  // key may be absent.
  std::string promptOptimizationTemplate;
  std::vector<PromptOptimizationTemplate> promptOptimizationTemplates;
  std::string defaultPromptOptimizationTemplateId;
  std::vector<PromptOptimizationTemplate> imagePromptOptimizationTemplates;
  std::string defaultImagePromptOptimizationTemplateId;
  std::string imageAiBaseUrl;
  std::vector<ApiServiceProfile> imageApiServices;
  std::string activeImageApiServiceId;
  std::string imageAiModel;
  std::vector<ImagePromptPreset> imagePromptPresets;
  std::string storyboardPrompt;
  bool storyboardPromptInitialized = false;
  std::vector<StoryboardPromptTemplate> storyboardPromptTemplates;
  std::string defaultStoryboardPromptTemplateId;
  // Required, so a row without it is refused; the type limits it to 65535.
  std::uint16_t logRetentionDays = 0;
  bool seedanceKeyConfigured = false;
  bool openAiKeyConfigured = false;
  // Defaulted to false when absent, whereas the two flags above are required and their absence
  // refuses the record.
  bool imageAiKeyConfigured = false;

  // Compares all members, including the nested lists in their order, so the same profiles in
  // another order count as a change.
  friend bool operator==(const AppSettings&, const AppSettings&) = default;
};

template <>
struct RecordSchema<ImagePromptPreset> {
  static constexpr std::string_view name = "ImagePromptPreset";
  // `inputMode` comes first, so it is also the first value of the array form. The plus before the
  // lambda turns it into a plain function pointer, the form in which the other default functions
  // are passed.
  static inline const auto fields = std::make_tuple(
      optional("inputMode", &ImagePromptPreset::inputMode), required("id", &ImagePromptPreset::id),
      required("name", &ImagePromptPreset::name), required("prompt", &ImagePromptPreset::prompt),
      defaulted("targetNode", &ImagePromptPreset::targetNode, +[] { return std::string("imageInput"); }),
      defaulted("managedCode", &ImagePromptPreset::managedCode),
      defaulted("managedRevision", &ImagePromptPreset::managedRevision),
      defaulted("userModified", &ImagePromptPreset::userModified));
};

// One partial specialisation serves both kinds, so their keys cannot drift apart; a key added here
// appears in both records.
template <class Kind>
struct RecordSchema<TextTemplate<Kind>> {
  using T = TextTemplate<Kind>;
  // Appears in the reason when something else stands in place of the record, as in "expected
  // struct StoryboardPromptTemplate".
  static constexpr std::string_view name = Kind::name;
  static inline const auto fields = std::make_tuple(
      required("id", &T::id), required("name", &T::name), required("content", &T::content),
      defaulted("builtin", &T::builtin), defaulted("managedCode", &T::managedCode),
      defaulted("managedRevision", &T::managedRevision), defaulted("userModified", &T::userModified));
};

// The 58 keys in declaration order, which is also the written order and the positions of the array form. The
// page's settings type is checked against the same list.
template <>
struct RecordSchema<AppSettings> {
  using S = AppSettings;
  static constexpr std::string_view name = "AppSettings";
  // A missing required key refuses the whole record, so a new key should be defaulted if rows
  // stored before it are still to be read. Position matters too: inserting a key in the middle
  // shifts every later value of the array form. As the last key is defaulted and the one before it
  // required, that form needs at least 57 values. A default stands in for an absent key only; null
  // for a key such as `cornerRadius` is refused.
  static inline const auto fields = std::make_tuple(
      defaulted("providerMode", &S::providerMode, &settings_literal::provider_mode),
      defaulted("providerChannelsMigrated", &S::providerChannelsMigrated),
      defaulted("providerModelLibraryMigrated", &S::providerModelLibraryMigrated),
      required("apiBaseUrl", &S::apiBaseUrl),
      defaulted("videoApiServices", &S::videoApiServices, &default_video_api_services),
      defaulted("activeVideoApiServiceId", &S::activeVideoApiServiceId),
      defaulted("videoAiModel", &S::videoAiModel, &settings_literal::video_ai_model),
      defaulted("modelLibrary", &S::modelLibrary),
      defaulted("modelPools", &S::modelPools),
      optional("defaultProviderModelPools", &S::defaultProviderModelPools, WhenAbsent::Omit),
      required("outputDirectory", &S::outputDirectory),
      defaulted("historyDirectory", &S::historyDirectory),
      defaulted("canvasAutoSaveIntervalSeconds", &S::canvasAutoSaveIntervalSeconds,
                &settings_literal::canvas_auto_save_interval_seconds),
      required("concurrency", &S::concurrency),
      required("theme", &S::theme),
      defaulted("fontScale", &S::fontScale, &settings_literal::font_scale),
      defaulted("menuScale", &S::menuScale, &settings_literal::menu_scale),
      defaulted("accentColor", &S::accentColor, &default_accent_color),
      defaulted("cornerRadius", &S::cornerRadius),
      defaulted("uploadOptimization", &S::uploadOptimization, &default_upload_optimization),
      required("minimizeOnActiveTask", &S::minimizeOnActiveTask),
      required("notifyOnComplete", &S::notifyOnComplete),
      defaulted("openAiBaseUrl", &S::openAiBaseUrl, &default_prompt_ai_base_url),
      defaulted("promptApiServices", &S::promptApiServices, &default_prompt_api_services),
      defaulted("activePromptApiServiceId", &S::activePromptApiServiceId),
      defaulted("openAiModel", &S::openAiModel, &default_prompt_ai_model),
      defaulted("videoReverseSpeechModel", &S::videoReverseSpeechModel, &default_video_reverse_speech_model),
      defaulted("videoReverseVisualModel", &S::videoReverseVisualModel, &default_video_reverse_visual_model),
      defaulted("videoReverseRewriteModel", &S::videoReverseRewriteModel, &default_video_reverse_rewrite_model),
      defaulted("videoReverseVisualPromptTemplate", &S::videoReverseVisualPromptTemplate),
      defaulted("videoReverseRewritePromptTemplate", &S::videoReverseRewritePromptTemplate),
      defaulted("imageReverseModel", &S::imageReverseModel, &default_image_reverse_model),
      defaulted("imageReversePromptTemplate", &S::imageReversePromptTemplate,
                &default_image_reverse_prompt_template),
      defaulted("semanticLayerPromptTemplate", &S::semanticLayerPromptTemplate),
      defaulted("layerAiErasePromptTemplate", &S::layerAiErasePromptTemplate),
      defaulted("layerAiModifyPromptTemplate", &S::layerAiModifyPromptTemplate),
      defaulted("layerAiSketchPromptTemplate", &S::layerAiSketchPromptTemplate),
      defaulted("detailPagePromptTemplate", &S::detailPagePromptTemplate),
      defaulted("promptAiModelMigrated", &S::promptAiModelMigrated),
      defaulted("promptAiModelRevision", &S::promptAiModelRevision),
      defaulted("promptOptimizationTemplate", &S::promptOptimizationTemplate),
      defaulted("promptOptimizationTemplates", &S::promptOptimizationTemplates),
      defaulted("defaultPromptOptimizationTemplateId", &S::defaultPromptOptimizationTemplateId),
      defaulted("imagePromptOptimizationTemplates", &S::imagePromptOptimizationTemplates),
      defaulted("defaultImagePromptOptimizationTemplateId", &S::defaultImagePromptOptimizationTemplateId),
      defaulted("imageAiBaseUrl", &S::imageAiBaseUrl, &default_image_ai_base_url),
      defaulted("imageApiServices", &S::imageApiServices, &default_image_api_services),
      defaulted("activeImageApiServiceId", &S::activeImageApiServiceId),
      defaulted("imageAiModel", &S::imageAiModel, &default_image_ai_model),
      defaulted("imagePromptPresets", &S::imagePromptPresets),
      defaulted("storyboardPrompt", &S::storyboardPrompt),
      defaulted("storyboardPromptInitialized", &S::storyboardPromptInitialized),
      defaulted("storyboardPromptTemplates", &S::storyboardPromptTemplates),
      defaulted("defaultStoryboardPromptTemplateId", &S::defaultStoryboardPromptTemplateId),
      required("logRetentionDays", &S::logRetentionDays),
      required("seedanceKeyConfigured", &S::seedanceKeyConfigured),
      required("openAiKeyConfigured", &S::openAiKeyConfigured),
      defaulted("imageAiKeyConfigured", &S::imageAiKeyConfigured));
};

// The compact form stored in the settings row, sent in the start-up bundle and answered by a save.
std::string write_settings_json(const AppSettings& settings);

// Reads settings from a parsed value, object or array form. The reason of a refusal is the record reader's;
// command arguments are read by the same rules through the argument decoder.
Decoded<AppSettings> read_settings_value(const Json& value);

}  // namespace velmora
