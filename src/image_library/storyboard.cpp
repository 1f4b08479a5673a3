/*
 * Turns one script and its image references into several frames that are requested at the same
 * time. Arguments are checked while the run is prepared, then one call per frame is built, all
 * calls are tested against the early refusal rules, and references are uploaded if the requester
 * wants that first. Only then does each frame get a thread, which requests, writes and archives
 * its picture. The threads read locals of `generate_storyboard_images` by reference, so those must
 * stay alive and unchanged until every frame has been collected. Failures of single frames are
 * gathered as text beside the successful images.
 */
#include "image_library/storyboard.h"

#include <future>

#include "core/fs.h"
#include "core/ids.h"
#include "core/text.h"
#include "core/time.h"
#include "image_library/fill_text.h"
#include "image_library/image_request_rules.h"
#include "image_library/image_run.h"
#include "image_library/new_image_file.h"
#include "image_library/shared_reference_work.h"
#include "storage/stored_settings.h"

namespace velmora {
namespace {

// Both limits are inclusive and count code points of the trimmed script, not bytes: five Chinese
// characters pass although they take 15 bytes in UTF-8.
constexpr std::size_t kMinScriptCharacters = 5;
constexpr std::size_t kMaxScriptCharacters = 8000;
constexpr std::string_view kFramesFolder = "AI 分镜图";

// Pads to two digits so that file names sort in frame order: 3 becomes "03", 10 stays "10".
std::string two_digits(std::uint32_t frame) { return (frame < 10 ? "0" : "") + std::to_string(frame); }

// What every frame of one command shares.
struct FrameRun {
  // These members are references, so a FrameRun owns nothing and must not outlive the objects it
  // was built from.
  const ImageRequester& requester;
  const ImageArchiveContext& archive;
  const std::filesystem::path& folder;
  const StoryboardRequest& request;
};

// Runs on the frame's own thread. Each VL_TRY ends only this frame; the error becomes its outcome
// and the other frames go on.
Result<MediaReference> run_frame(const FrameRun& run, const ImageCall& call, std::uint32_t frame) {
  const GeneratedImage generated = VL_TRY(run.requester.request(call));
  // Worked out before anything is written, so bytes without a known image type leave no file
  // behind.
  const std::string extension = VL_TRY(generated_image_extension(generated.bytes));
  // Frames often finish within the same second, so the frame number and eight characters of a
  // fresh UUID keep their names apart.
  const std::string stem =
      fill_text("分镜-{}-{}-{}", {utc_second_stamp(), two_digits(frame), uuid_v4().substr(0, 8)});
  MediaReference output = VL_TRY(write_new_image_reference(run.folder, stem, extension, generated.bytes));
  output.alias = fill_text("分镜 {}", {std::to_string(frame)});
  output.role = "reference";
  return run.archive.save(output, generated, call.prompt, call.model, run.request.size, run.request.resolution,
                          "storyboard");
}

}  // namespace

std::string storyboard_frame_prompt(std::string_view script, std::uint32_t frame) {
  return fill_text("{}\n\n请输出第 {} 张独立分镜图，与其余分镜保持人物、场景和参考素材的一致性，但使用不同且连贯的镜头画面。",
                   {script, std::to_string(frame)});
}

// An empty list is refused first, which also guarantees that `failures` has a front when no image
// was collected.
Result<StoryboardImagesResult> collect_storyboard_results(std::vector<Result<MediaReference>> outcomes) {
  if (outcomes.empty()) return fail_message("分镜图任务没有返回结果。");
  StoryboardImagesResult result;
  for (std::size_t index = 0; index < outcomes.size(); ++index) {
    if (outcomes[index]) {
      result.images.push_back(std::move(*outcomes[index]));
    } else {
      // The index starts at 0 and frames at 1, so a failure at index 1 reads "第 2 张".
      result.failures.push_back(
          fill_text("第 {} 张：{}", {std::to_string(index + 1), app_error_text(outcomes[index].error())}));
    }
  }
  if (result.images.empty()) return fail_message(result.failures.front());
  return result;
}

Result<StoryboardImagesResult> generate_storyboard_images(const ImageGenerationServices& services,
                                                          const StoryboardRequest& request) {
  std::vector<MediaReference> images;
  const std::string script(trim(request.prompt));
  // Besides checking, this fills `images` with the references of kind "image", so it must run
  // exactly once: a second run would append them again. Other kinds are dropped without an error
  // and do not count towards the limit.
  const auto check_arguments = [&](const AppSettings&) -> Status {
    for (const MediaReference& reference : request.references) {
      if (reference.kind == "image") images.push_back(reference);
    }
    if (images.size() > kMaxImageReferences) return fail(too_many_image_references(images.size()));
    if (images.empty()) return fail_message("分镜脚本至少需要一张上游图片素材。");
    if (request.count < 1 || request.count > kMaxStoryboardFrames) return fail_message("分镜图数量需要在 1 到 10 张之间。");
    const std::size_t characters = code_point_count(script);
    if (characters < kMinScriptCharacters) return fail_message("分镜脚本提示词至少需要 5 个字符。");
    if (characters > kMaxScriptCharacters) {
      return fail_message(fill_text("分镜脚本提示词不能超过 {} 个字符。", {std::to_string(kMaxScriptCharacters)}));
    }
    return {};
  };
  const ImageModelChoice choice{feature_id::kImageStoryboard, request.model, request.modelRecordId};
  // `images` is empty until this has run the check, so nothing before this line may use it.
  const ImageRun run = VL_TRY(prepare_image_run(services, choice, check_arguments));
  const ImageArchiveContext archive = run.archive(images);
  const std::filesystem::path folder = effective_output_directory(run.settings) / kFramesFolder;

  std::vector<std::string> prompts;
  for (std::uint32_t frame = 1; frame <= request.count; ++frame) prompts.push_back(storyboard_frame_prompt(script, frame));
  // The references' preparation and relay uploads are done once for all frames.
  SharedReferenceWork shared;
  std::vector<ImageCall> calls;
  for (const std::string& prompt : prompts) {
    ImageCall call = run.call(prompt, images, request.size, request.resolution, run.settings.uploadOptimization);
    call.task_capability = "storyboard";
    // Every call points at the same object, which is what lets a reference prepared for one frame
    // serve the others.
    call.shared_work = &shared;
    calls.push_back(call);
  }
  // Every frame's protocol and archive rules refuse now, before a reference is uploaded or a frame paid for.
  VL_TRY_STATUS(run.refuse_early(calls, request.size, request.resolution));

  std::vector<std::string> uploaded;
  if (run.requester.references == ReferenceHandOver::UploadedFirst) {
    // All calls carry the same images, so uploading those of the first call serves every frame. A
    // failed upload ends the whole command before a frame is requested.
    uploaded = VL_TRY(upload_call_references(calls.front(), "storyboard", ReferenceUploads::OneAfterAnother));
    for (ImageCall& call : calls) call.uploaded_references = &uploaded;
  }

  const FrameRun frame_run{run.requester, archive, folder, request};
  std::vector<std::future<Result<MediaReference>>> frames;
  for (std::uint32_t frame = 1; frame <= request.count; ++frame) {
    // The frame number is captured by value because the loop variable changes while threads start.
    // `calls` is captured by reference and must not grow from here on. Futures from std::async
    // wait in their destructor, and `frames` is declared after everything the threads use, so even
    // an early exit joins them first.
    frames.push_back(std::async(std::launch::async, [&frame_run, &calls, frame] {
      return run_frame(frame_run, calls[frame - 1], frame);
    }));
  }
  std::vector<Result<MediaReference>> outcomes;
  // Waits in frame order, not in order of completion, so position k in `outcomes` belongs to frame
  // k + 1.
  for (auto& frame : frames) outcomes.push_back(frame.get());
  return collect_storyboard_results(std::move(outcomes));
}

}  // namespace velmora
