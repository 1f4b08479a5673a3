/*
 * Answers one HTTP request as a model provider or relay would, with all state held in a
 * FakeServiceData. fake_protocol_answer first serves image results by path prefix, then walks a
 * static route table: method and path pick the route, the key headers are checked against the
 * styles it accepts, and its function builds the reply. Video submissions store a task in the data
 * under a numbered id, and later polls read that entry back. Chat routes share one function and
 * differ in how they shape the answer. This code takes no lock, so callers sharing one data object
 * must take turns.
 */
#include "fakes/model_services/fake_protocols.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <functional>
#include <optional>

namespace velmora::testing {
namespace {

constexpr std::string_view kJson = "application/json";

ScriptedResponse json_answer(int status, const Json& body) {
  return ScriptedResponse{status, {{"Content-Type", std::string(kJson)}}, write_json(body)};
}

// The same error shape serves every protocol family, Google's routes included; only the type word
// varies, as with INVALID_ARGUMENT for a Veo prediction.
ScriptedResponse provider_refusal(int status, std::string_view message, std::string_view type) {
  return json_answer(status, Json{{"error", {{"message", message}, {"type", type}}}});
}

// How a request presented its key; each protocol family accepts its own way.
enum class KeyStyle { Bearer, AnthropicKey, GoogleKey };

// Tries the accepted styles in the route's order and returns the first whose header carries a
// known key. A wrong key in one style does not end the search, so a request with a bad bearer
// token and a good x-api-key still passes on a route that accepts both. None means the caller must
// refuse the request.
std::optional<KeyStyle> presented_key(const RecordedRequest& request, const FakeServiceData& data,
                                      const std::vector<KeyStyle>& accepted) {
  // An absent header arrives here as an empty optional and counts as unknown, so the cases below
  // need no check of their own.
  auto known = [&](const std::optional<std::string>& key) {
    return key && std::find(data.keys.begin(), data.keys.end(), *key) != data.keys.end();
  };
  for (KeyStyle style : accepted) {
    switch (style) {
      case KeyStyle::Bearer: {
        const auto value = request.header("authorization");
        // The prefix is matched with its exact case and one space; those 7 characters are cut off
        // before the key is compared.
        if (value && value->starts_with("Bearer ") && known(value->substr(7))) return style;
        break;
      }
      case KeyStyle::AnthropicKey:
        // The key alone is not enough in this style: without exactly this version header the
        // request ends in a 401, as if the key were wrong.
        if (known(request.header("x-api-key")) && request.header("anthropic-version") == "2023-06-01") return style;
        break;
      case KeyStyle::GoogleKey:
        if (known(request.header("x-goog-api-key"))) return style;
        break;
    }
  }
  return std::nullopt;
}

// These words are compared with the "type" query value in skill_model_list, so changing one
// changes what that route finds.
std::string_view kind_name(FakeModelKind kind) {
  switch (kind) {
    case FakeModelKind::Chat: return "chat";
    case FakeModelKind::Image: return "image";
    case FakeModelKind::Video: return "video";
    case FakeModelKind::Embedding: return "embedding";
  }
  // Reached only by a value outside the enumerators, since each of them returns above.
  return "chat";
}

// The first parameter of that name wins, and its value is returned as sent, without
// percent-decoding. A missing query, a missing name and a name without "=" all give an empty
// string, so callers cannot tell them apart.
std::string query_value(const RecordedRequest& request, std::string_view name) {
  const auto query_start = request.target.find('?');
  if (query_start == std::string::npos) return {};
  std::string_view query = std::string_view(request.target).substr(query_start + 1);
  while (!query.empty()) {
    const auto end = query.find('&');
    // For "a=1&type=image" the first pass takes "a=1" and leaves "type=image"; the second finds no
    // "&", so end is npos and substr takes the whole rest.
    const std::string_view pair = query.substr(0, end);
    const auto equals = pair.find('=');
    if (pair.substr(0, equals) == name) return equals == std::string_view::npos ? "" : std::string(pair.substr(equals + 1));
    query = end == std::string_view::npos ? std::string_view() : query.substr(end + 1);
  }
  return {};
}

// Lists the models of all kinds without filtering. The style decides two things that must stay in
// step: the fields of each entry in the loop and the envelope around the list, where Bearer is the
// case left over at the end.
ScriptedResponse model_list(const FakeServiceData& data, KeyStyle style) {
  Json list = Json::array();
  for (const FakeModel& model : data.models) {
    switch (style) {
      case KeyStyle::GoogleKey: list.push_back({{"name", "models/" + model.id}, {"displayName", model.id}}); break;
      case KeyStyle::AnthropicKey: list.push_back({{"type", "model"}, {"id", model.id}, {"display_name", model.id}}); break;
      case KeyStyle::Bearer: list.push_back({{"id", model.id}, {"object", "model"}, {"owned_by", "fake"}}); break;
    }
  }
  if (style == KeyStyle::GoogleKey) return json_answer(200, Json{{"models", std::move(list)}});
  if (style == KeyStyle::AnthropicKey) return json_answer(200, Json{{"data", std::move(list)}, {"has_more", false}});
  return json_answer(200, Json{{"object", "list"}, {"data", std::move(list)}});
}

// Without a "type" parameter the wanted type is empty, which no kind name equals, so the answer is
// still a 200 with an empty list rather than an error.
ScriptedResponse skill_model_list(const RecordedRequest& request, const FakeServiceData& data) {
  const std::string type = query_value(request, "type");
  Json list = Json::array();
  for (const FakeModel& model : data.models) {
    if (kind_name(model.kind) == type) list.push_back({{"id", model.id}, {"type", type}});
  }
  return json_answer(200, Json{{"code", 0}, {"data", std::move(list)}});
}

// Gives none both for text that does not parse and for valid JSON of another kind, such as an
// array. Callers rely on the result being an object when they look up members.
std::optional<Json> json_body(const RecordedRequest& request) {
  auto body = parse_json(request.body);
  if (!body || !body->is_object()) return std::nullopt;
  return std::move(*body);
}

// Echoes the model the caller asked for; a missing or non-string "model" falls back to a fixed
// name instead of failing the request.
std::string requested_model(const Json& body) {
  const auto model = body.find("model");
  return model != body.end() && model->is_string() ? model->get<std::string>() : std::string("fake-model");
}

using ChatAnswer = std::function<Json(const Json& request_body, const std::string& text)>;

// The common path of the chat protocols: the body only has to be a JSON object, messages are not
// looked at, and the text is data.chat_answer whatever was asked. The shape function wraps that
// text in the form its protocol uses.
ScriptedResponse chat_turn(const RecordedRequest& request, const FakeServiceData& data, const ChatAnswer& shape) {
  const auto body = json_body(request);
  if (!body) return provider_refusal(400, "request body is not a JSON object", "invalid_request_error");
  return json_answer(200, shape(*body, data.chat_answer));
}

Json chat_completion(const Json& body, const std::string& text) {
  return Json{{"id", "chatcmpl-fake"},
              {"object", "chat.completion"},
              {"model", requested_model(body)},
              {"choices", Json::array({Json{{"index", 0},
                                            {"message", {{"role", "assistant"}, {"content", text}}},
                                            {"finish_reason", "stop"}}})}};
}

// The text sits two arrays deep here, in output[0].content[0].text, unlike the single message
// string of chat_completion.
Json responses_answer(const Json& body, const std::string& text) {
  return Json{{"id", "resp-fake"},
              {"object", "response"},
              {"model", requested_model(body)},
              {"output", Json::array({Json{{"type", "message"},
                                           {"role", "assistant"},
                                           {"content", Json::array({Json{{"type", "output_text"}, {"text", text}}})}}})}};
}

Json anthropic_answer(const Json& body, const std::string& text) {
  return Json{{"id", "msg-fake"},
              {"type", "message"},
              {"role", "assistant"},
              {"model", requested_model(body)},
              {"content", Json::array({Json{{"type", "text"}, {"text", text}}})},
              {"stop_reason", "end_turn"}};
}

// The request body goes unused because this answer carries no model name; the parameter stays so
// that the function fits ChatAnswer.
Json gemini_answer(const Json&, const std::string& text) {
  return Json{{"candidates", Json::array({Json{{"content", {{"role", "model"}, {"parts", Json::array({Json{{"text", text}}})}}},
                                               {"finishReason", "STOP"}}})}};
}

Json felo_answer(const Json&, const std::string& text) { return Json{{"status", "ok"}, {"answer", text}}; }

// A path segment as a server reads it, "%2F" and the like decoded.
std::string percent_decoded(std::string_view text) {
  std::string decoded;
  for (std::size_t at = 0; at < text.size(); ++at) {
    // Both digits must lie inside the text: in "a%2" the sign is at 1 and 1 + 2 is not below the
    // size 3, so it is copied as it stands. The same goes for a "%" before anything but two hex
    // digits.
    if (text[at] == '%' && at + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[at + 1])) &&
        std::isxdigit(static_cast<unsigned char>(text[at + 2]))) {
      // The two digits were checked just above, so stoi cannot throw here; "2F" gives 47, the
      // slash.
      decoded += static_cast<char>(std::stoi(std::string(text.substr(at + 1, 2)), nullptr, 16));
      // Skips the two digits, and the loop's own step moves past the "%".
      at += 2;
    } else {
      decoded += text[at];
    }
  }
  return decoded;
}

