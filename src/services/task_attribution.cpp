#include "services/task_attribution.h"

#include <optional>
#include <string_view>
#include <vector>

#include "core/text.h"
#include "records/image_work.h"
#include "services/endpoints.h"
#include "services/model_resolution.h"
#include "services/protocols.h"
#include "records/settings.h"
#include "records/video_task.h"

namespace velmora {
namespace {

bool is_blank_value(const std::optional<std::string>& value) { return !value || is_blank(*value); }

// A managed service's calls go to "<root>/_feature/<feature>"; its saved address is compared without that tail.
std::string_view before_feature_path(std::string_view url) { return url.substr(0, url.find(kFeaturePathSegment)); }

// The refusals of an address that names no configured service, or more than one.
struct AddressRefusals {
  std::string_view no_match;
  std::string_view ambiguous;
};

// The one service whose API root equals `root`. An empty root matches nothing, so a missing address can never
// pick a service by accident.
Result<std::string> only_service_with_root(const std::vector<ApiServiceProfile>& services, std::string_view root,
                                           const AddressRefusals& refusals) {
  std::vector<const ApiServiceProfile*> matches;
  if (!root.empty()) {
    for (const auto& service : services) {
      if (video_api_root(service.baseUrl) == root) matches.push_back(&service);
    }
  }
  if (matches.empty()) return fail_message(std::string(refusals.no_match));
  if (matches.size() > 1) return fail_message(std::string(refusals.ambiguous));
  return matches.front()->id;
}

// The service a stored record's library record resolves to now, when that agrees with the record's saved
// address (or it has none). Anything else is no answer, and the caller goes on to the address.
std::optional<std::string> service_of_model_record(const AppSettings& settings, std::string_view category,
                                                   const std::optional<std::string>& model_record_id,
                                                   std::string_view model,
                                                   const std::optional<std::string>& saved_url) {
  if (is_blank_value(model_record_id)) return std::nullopt;
  const auto resolved = resolve_bound_model_service(settings, category, *model_record_id, model);
  if (!resolved) return std::nullopt;
  // A video call's base URL already is its root; an image call's is compared by its root.
  const std::string resolved_root =
      category == category::kVideo ? resolved->baseUrl : image_api_root(resolved->baseUrl);
  if (saved_url && video_api_root(*saved_url) != resolved_root) return std::nullopt;
  return resolved->serviceId;
}

bool is_followed_video_protocol(std::string_view protocol) {
  return protocol == protocol::kGeminiVeo || protocol == protocol::kVizuvoVideo || protocol == protocol::kSeedanceVideo;
}

}  // namespace

Result<std::string> video_task_api_service_id(const AppSettings& settings, const VideoTask& task) {
  if (!is_blank_value(task.apiServiceId)) return normalize_service_id(*task.apiServiceId);
  // Only a missing address lets the record decide alone; a saved one, even blank, must agree with it.
  if (auto service_id = service_of_model_record(settings, category::kVideo, task.parameters.modelRecordId, task.model,
                                                task.apiBaseUrl)) {
    return *std::move(service_id);
  }
  const std::string saved_root = task.apiBaseUrl ? video_api_root(*task.apiBaseUrl) : std::string();
  if (saved_root.empty()) return fail_message("该历史任务缺少 API 服务归属，无法安全选择对应密钥。");
  return only_service_with_root(settings.videoApiServices, saved_root,
                                {.no_match = "该历史任务的 API 地址已不在服务列表中，无法安全选择对应密钥。",
                                 .ambiguous = "该历史任务的 API 地址对应多个服务，无法安全判断应使用哪个密钥。"});
}

Result<std::string> video_task_api_base_url(const AppSettings& settings, const VideoTask& task) {
  const bool has_service_id = !is_blank_value(task.apiServiceId);
  if (!is_blank_value(task.apiBaseUrl)) {
    std::string saved_root = video_api_root(*task.apiBaseUrl);
    if (has_service_id) {
      const ApiServiceProfile* service = find_api_service(settings.videoApiServices, trim(*task.apiServiceId));
      if (service == nullptr) return fail_message("该视频任务绑定的 API 服务已被移除，已拒绝发送服务密钥。");
      const std::string compared =
          is_managed_service_id(service->id) ? video_api_root(before_feature_path(saved_root)) : saved_root;
      if (compared != video_api_root(service->baseUrl)) {
        return fail_message("该视频任务保存的 API 地址与当前服务配置不一致，已拒绝发送服务密钥。");
      }
    }
    // A managed task keeps its "/_feature/" tail: that is where its queries go.
    return saved_root;
  }
  if (has_service_id) {
    return fail_message("视频任务绑定了 API 服务“" + std::string(trim(*task.apiServiceId)) +
                        "”，但缺少创建时的 API 地址快照，已拒绝发送服务密钥。");
  }
  if (!is_blank_value(task.parameters.modelRecordId)) {
    const auto resolved =
        VL_TRY(resolve_bound_model_service(settings, category::kVideo, *task.parameters.modelRecordId, task.model));
    return resolved.baseUrl;
  }
  return fail_message("该历史任务缺少创建时的 API 服务信息，已停止跨服务查询以避免关联到错误任务。");
}

Result<ApiServiceEndpoint> video_task_api_endpoint(const AppSettings& settings, const VideoTask& task) {
  std::string service_id = VL_TRY(video_task_api_service_id(settings, task));
  std::string base_url = VL_TRY(video_task_api_base_url(settings, task));
  return ApiServiceEndpoint{.serviceId = std::move(service_id), .baseUrl = std::move(base_url)};
}

Result<std::string> video_task_api_protocol(const AppSettings& settings, const VideoTask& task) {
  if (!is_blank_value(task.apiProtocol)) {
    const std::string_view saved = trim(*task.apiProtocol);
    if (!is_followed_video_protocol(saved)) return fail_message("该视频任务保存了不支持的接口协议。");
    VL_TRY_STATUS(video_task_api_endpoint(settings, task));
    return std::string(saved);
  }
  const std::string service_id = VL_TRY(video_task_api_service_id(settings, task));
  const ApiServiceProfile* service = find_api_service(settings.videoApiServices, service_id);
  if (service == nullptr) return fail_message("无法识别该视频任务使用的接口协议。");
  if (service->protocol == protocol::kAutoVideo) {
    return inferred_model_protocol(category::kVideo, task.model, service->protocol);
  }
  return service->protocol;
}

Result<std::string> image_work_api_service_id(const AppSettings& settings, const ImageWork& work) {
  if (!is_blank(work.apiServiceId)) {
    const std::string service_id = VL_TRY(normalize_service_id(work.apiServiceId));
    const ApiServiceProfile* service = find_api_service(settings.imageApiServices, service_id);
    if (service == nullptr) return fail_message("该图像作品绑定的 API 服务已被移除，已拒绝发送服务密钥。");
    if (is_blank(work.apiBaseUrl)) return fail_message("该图像作品缺少创建时的 API 地址快照，已拒绝发送服务密钥。");
    const std::string_view saved_url =
        is_managed_service_id(service_id) ? before_feature_path(work.apiBaseUrl) : std::string_view(work.apiBaseUrl);
    if (image_api_root(saved_url) != image_api_root(service->baseUrl)) {
      return fail_message("该图像作品保存的 API 地址与当前服务配置不一致，已拒绝发送服务密钥。");
    }
    return service_id;
  }
  const std::optional<std::string> saved_url =
      is_blank(work.apiBaseUrl) ? std::nullopt : std::optional<std::string>(work.apiBaseUrl);
  if (auto service_id =
          service_of_model_record(settings, category::kImage, work.modelRecordId, work.model, saved_url)) {
    return *std::move(service_id);
  }
  return only_service_with_root(settings.imageApiServices, image_api_root(work.apiBaseUrl),
                                {.no_match = "图像作品的 API 地址已不在服务列表中，无法安全选择对应密钥。",
                                 .ambiguous = "图像作品的 API 地址对应多个服务，无法安全判断应使用哪个密钥。"});
}

}  // namespace velmora
