/*
 * Tells whether a saved video, text or image service answers with its stored key. Each public
 * function checks its arguments, fetches the saved service with its key, sends one small request
 * fitted to the protocol and turns status and body into a ConnectionTestResult. Two kinds of
 * failure stay apart: a bad argument, a failed lookup or a failed send leaves as an error, while
 * an HTTP refusal is a normal result whose verdict is negative. The protocol that shapes a request
 * must also be the one used to judge its answer.
 */
#include "lib/connection_tests.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <functional>

#include "core/api_error.h"
#include "core/text.h"
#include "services/endpoints.h"
#include "services/keyed_request.h"
#include "services/protocols.h"
#include "text/chat_answer.h"
#include "text/chat_request.h"

namespace velmora {
namespace {

// Shared fallback for the text, Felo and image verdicts, used when the body offers no detail to
// quote. Video verdicts take their text from api_error instead.
constexpr std::string_view kNoDetail = "服务未返回详细错误信息";

// What a probe brought back. A body that is empty or not JSON reads as an empty object: the status alone
// still tells the user something.
struct ProbeAnswer {
  std::uint16_t status = 0;
  Json body;
  std::uint64_t latency_ms = 0;
};

// The steady clock is unaffected by changes to the system time. Fractions are cut, so 1.9 ms reads
// as 1, and a negative span becomes 0 because casting it to unsigned would give a huge number.
std::uint64_t elapsed_ms(std::chrono::steady_clock::time_point start) {
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  return elapsed.count() < 0 ? 0 : static_cast<std::uint64_t>(elapsed.count());
}

// The clock starts before the request is built, so a builder's work counts as part of the latency.
Result<ProbeAnswer> send_probe(const HttpClient& client, const std::function<Result<HttpRequest>()>& build) {
  const auto start = std::chrono::steady_clock::now();
  // A failed build returns before anything is sent, and a failed send returns without a
  // ProbeAnswer, so neither becomes a verdict. Statuses such as 401 or 500 do not stop here; they
  // travel on in the answer for the classifiers.
  const HttpRequest request = VL_TRY(build());
  const HttpResponse response = VL_TRY(client.send(request));
  ProbeAnswer answer{response.status, response.json().value_or(Json::object()), 0};
  // Set last, so the figure covers sending the request and parsing the body as well.
  answer.latency_ms = elapsed_ms(start);
  return answer;
}

// The lambda moves url out, which works because send_probe calls its builder exactly once. A retry
// that called it again would build a request from a moved-from address.
Result<ProbeAnswer> send_get_probe(const HttpClient& client, std::string url, std::string_view protocol,
                                   std::string_view key) {
  return send_probe(client, [&]() -> Result<HttpRequest> {
    return provider_json_request(HttpMethod::Get, std::move(url), protocol, key);
  });
}

// Status and latency are copied in for good and bad outcomes alike, so a failed test still reports
// both.
ConnectionTestResult verdict(const ProbeAnswer& answer, bool success, std::string message) {
  return ConnectionTestResult{success, answer.status, answer.latency_ms, std::move(message)};
}

// Both ends count: 200 and 299 succeed, while 199 and a redirect such as 302 do not.
bool is_success_status(std::uint16_t status) { return status >= 200 && status <= 299; }

// Whole strings are compared exactly, without trimming or case folding, so a protocol with a stray
// space is not in the list.
bool is_one_of(std::string_view value, std::initializer_list<std::string_view> allowed) {
  return std::find(allowed.begin(), allowed.end(), value) != allowed.end();
}

// ---- video ----

std::string_view video_label(std::string_view protocol) {
  if (protocol == protocol::kVizuvoVideo) return "VizuVO 视频接口";
  if (protocol == protocol::kGeminiVeo) return "Gemini Veo 接口";
  return "视频接口";
}

// VizuVO and Gemini are asked for their model list. Other protocols are asked for the state of a
// task under the fixed test id, so the probe looks something up and does not start a video.
std::string video_probe_url(std::string_view protocol, std::string_view base_url) {
  if (protocol == protocol::kVizuvoVideo) return video_api_root(base_url) + "/v1/models";
  if (protocol == protocol::kGeminiVeo) return gemini_models_url(base_url);
  return video_api_root(base_url) + "/v1/videos/" + std::string(kConnectionTestTaskId);
}

ConnectionTestResult classify_video_probe(std::string_view protocol, const ProbeAnswer& answer) {
  // Key refusals are sorted out first, so they get their own advice instead of the general error
  // text at the end.
  if (answer.status == 401 || answer.status == 403) {
    return verdict(answer, false, "视频服务可以访问，但该服务的 API Key 无效、已过期或没有接口权限。");
  }
  // A task service answers an unknown task with 400 or 404 only after it accepted the key.
  const bool task_style = protocol == protocol::kSeedanceVideo || protocol == protocol::kVizuvoVideo;
  // The same status can mean different things: 404 from a Seedance probe is a success, whereas 404
  // from Gemini Veo falls through to api_error.
  if (is_success_status(answer.status) || (task_style && (answer.status == 400 || answer.status == 404))) {
    return verdict(answer, true, "已成功连接" + std::string(video_label(protocol)) + "，该服务的 API Key 通过鉴权。");
  }
  return verdict(answer, false, std::string(api_error(answer.status, answer.body).message()));
}

// ---- text ----

std::string_view missing_answer_place(std::string_view protocol) {
  // Names the spot where each protocol keeps its answer text, so the message can say what was
  // missing. The last line serves every protocol not listed above it.
  if (protocol == protocol::kGeminiGenerateContent) return "candidates[].content.parts[].text";
  if (protocol == protocol::kAnthropicMessages) return "content[].text";
  if (protocol == protocol::kOpenAiResponses) return "output_text 或 output[].content[].text";
  return "choices[0].message.content";
}

ConnectionTestResult classify_text_probe(std::string_view protocol, std::string_view model, const ProbeAnswer& answer) {
  // Unlike the video and image probes, a 2xx status is not enough here. The body must also yield
  // text under the probed protocol, otherwise the service answered but the verdict is negative.
  if (is_success_status(answer.status)) {
    if (provider_text_response_content(protocol, answer.body)) {
      return verdict(answer, true, "AI 优化接口连接正常，模型“" + std::string(model) + "”已成功响应。");
    }
    return verdict(answer, false,
                   "接口已响应，但缺少 " + std::string(missing_answer_place(protocol)) + "，请检查模型是否支持所选协议。");
  }
  const std::string detail = provider_error_detail(answer.body, kNoDetail);
  // 401 shares the branch of 403, and that branch leaves out the provider's detail; the other
  // branches append it. A 500 takes the default branch, which gives the number followed by the
  // detail.
  switch (answer.status) {
    case 401:
    case 403: return verdict(answer, false, "提示词服务可以访问，但 API Key 无效、已过期或没有模型权限。");
    case 402: return verdict(answer, false, "提示词服务可以访问，但账户余额不足。" + detail);
    case 404: return verdict(answer, false, "未找到文本对话接口或模型，请检查服务地址和模型名称。" + detail);
    case 429: return verdict(answer, false, "提示词服务可以访问，但当前请求过于频繁。" + detail);
    default: return verdict(answer, false, "提示词服务返回 HTTP " + std::to_string(answer.status) + "：" + detail);
  }
}

// Felo reports refusals in its own shape: a top-level "message", else a top-level "error".
std::string felo_error_detail(const Json& body) {
  if (body.is_object()) {
    // The first key present decides, even if its value is unusable: {"error":"x"} gives x, but
    // {"message":5,"error":"x"} gives the fallback, because error is not tried once message has
    // been found.
    for (const char* key : {"message", "error"}) {
      const auto found = body.find(key);
      if (found == body.end()) continue;
      return found->is_string() ? found->get<std::string>() : std::string(kNoDetail);
    }
  }
  return std::string(kNoDetail);
}

Result<ConnectionTestResult> test_felo_search_connection(const ModelServiceAccess& access, std::string_view service_id,
                                                         std::string_view base_url,
                                                         std::string_view expected_account_id) {
  // Returns early when the lookup fails, before anything is sent. The request below is built from
  // the returned profile's address, not from the base_url argument.
  const KeyedService service = VL_TRY(saved_service_with_key(access, category::kText, service_id, base_url,
                                                             protocol::kFeloSearch, expected_account_id));
  // There is no lookup of a fake task here: the probe posts a real, short search query. The shared
  // builder is given no body, so the content type and the JSON are added by hand.
  const ProbeAnswer answer = VL_TRY(send_probe(access.http, [&]() -> Result<HttpRequest> {
    HttpRequest request = provider_json_request(HttpMethod::Post, felo_search_url(service.profile.baseUrl),
                                                protocol::kFeloSearch, service.key);
    request.headers.push_back({"Content-Type", "application/json"});
    request.body = write_json(Json{{"query", "仅返回 OK，用于测试联网搜索接口。"}});
    return request;
  }));
  if (!is_success_status(answer.status)) {
    return verdict(answer, false,
                   "Felo 搜索服务返回 HTTP " + std::to_string(answer.status) + "：" + felo_error_detail(answer.body));
  }
  // The body may be valid JSON without being an object, such as an array, so its kind is tested
  // before any key is looked up. The order of the conditions matters: get_ref throws on a value
  // that is not a string, so is_string has to come before it. An answer made up only of blanks
  // counts as no result.
  const auto found = answer.body.is_object() ? answer.body.find("answer") : answer.body.end();
  const bool answered = answer.body.is_object() && found != answer.body.end() && found->is_string() &&
                        !is_blank(found->get_ref<const std::string&>());
  if (answered) return verdict(answer, true, "Felo 联网搜索接口连接正常。");
  return verdict(answer, false, "接口已响应，但没有返回有效搜索结果。");
}

// ---- image ----

std::string_view image_label(std::string_view protocol) {
  // The final label serves the Seedance task protocol and anything not matched before it.
  if (protocol == protocol::kSeedanceJsonImage) return "Seedance Images JSON 接口";
  if (protocol == protocol::kOpenAiImage) return "OpenAI Images 接口";
  if (protocol == protocol::kVizuvoImage) return "VizuVO 图像接口";
  if (protocol == protocol::kGeminiImage) return "Gemini 图片接口";
  return "Seedance 图像处理接口";
}

ConnectionTestResult classify_image_probe(std::string_view protocol, std::string_view model, const ProbeAnswer& answer) {
  // The task probe asks for a task nobody has: 400 and 404 come only after the key was accepted.
  const bool task_probe = protocol == protocol::kSeedanceImage;
  // For the other image protocols 404 keeps its ordinary meaning and ends in the general HTTP
  // message at the bottom.
  const bool reachable =
      is_success_status(answer.status) || (task_probe && (answer.status == 400 || answer.status == 404));
  if (reachable) {
    // The model is only quoted here as the saved one. The probe URL does not contain it, so this
    // success says nothing about whether the model itself works.
    return verdict(answer, true, std::string(image_label(protocol)) + "连接正常，已保存模型“" + std::string(model) + "”。");
  }
  const std::string detail = provider_error_detail(answer.body, kNoDetail);
  if (answer.status == 401 || answer.status == 403) {
    return verdict(answer, false, "图像服务可以访问，但 API Key 无效、已过期或没有模型权限。");
  }
  if (answer.status == 429) {
    return verdict(answer, false, "图像服务可以访问，但当前请求受限、余额不足或配额已用完。" + detail);
  }
  return verdict(answer, false, "图像服务返回 HTTP " + std::to_string(answer.status) + "：" + detail);
}

// Only the Seedance task protocol is probed with a task id; the rest read a model list.
// classify_image_probe relies on this choice when it accepts 400 and 404, so the two must change
// together.
std::string image_probe_url(std::string_view protocol, std::string_view base_url) {
  if (protocol == protocol::kGeminiImage) return gemini_models_url(base_url);
  if (protocol == protocol::kSeedanceImage) {
    return video_api_root(base_url) + "/v1/image/generations/" + std::string(kConnectionTestTaskId);
  }
  return provider_models_url(base_url, protocol);
}

}  // namespace

Result<ConnectionTestResult> test_seedance_connection(const ModelServiceAccess& access, std::string_view service_id,
                                                      std::string_view api_base_url, std::string_view protocol,
                                                      std::string_view expected_account_id) {
  // Runs before the lookup, so an unknown protocol is turned down without fetching a key.
  if (!is_one_of(protocol, {protocol::kSeedanceVideo, protocol::kVizuvoVideo, protocol::kAutoVideo, protocol::kGeminiVeo})) {
    return fail_message("不支持的视频接口协议。");
  }
  const KeyedService service =
      VL_TRY(saved_service_with_key(access, category::kVideo, service_id, api_base_url, protocol, expected_account_id));
  // The automatic choice is probed as Seedance. The switch comes after the lookup, which still
  // gets the protocol as the caller gave it; from here on the URL, the request and the verdict all
  // use the replacement.
  const std::string_view probe_protocol = protocol == protocol::kAutoVideo ? protocol::kSeedanceVideo : protocol;
  const ProbeAnswer answer = VL_TRY(send_get_probe(access.http, video_probe_url(probe_protocol, service.profile.baseUrl),
                                                   probe_protocol, service.key));
  return classify_video_probe(probe_protocol, answer);
}

Result<ConnectionTestResult> test_open_ai_connection(const ModelServiceAccess& access, std::string_view service_id,
                                                     std::string_view open_ai_base_url, std::string_view open_ai_model,
                                                     std::string_view protocol, std::string_view expected_account_id) {
  if (is_blank(open_ai_base_url)) return fail_message("请填写兼容服务地址。");
  // Must stay ahead of the model check, because a Felo search needs no model name and would
  // otherwise be refused for a blank one. The protocol is trimmed for this comparison, so
  // surrounding spaces do not matter here.
  if (trim(protocol) == protocol::kFeloSearch) {
    return test_felo_search_connection(access, service_id, open_ai_base_url, expected_account_id);
  }
  if (is_blank(open_ai_model)) return fail_message("请填写模型名称。");
  if (!is_one_of(protocol, {protocol::kAutoChat, protocol::kOpenAiChat, protocol::kFeloSearch, protocol::kVizuvoChat,
                            protocol::kSeedanceChat, protocol::kOpenAiResponses, protocol::kAnthropicMessages,
                            protocol::kGeminiGenerateContent})) {
    return fail_message("不支持的对话接口协议。");
  }
  const KeyedService service = VL_TRY(
      saved_service_with_key(access, category::kText, service_id, open_ai_base_url, protocol, expected_account_id));
  const std::string model(trim(open_ai_model));
  // The inferred protocol both builds the request and reads the reply. Using the caller's value
  // for one of them could look for the text in the wrong place.
  const std::string probe_protocol = inferred_model_protocol(category::kText, model, protocol);
  const Json messages = Json::array({Json{{"role", "user"}, {"content", "仅回复 OK"}}});
  const ProbeAnswer answer = VL_TRY(send_probe(access.http, [&]() -> Result<HttpRequest> {
    // A limit of 8 tokens keeps the reply tiny. Its wording is not compared with the requested OK;
    // any text the protocol's reader finds is enough.
    return text_generation_request({.base_url = service.profile.baseUrl,
                                    .api_key = service.key,
                                    .protocol = probe_protocol,
                                    .model = model,
                                    .temperature = 0,
                                    .messages = messages,
                                    .token_limit = 8});
  }));
  return classify_text_probe(probe_protocol, model, answer);
}

Result<ConnectionTestResult> test_image_ai_connection(const ModelServiceAccess& access, std::string_view service_id,
                                                      std::string_view image_ai_base_url,
                                                      std::string_view image_ai_model, std::string_view protocol,
                                                      std::string_view expected_account_id) {
  if (is_blank(image_ai_base_url)) return fail_message("请填写图像服务地址。");
  if (is_blank(image_ai_model)) return fail_message("请填写图像模型名称。");
  if (!is_one_of(protocol, {protocol::kAutoImage, protocol::kOpenAiImage, protocol::kVizuvoImage, protocol::kGeminiImage,
                            protocol::kSeedanceImage, protocol::kSeedanceJsonImage})) {
    return fail_message("不支持的图片接口协议。");
  }
  // As with the other services, the lookup takes the caller's protocol, and the one to probe is
  // inferred afterwards from the trimmed model name.
  const KeyedService service = VL_TRY(
      saved_service_with_key(access, category::kImage, service_id, image_ai_base_url, protocol, expected_account_id));
  const std::string model(trim(image_ai_model));
  const std::string probe_protocol = inferred_model_protocol(category::kImage, model, protocol);
  // A GET on a model list or a task, so testing the connection does not ask the service to create
  // an image.
  const ProbeAnswer answer = VL_TRY(send_get_probe(access.http, image_probe_url(probe_protocol, service.profile.baseUrl),
                                                   probe_protocol, service.key));
  return classify_image_probe(probe_protocol, model, answer);
}

}  // namespace velmora