// Takes everything after the first occurrence of the prefix as the id, slashes included, so the
// path has to contain the prefix. The stored JSON is returned unchanged: polling never advances a
// task, and a test sees progress only when the entry in the map is changed.
ScriptedResponse task_look_up(const std::map<std::string, Json>& tasks, std::string_view path, std::string_view prefix) {
  const std::string id = percent_decoded(path.substr(path.find(prefix) + prefix.size()));
  const auto task = tasks.find(id);
  if (task == tasks.end()) return provider_refusal(404, "task not found: " + id, "not_found");
  return json_answer(200, task->second);
}

// A Seedance video submission: the task starts queued under a new id ("video-task-<n>"), or finished when the
// fake has a finished video; the Wan 3.0 path answers with the id inside "data", as that service does.
ScriptedResponse video_submission(const RecordedRequest& request, FakeServiceData& data, bool wan_path) {
  const auto body = json_body(request);
  if (!body) return provider_refusal(400, "request body is not a JSON object", "invalid_request_error");
  // Only the presence of the two members is checked, not their type, so a null prompt is accepted.
  if (!body->contains("model") || !body->contains("prompt")) {
    return provider_refusal(400, "model and prompt are required", "invalid_request_error");
  }
  // Counted after the checks, so a refused submission uses up no number. Veo and VizuVO
  // submissions draw from the same counter: a Seedance task followed by a Veo one gives
  // "video-task-1" and then "op-2".
  const std::string id = "video-task-" + std::to_string(++data.submitted_video_tasks);
  Json task{{"id", id}, {"status", "queued"}, {"progress", 0}};
  if (data.finished_video) {
    // The address is the fake's own as the caller reached it, so a relay in front still finds the file.
    task = Json{{"id", id}, {"status", "succeeded"}, {"progress", 100},
                {"video_url", "http://" + request.header("host").value_or("127.0.0.1") + "/files/" + *data.finished_video}};
  }
  // Stored before answering and in both path shapes, so that a poll by this id finds the same JSON
  // the submission returned.
  data.video_tasks[id] = task;
  if (wan_path) return json_answer(200, Json{{"request_id", "req-" + id}, {"data", task}});
  return json_answer(200, task);
}

