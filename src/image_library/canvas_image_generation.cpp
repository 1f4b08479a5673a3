/*
 * Carries one canvas image request from the argument check to the archived work. The check is
 * handed to the run's preparation as a callback and also fills the reference list that the later
 * steps use. The call is then built, given a chance to be refused early and sent; an edit's answer
 * is compared with its inputs before the image is saved and archived. Each step returns its error
 * at once, so a failure before the save leaves no output image.
 */
#include "image_library/fill_text.h"
#include "image_library/canvas_image_generation.h"

#include <span>

#include "core/fs.h"
#include "core/text.h"
#include "core/time.h"
#include "image_library/image_request_rules.h"
#include "image_library/image_run.h"
#include "imaging/image_codec.h"
#include "services/endpoints.h"
#include "storage/stored_settings.h"

namespace velmora {
namespace {

// Both limits are inclusive and count code points of the trimmed prompt, so spaces around it do
// not help to reach five.
constexpr std::size_t kMinPromptCharacters = 5;
constexpr std::size_t kMaxPromptCharacters = 8000;
constexpr std::string_view kCanvasImageFolder = "AI 图片生成";

std::string reference_label(const MediaReference& reference) {
  return reference.alias ? *reference.alias : reference.name;
}

// An edit that only hands back one of its inputs is no edit: nothing may be written for it.
Status refuse_echoed_input(const std::string& bytes, const std::vector<MediaReference>& references) {
  // A failed decode is not an error here: the byte comparison below still works without it.
  const auto decoded = decode_image(bytes, DecodeLimits{}, Orientation::Ignore);
  for (const MediaReference& reference : references) {
    const auto path = path_from_outside(reference.path);
    // An input that cannot be resolved or read cannot be compared, so it is passed over instead of
    // failing an image already generated.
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
  // Taken before the preparation, so the reported duration covers the whole call and not just the
  // request to the service.
  const auto started = std::chrono::steady_clock::now();
  // Filled by check_arguments, which therefore has to run before the call is built, and only once:
  // a second run would append the same references again.
  std::vector<MediaReference> references;
  const std::string prompt(trim(request.prompt));
  const auto check_arguments = [&](const AppSettings&) -> Status {
    for (const MediaReference& reference : request.references) {
      // References of other kinds are dropped before counting, so they neither use up the limit
      // nor reach the service.
      if (reference.kind == "image") references.push_back(reference);
    }
    if (references.size() > kMaxImageReferences) return fail(too_many_image_references(references.size()));
    const std::size_t characters = code_point_count(prompt);
    if (characters < kMinPromptCharacters) return fail_message("图片生成提示词至少需要 5 个字符。");
    if (characters > kMaxPromptCharacters) {
      return fail_message(fill_text("图片生成提示词不能超过 {} 个字符。", {std::to_string(kMaxPromptCharacters)}));
    }
    return {};
  };
  const ImageModelChoice choice{feature_id::kImageGenerate, request.model, request.modelRecordId,
                                BlankImageModel::ChooseOnNode};
  const ImageRun run = VL_TRY(prepare_image_run(services, choice, check_arguments));

  const ImageCall call = run.call(prompt, references, request.size, request.resolution, run.settings.uploadOptimization);
  VL_TRY_STATUS(run.refuse_early({&call, 1}, request.size, request.resolution));
  const GeneratedImage generated = VL_TRY(run.requester.request(call));

  // Only an edit is checked for an echoed input; any other source is archived as "canvas".
  const bool edit = request.archiveSource == "edit";
  if (edit) VL_TRY_STATUS(refuse_echoed_input(generated.bytes, references));

  const SavedCanvasImage saved = VL_TRY(
      save_canvas_image_result(effective_output_directory(run.settings) / kCanvasImageFolder, generated.bytes));
  MediaReference output = VL_TRY(run.archive(references).save(saved.output, generated, request.archivePrompt,
                                                              run.service.modelId, request.size, request.resolution,
                                                              edit ? "edit" : "canvas"));
  CanvasImageResult result{std::move(output), std::nullopt, generated.cost_currency, saved.width, saved.height, 0};
  // An amount is passed on only together with its currency.
  if (generated.cost_currency) result.costAmount = generated.cost_amount;
  result.durationMs = elapsed_milliseconds(started);
  return result;
}

}  // namespace velmora
