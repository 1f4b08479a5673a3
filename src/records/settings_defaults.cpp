/*
 * Builds the fallback values that a settings record takes for missing keys. The three service
 * lists go through one helper, so each holds a single built-in profile that differs from the
 * others only in id, name and protocol. Those profiles and the two plain base URL makers read the
 * same relay address, which keeps them in step.
 */
#include "records/settings_defaults.h"

#include "build_config.h"
#include "core/text.h"
#include "image_reverse_prompt.h"
#include "records/protocol_names.h"

namespace velmora {
namespace {

// Four makers below share this value: the prompt model, the visual and rewrite models of video
// reverse, and the image reverse model. Speech and image generation use literals of their own, so
// a change here leaves them alone.
constexpr std::string_view kCurrentTextModel = "bytedance/doubao-seed-2.1-pro";

// The profile is marked builtin with no key configured, so a fresh list claims no stored key.
std::vector<ApiServiceProfile> builtin_profile(std::string id, std::string name, std::string_view protocol) {
  return {ApiServiceProfile{.id = std::move(id),
                            .name = std::move(name),
                            .baseUrl = relay_base_url(),
                            .protocol = std::string(protocol),
                            .builtin = true,
                            .keyConfigured = false}};
}

}  // namespace

std::string relay_base_url() { return build::kRelayBaseUrl; }

std::vector<ApiServiceProfile> default_video_api_services() {
  return builtin_profile("seedance-video-default", "Seedance 视频服务", protocol::kSeedanceVideo);
}

std::vector<ApiServiceProfile> default_prompt_api_services() {
  return builtin_profile("seedance-chat-default", "Seedance 对话服务", protocol::kSeedanceChat);
}

std::vector<ApiServiceProfile> default_image_api_services() {
  return builtin_profile("seedance-image-default", "Seedance 图像服务", protocol::kSeedanceImage);
}

std::string default_prompt_ai_base_url() { return relay_base_url(); }
std::string default_image_ai_base_url() { return relay_base_url(); }
std::string default_prompt_ai_model() { return std::string(kCurrentTextModel); }
std::string default_video_reverse_speech_model() { return "whisper-1"; }
std::string default_video_reverse_visual_model() { return std::string(kCurrentTextModel); }
std::string default_video_reverse_rewrite_model() { return std::string(kCurrentTextModel); }
std::string default_image_reverse_model() { return std::string(kCurrentTextModel); }
std::string default_image_ai_model() { return "veveduda-image-nb-pro"; }
std::string default_accent_color() { return "#3998f5"; }
std::string default_upload_optimization() { return "smart"; }

std::string default_image_reverse_prompt_template() { return std::string(trim(build::kImageReversePromptText)); }

}  // namespace velmora
