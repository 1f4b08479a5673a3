#pragma once

// The value each settings key reads as when it is missing: part of the settings record's table. Every call builds
// a fresh value that the caller owns.

#include <cstdint>
#include <string>
#include <vector>

#include "records/service_profiles.h"

namespace velmora {

// The origin of the relay behind every built-in service, fixed when the program is built.
std::string relay_base_url();

// One-profile lists holding the built-in service of each kind.
std::vector<ApiServiceProfile> default_video_api_services();
std::vector<ApiServiceProfile> default_prompt_api_services();
std::vector<ApiServiceProfile> default_image_api_services();

std::string default_prompt_ai_base_url();
std::string default_image_ai_base_url();
std::string default_prompt_ai_model();
std::string default_video_reverse_speech_model();
std::string default_video_reverse_visual_model();
std::string default_video_reverse_rewrite_model();
std::string default_image_reverse_model();
std::string default_image_ai_model();
std::string default_accent_color();
std::string default_upload_optimization();

// The built-in instruction of image reverse analysis, trimmed.
std::string default_image_reverse_prompt_template();

// The missing-key values that are plain literals but still need a maker for the record table.
namespace settings_literal {
inline std::string provider_mode() { return "default"; }
inline std::string video_ai_model() { return "seedance-2.0-standard-multi"; }
inline std::uint32_t canvas_auto_save_interval_seconds() { return 60; }
inline double font_scale() { return 1.1; }
inline double menu_scale() { return 1.0; }
}  // namespace settings_literal

}  // namespace velmora
