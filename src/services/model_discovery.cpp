/*
 * Asks a saved service for its model lists and merges the answers into one sorted list of ids. The
 * protocol given expands to one or more candidates, and the saved service and its key are looked
 * up before the first request. Each candidate then gets its own GET, whose ids go into a shared
 * pile or whose error replaces the previous one. Errors count only if the merged pile is empty.
 */
#include "services/model_discovery.h"

#include <algorithm>
#include <optional>

#include "core/api_error.h"
#include "core/text.h"
#include "services/discovered_models.h"
#include "services/endpoints.h"
#include "services/keyed_request.h"
#include "services/protocols.h"

namespace velmora {
namespace {

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// Gemini lists every model of the account; each Gemini protocol keeps only the models it can drive.
bool gemini_model_fits(std::string_view candidate, std::string_view id) {
  // Matching ignores case, so "Veo-3.0-Generate" counts as a "veo" model.
  const std::string lowered = to_ascii_lowercase(id);
  if (candidate == protocol::kGeminiGenerateContent) {
    return !contains(lowered, "veo") && !contains(lowered, "embedding") && !contains(lowered, "aqa") &&
           !contains(lowered, "image");
  }
  // Both words are required: "gemini-2.5-flash-image" passes, while an id with "image" but no
  // "gemini" is dropped.
  if (candidate == protocol::kGeminiImage) return contains(lowered, "gemini") && contains(lowered, "image");
  if (candidate == protocol::kGeminiVeo) return contains(lowered, "veo");
  return true;
}

std::string model_list_url(std::string_view candidate, std::string_view base_url) {
  if (candidate == protocol::kVizuvoChat) return video_api_root(base_url) + "/v1/skills/models?type=chat";
  if (candidate == protocol::kVizuvoVideo) return video_api_root(base_url) + "/v1/skills/models?type=video";
  if (candidate == protocol::kVizuvoImage) return video_api_root(base_url) + "/v1/skills/models?type=image";
  return provider_models_url(base_url, candidate);
}

Result<std::vector<std::string>> candidate_model_ids(const HttpClient& client, std::string_view candidate,
                                                     std::string_view base_url, std::string_view key) {
  HttpRequest request = provider_json_request(HttpMethod::Get, model_list_url(candidate, base_url), candidate, key);
  request.max_body_bytes = kModelListBodyLimit;
  auto response = client.send(request);
  if (!response) {
    // Only the over-limit error gets its own message; other transport errors pass through
    // unchanged.
    if (response.error() == response_body_over_limit(kModelListBodyLimit)) {
      return fail_message("模型列表响应超过 2MB，已停止读取。");
    }
    return fail(std::move(response).error());
  }
  // The body is parsed before the status is looked at, because the API's error text comes from the
  // JSON. A 404 with an HTML page is therefore reported as unreadable JSON, not as a 404.
  const auto body = response->json();
  if (!body) return fail_message("模型列表接口返回了无法解析的 JSON。");
  if (!response->is_success()) return fail(api_error(response->status, *body));
  std::vector<std::string> ids = discovered_model_ids(*body);
  if (!candidate.starts_with("gemini-")) return ids;
  std::vector<std::string> kept;
  for (std::string& id : ids) {
    // Erases the 7 characters of "models/", so that an id found through Gemini equals the same id
    // found through another candidate and merges with it.
    if (id.starts_with("models/")) id.erase(0, 7);
    if (gemini_model_fits(candidate, id)) kept.push_back(std::move(id));
  }
  return kept;
}

// Sorted case-blind, keeping the order of finding among ids equal that way; an id found twice is listed once.
std::vector<std::string> merged_model_ids(std::vector<std::string> ids) {
  std::stable_sort(ids.begin(), ids.end(), model_id_case_blind_less);
  std::vector<std::string> merged;
  std::size_t run_start = 0;  // first id of the current run of case-blind equal ids
  for (std::string& id : ids) {
    // An id greater than the run's first one opens a new run at the next free slot. With A, a, A,
    // b the run starts at 0 for the first three and moves to 2 for b.
    if (!merged.empty() && model_id_case_blind_less(merged[run_start], id)) run_start = merged.size();
    // Equal spellings need not be neighbours within a run, as in A, a, A, so the whole run is
    // searched and not just the last entry.
    if (std::find(merged.begin() + static_cast<std::ptrdiff_t>(run_start), merged.end(), id) != merged.end()) continue;
    merged.push_back(std::move(id));
  }
  return merged;
}

std::string_view discovery_category(std::string_view protocol) {
  return protocol_category(protocol).value_or(category::kText);
}

}  // namespace

std::vector<std::string_view> discovery_candidate_protocols(std::string_view protocol) {
  using namespace protocol;
  if (protocol == kAutoChat) {
    return {kOpenAiChat, kOpenAiResponses, kAnthropicMessages, kGeminiGenerateContent, kSeedanceChat, kVizuvoChat};
  }
  if (protocol == kAutoVideo) return {kSeedanceVideo, kGeminiVeo, kVizuvoVideo};
  if (protocol == kAutoImage) return {kOpenAiImage, kGeminiImage, kSeedanceImage, kVizuvoImage};
  for (std::string_view concrete :
       {kOpenAiChat, kVizuvoChat, kSeedanceChat, kOpenAiResponses, kAnthropicMessages, kGeminiGenerateContent,
        kSeedanceVideo, kGeminiVeo, kVizuvoVideo, kOpenAiImage, kVizuvoImage, kGeminiImage, kSeedanceImage,
        kSeedanceJsonImage}) {
    if (protocol == concrete) return {concrete};
  }
  return {};
}

Result<std::vector<std::string>> discover_service_models(const ModelServiceAccess& access, std::string_view service_id,
                                                         std::string_view base_url, std::string_view protocol,
                                                         std::string_view expected_account_id) {
  const std::string_view given = trim(protocol);
  if (given == protocol::kFeloSearch) {
    return fail_message("Felo 联网搜索服务不需要模型 ID，请直接在联网搜索功能中使用。");
  }
  const auto candidates = discovery_candidate_protocols(given);
  if (candidates.empty()) return fail_message("不支持的模型服务协议。");
  // Settings and key are read here, after the refusals that need neither. A failure returns before
  // a request is sent.
  const KeyedService service = VL_TRY(saved_service_with_key(access, discovery_category(given), service_id, base_url,
                                                             given, expected_account_id));
  std::vector<std::string> found;
  std::optional<AppError> last_error;
  for (std::string_view candidate : candidates) {
    // The request goes to the address of the saved profile, not to the caller's base_url.
    auto ids = candidate_model_ids(access.http, candidate, service.profile.baseUrl, service.key);
    if (!ids) {
      last_error = std::move(ids).error();
      continue;
    }
    found.insert(found.end(), std::make_move_iterator(ids->begin()), std::make_move_iterator(ids->end()));
  }
  std::vector<std::string> merged = merged_model_ids(std::move(found));
  if (!merged.empty()) return merged;
  // An error outranks the "nothing recognised" message, even if another candidate answered with an
  // empty list.
  if (last_error) return fail(std::move(*last_error));
  return fail_message("接口连接正常，但没有识别到可添加的模型。");
}

}  // namespace velmora
