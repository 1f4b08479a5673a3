#pragma once

// Which service, model, base URL and protocol one AI call goes to, decided from the settings alone.
//
// Two channels exist. In the custom channel (providerMode "custom") the user's own services and model library
// decide. In the maker's managed channel (any other mode) the administrator's feature pools decide, the page's
// own model choice is ignored, and the call goes to the managed service's "/_feature/<feature id>" address.
// The key for the resolved service is looked up separately; nothing here touches the keychain or the network.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "services/service_profiles.h"

namespace velmora {

struct AppSettings;

// The features whose model the user (or the administrator) picks from a pool.
namespace feature_id {
inline constexpr std::string_view kVideoGenerate = "video.generate";
inline constexpr std::string_view kTextOptimizeVideo = "text.optimize.video";
inline constexpr std::string_view kTextReverseVideoVisual = "text.reverse.video.visual";
inline constexpr std::string_view kTextReverseVideoSpeech = "text.reverse.video.speech";
inline constexpr std::string_view kTextReverseVideoRewrite = "text.reverse.video.rewrite";
inline constexpr std::string_view kImageGenerate = "image.generate";
inline constexpr std::string_view kImageEdit = "image.edit";
inline constexpr std::string_view kImageExpand = "image.expand";
inline constexpr std::string_view kTextOptimizeImage = "text.optimize.image";
inline constexpr std::string_view kTextReverseImage = "text.reverse.image";
inline constexpr std::string_view kImageStoryboard = "image.storyboard";
inline constexpr std::string_view kImageProcess = "image.process";
}  // namespace feature_id

struct FeatureDefinition {
  std::string_view id;
  std::string_view category;  // "video", "text" or "image"
};

// The twelve features in the order the settings page lists them.
const std::vector<FeatureDefinition>& feature_definitions();

// The category of a feature's pool, none for an unknown id.
std::optional<std::string_view> feature_category(std::string_view feature_id);

// In the managed channel a record id may carry the feature it was offered for: "<record id>::feature::<feature>".
inline constexpr std::string_view kFeatureRecordSuffix = "::feature::";

// In the managed channel a call goes to "<service root>/_feature/<feature id>".
inline constexpr std::string_view kFeaturePathSegment = "/_feature/";

// Where one call goes.
struct ResolvedModelService {
  std::string serviceId;  // exactly as stored
  std::string modelId;    // trimmed
  std::string baseUrl;    // video: the video root; others: trimmed, no trailing "/"; managed: + "/_feature/<id>"
  std::string protocol;   // always concrete, never an automatic identifier

  friend bool operator==(const ResolvedModelService&, const ResolvedModelService&) = default;
};

// Ids of the maker's managed services: their key is the signed-in session's access token.
bool is_managed_service_id(std::string_view service_id);

enum class ProviderChannel { Custom, Managed };
ProviderChannel provider_channel(const AppSettings& settings);

// The service list of a category; "video" and "image" have their own, any other category means text.
const std::vector<ApiServiceProfile>& api_services_of_category(const AppSettings& settings, std::string_view category);

// The service kind ("video", "image" or "chat") that library records of a category carry.
std::string_view service_kind_of_category(std::string_view category);

const ApiServiceProfile* find_api_service(const std::vector<ApiServiceProfile>& services, std::string_view service_id);
const AiModelRecord* find_model_record(const AppSettings& settings, std::string_view record_id);

// The administrator's pool of a feature (the first one with that feature id), none without one.
const AiModelPool* find_feature_pool(const AppSettings& settings, std::string_view feature_id);

// The base URL a call of the category uses for a service's stored base URL: the video root for video, the
// trimmed URL without trailing "/" for the others.
std::string resolved_service_base_url(std::string_view category, std::string_view stored_base_url);

// The entry point of every feature: the channel's rule, then `resolve_model_service`.
Result<ResolvedModelService> resolve_feature_model_service(const AppSettings& settings, std::string_view feature_id,
                                                           std::string_view category,
                                                           std::optional<std::string_view> model_record_id,
                                                           std::string_view model_id);

// Resolution plus the check that the service belongs to the channel the user has switched to.
Result<ResolvedModelService> resolve_model_service(const AppSettings& settings, std::string_view category,
                                                   std::optional<std::string_view> model_record_id,
                                                   std::string_view model_id);

// Resolution of a library record (or, without one, of the category's active service and the given model id),
// with no channel check; stored tasks and works find their service again through it.
Result<ResolvedModelService> resolve_bound_model_service(const AppSettings& settings, std::string_view category,
                                                         std::optional<std::string_view> model_record_id,
                                                         std::string_view model_id);

}  // namespace velmora
