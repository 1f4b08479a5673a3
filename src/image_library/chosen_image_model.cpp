/*
 * Settles which image model name to use and resolves it to a service, refusing the result if it
 * carries no model id.
 */
#include "image_library/chosen_image_model.h"

#include "core/text.h"

namespace velmora {

Result<ResolvedModelService> resolve_chosen_image_model(const AppSettings& settings, std::string_view feature,
                                                        const std::optional<std::string>& model,
                                                        const std::optional<std::string>& model_record_id) {
  // A choice made only of spaces counts as none and falls back to the settings.
  const std::string chosen(model && !is_blank(*model) ? trim(*model) : trim(settings.imageAiModel));
  const std::optional<std::string_view> record_id =
      model_record_id ? std::optional<std::string_view>(*model_record_id) : std::nullopt;
  ResolvedModelService resolved =
      VL_TRY(resolve_feature_model_service(settings, feature, "image", record_id, chosen));
  // Tested on the resolved id, not on `chosen`: an empty name still goes to the resolver and is
  // refused only when no id comes back.
  if (resolved.modelId.empty()) return fail_message("请先在设置中填写图像模型名称。");
  return resolved;
}

}  // namespace velmora
