/*
 * Builds operation URLs by string work on the end of a base URL: trim it, recognise a known
 * ending, then cut it or append what is missing. The OpenAI-style builders share one rule with the
 * path as its parameter, while Gemini, the model list and the search URL have rules of their own.
 * The choice of authentication headers is separate and looks at the protocol and, for Gemini, also
 * at the host. Nothing is kept between calls.
 */
#include "services/endpoints.h"

#include "core/text.h"
#include "services/protocols.h"
#include "services/service_profiles.h"

namespace velmora {
namespace {

void strip_slashes(std::string& text) {
  while (text.ends_with('/')) text.pop_back();
}

// Removes `suffix` from the end of `text` when it is there; says whether it was.
bool remove_suffix(std::string& text, std::string_view suffix) {
  if (!text.ends_with(suffix)) return false;
  text.erase(text.size() - suffix.size());
  return true;
}

// The common shape of the OpenAI-style endpoints: the endpoint itself is kept, a "/v1" root gets the path,
// anything else gets "/v1" and the path.
std::string openai_style_url(std::string_view base_url, std::string_view path) {
  std::string url = trimmed_base_url(base_url);
  if (url.ends_with(path)) return url;
  if (url.ends_with("/v1")) return url + std::string(path);
  return url + "/v1" + std::string(path);
}

constexpr std::string_view kImageGenerations = "/images/generations";
constexpr std::string_view kImageEdits = "/images/edits";

// An image URL that names the other image endpoint is turned into this one.
std::string openai_image_url(std::string_view base_url, std::string_view path, std::string_view other_path) {
  std::string url = trimmed_base_url(base_url);
  if (remove_suffix(url, other_path)) return url + std::string(path);
  return openai_style_url(url, path);
}

// The endpoint paths a base URL of each protocol may already end in.
std::vector<std::string_view> endpoint_suffixes(std::string_view protocol) {
  if (protocol == protocol::kOpenAiChat || protocol == protocol::kVizuvoChat || protocol == protocol::kSeedanceChat) {
    return {"/chat/completions"};
  }
  if (protocol == protocol::kOpenAiResponses) return {"/responses"};
  if (protocol == protocol::kAnthropicMessages) return {"/messages"};
  if (protocol == protocol::kOpenAiImage || protocol == protocol::kVizuvoImage ||
      protocol == protocol::kSeedanceJsonImage) {
    return {kImageGenerations, kImageEdits};
  }
  // With no suffix to remove, provider_models_url takes the base URL as a root and extends it,
  // even when it ends in some other protocol's endpoint.
  return {};
}

// Exact names decide here, while provider_models_url goes by the "gemini-" prefix. Another
// protocol with that prefix would get the Gemini list URL at once, but its key header only after
// being added here.
bool is_gemini_protocol(std::string_view protocol) {
  return protocol == protocol::kGeminiVeo || protocol == protocol::kGeminiImage ||
         protocol == protocol::kGeminiGenerateContent;
}

}  // namespace

std::string video_api_root(std::string_view base_url) {
  std::string root = trimmed_base_url(base_url);
  remove_suffix(root, "/v1");
  return root;
}

std::string gemini_api_root(std::string_view base_url) {
  std::string root = trimmed_base_url(base_url);
  if (const auto models = root.find("/models/"); models != std::string::npos) {
    root.erase(models);
  } else {
    remove_suffix(root, "/models");
  }
  strip_slashes(root);
  if (root.ends_with("/v1beta")) return root;
  if (root.ends_with("/v1")) {
    // Appending to the "/v1" already there makes it "/v1beta".
    if (is_external_relay_host(base_url)) root += "beta";
    return root;
  }
  return root + "/v1beta";
}

std::string gemini_models_url(std::string_view base_url) { return gemini_api_root(base_url) + "/models"; }

std::string gemini_generate_content_url(std::string_view base_url, std::string_view model_id) {
  std::string_view model = trim(model_id);
  // 7 is the length of "models/"; left in place, the prefix would give "/models/models/...".
  if (model.starts_with("models/")) model.remove_prefix(7);
  return gemini_api_root(base_url) + "/models/" + std::string(model) + ":generateContent";
}

std::string gemini_operation_url(std::string_view base_url, std::string_view operation_name) {
  std::string_view name = trim(operation_name);
  while (name.starts_with('/')) name.remove_prefix(1);
  return gemini_api_root(base_url) + "/" + std::string(name);
}

std::string provider_models_url(std::string_view base_url, std::string_view protocol) {
  if (protocol.starts_with("gemini-")) return gemini_models_url(base_url);
  std::string url = trimmed_base_url(base_url);
  for (std::string_view suffix : endpoint_suffixes(protocol)) {
    if (remove_suffix(url, suffix)) break;
  }
  strip_slashes(url);
  if (url.ends_with("/models")) return url;
  if (url.ends_with("/v1")) return url + "/models";
  return url + "/v1/models";
}

std::string chat_completions_url(std::string_view base_url) { return openai_style_url(base_url, "/chat/completions"); }

std::string openai_responses_url(std::string_view base_url) { return openai_style_url(base_url, "/responses"); }

std::string anthropic_messages_url(std::string_view base_url) { return openai_style_url(base_url, "/messages"); }

std::string openai_image_generations_url(std::string_view base_url) {
  return openai_image_url(base_url, kImageGenerations, kImageEdits);
}

std::string openai_image_edits_url(std::string_view base_url) {
  return openai_image_url(base_url, kImageEdits, kImageGenerations);
}

std::string audio_transcriptions_url(std::string_view base_url) {
  return openai_style_url(base_url, "/audio/transcriptions");
}

std::string felo_search_url(std::string_view base_url) {
  std::string url = trimmed_base_url(base_url);
  if (!remove_suffix(url, "/api/v1")) remove_suffix(url, "/api");
  strip_slashes(url);
  if (url.ends_with("/v2/chat")) return url;
  return url + "/v2/chat";
}

std::vector<HttpHeader> provider_auth_headers(std::string_view url, std::string_view protocol, std::string_view key) {
  // A Gemini protocol on the relay host skips this branch, matches no other and ends at the bearer
  // header.
  if (is_gemini_protocol(protocol) && !is_external_relay_host(url)) {
    return {{"x-goog-api-key", std::string(key)}};
  }
  if (protocol == protocol::kAnthropicMessages) {
    return {{"x-api-key", std::string(key)}, {"anthropic-version", "2023-06-01"}};
  }
  // A protocol name without a rule of its own also ends here; none is refused.
  return {{"Authorization", "Bearer " + std::string(key)}};
}

}  // namespace velmora
