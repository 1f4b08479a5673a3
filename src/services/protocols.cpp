/*
 * Picks the concrete protocol a model is called with. protocol_for_model_record looks at the
 * stored record first and falls back to inferred_model_protocol, which takes the service's
 * protocol if it fits and otherwise goes by words in the model id. correct_relay_image_protocol is
 * a separate step that a caller applies to the result, since the choice itself does not know the
 * base URL. Rules are tried from top to bottom, so their order decides for ids that match several.
 */
#include "services/protocols.h"

#include <algorithm>

#include "build_config.h"
#include "core/text.h"
#include "core/url.h"
#include "services/service_profiles.h"

namespace velmora {
namespace {

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

bool contains_any(std::string_view text, std::initializer_list<std::string_view> parts) {
  return std::ranges::any_of(parts, [&](std::string_view part) { return contains(text, part); });
}

bool starts_with_any(std::string_view text, std::initializer_list<std::string_view> prefixes) {
  return std::ranges::any_of(prefixes, [&](std::string_view prefix) { return text.starts_with(prefix); });
}

// Expects the result of image_model_id: with a vendor prefix or capitals left in, the prefixes
// would not match.
bool is_google_image_family(std::string_view own_id) { return starts_with_any(own_id, {"gemini-", "imagen-"}); }

}  // namespace

bool is_automatic_protocol(std::string_view protocol) {
  return protocol == protocol::kAutoVideo || protocol == protocol::kAutoChat || protocol == protocol::kAutoImage;
}

std::string image_model_id(std::string_view model) {
  std::string_view id = trim(model);
  if (const auto slash = id.rfind('/'); slash != std::string_view::npos) id.remove_prefix(slash + 1);
  return to_ascii_lowercase(id);
}

std::string inferred_model_protocol(std::string_view category, std::string_view model_id,
                                    std::string_view service_protocol) {
  // A protocol of another category, or an unknown one, is ignored here and the model id decides.
  if (!is_automatic_protocol(service_protocol) && protocol_category(service_protocol) == category) {
    return std::string(service_protocol);
  }
  // Keeps the vendor path, unlike image_model_id, so a vendor name such as "anthropic/" can decide
  // too.
  const std::string m = to_ascii_lowercase(trim(model_id));
  if (category == category::kText) {
    if (contains_any(m, {"claude", "anthropic"})) return std::string(protocol::kAnthropicMessages);
    if (contains_any(m, {"gemini", "gemma"})) return std::string(protocol::kGeminiGenerateContent);
    // The short names count only at the very start, since they could turn up inside other ids.
    // "o3-mini" matches, but "openai/o3-mini" goes on to the chat protocol below.
    if (contains(m, "responses") || starts_with_any(m, {"o1", "o3", "o4"})) {
      return std::string(protocol::kOpenAiResponses);
    }
    if (contains(m, "vizuvo")) return std::string(protocol::kVizuvoChat);
    return std::string(protocol::kOpenAiChat);
  }
  if (category == category::kVideo) {
    if (contains(m, "veo")) return std::string(protocol::kGeminiVeo);
    if (contains_any(m, {"vizuvo", "/media/"})) return std::string(protocol::kVizuvoVideo);
    return std::string(protocol::kSeedanceVideo);
  }
  if (category == category::kImage) {
    // Must come before the nano-banana rule: "vendor/Imagen-4-nano-banana" has the own id
    // "imagen-4-nano-banana" and stays with Gemini.
    if (is_google_image_family(image_model_id(model_id))) return std::string(protocol::kGeminiImage);
    if (contains_any(m, {"nano-banana", "nano_banana", "seedream", "doubao"})) {
      return std::string(protocol::kOpenAiImage);
    }
    // Looser than the first check, as it also sees the vendor path. It has to follow the
    // nano-banana rule, or "gemini/nano-banana" would end here.
    if (contains_any(m, {"gemini", "imagen"})) return std::string(protocol::kGeminiImage);
    if (contains(m, "vizuvo")) return std::string(protocol::kVizuvoImage);
    if (contains_any(m, {"gpt-image", "dall-e"})) return std::string(protocol::kOpenAiImage);
    return std::string(protocol::kSeedanceImage);
  }
  return std::string(protocol::kOpenAiChat);
}

std::string protocol_for_model_record(std::string_view category, std::string_view service_protocol,
                                      const AiModelRecord& record) {
  // Older versions stored gemini-image for nano-banana models that the relays serve through the OpenAI form;
  // only a protocol the user chose by hand is left alone.
  if (category == category::kImage && !record.protocolExplicit && record.protocol == protocol::kGeminiImage) {
    // Every path of this branch returns, so the service's protocol has no say over an implicit
    // gemini-image.
    if (is_google_image_family(image_model_id(record.modelId))) return std::string(protocol::kGeminiImage);
    if (contains_any(to_ascii_lowercase(record.modelId), {"nano-banana", "nano_banana"})) {
      return std::string(protocol::kOpenAiImage);
    }
    return std::string(protocol::kGeminiImage);
  }
  // A stored protocol of the wrong category is skipped: a text request for "claude-3" with
  // gemini-image stored is inferred from the id.
  if (record.protocol && !is_automatic_protocol(*record.protocol) &&
      protocol_category(*record.protocol) == category) {
    return *record.protocol;
  }
  return inferred_model_protocol(category, record.modelId, service_protocol);
}

std::string correct_relay_image_protocol(std::string_view base_url, std::string_view model_id,
                                         std::string_view protocol) {
  if (!is_external_relay_host(base_url)) return std::string(protocol);
  const std::string id = image_model_id(model_id);
  if (is_google_image_family(id)) return std::string(protocol::kGeminiImage);
  // The dash after gpt-image is required, so a bare "gpt-image" keeps the protocol passed in.
  if (starts_with_any(id, {"gpt-image-", "dall-e"}) || contains(id, "nano-banana")) {
    return std::string(protocol::kOpenAiImage);
  }
  return std::string(protocol);
}

bool is_external_relay_host(std::string_view url) {
  const std::string relay_host = to_ascii_lowercase(build::kExternalRelayHost);
  if (const auto parts = parse_url(trim(url)); parts && !parts->host.empty()) {
    // The added dot admits subdomains only, not longer names that merely end in the same letters.
    // relay_host is lower case, so the parsed host has to be as well.
    return parts->host == relay_host || parts->host.ends_with("." + relay_host);
  }
  return contains(to_ascii_lowercase(url), relay_host);
}

bool is_velmora_platform_relay(std::string_view url) {
  const auto parts = parse_url(trim(url));
  if (!parts) return false;
  std::string_view path = parts->path;
  // Compares whole segments. For "/v1/VELMORA-API/x" these are "", "v1" and then the match.
  while (!path.empty()) {
    const auto slash = path.find('/');
    if (equals_ignoring_ascii_case(path.substr(0, slash), "velmora-api")) return true;
    // Needed for the loop to end: npos + 1 wraps to 0, which would remove nothing from the path.
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  return false;
}

}  // namespace velmora