// A Veo long-running prediction: a new operation "models/<model>/operations/op-<n>", not done yet.
ScriptedResponse veo_prediction(const RecordedRequest& request, FakeServiceData& data) {
  const auto body = json_body(request);
  if (!body || !body->contains("instances")) return provider_refusal(400, "instances are required", "INVALID_ARGUMENT");
  const std::string path = request.path();
  const auto models = path.find("/models/");
  // Cuts the model out between "/models/" (8 characters) and the last colon. In
  // "/v1beta/models/veo-3.0-generate-preview:predictLongRunning" the marker is at 7 and the colon
  // at 39, so 39 - 7 - 8 = 24 characters are taken from position 15.
  const std::string model = path.substr(models + 8, path.rfind(':') - models - 8);
  const std::string name = "models/" + model + "/operations/op-" + std::to_string(++data.submitted_video_tasks);
  // The key is the full operation name with its slashes, because the poll route takes all that
  // follows "/v1beta/" as the id.
  data.video_tasks[name] = Json{{"name", name}, {"done", false}};
  return json_answer(200, Json{{"name", name}});
}

// A VizuVO generation: a new pending task "vizuvo-task-<n>", its id under "data" as the relay answers.
ScriptedResponse vizuvo_generation(const RecordedRequest& request, FakeServiceData& data) {
  const auto body = json_body(request);
  if (!body || !body->contains("model") || !body->contains("params")) {
    return provider_refusal(400, "model and params are required", "invalid_request_error");
  }
  const std::string id = "vizuvo-task-" + std::to_string(++data.submitted_video_tasks);
  // The stored form has the id and status at the top level, and a poll under "/v1/tasks/" returns
  // it that way, without the "data" wrapper of the submission's answer.
  data.video_tasks[id] = Json{{"task_id", id}, {"status", "pending"}};
  return json_answer(200, Json{{"code", 0}, {"data", {{"task_id", id}}}});
}

