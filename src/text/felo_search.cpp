/*
 * Runs one web search and reduces the reply to an answer and the list of analysed queries.
 * search_felo_with_state picks the route: a search service from the user's settings if there is
 * one, otherwise the platform's relay with the session's token. Both routes send the same body and
 * share read_felo_search_answer, which needs only a status and a text and so works without a
 * connection.
 */
#include "text/felo_search.h"

#include "core/text.h"
#include "services/endpoints.h"
#include "services/keyed_request.h"
#include "services/platform_base_url.h"
#include "services/platform_session.h"
#include "services/protocols.h"
#include "storage/stored_settings.h"

namespace velmora {
namespace {

// The active service wins if it speaks the search protocol; otherwise the first one in the list
// that does. With a chat service active and search services A and B listed in that order, A is
// taken. The pointer looks into `settings`, which must outlive it.
const ApiServiceProfile* direct_search_service(const AppSettings& settings) {
  const auto& services = settings.promptApiServices;
  for (const ApiServiceProfile& service : services) {
    if (service.id == settings.activePromptApiServiceId && service.protocol == protocol::kFeloSearch) return &service;
  }
  for (const ApiServiceProfile& service : services) {
    if (service.protocol == protocol::kFeloSearch) return &service;
  }
  return nullptr;
}

// Felo refuses with a top-level "message", else a top-level "error"; only a text counts.
std::string refusal_detail(const Json& body) {
  if (body.is_object()) {
    auto found = body.find("message");
    // "error" is consulted only when "message" is absent: a "message" that is not text leads to
    // the general sentence.
    if (found == body.end()) found = body.find("error");
    if (found != body.end() && found->is_string()) return found->get<std::string>();
  }
  return "Felo 搜索服务返回错误。";
}

std::vector<std::string> query_analysis_of(const Json& data) {
  std::vector<std::string> analysis;
  if (!data.is_object()) return analysis;
  // Both spellings are read, the underscored one first. Elements that are not text are skipped, so
  // ["a",1,"b"] gives "a" and "b".
  auto found = data.find("query_analysis");
  if (found == data.end()) found = data.find("queryAnalysis");
  if (found == data.end() || !found->is_array()) return analysis;
  for (const Json& element : *found) {
    if (element.is_string()) analysis.push_back(element.get<std::string>());
  }
  return analysis;
}

}  // namespace

std::string felo_relay_search_url(const PlatformSession& session) {
  return managed_platform_base_url(session) + "/v1/felo/search";
}

Result<FeloSearchResult> read_felo_search_answer(std::uint16_t status, std::string_view body_text) {
  // The body is read before the status is looked at: an answer that is not JSON is a broken exchange.
  auto parsed = parse_json(body_text);
  if (!parsed) return fail(AppError::Network("error decoding response body"));
  const Json& body = *parsed;
  if (status < 200 || status > 299) {
    return fail_message("联网搜索失败（HTTP " + std::to_string(status) + "）：" + refusal_detail(body));
  }
  // The payload may sit under "data" or be the body itself: {"data":{"answer":" x "}} and
  // {"answer":" x "} both give "x". `data` refers into `parsed` and copies nothing.
  const auto data_member = body.is_object() ? body.find("data") : body.end();
  const Json& data = body.is_object() && data_member != body.end() ? *data_member : body;
  std::string answer;
  if (data.is_object()) {
    const auto found = data.find("answer");
    if (found != data.end() && found->is_string()) answer = trim(found->get_ref<const std::string&>());
  }
  // A missing, non-text or blank answer ends here alike, so a successful result always has text.
  if (answer.empty()) return fail_message(std::string(kNoSearchAnswer));
  return FeloSearchResult{std::move(answer), query_analysis_of(data)};
}

Result<FeloSearchResult> search_felo_with_state(const TextModelAccess& access, std::string_view query) {
  const std::string_view question = trim(query);
  if (question.empty()) return fail_message("联网搜索需要一个有效的搜索问题。");
  const AppSettings settings = VL_TRY(read_settings_locked(access.databases));
  // Fetched before the route is known, because the key lookup for a direct service takes the
  // session as well. Without a session neither route goes on.
  const PlatformSession session = VL_TRY(active_platform_session(access.data_dir, access.secrets));

  HttpRequest request;
  if (const ApiServiceProfile* service = direct_search_service(settings)) {
    // The key goes only where its service lives; a managed id's key (the access token) only to the platform.
    const std::string key = VL_TRY(request_key_for_service(access.secrets, session, service->id, service->baseUrl));
    request = provider_json_request(HttpMethod::Post, felo_search_url(service->baseUrl), protocol::kFeloSearch, key);
  } else {
    request = provider_json_request(HttpMethod::Post, felo_relay_search_url(session), protocol::kFeloSearch,
                                    session.access_token);
  }
  request.headers.push_back({"Content-Type", "application/json"});
  request.body = write_json(Json{{"query", question}});
  const HttpResponse response = VL_TRY(access.http.send(request));
  return read_felo_search_answer(response.status, response.body);
}

}  // namespace velmora
