#pragma once

// The spoken lines of a video for its reverse analysis: the video file is uploaded whole to an OpenAI-compatible
// speech-to-text endpoint ("/v1/audio/transcriptions") and the recognised text comes back. The upload streams
// from the checked file, so even the largest accepted video is never held in memory.

#include <optional>
#include <string>
#include <string_view>

#include "core/error.h"
#include "core/http_client.h"
#include "services/ai_credentials.h"
#include "services/model_resolution.h"
#include "text/text_access.h"

namespace velmora {

struct TranscriptionUpload {
  std::string file_name;     // the path's last component, or "video.mp4" when it has no usable one
  std::string content_type;  // from the extension: webm, mov, mkv, m4v, anything else as "video/mp4"
};

TranscriptionUpload transcription_upload_of(std::string_view path);

// The transcript, possibly empty. The protocol is checked before the file is touched.
Result<std::string> reverse_transcribe_video(const HttpClient& client, const AiCredentials& credentials,
                                             const ResolvedModelService& service, std::string_view video_path);

struct TranscriptionRequest {
  std::string videoPath;
  std::string speechModel;
  std::optional<std::string> modelRecordId;
};

Result<std::string> transcribe_video_dialogue(const TextModelAccess& access, const TranscriptionRequest& request);

}  // namespace velmora
