#pragma once

// Protocol identifiers: how the program talks to a model service. The three automatic identifiers leave the
// choice to the model id and never reach a request; the functions below always answer a concrete one.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

struct AiModelRecord;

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

bool is_automatic_protocol(std::string_view protocol);

// The image model's own id on which every image model-family rule matches: trimmed, the part after the last
// "/", ASCII letters lower-cased.
std::string image_model_id(std::string_view model);

// The service's own protocol when it is concrete and of the category, else the protocol the model id implies.
std::string inferred_model_protocol(std::string_view category, std::string_view model_id,
                                    std::string_view service_protocol);

// The protocol one library record is called with.
std::string protocol_for_model_record(std::string_view category, std::string_view service_protocol,
                                      const AiModelRecord& record);

// On the external relay host the image protocol follows the model family; elsewhere it is kept.
std::string correct_relay_image_protocol(std::string_view base_url, std::string_view model_id,
                                         std::string_view protocol);

// Whether a URL points at the external model relay (its host, or a subdomain of it).
bool is_external_relay_host(std::string_view url);

// Whether a base URL goes through the maker's platform relay: a path segment "velmora-api".
bool is_velmora_platform_relay(std::string_view url);

}  // namespace velmora
