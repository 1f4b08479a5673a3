/*
 * Turns a request and the stored settings into chat calls that describe pictures or write a
 * script. Each public function reads the settings, resolves a model service by feature id, finds
 * its credentials, builds the prompt and sends it; the first failure returns at once. The
 * single-step functions let the caller override both the model and the template. The one-shot
 * function instead chains a speech, a visual and a rewrite service, passing what each step
 * produced into the requests after it.
 */
#include "text/reverse_analysis.h"

#include <algorithm>

#include "core/text.h"
#include "imaging/base64.h"
#include "records/settings_defaults.h"
#include "services/model_resolution.h"
#include "storage/stored_settings.h"
#include "text/reverse_chat.h"
#include "text/reverse_prompts.h"
#include "text/reverse_transcription.h"

namespace velmora {
namespace {

constexpr std::uint32_t kFrameTokenLimit = 2'200;
constexpr std::uint32_t kImageTokenLimit = 3'600;
// Shared by three chats: the template rewrite, and both the all-frames analysis and the final
// script of the one-shot function.
constexpr std::uint32_t kScriptTokenLimit = 6'000;

// The result is a view into the caller's string, so the request must outlive it. An absent id
// stays absent, but an empty string is passed on as an id that is present and empty.
std::optional<std::string_view> record_id_of(const std::optional<std::string>& id) {
  return id ? std::optional<std::string_view>(*id) : std::nullopt;
}

// The asked value trimmed, else the stored one.
std::string_view asked_or(std::string_view asked, std::string_view stored) {
  // Only the asked value is trimmed. The stored one comes back as given, which is why callers trim
  // a stored template before passing it and can then test the result with empty(). An asked " "
  // yields the stored value. The result is a view, so both sources must stay alive while it is
  // used.
  const std::string_view trimmed = trim(asked);
  return trimmed.empty() ? stored : trimmed;
}

// A resolved service with the base URL and key its requests carry.
struct ReverseService {
  // Supplies the protocol and the model id; the base URL a chat is sent to is read from the
  // credentials.
  ResolvedModelService service;
  AiCredentials credentials;
};

// The kind passed is "text" for every step, speech included, so only the feature id tells the
// steps apart.
Result<ResolvedModelService> resolved(const AppSettings& settings, std::string_view feature,
                                      const std::optional<std::string>& record_id, std::string_view model) {
  return resolve_feature_model_service(settings, feature, "text", record_id_of(record_id), model);
}

// Takes the base URL and id of a service that is already resolved, so it cannot run before
// resolved().
Result<AiCredentials> credentials_of(const TextModelAccess& access, const ResolvedModelService& service) {
  return ai_credentials(access.data_dir, access.secrets, service.baseUrl, service.serviceId);
}

// Resolved and then its credentials found, the order in which a user meets the failures.
Result<ReverseService> reverse_service(const TextModelAccess& access, const AppSettings& settings,
                                       std::string_view feature, const std::optional<std::string>& record_id,
                                       std::string_view model) {
  ReverseService target;
  target.service = VL_TRY(resolved(settings, feature, record_id, model));
  target.credentials = VL_TRY(credentials_of(access, target.service));
  return target;
}

// The URL is built from the prepared bytes and their type, not from the file as stored: an opaque
// PNG that had to be re-encoded goes out as image/jpeg. At most 1,000,000 bytes are encoded, about
// 1.33 million base64 characters.
Result<std::string> frame_data_url(const ReverseFrameInput& frame) {
  const PreparedImage image = VL_TRY(read_validated_reverse_image(frame.path));
  return data_url(image.mimeType, image.bytes);
}

Result<std::string> analysed(const TextModelAccess& access, const ReverseService& target, const ReverseFrameInput& frame,
                             std::string_view prompt, std::uint32_t token_limit) {
  // The picture is read only now, once service, key and template are settled, so a bad file is
  // reported after those failures and no chat is sent for it.
  const std::string url = VL_TRY(frame_data_url(frame));
  return reverse_chat(access.http, target.credentials, target.service.protocol, target.service.modelId,
                      reverse_image_messages(prompt, url), token_limit);
}

}  // namespace

Result<ReverseFrameAnalysisResult> analyze_video_reverse_frame(const TextModelAccess& access,
                                                               const ReverseFrameAnalysisRequest& request) {
  // Kept as a local for the whole call, because the model name and the template may be views into
  // it.
  const AppSettings settings = VL_TRY(read_settings_locked(access.databases));
  const ReverseService target =
      VL_TRY(reverse_service(access, settings, feature_id::kTextReverseVideoVisual, request.modelRecordId,
                             asked_or(request.visualModel, settings.videoReverseVisualModel)));
  const std::string_view template_text =
      asked_or(request.promptTemplate, trim(settings.videoReverseVisualPromptTemplate));
  if (template_text.empty()) return fail_message("请先在设置中填写画面反推提示词模板。");
  // A total of 0, the default of the request, is raised to 1 so that the text never speaks of a
  // frame out of none.
  const std::string prompt = render_reverse_visual_prompt(template_text, request.frameIndex,
                                                          std::max<std::uint64_t>(request.total, 1),
                                                          request.frame.timestamp);
  std::string answer = VL_TRY(analysed(access, target, request.frame, prompt, kFrameTokenLimit));
  // The index is returned as the caller gave it, counted from zero, although the prompt text
  // counts from one.
  return ReverseFrameAnalysisResult{request.frameIndex, request.frame.timestamp, std::move(answer)};
}

Result<ReverseFrameAnalysisResult> analyze_image_reverse(const TextModelAccess& access,
                                                         const ReverseFrameAnalysisRequest& request) {
  const AppSettings settings = VL_TRY(read_settings_locked(access.databases));
  // The template is never blank here, so finding the credentials before choosing it changes no outcome.
  const ReverseService target =
      VL_TRY(reverse_service(access, settings, feature_id::kTextReverseImage, request.modelRecordId,
                             asked_or(request.visualModel, settings.imageReverseModel)));
  // Must be a named local: template_text may end up as a view into it and is used in the chat
  // below.
  const std::string built_in = default_image_reverse_prompt_template();
  std::string_view template_text = asked_or(request.promptTemplate, trim(settings.imageReversePromptTemplate));
  if (template_text.empty()) template_text = trim(built_in);
  std::string answer = VL_TRY(analysed(access, target, request.frame, template_text, kImageTokenLimit));
  return ReverseFrameAnalysisResult{request.frameIndex, request.frame.timestamp, std::move(answer)};
}

Result<std::string> rewrite_video_reverse_script(const TextModelAccess& access, const ReverseScriptRequest& request) {
  // Checked before the settings are read, so this message comes first even when no service is set
  // up. Only the length of the list counts here; blank entries pass.
  if (request.visualPrompts.empty()) return fail_message("画面提示词为空，无法重写脚本。");
  const AppSettings settings = VL_TRY(read_settings_locked(access.databases));
  const ReverseService target =
      VL_TRY(reverse_service(access, settings, feature_id::kTextReverseVideoRewrite, request.modelRecordId,
                             asked_or(request.rewriteModel, settings.videoReverseRewriteModel)));
  const std::string_view template_text =
      asked_or(request.promptTemplate, trim(settings.videoReverseRewritePromptTemplate));
  if (template_text.empty()) return fail_message("请先在设置中填写脚本统一重写模板。");
  const std::string prompt = render_reverse_rewrite_prompt(template_text, request.transcript, request.visualPrompts);
  // With no picture to send, the content is a plain string instead of an array of parts.
  const Json messages = Json::array({Json{{"role", "user"}, {"content", prompt}}});
  return reverse_chat(access.http, target.credentials, target.service.protocol, target.service.modelId, messages,
                      kScriptTokenLimit);
}

Result<ReverseVideoPromptResult> reverse_video_prompt(const TextModelAccess& access,
                                                      const ReverseVideoPromptRequest& request) {
  if (request.frames.empty()) return fail_message("请先截取至少一张关键帧。");
  const AppSettings settings = VL_TRY(read_settings_locked(access.databases));
  // All three services are resolved before any credentials are looked up, and all credentials are
  // found before the video is opened. A missing rewrite key therefore ends the call before a
  // transcription is made.
  ReverseService speech, visual, rewrite;
  speech.service = VL_TRY(resolved(settings, feature_id::kTextReverseVideoSpeech, request.speechModelRecordId,
                                   asked_or(request.speechModel, settings.videoReverseSpeechModel)));
  // Only the speech model can be named in the request. Visual and rewrite take their names from
  // the settings and can be steered by record id alone.
  visual.service = VL_TRY(resolved(settings, feature_id::kTextReverseVideoVisual, request.visualModelRecordId,
                                   settings.videoReverseVisualModel));
  rewrite.service = VL_TRY(resolved(settings, feature_id::kTextReverseVideoRewrite, request.rewriteModelRecordId,
                                    settings.videoReverseRewriteModel));
  speech.credentials = VL_TRY(credentials_of(access, speech.service));
  visual.credentials = VL_TRY(credentials_of(access, visual.service));
  rewrite.credentials = VL_TRY(credentials_of(access, rewrite.service));

  ReverseVideoPromptResult result;
  // An empty transcript is a success, not a failure: the later steps still run on it.
  result.transcript = VL_TRY(reverse_transcribe_video(access.http, speech.credentials, speech.service, request.videoPath));

  // One user message holds everything: the instruction with the transcript, then a time label
  // directly before each picture, in request order. Two frames give 1 + 2 × 2 = 5 parts.
  Json parts = Json::array({Json{{"type", "text"}, {"text", reverse_analysis_instruction(result.transcript)}}});
  for (const ReverseFrameInput& frame : request.frames) {
    // The first frame that cannot be prepared ends the call before any chat, though the
    // transcription has been made by then.
    const std::string url = VL_TRY(frame_data_url(frame));
    parts.push_back(Json{{"type", "text"}, {"text", reverse_frame_label(frame.timestamp)}});
    parts.push_back(Json{{"type", "image_url"}, {"image_url", {{"url", url}}}});
  }
  // parts is moved into the message here and must not be read afterwards.
  result.analysis = VL_TRY(reverse_chat(access.http, visual.credentials, visual.service.protocol,
                                        visual.service.modelId,
                                        Json::array({Json{{"role", "user"}, {"content", std::move(parts)}}}),
                                        kScriptTokenLimit));

  // The rewrite is a new conversation without pictures, so it knows the frames only through the
  // analysis text.
  const Json rewrite_messages =
      Json::array({Json{{"role", "system"}, {"content", reverse_rewrite_system_text()}},
                   Json{{"role", "user"}, {"content", reverse_rewrite_user_text(result.transcript, result.analysis)}}});
  // If this last chat fails, only the error is returned; the transcript and analysis go with the
  // local result.
  result.script = VL_TRY(reverse_chat(access.http, rewrite.credentials, rewrite.service.protocol,
                                      rewrite.service.modelId, rewrite_messages, kScriptTokenLimit));
  return result;
}

}  // namespace velmora
