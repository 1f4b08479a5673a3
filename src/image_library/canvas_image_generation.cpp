#include "image_library/fill_text.h"
#include "image_library/canvas_image_generation.h"

#include <span>

#include "core/fs.h"
#include "core/text.h"
#include "core/time.h"
#include "image_library/image_request_rules.h"
#include "image_library/image_requesters.h"
#include "imaging/image_codec.h"
#include "services/endpoints.h"
#include "services/model_resolution.h"
#include "services/platform_session.h"
#include "services/service_keys.h"
#include "storage/stored_settings.h"

namespace velmora {
namespace {

constexpr std::size_t kMinPromptCharacters = 5;
constexpr std::size_t kMaxPromptCharacters = 8000;
constexpr std::string_view kCanvasImageFolder = "AI 图片生成";

std::string reference_label(const MediaReference& reference) {
  return reference.alias ? *reference.alias : reference.name;
}

// An edit that only hands back one of its inputs is no edit: nothing may be written for it.
Status refuse_echoed_input(const std::string& bytes, const std::vector<MediaReference>& references) {
  const auto decoded = decode_image(bytes, DecodeLimits{}, Orientation::Ignore);
  for (const MediaReference& reference : references) {
    const auto path = path_from_outside(reference.path);
    if (!path) continue;
    const auto input = read_file(*path);
    if (!input) continue;
    if (*input == bytes || (decoded && decoded_image_matches_input(*decoded, *input))) {
      return fail_message(fill_text(
          "图像模型原样返回了输入素材“{}”，本次未写入输出节点。请重试，或换用支持图像编辑的模型。",
          {reference_label(reference)}));
    }
  }
  return {};
}

}  // namespace

Result<CanvasImageResult> generate_canvas_image(const ImageGenerationServices& services,
                                                const CanvasImageRequest& request) {
  const auto started = std::chrono::steady_clock::now();
  const PlatformSession session = VL_TRY(active_platform_session(services.data_dir, services.secrets));

  std::vector<MediaReference> references;
  for (const MediaReference& reference : request.references) {
    if (reference.kind == "image") references.push_back(reference);
  }
  if (references.size() > kMaxImageReferences) return fail(too_many_image_references(references.size()));

  const std::string prompt(trim(request.prompt));
  const std::size_t characters = code_point_count(prompt);
  if (characters < kMinPromptCharacters) return fail_message("图片生成提示词至少需要 5 个字符。");
  if (characters > kMaxPromptCharacters) {
    return fail_message(fill_text("图片生成提示词不能超过 {} 个字符。", {std::to_string(kMaxPromptCharacters)}));
  }

  const AppSettings settings = VL_TRY(read_settings_locked(services.databases));
  const std::string model(trim(request.model));
  const std::optional<std::string_view> record_id =
      request.modelRecordId ? std::optional<std::string_view>(*request.modelRecordId) : std::nullopt;
  const ResolvedModelService resolved = VL_TRY(
      resolve_feature_model_service(settings, feature_id::kImageGenerate, "image", record_id, model));
  if (resolved.modelId.empty()) return fail_message("请先在图像输出节点选择图像模型。");
  const std::string key =
      VL_TRY(service_api_key_for_session(services.secrets, session, resolved.serviceId, resolved.baseUrl));
  const ImageRequester* requester = requester_for(resolved.protocol);
  if (!requester) return fail_message("不支持的图片接口协议。");

  const ImageCall call{services, resolved.baseUrl, key, resolved.modelId, prompt, references,
                       request.size, request.resolution, settings.uploadOptimization};
  // Every refusal that could come later (the protocol's own rules, the archive's parameters) comes now,
  // before a reference is uploaded or a paid request is sent.
  VL_TRY_STATUS(requester->check(call));
  VL_TRY(image_work_parameters(resolved.protocol, resolved.modelId, request.size, request.resolution));

  const ImageArchiveContext archive{session.user.id,  resolved.protocol,     resolved.serviceId, resolved.baseUrl,
                                    references,       request.modelRecordId, services.databases, services.emit};
  const GeneratedImage generated = VL_TRY(requester->request(call));

  const bool edit = request.archiveSource == "edit";
  if (edit) VL_TRY_STATUS(refuse_echoed_input(generated.bytes, references));

  const SavedCanvasImage saved = VL_TRY(
      save_canvas_image_result(effective_output_directory(settings) / kCanvasImageFolder, generated.bytes));
  MediaReference output = VL_TRY(archive.save(saved.output, generated, request.archivePrompt, resolved.modelId,
                                              request.size, request.resolution, edit ? "edit" : "canvas"));
  CanvasImageResult result{std::move(output), std::nullopt, generated.cost_currency, saved.width, saved.height, 0};
  if (generated.cost_currency) result.costAmount = generated.cost_amount;
  result.durationMs = elapsed_milliseconds(started);
  return result;
}

}  // namespace velmora
