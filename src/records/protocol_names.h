#pragma once

// The protocol identifiers and service categories the records carry as text. The rules about them (which
// protocol a model implies, which belong to a category) are in services/protocols.h.

#include <optional>
#include <string_view>
#include <vector>

namespace velmora {

namespace protocol {
inline constexpr std::string_view kAutoVideo = "auto-video";
inline constexpr std::string_view kSeedanceVideo = "seedance-video";
inline constexpr std::string_view kGeminiVeo = "gemini-veo";
inline constexpr std::string_view kVizuvoVideo = "vizuvo-video";

inline constexpr std::string_view kAutoChat = "auto-chat";
inline constexpr std::string_view kSeedanceChat = "seedance-chat";
inline constexpr std::string_view kOpenAiChat = "openai-chat";
inline constexpr std::string_view kFeloSearch = "felo-search";
inline constexpr std::string_view kVizuvoChat = "vizuvo-chat";
inline constexpr std::string_view kOpenAiResponses = "openai-responses";
inline constexpr std::string_view kAnthropicMessages = "anthropic-messages";
inline constexpr std::string_view kGeminiGenerateContent = "gemini-generate-content";

inline constexpr std::string_view kAutoImage = "auto-image";
inline constexpr std::string_view kSeedanceJsonImage = "seedance-json-image";
inline constexpr std::string_view kSeedanceImage = "seedance-image";
inline constexpr std::string_view kOpenAiImage = "openai-image";
inline constexpr std::string_view kVizuvoImage = "vizuvo-image";
inline constexpr std::string_view kGeminiImage = "gemini-image";
}  // namespace protocol

// The three service categories.
namespace category {
inline constexpr std::string_view kVideo = "video";
inline constexpr std::string_view kText = "text";
inline constexpr std::string_view kImage = "image";
}  // namespace category

// The identifiers of one category in the order the settings page offers them; empty for an unknown category.
const std::vector<std::string_view>& protocols_of_category(std::string_view category);

// "video", "text" or "image" for a known identifier (exact comparison), none otherwise.
std::optional<std::string_view> protocol_category(std::string_view protocol);

}  // namespace velmora