// The name is what follows the last "/files/", decoded before the lookup. The reply refers to the
// stored bytes through their shared pointer, so a large file is not duplicated for each download.
ScriptedResponse video_file(const FakeServiceData& data, std::string_view path) {
  const auto name = percent_decoded(path.substr(path.rfind("/files/") + 7));
  const auto file = data.video_files.find(name);
  if (file == data.video_files.end()) return provider_refusal(404, "file not found: " + name, "not_found");
  return ScriptedResponse{.status = 200, .headers = {{"Content-Type", "video/mp4"}}, .shared_body = file->second};
}

// The file name of the multipart part named "file", as the upload endpoints read it; absent without such a part.
std::optional<std::string> uploaded_file_name(const RecordedRequest& request) {
  if (!request.header("content-type").value_or("").starts_with("multipart/form-data")) return std::nullopt;
  // The search is for this exact text: a part that puts filename before name, or another parameter
  // between them, counts as no file.
  const std::string marker = "name=\"file\"; filename=\"";
  const auto start = request.body.find(marker);
  if (start == std::string::npos) return std::nullopt;
  const auto name_start = start + marker.size();
  return request.body.substr(name_start, request.body.find('"', name_start) - name_start);
}

// The link a file service gives back for an upload: where the file would be served from.
ScriptedResponse file_upload(const RecordedRequest& request, bool vizuvo_shape) {
  const auto name = uploaded_file_name(request);
  if (!name) return provider_refusal(400, "missing multipart part \"file\"", "invalid_request_error");
  const std::string link = "https://files.fake-model-services.test/uploads/" + *name;
  if (vizuvo_shape) return json_answer(200, Json{{"code", 0}, {"data", {{"url", link}}}});
  return json_answer(200, Json{{"url", link}, {"bytes", request.body.size()}});
}

// OpenAI's speech-to-text: a multipart upload with the media under "file" and the model under "model".
ScriptedResponse audio_transcription(const RecordedRequest& request, const FakeServiceData& data) {
  const bool has_model = request.body.find("name=\"model\"") != std::string::npos;
  if (!uploaded_file_name(request) || !has_model) {
    return provider_refusal(400, "a transcription needs the parts \"file\" and \"model\"", "invalid_request_error");
  }
  return json_answer(200, Json{{"text", data.transcript}});
}

