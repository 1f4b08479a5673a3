#pragma once

// Reverse analysis: a picture turned back into a generation prompt (a video's key frame with the user's frame
// template, a still picture with the image template), the frame prompts and the transcript rewritten into one
// video script, and the whole of it in one command with fixed built-in prompts.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/error.h"
#include "core/record.h"
#include "text/reverse_image.h"
#include "text/text_access.h"

namespace velmora {

struct ReverseFrameAnalysisResult {
  std::uint64_t frameIndex = 0;
  double timestamp = 0;  // a value that is not finite is written as null
  std::string prompt;
};

template <>
struct RecordSchema<ReverseFrameAnalysisResult> {
  using R = ReverseFrameAnalysisResult;
  static constexpr std::string_view name = "ReverseFrameAnalysisResult";
  static inline const auto fields = std::make_tuple(required("frameIndex", &R::frameIndex),
                                                    required("timestamp", &R::timestamp), required("prompt", &R::prompt));
};

struct ReverseFrameAnalysisRequest {
  ReverseFrameInput frame{};
  std::uint64_t frameIndex = 0;
  std::uint64_t total = 0;  // key frames only
  std::string visualModel{};
  std::optional<std::string> modelRecordId{};
  std::string promptTemplate{};
};

Result<ReverseFrameAnalysisResult> analyze_video_reverse_frame(const TextModelAccess& access,
                                                               const ReverseFrameAnalysisRequest& request);

// As above with the image template (the built-in one when neither the request nor the settings give one), sent
// exactly as it stands; `total` is not used.
Result<ReverseFrameAnalysisResult> analyze_image_reverse(const TextModelAccess& access,
                                                         const ReverseFrameAnalysisRequest& request);

struct ReverseScriptRequest {
  std::string transcript{};
  std::vector<std::string> visualPrompts{};
  std::string rewriteModel{};
  std::optional<std::string> modelRecordId{};
  std::string promptTemplate{};
};

Result<std::string> rewrite_video_reverse_script(const TextModelAccess& access, const ReverseScriptRequest& request);

struct ReverseVideoPromptResult {
  std::string transcript;
  std::string analysis;
  std::string script;
};

template <>
struct RecordSchema<ReverseVideoPromptResult> {
  using R = ReverseVideoPromptResult;
  static constexpr std::string_view name = "ReverseVideoPromptResult";
  static inline const auto fields = std::make_tuple(required("transcript", &R::transcript),
                                                    required("analysis", &R::analysis), required("script", &R::script));
};

struct ReverseVideoPromptRequest {
  std::string videoPath{};
  std::vector<ReverseFrameInput> frames{};
  std::string speechModel{};
  std::optional<std::string> speechModelRecordId{};
  std::optional<std::string> visualModelRecordId{};
  std::optional<std::string> rewriteModelRecordId{};
};

// Transcription, then one chat with every frame, then one rewrite chat, one after another.
Result<ReverseVideoPromptResult> reverse_video_prompt(const TextModelAccess& access,
                                                      const ReverseVideoPromptRequest& request);

}  // namespace velmora
