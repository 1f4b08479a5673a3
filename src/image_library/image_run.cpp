/*
 * Prepares an image generation run and gives its callers the pieces built from it. Preparation
 * goes in a fixed order, session, settings, argument checks, model, key, requester, and the first
 * failure ends it. The finished run then supplies the same service, key and account to the calls
 * it builds, the early checks and the archive.
 */
#include "image_library/image_run.h"

#include "core/text.h"
#include "records/protocol_names.h"
#include "services/service_keys.h"
#include "storage/stored_settings.h"

namespace velmora {

Result<ResolvedModelService> resolve_image_model(const AppSettings& settings, const ImageModelChoice& choice) {
  // A missing model and one of only spaces are the same from here on.
  std::string_view chosen = trim(choice.model.value_or(std::string_view()));
  if (chosen.empty() && choice.when_blank == BlankImageModel::TakeSettingsModel) chosen = trim(settings.imageAiModel);
  const std::optional<std::string_view> record_id =
      choice.model_record_id ? std::optional<std::string_view>(*choice.model_record_id) : std::nullopt;
  ResolvedModelService resolved =
      VL_TRY(resolve_feature_model_service(settings, choice.feature, category::kImage, record_id, chosen));
  // The test is on the resolved id, not on the chosen name, so a blank choice still reaches the
  // resolver together with its record id.
  if (resolved.modelId.empty()) {
    return fail_message(choice.when_blank == BlankImageModel::ChooseOnNode ? "请先在图像输出节点选择图像模型。"
                                                                           : "请先在设置中填写图像模型名称。");
  }
  return resolved;
}

ImageCall ImageRun::call(const std::string& prompt, const std::vector<MediaReference>& references,
                         const std::string& size, const std::string& resolution,
                         const std::string& upload_mode) const {
  return ImageCall{services, service.baseUrl, key, service.modelId, prompt, references, size, resolution, upload_mode};
}

Status ImageRun::refuse_early(std::span<const ImageCall> calls, std::string_view size,
                              std::string_view resolution) const {
  // The first refused call ends the checks; with no calls only the archive's parameters are
  // checked.
  for (const ImageCall& call : calls) VL_TRY_STATUS(requester.check(call));
  // The parameters themselves are dropped; only a failure to build them matters here.
  VL_TRY(image_work_parameters(service.protocol, service.modelId, size, resolution));
  return {};
}

ImageArchiveContext ImageRun::archive(std::vector<MediaReference> references) const {
  return ImageArchiveContext{session.user.id,     service.protocol,   service.serviceId, service.baseUrl,
                             std::move(references), model_record_id, services.databases, services.emit};
}

// The run keeps a reference to `services`, so the caller's object must outlive it.
Result<ImageRun> prepare_image_run(const ImageGenerationServices& services, const ImageModelChoice& choice,
                                   const ImageRunArgumentChecks& check_arguments) {
  PlatformSession session = VL_TRY(active_platform_session(services.data_dir, services.secrets));
  AppSettings settings = VL_TRY(read_settings_locked(services.databases));
  // An empty function means the command has no checks of its own.
  if (check_arguments) VL_TRY_STATUS(check_arguments(settings));
  ResolvedModelService service = VL_TRY(resolve_image_model(settings, choice));
  // The key belongs to the resolved service and address, so the model must be settled first.
  std::string key = VL_TRY(service_api_key_for_session(services.secrets, session, service.serviceId, service.baseUrl));
  const ImageRequester* requester = requester_for(service.protocol);
  if (!requester) return fail_message("不支持的图片接口协议。");
  return ImageRun{services,           std::move(session), std::move(settings), choice.model_record_id,
                  std::move(service), std::move(key),     *requester};
}

}  // namespace velmora
