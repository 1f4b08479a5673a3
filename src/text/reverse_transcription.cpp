/*
 * Sends a local video to an audio transcription endpoint and returns the spoken text.
 * transcribe_video_dialogue picks the service and credentials from the settings, then
 * reverse_transcribe_video checks protocol and file, uploads, and reads the answer. Wrong
 * protocols, unusable files and failed requests are errors, but a successful answer without usable
 * text counts as a video without speech. Callers must therefore accept an empty string as a normal
 * result.
 */
#include "text/reverse_transcription.h"

#include <array>
#include <filesystem>
#include <iostream>

#include "core/api_error.h"
#include "core/text.h"
#include "services/endpoints.h"
#include "services/protocols.h"
#include "storage/stored_settings.h"
#include "text/local_input_file.h"

namespace velmora {
namespace {

constexpr std::uint64_t kMaxVideoBytes = 536'870'912;  // 512 MiB

// The protocols whose services are asked for transcriptions; any other is refused before the video
// is opened.
constexpr std::array<std::string_view, 4> kTranscribingProtocols = {protocol::kOpenAiChat, protocol::kVizuvoChat,
                                                                    protocol::kOpenAiResponses, protocol::kSeedanceChat};

struct ExtensionType {
  std::string_view extension;
  std::string_view content_type;
};
// Extensions are in lower case without the dot, as the lookup compares them. MP4 needs no entry
// because it is the default.
constexpr ExtensionType kVideoTypes[] = {
    {"webm", "video/webm"}, {"mov", "video/quicktime"}, {"mkv", "video/x-matroska"}, {"m4v", "video/x-m4v"}};

bool transcribes(std::string_view protocol) {
  return std::find(kTranscribingProtocols.begin(), kTranscribingProtocols.end(), protocol) != kTranscribingProtocols.end();
}

// The top-level "text" of a 2xx answer, trimmed; anything else is an empty transcript, with the reason on
// standard error so an endpoint that answers in another shape is not silently taken for silence.
std::string transcript_of(const HttpResponse& response) {
  const auto body = response.json();
  if (!body || !body->is_object()) {
    std::cerr << "Velmora transcription: the answer is not a JSON object; taken as no speech" << std::endl;
    return {};
  }
  const auto text = body->find("text");
  if (text == body->end() || !text->is_string()) {
    std::cerr << "Velmora transcription: the answer has no text string; taken as no speech" << std::endl;
    return {};
  }
  // The trimmed view points into the parsed body, which ends with this function, so the text is
  // copied out.
  return std::string(trim(text->get_ref<const std::string&>()));
}

}  // namespace

TranscriptionUpload transcription_upload_of(std::string_view path) {
  const std::filesystem::path file_path{std::string(path)};
  const std::string name = file_path.filename().string();
  // The name goes into the upload's form data; an empty, dot-only or badly encoded one is replaced
  // by "video.mp4".
  const bool ordinary = !name.empty() && name != "." && name != ".." && is_valid_utf8(name);
  std::string_view content_type = "video/mp4";
  if (ordinary) {
    const auto dot = name.rfind('.');
    // A leading dot marks a hidden file, not an extension: ".mov" stays "video/mp4", while
    // "clip.MOV" becomes "video/quicktime". Unknown extensions such as "clip.avi" keep the default
    // too.
    if (dot != std::string::npos && dot > 0) {
      const std::string extension = to_ascii_lowercase(std::string_view(name).substr(dot + 1));
      for (const ExtensionType& type : kVideoTypes) {
        if (extension == type.extension) content_type = type.content_type;
      }
    }
  }
  return TranscriptionUpload{ordinary ? name : std::string("video.mp4"), std::string(content_type)};
}

Result<std::string> reverse_transcribe_video(const HttpClient& client, const AiCredentials& credentials,
                                             const ResolvedModelService& service, std::string_view video_path) {
  // Checked first, so a wrong service choice is reported even when the video is missing as well.
  if (!transcribes(service.protocol)) {
    return fail_message("当前服务协议不提供 OpenAI Audio Transcriptions；请为语音转写选择 OpenAI 兼容服务。");
  }
  // The form below carries only this file's descriptor and length, so the object must stay in
  // scope until the request has been sent.
  const LocalInputFile file = VL_TRY(open_local_input(
      video_path, kMaxVideoBytes,
      LocalInputRefusals{.cannot_open = "反推视频不存在或无法访问。",
                         .no_metadata = "无法读取反推视频信息。",
                         .not_regular = "反推视频路径不是普通文件。",
                         .bad_size = "反推视频为空或超过 512MB，无法安全载入台词识别。"}));
  const TranscriptionUpload upload = transcription_upload_of(video_path);

  HttpRequest request{.method = HttpMethod::Post, .url = audio_transcriptions_url(credentials.baseUrl)};
  request.headers.push_back({"Authorization", "Bearer " + credentials.apiKey});
  // Streamed from the checked descriptor and capped at the checked size: a file that grows meanwhile sends no
  // more than was checked, one that shrinks fails the upload.
  request.body = MultipartForm{
      {.name = "file",
       .file_name = upload.file_name,
       .content_type = upload.content_type,
       .file = OpenFileContent{.fd = file.fd(), .length = file.size()}},
      {.name = "model", .data = service.modelId},
  };
  const HttpResponse response = VL_TRY(client.send(request));
  // An error answer that is not JSON is passed on as an empty object, leaving the status to
  // describe the failure.
  if (!response.is_success()) return fail(api_error(response.status, response.json().value_or(Json::object())));
  return transcript_of(response);
}

Result<std::string> transcribe_video_dialogue(const TextModelAccess& access, const TranscriptionRequest& request) {
  const AppSettings settings = VL_TRY(read_settings_locked(access.databases));
  // A blank model in the request means the speech model from the settings is used.
  const std::string_view asked_model = trim(request.speechModel);
  // This view points into the request's own string, which outlives the call.
  const std::optional<std::string_view> record_id =
      request.modelRecordId ? std::optional<std::string_view>(*request.modelRecordId) : std::nullopt;
  const ResolvedModelService service = VL_TRY(resolve_feature_model_service(
      settings, feature_id::kTextReverseVideoSpeech, "text", record_id,
      asked_model.empty() ? std::string_view(settings.videoReverseSpeechModel) : asked_model));
  // Credentials are looked up by the resolved address and service id, so this has to follow the
  // service choice.
  const AiCredentials credentials =
      VL_TRY(ai_credentials(access.data_dir, access.secrets, service.baseUrl, service.serviceId));
  return reverse_transcribe_video(access.http, credentials, service, request.videoPath);
}

}  // namespace velmora