// One row of the table. The order of keys is the order in which presented_key tries them, and the
// style it finds is passed on to answer, which matters where one path serves several providers.
struct Route {
  std::string_view method;
  std::function<bool(std::string_view path)> matches;
  std::vector<KeyStyle> keys;  // none: the route needs no key
  std::function<ScriptedResponse(const RecordedRequest&, FakeServiceData&, KeyStyle)> answer;
};

// The returned function keeps a view, not a copy, so the suffix must outlive it; the string
// literals in the table do.
auto ends_with(std::string_view suffix) {
  return [suffix](std::string_view path) { return path.ends_with(suffix); };
}
// Matches anywhere in the path, which suits polls and downloads, whose path goes on with an id or
// a name after the fixed part.
auto contains(std::string_view part) {
  return [part](std::string_view path) { return path.find(part) != std::string_view::npos; };
}

// The first match wins, so a narrower route must stand before a wider one: "/skills/models" also
// ends with "/models", and a Gemini image path placed after ":generateContent" could be answered
// as chat. The table is built on the first call and kept, so rows must hold no state of a single
// request.
const std::vector<Route>& routes() {
  static const std::vector<Route> table = {
      {"GET", ends_with("/skills/models"), {KeyStyle::Bearer},
       [](const auto& r, const auto& d, KeyStyle) { return skill_model_list(r, d); }},
      // OpenAI, Anthropic and Gemini all list models under ".../models"; the answer takes the shape of the
      // provider whose key header came.
      {"GET", ends_with("/models"), {KeyStyle::Bearer, KeyStyle::AnthropicKey, KeyStyle::GoogleKey},
       [](const auto&, const auto& d, KeyStyle style) { return model_list(d, style); }},
      {"POST", ends_with("/chat/completions"), {KeyStyle::Bearer},
       [](const auto& r, const auto& d, KeyStyle) { return chat_turn(r, d, chat_completion); }},
      {"POST", ends_with("/responses"), {KeyStyle::Bearer},
       [](const auto& r, const auto& d, KeyStyle) { return chat_turn(r, d, responses_answer); }},
      {"POST", ends_with("/messages"), {KeyStyle::AnthropicKey},
       [](const auto& r, const auto& d, KeyStyle) { return chat_turn(r, d, anthropic_answer); }},
      {"POST", is_fake_gemini_image_path, {KeyStyle::GoogleKey},
       [](const auto& r, auto& d, KeyStyle) { return fake_gemini_image(r, d.image_protocols); }},
      {"POST", ends_with(":generateContent"), {KeyStyle::GoogleKey},
       [](const auto& r, const auto& d, KeyStyle) { return chat_turn(r, d, gemini_answer); }},
      {"POST", ends_with("/images/generations"), {KeyStyle::Bearer},
       [](const auto& r, auto& d, KeyStyle) { return fake_openai_image_generation(r, d.image_protocols); }},
      {"POST", ends_with("/images/edits"), {KeyStyle::Bearer},
       [](const auto& r, auto& d, KeyStyle) { return fake_openai_image_edit(r, d.image_protocols); }},
      {"POST", ends_with("/api/v1/model-runtime/invoke"), {KeyStyle::Bearer},
       [](const auto& r, auto& d, KeyStyle) { return fake_runtime_image_invoke(r, d.image_protocols); }},
      {"POST", ends_with("/v2/chat"), {KeyStyle::Bearer},
       [](const auto& r, const auto& d, KeyStyle) { return chat_turn(r, d, felo_answer); }},
      {"GET", ends_with("/api/usage/wallet/"), {KeyStyle::Bearer},
       [](const auto&, const auto& d, KeyStyle) { return json_answer(200, d.wallet); }},
      {"GET", ends_with("/api/usage/token/"), {KeyStyle::Bearer},
       [](const auto&, const auto& d, KeyStyle) { return json_answer(200, d.token_usage); }},
      {"GET", ends_with("/api/log/token"), {KeyStyle::Bearer},
       [](const auto&, const auto& d, KeyStyle) {
         return json_answer(200, Json{{"success", true}, {"message", ""}, {"data", d.cost_log_rows}});
       }},
      {"POST", ends_with("/v1/videos"), {KeyStyle::Bearer},
       [](const auto& r, auto& d, KeyStyle) { return video_submission(r, d, false); }},
      {"POST", ends_with("/v1/video/generations"), {KeyStyle::Bearer},
       [](const auto& r, auto& d, KeyStyle) { return video_submission(r, d, true); }},
      {"GET", contains("/v1/video/generations/"), {KeyStyle::Bearer},
       [](const auto& r, const auto& d, KeyStyle) {
         return task_look_up(d.video_tasks, r.path(), "/v1/video/generations/");
       }},
      {"POST", ends_with(":predictLongRunning"), {KeyStyle::GoogleKey},
       [](const auto& r, auto& d, KeyStyle) { return veo_prediction(r, d); }},
      {"GET", contains("/operations/"), {KeyStyle::GoogleKey},
       [](const auto& r, const auto& d, KeyStyle) { return task_look_up(d.video_tasks, r.path(), "/v1beta/"); }},
      {"POST", ends_with("/v1/media/generate"), {KeyStyle::Bearer},
       [](const auto& r, auto& d, KeyStyle) { return vizuvo_generation(r, d); }},
      {"GET", contains("/v1/tasks/"), {KeyStyle::Bearer},
       [](const auto& r, auto& d, KeyStyle) {
         const std::string path = r.path();
         // The 10 characters of "/v1/tasks/" are skipped and the id is decoded here, since the
         // image tasks are asked with the plain id.
         const std::string id = percent_decoded(path.substr(path.find("/v1/tasks/") + 10));
         // Two kinds of task share this path. The runtime's image tasks are asked first; when they
         // give no answer, the id is looked up among the video tasks, where vizuvo_generation puts
         // its own.
         if (auto own = fake_runtime_image_status(r, id, d.image_protocols)) return *own;
         return task_look_up(d.video_tasks, path, "/v1/tasks/");
       }},
      {"GET", contains("/files/"), {},
       [](const auto& r, const auto& d, KeyStyle) { return video_file(d, r.path()); }},
      // Reference uploads: the service's own "/v1/files/upload" answers a top-level "url"; the VizuVO relay's
      // "/v1/files" answers it under "data".
      {"POST", ends_with("/v1/files/upload"), {KeyStyle::Bearer},
       [](const auto& r, const auto&, KeyStyle) { return file_upload(r, false); }},
      {"POST", ends_with("/v1/files"), {KeyStyle::Bearer},
       [](const auto& r, const auto&, KeyStyle) { return file_upload(r, true); }},
      {"POST", ends_with("/audio/transcriptions"), {KeyStyle::Bearer},
       [](const auto& r, const auto& d, KeyStyle) { return audio_transcription(r, d); }},
      {"GET", contains("/v1/videos/"), {KeyStyle::Bearer},
       [](const auto& r, const auto& d, KeyStyle) { return task_look_up(d.video_tasks, r.path(), "/v1/videos/"); }},
      {"POST", ends_with("/v1/image/generations"), {KeyStyle::Bearer},
       [](const auto& r, const auto& d, KeyStyle) { return fake_seedance_image_submit(r, d.seedance_images); }},
      {"GET", contains("/v1/image/generations/"), {KeyStyle::Bearer},
       [](const auto& r, const auto& d, KeyStyle) {
         const std::string path = r.path();
         constexpr std::string_view kPrefix = "/v1/image/generations/";
         const std::string id = path.substr(path.find(kPrefix) + kPrefix.size());
         // Tasks made by the submit route answer first; other ids fall through to image_tasks,
         // which tests fill themselves. The data is const in this function, and the call can still
         // count polls because seedance_images is mutable.
         if (auto own = fake_seedance_image_status(r, id, d.seedance_images)) return *own;
         return task_look_up(d.image_tasks, path, kPrefix);
       }},
  };
  return table;
}

}  // namespace

