/*
 * Picks the service, model id, base URL and protocol of one AI call from the settings. A feature
 * call enters at resolve_feature_model_service, which in the managed channel swaps the caller's
 * choice for the default record of the feature's pool. resolve_model_service then adds the channel
 * check around resolve_bound_model_service, which follows a library record if one is named and the
 * category's active service otherwise. The lookups return pointers and references into the
 * settings, so these must stay alive and unchanged while a result is in use; the resolved value
 * itself holds copies.
 */
#include "services/model_resolution.h"

#include <algorithm>

#include "core/text.h"
#include "services/endpoints.h"
#include "services/protocols.h"
#include "records/settings.h"

namespace velmora {
namespace {

constexpr std::string_view kCustomProviderMode = "custom";

const std::string& active_service_id_of_category(const AppSettings& settings, std::string_view category) {
  if (category == category::kVideo) return settings.activeVideoApiServiceId;
  if (category == category::kImage) return settings.activeImageApiServiceId;
  return settings.activePromptApiServiceId;
}

// A single managed id is enough to switch on the channel check in resolve_model_service.
bool settings_hold_managed_services(const AppSettings& settings) {
  return std::ranges::any_of(all_api_service_ids(settings), is_managed_service_id);
}

// The image protocol of a call whose model the relay serves in another form than the stored one; a protocol
// the user chose by hand is never corrected.
std::string protocol_after_relay_correction(std::string_view category, std::string_view base_url,
                                            std::string_view model_id, std::string protocol) {
  if (category != category::kImage) return protocol;
  return correct_relay_image_protocol(base_url, model_id, protocol);
}

// Step one of resolution: a library record named by the caller.
Result<ResolvedModelService> resolve_model_record(const AppSettings& settings, std::string_view category,
                                                  std::string_view record_id) {
  // The id is trimmed first, so " rec-video " finds "rec-video".
  const AiModelRecord* record = find_model_record(settings, trim(record_id));
  if (record == nullptr) return fail_message("所选模型已不在模型库中，请重新选择模型后再试。");
  // Both fields must agree with the call. A "text" record whose kind is "video" is refused for
  // text by its kind and for video by its category.
  if (record->category != category || record->serviceKind != service_kind_of_category(category)) {
    return fail_message("所选模型与当前功能类型不匹配，请重新选择。");
  }
  // The search covers the services of this category alone, so a service with the same id under
  // another category does not count.
  const ApiServiceProfile* service = find_api_service(api_services_of_category(settings, category), record->serviceId);
  if (service == nullptr) return fail_message("所选模型绑定的 API 服务已被移除，请重新配置模型池。");

  ResolvedModelService resolved{.serviceId = service->id,
                                .modelId = std::string(trim(record->modelId)),
                                .baseUrl = resolved_service_base_url(category, service->baseUrl),
                                .protocol = protocol_for_model_record(category, service->protocol, *record)};
  // Tested on the trimmed values, so a model id of three spaces is refused as incomplete.
  if (resolved.modelId.empty() || resolved.baseUrl.empty()) {
    return fail_message("所选模型或其 API 服务配置不完整，请前往设置检查。");
  }
  // The correction needs the resolved base URL to recognise the relay, so it runs after the fields
  // are filled. A record with an explicit protocol skips it.
  if (!record->protocolExplicit) {
    resolved.protocol =
        protocol_after_relay_correction(category, resolved.baseUrl, record->modelId, std::move(resolved.protocol));
  }
  return resolved;
}

// Step two: no record named, so the category's active service and the caller's model id.
Result<ResolvedModelService> resolve_active_service(const AppSettings& settings, std::string_view category,
                                                    std::string_view model_id) {
  const auto& services = api_services_of_category(settings, category);
  if (services.empty()) return fail_message("当前功能尚未配置 API 服务。");
  const ApiServiceProfile* service = find_api_service(services, active_service_id_of_category(settings, category));
  // An active id that matches no service falls back to the first one. The list was found non-empty
  // above, so front() is valid.
  if (service == nullptr) service = &services.front();

  const std::string_view trimmed_model = trim(model_id);
  if (is_managed_service_id(service->id)) {
    // A managed service is only ever called with a model the administrator put in the library.
    const auto record = std::ranges::find_if(settings.modelLibrary, [&](const AiModelRecord& candidate) {
      return candidate.category == category && candidate.serviceId == service->id && candidate.modelId == trimmed_model;
    });
    if (record == settings.modelLibrary.end()) {
      return fail_message("管理员尚未配置此默认供应商模型，请稍后再试或在设置中选择自定义服务。");
    }
    // Starting again from the record lets its own protocol and explicit flag decide. This cannot
    // loop, since resolve_model_record never comes back here.
    return resolve_model_record(settings, category, record->id);
  }

  // Unlike the record path, this one does not refuse an empty model id or base URL; the caller
  // gets them as they are.
  ResolvedModelService resolved{.serviceId = service->id,
                                .modelId = std::string(trimmed_model),
                                .baseUrl = resolved_service_base_url(category, service->baseUrl),
                                .protocol = inferred_model_protocol(category, model_id, service->protocol)};
  // No record means no explicit flag, so the correction is applied to every image call that gets
  // here.
  resolved.protocol =
      protocol_after_relay_correction(category, resolved.baseUrl, model_id, std::move(resolved.protocol));
  return resolved;
}

// The feature a managed-channel record id was offered for, when it names one of the call's category.
std::string_view feature_of_record_id(std::string_view feature, std::string_view category,
                                      std::optional<std::string_view> model_record_id) {
  if (!model_record_id) return feature;
  const auto marker = model_record_id->find(kFeatureRecordSuffix);
  if (marker == std::string_view::npos) return feature;
  const std::string_view named = model_record_id->substr(marker + kFeatureRecordSuffix.size());
  // The dot makes the whole first segment match. "text.reverse.image" does not start with
  // "image.", so an image call keeps its own feature.
  const std::string category_prefix = std::string(category) + ".";
  return named.starts_with(category_prefix) ? named : feature;
}

// The administrator's default record of a feature's pool, when the pool is complete.
const AiModelRecord* managed_default_record(const AppSettings& settings, std::string_view feature,
                                            std::string_view category) {
  const AiModelPool* pool = find_feature_pool(settings, feature);
  // A default that is not listed among the pool's own models makes the pool incomplete, and the
  // feature counts as unconfigured.
  if (pool == nullptr || std::ranges::find(pool->modelIds, pool->defaultModelId) == pool->modelIds.end()) {
    return nullptr;
  }
  // The default must also sit on a managed service and belong to the call's category; otherwise a
  // pool could send a managed call to one of the user's own services.
  const auto record = std::ranges::find_if(settings.modelLibrary, [&](const AiModelRecord& candidate) {
    return candidate.id == pool->defaultModelId && is_managed_service_id(candidate.serviceId) &&
           candidate.category == category;
  });
  return record == settings.modelLibrary.end() ? nullptr : &*record;
}

}  // namespace

const std::vector<FeatureDefinition>& feature_definitions() {
  // Built on the first call and kept for the life of the program, so the returned reference stays
  // valid.
  static const std::vector<FeatureDefinition> features = {
      {feature_id::kVideoGenerate, category::kVideo},
      {feature_id::kTextOptimizeVideo, category::kText},
      {feature_id::kTextReverseVideoVisual, category::kText},
      {feature_id::kTextReverseVideoSpeech, category::kText},
      {feature_id::kTextReverseVideoRewrite, category::kText},
      {feature_id::kImageGenerate, category::kImage},
      {feature_id::kImageEdit, category::kImage},
      {feature_id::kImageExpand, category::kImage},
      {feature_id::kTextOptimizeImage, category::kText},
      {feature_id::kTextReverseImage, category::kText},
      {feature_id::kImageStoryboard, category::kImage},
      {feature_id::kImageProcess, category::kImage},
  };
  return features;
}

std::optional<std::string_view> feature_category(std::string_view id) {
  for (const auto& feature : feature_definitions()) {
    // The comparison is exact and case-sensitive: "Video.generate" has no category.
    if (feature.id == id) return feature.category;
  }
  return std::nullopt;
}

bool is_managed_service_id(std::string_view service_id) { return service_id.starts_with(kManagedServiceIdPrefix); }

ProviderChannel provider_channel(const AppSettings& settings) {
  return settings.providerMode == kCustomProviderMode ? ProviderChannel::Custom : ProviderChannel::Managed;
}

const std::vector<ApiServiceProfile>& api_services_of_category(const AppSettings& settings, std::string_view category) {
  if (category == category::kVideo) return settings.videoApiServices;
  if (category == category::kImage) return settings.imageApiServices;
  return settings.promptApiServices;
}

std::string_view service_kind_of_category(std::string_view category) {
  if (category == category::kVideo) return "video";
  if (category == category::kImage) return "image";
  return "chat";
}

// The first match wins if an id occurs twice. The pointer goes stale when the vector is changed.
const ApiServiceProfile* find_api_service(const std::vector<ApiServiceProfile>& services, std::string_view service_id) {
  const auto found = std::ranges::find(services, service_id, &ApiServiceProfile::id);
  return found == services.end() ? nullptr : &*found;
}

const AiModelRecord* find_model_record(const AppSettings& settings, std::string_view record_id) {
  const auto found = std::ranges::find(settings.modelLibrary, record_id, &AiModelRecord::id);
  return found == settings.modelLibrary.end() ? nullptr : &*found;
}

const AiModelPool* find_feature_pool(const AppSettings& settings, std::string_view feature) {
  // Settings without any pools are treated like settings that lack this one.
  if (!settings.defaultProviderModelPools) return nullptr;
  const auto& pools = *settings.defaultProviderModelPools;
  const auto found = std::ranges::find(pools, feature, &AiModelPool::featureId);
  return found == pools.end() ? nullptr : &*found;
}

std::string resolved_service_base_url(std::string_view category, std::string_view stored_base_url) {
  return category == category::kVideo ? video_api_root(stored_base_url) : trimmed_base_url(stored_base_url);
}

Result<ResolvedModelService> resolve_feature_model_service(const AppSettings& settings, std::string_view feature,
                                                           std::string_view category,
                                                           std::optional<std::string_view> model_record_id,
                                                           std::string_view model_id) {
  if (provider_channel(settings) == ProviderChannel::Custom) {
    return resolve_model_service(settings, category, model_record_id, model_id);
  }
  // The feature found here selects the pool and also ends the URL below, so both name the same
  // feature even when the record id overrides the caller's.
  const std::string_view pool_feature = feature_of_record_id(feature, category, model_record_id);
  const AiModelRecord* record = managed_default_record(settings, pool_feature, category);
  if (record == nullptr) return fail_message("管理员尚未配置此功能的默认模型。");

  // Because a record id is passed, that record's model is used and model_id has no effect. The
  // caller's own record served only to name the feature.
  ResolvedModelService resolved = VL_TRY(resolve_model_service(settings, category, record->id, model_id));
  while (resolved.baseUrl.ends_with('/')) resolved.baseUrl.pop_back();
  resolved.baseUrl += std::string(kFeaturePathSegment) + std::string(pool_feature);
  return resolved;
}

Result<ResolvedModelService> resolve_model_service(const AppSettings& settings, std::string_view category,
                                                   std::optional<std::string_view> model_record_id,
                                                   std::string_view model_id) {
  ResolvedModelService resolved = VL_TRY(resolve_bound_model_service(settings, category, model_record_id, model_id));
  // Settings that never saw the managed channel have no channel to check against.
  if (settings_hold_managed_services(settings)) {
    const bool wants_managed = provider_channel(settings) == ProviderChannel::Managed;
    // Refuses both mismatches: a managed service in the custom channel and a user's own service in
    // the managed one.
    if (is_managed_service_id(resolved.serviceId) != wants_managed) {
      return fail_message("所选模型不属于右上角当前渠道，请切换渠道或重新选择模型。");
    }
  }
  return resolved;
}

Result<ResolvedModelService> resolve_bound_model_service(const AppSettings& settings, std::string_view category,
                                                         std::optional<std::string_view> model_record_id,
                                                         std::string_view model_id) {
  // A blank record id counts as none, so "  " leads to the active service and not to an "unknown
  // record" error.
  if (model_record_id && !is_blank(*model_record_id)) return resolve_model_record(settings, category, *model_record_id);
  return resolve_active_service(settings, category, model_id);
}

}  // namespace velmora
