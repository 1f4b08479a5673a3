#pragma once

// Endpoint URLs of the model services and the authentication header each protocol expects.
//
// Users type base URLs in every shape: a bare host, a host with "/v1", the full endpoint they copied from a
// provider's documentation, with or without a trailing slash. Each builder turns any of those into the one URL
// of its operation. Suffix tests are exact and case-sensitive; none of the builders fails.

#include <string>
#include <string_view>
#include <vector>

#include "core/http_client.h"

namespace velmora {

// The root of a video or image service: trimmed, trailing "/" removed, then one trailing "/v1" removed.
// Slashes in front of that "/v1" stay, so "https://h//v1" gives "https://h/".
std::string video_api_root(std::string_view base_url);
// Image services share the video rule; the second name keeps the image call sites readable.
inline std::string image_api_root(std::string_view base_url) { return video_api_root(base_url); }

// The Gemini API root: anything from "/models/" on is cut off, and the version segment "/v1beta" is ensured.
// A "/v1" root is kept, except on the external relay host, which serves the Gemini API under "/v1beta" only.
std::string gemini_api_root(std::string_view base_url);
std::string gemini_models_url(std::string_view base_url);
std::string gemini_generate_content_url(std::string_view base_url, std::string_view model_id);
std::string gemini_operation_url(std::string_view base_url, std::string_view operation_name);

// The model list of a service of any protocol; a base URL that is the protocol's own endpoint is first
// brought back to its root.
std::string provider_models_url(std::string_view base_url, std::string_view protocol);

std::string chat_completions_url(std::string_view base_url);
std::string openai_responses_url(std::string_view base_url);
std::string anthropic_messages_url(std::string_view base_url);
std::string openai_image_generations_url(std::string_view base_url);
std::string openai_image_edits_url(std::string_view base_url);
std::string audio_transcriptions_url(std::string_view base_url);
std::string felo_search_url(std::string_view base_url);

// The headers that carry the key of a provider request to `url`, chosen by protocol: Gemini protocols send
// "x-goog-api-key" (but a bearer header to the external relay host, which only accepts that), Anthropic sends
// "x-api-key" with its API version, every other protocol a bearer "Authorization" header.
std::vector<HttpHeader> provider_auth_headers(std::string_view url, std::string_view protocol, std::string_view key);

}  // namespace velmora