// Covers every kind at least once, so each "type" of the skill list has something to return;
// "image", for instance, gives two models. It is static because it initialises a member of the
// object being built.
std::vector<FakeModel> FakeServiceData::default_fake_models() {
  return {{"gpt-4o-mini", FakeModelKind::Chat},
          {"claude-3-5-haiku", FakeModelKind::Chat},
          {"gemini-2.5-flash", FakeModelKind::Chat},
          {"gpt-image-1", FakeModelKind::Image},
          {"gemini-2.5-flash-image", FakeModelKind::Image},
          {"seedance-1.0-pro", FakeModelKind::Video},
          {"veo-3.0-generate-preview", FakeModelKind::Video},
          {"text-embedding-004", FakeModelKind::Embedding}};
}

// Quota and amount describe the same money at 500,000 units to 1.0: 1,000,000 is 2.0 and the used
// 500,000 is 1.0. Change both together to keep the wallet consistent.
Json FakeServiceData::default_fake_wallet() {
  return Json{{"success", true},
              {"data",
               {{"quota", 1000000},
                {"used_quota", 500000},
                {"amount", 2.0},
                {"used_amount", 1.0},
                {"display_type", "CNY"},
                {"username", "fake-user"},
                {"group", "default"}}}};
}

// The totals repeat the wallet's quota figures, so both usage routes tell the same story by
// default.
Json FakeServiceData::default_fake_token_usage() {
  return Json{{"code", true},
              {"message", "ok"},
              {"data", {{"object", "token_usage"}, {"total_available", 1000000}, {"total_used", 500000}}}};
}

