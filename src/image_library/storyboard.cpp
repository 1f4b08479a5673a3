#include "image_library/storyboard.h"

#include <future>

#include "core/fs.h"
#include "core/ids.h"
#include "core/text.h"
#include "core/time.h"
#include "image_library/chosen_image_model.h"
#include "image_library/fill_text.h"
#include "image_library/image_request_rules.h"
#include "image_library/image_requesters.h"
#include "image_library/new_image_file.h"
#include "image_library/reference_uploads.h"
#include "image_library/shared_reference_work.h"
#include "services/endpoints.h"
#include "services/platform_session.h"
#include "services/service_keys.h"
#include "storage/stored_settings.h"

namespace velmora {
namespace {

constexpr std::size_t kMinScriptCharacters = 5;
constexpr std::size_t kMaxScriptCharacters = 8000;
constexpr std::string_view kFramesFolder = "AI 分镜图";

std::string two_digits(std::uint32_t frame) { return (frame < 10 ? "0" : "") + std::to_string(frame); }

// What every frame of one command shares.
struct FrameRun {
  const ImageRequester& requester;
  const ImageArchiveContext& archive;
  const std::filesystem::path& folder;
  const StoryboardRequest& request;
};

Result<MediaReference> run_frame(const FrameRun& run, const ImageCall& call, std::uint32_t frame) {
  const GeneratedImage generated = VL_TRY(run.requester.request(call));
  const std::string extension = VL_TRY(generated_image_extension(generated.bytes));
  const std::string stem =
      fill_text("分镜-{}-{}-{}", {utc_second_stamp(), two_digits(frame), uuid_v4().substr(0, 8)});
  MediaReference output = VL_TRY(write_new_image_reference(run.folder, stem, extension, generated.bytes));
  output.alias = fill_text("分镜 {}", {std::to_string(frame)});
  output.role = "reference";
  return run.archive.save(output, generated, call.prompt, call.model, run.request.size, run.request.resolution,
                          "storyboard");
}

// A copy of what `shared` holds for `key`, worked out by `work` the first time.
template <class T>
Result<T> shared_copy(SharedReferenceWork& shared, const std::string& key, const std::function<Result<T>()>& work) {
  const std::shared_ptr<const T> done = VL_TRY(shared.once<T>(key, work));
  return *done;
}

// The command's services with the references' preparation and relay uploads done once for all frames.
ImageGenerationServices sharing_reference_work(const ImageGenerationServices& services, SharedReferenceWork& shared) {
  ImageGenerationServices shared_services = services;
  shared_services.prepare = [&shared, prepare = services.prepare](
                                const MediaReference& reference, std::string_view mode,
                                const PreparedReferenceCheck& check) -> Result<PreparedReference> {
    bool prepared_here = false;
    PreparedReference prepared =
        VL_TRY(shared_copy<PreparedReference>(shared, reference.path + "\nprepared\n" + std::string(mode), [&] {
          prepared_here = true;
          return prepare(reference, mode, check);
        }));
    // A request's check may also take note of the bytes for its own body (Gemini names each reference's type
    // there), so a frame whose copy another frame prepared still runs its check on the shared bytes.
    if (!prepared_here && check) {
      if (const auto problem = check(prepared.bytes)) {
        return fail_message("处理素材“" + reference.name + "”失败：" + *problem);
      }
    }
    return prepared;
  };
  shared_services.relay_upload = [&shared, relay_upload = services.relay_upload](
                                     std::string_view root, std::string_view key, const MediaReference& reference,
                                     std::string_view mode) -> Result<std::string> {
    return shared_copy<std::string>(shared, reference.path + "\nrelay\n" + std::string(root) + "\n" + std::string(mode),
                                    [&] { return relay_upload(root, key, reference, mode); });
  };
  return shared_services;
}

}  // namespace

std::string storyboard_frame_prompt(std::string_view script, std::uint32_t frame) {
  return fill_text("{}\n\n请输出第 {} 张独立分镜图，与其余分镜保持人物、场景和参考素材的一致性，但使用不同且连贯的镜头画面。",
                   {script, std::to_string(frame)});
}

Result<StoryboardImagesResult> collect_storyboard_results(std::vector<Result<MediaReference>> outcomes) {
  if (outcomes.empty()) return fail_message("分镜图任务没有返回结果。");
  StoryboardImagesResult result;
  for (std::size_t index = 0; index < outcomes.size(); ++index) {
    if (outcomes[index]) {
      result.images.push_back(std::move(*outcomes[index]));
    } else {
      result.failures.push_back(
          fill_text("第 {} 张：{}", {std::to_string(index + 1), app_error_text(outcomes[index].error())}));
    }
  }
  if (result.images.empty()) return fail_message(result.failures.front());
  return result;
}

Result<StoryboardImagesResult> generate_storyboard_images(const ImageGenerationServices& services,
                                                          const StoryboardRequest& request) {
  const PlatformSession session = VL_TRY(active_platform_session(services.data_dir, services.secrets));
  std::vector<MediaReference> images;
  for (const MediaReference& reference : request.references) {
    if (reference.kind == "image") images.push_back(reference);
  }
  if (images.size() > kMaxImageReferences) return fail(too_many_image_references(images.size()));
  if (images.empty()) return fail_message("分镜脚本至少需要一张上游图片素材。");
  if (request.count < 1 || request.count > kMaxStoryboardFrames) return fail_message("分镜图数量需要在 1 到 10 张之间。");
  const std::string script(trim(request.prompt));
  const std::size_t characters = code_point_count(script);
  if (characters < kMinScriptCharacters) return fail_message("分镜脚本提示词至少需要 5 个字符。");
  if (characters > kMaxScriptCharacters) {
    return fail_message(fill_text("分镜脚本提示词不能超过 {} 个字符。", {std::to_string(kMaxScriptCharacters)}));
  }

  const AppSettings settings = VL_TRY(read_settings_locked(services.databases));
  const ResolvedModelService resolved = VL_TRY(
      resolve_chosen_image_model(settings, feature_id::kImageStoryboard, request.model, request.modelRecordId));
  const std::string key =
      VL_TRY(service_api_key_for_session(services.secrets, session, resolved.serviceId, resolved.baseUrl));
  const ImageArchiveContext archive{session.user.id, resolved.protocol,     resolved.serviceId, resolved.baseUrl,
                                    images,          request.modelRecordId, services.databases, services.emit};
  const std::filesystem::path folder = effective_output_directory(settings) / kFramesFolder;
  const ImageRequester* requester = requester_for(resolved.protocol);
  if (!requester) return fail_message("不支持的图片接口协议。");

  std::vector<std::string> prompts;
  for (std::uint32_t frame = 1; frame <= request.count; ++frame) prompts.push_back(storyboard_frame_prompt(script, frame));
  SharedReferenceWork shared;
  const ImageGenerationServices frame_services = sharing_reference_work(services, shared);
  std::vector<std::string> uploaded;
  const auto frame_call = [&](std::uint32_t frame) {
    ImageCall call{frame_services, resolved.baseUrl,   key,  resolved.modelId, prompts[frame - 1], images,
                   request.size,   request.resolution, settings.uploadOptimization};
    call.task_capability = "storyboard";
    call.uploaded_references = resolved.protocol == "seedance-image" ? &uploaded : nullptr;
    return call;
  };
  // Every frame's protocol and archive rules refuse now, before a reference is uploaded or a frame paid for.
  for (std::uint32_t frame = 1; frame <= request.count; ++frame) VL_TRY_STATUS(requester->check(frame_call(frame)));
  VL_TRY(image_work_parameters(resolved.protocol, resolved.modelId, request.size, request.resolution));

  if (resolved.protocol == "seedance-image") {
    const std::string root = image_api_root(resolved.baseUrl);
    const ReferenceUploadBatch batch{root, key, settings.uploadOptimization, resolved.modelId, "storyboard"};
    uploaded = VL_TRY(upload_references(services.upload, batch, images, ReferenceUploads::OneAfterAnother));
  }

  const FrameRun run{*requester, archive, folder, request};
  std::vector<std::future<Result<MediaReference>>> frames;
  for (std::uint32_t frame = 1; frame <= request.count; ++frame) {
    frames.push_back(std::async(std::launch::async, [&run, &frame_call, frame] {
      return run_frame(run, frame_call(frame), frame);
    }));
  }
  std::vector<Result<MediaReference>> outcomes;
  for (auto& frame : frames) outcomes.push_back(frame.get());
  return collect_storyboard_results(std::move(outcomes));
}

}  // namespace velmora