// A reader has to parse "other" a second time to reach the task id. The quota is written twice, at
// the top level and as "actual_quota", with the same number.
Json fake_cost_log_row(std::string_view task_id, std::uint64_t quota) {
  return Json{{"type", 2},
              {"quota", quota},
              {"other", write_json(Json{{"task_id", task_id}, {"actual_quota", quota}})}};
}

std::shared_ptr<const std::string> fake_video_bytes(std::size_t size) {
  std::string bytes(size, '\0');
  // Byte n is the letter at n % 23, from "a" to "w". As 23 shares no factor with powers of two,
  // blocks of such sizes start on different letters: byte 1,024 is "m" (1,024 % 23 = 12), so a
  // chunk written at the wrong place shows up.
  for (std::size_t at = 0; at < size; ++at) bytes[at] = static_cast<char>('a' + at % 23);
  return std::make_shared<const std::string>(std::move(bytes));
}

ScriptedResponse fake_protocol_answer(const RecordedRequest& request, FakeServiceData& data) {
  const std::string path = request.path();
  // Both result prefixes are handled before the table and without a key check, so a picture's
  // address can be fetched as it stands.
  if (request.method == "GET" && path.starts_with(kFakeImageResultPrefix)) {
    return fake_seedance_image_result(request, data.seedance_images);
  }
  if (request.method == "GET" && path.starts_with(kFakeImageProtocolResults)) {
    return fake_image_protocol_result(request, data.image_protocols);
  }
  for (const Route& route : routes()) {
    if (request.method != route.method || !route.matches(path)) continue;
    // A route without keys skips the check; Bearer only fills the parameter, which the file route
    // ignores.
    if (route.keys.empty()) return route.answer(request, data, KeyStyle::Bearer);
    const auto style = presented_key(request, data, route.keys);
    // Once method and path match, a bad key ends the search with a 401; later rows that would
    // match too are not tried.
    if (!style) return provider_refusal(401, "Invalid API key", "invalid_request_error");
    return route.answer(request, data, *style);
  }
  return provider_refusal(404, "no such route: " + request.method + " " + path, "not_found");
}

}  // namespace velmora::testing
