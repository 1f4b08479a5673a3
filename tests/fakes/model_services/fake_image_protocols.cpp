#include "fakes/model_services/fake_image_protocols.h"

#include "core/json_pointer.h"
#include "imaging/base64.h"
#include "imaging/image_codec.h"

namespace velmora::testing {
namespace {

ScriptedResponse json_reply(int status, const Json& body) {
  return ScriptedResponse{status, {{"Content-Type", "application/json"}}, write_json(body)};
}

ScriptedResponse refusal(int status, std::string_view message) {
  return json_reply(status, Json{{"error", {{"message", message}, {"type", "invalid_request_error"}}}});
}

std::string result_address(const RecordedRequest& request, std::string_view name) {
  return "http://" + request.header("host").value_or("127.0.0.1") + std::string(kFakeImageProtocolResults) +
         std::string(name);
}

// The OpenAI-style answer of one image in the scripted shape.
Json openai_images_answer(const RecordedRequest& request, const FakeImageProtocols& state) {
  switch (state.answer) {
    case FakeImageAnswer::Url:
      return Json{{"data", Json::array({Json{{"url", result_address(request, "image.png")}}})}};
    case FakeImageAnswer::DataUrl:
      return Json{{"data", Json::array({Json{{"url", data_url("image/png", state.served_image())}}})}};
    case FakeImageAnswer::Base64: break;
  }
  return Json{{"created", 1}, {"data", Json::array({Json{{"b64_json", base64_encode(state.served_image())}}})}};
}

// The value of a text part of a multipart body, as a server reads it.
std::optional<std::string> form_text(const std::string& body, std::string_view name) {
  const std::string marker = "name=\"" + std::string(name) + "\"\r\n\r\n";
  const auto start = body.find(marker);
  if (start == std::string::npos) return std::nullopt;
  const auto value_start = start + marker.size();
  return body.substr(value_start, body.find("\r\n", value_start) - value_start);
}

}  // namespace

const std::string& FakeImageProtocols::served_image() const {
  static const std::string png = *encode_png(filled_image(40, 30, 0xcc6633ff, ColourType::Rgb));
  return image.empty() ? png : image;
}

bool is_fake_gemini_image_path(std::string_view path) {
  const auto models = path.rfind("/models/");
  return path.ends_with(":generateContent") && models != std::string_view::npos &&
         path.substr(models).find("image") != std::string_view::npos;
}

ScriptedResponse fake_openai_image_generation(const RecordedRequest& request, const FakeImageProtocols& state) {
  const auto body = parse_json(request.body);
  if (!body || !body->is_object() || !body->contains("model") || !body->contains("prompt")) {
    return refusal(400, "model and prompt are required");
  }
  // A masked request (the JSON services' expansions) needs the one layout image beside its mask.
  if (body->contains("mask") && (!body->contains("images") || body->at("images").size() != 1)) {
    return refusal(400, "a mask needs exactly one image");
  }
  return json_reply(200, openai_images_answer(request, state));
}

ScriptedResponse fake_openai_image_edit(const RecordedRequest& request, const FakeImageProtocols& state) {
  if (!request.header("content-type").value_or("").starts_with("multipart/form-data")) {
    return refusal(400, "edits take multipart form data");
  }
  const bool has_image = request.body.find("name=\"image\"; filename=") != std::string::npos ||
                         request.body.find("name=\"image[]\"; filename=") != std::string::npos;
  if (!has_image || !form_text(request.body, "prompt") || !form_text(request.body, "model")) {
    return refusal(400, "image, model and prompt are required");
  }
  return json_reply(200, openai_images_answer(request, state));
}

ScriptedResponse fake_gemini_image(const RecordedRequest& request, const FakeImageProtocols& state) {
  const auto body = parse_json(request.body);
  const Json* text = body ? json_pointer_value(*body, "/contents/0/parts/0/text") : nullptr;
  if (!text || !text->is_string()) {
    return json_reply(400, Json{{"error", {{"code", 400}, {"message", "contents[0].parts[0].text is required"},
                                           {"status", "INVALID_ARGUMENT"}}}});
  }
  Json image_part;
  switch (state.answer) {
    case FakeImageAnswer::Base64:
      image_part = Json{{"inlineData", {{"mimeType", "image/png"}, {"data", base64_encode(state.served_image())}}}};
      break;
    case FakeImageAnswer::Url: image_part = Json{{"url", result_address(request, "image.png")}}; break;
    case FakeImageAnswer::DataUrl: image_part = Json{{"url", data_url("image/png", state.served_image())}}; break;
  }
  const Json parts = Json::array({Json{{"text", "好的，这是图片。"}}, std::move(image_part)});
  return json_reply(200, Json{{"candidates", Json::array({Json{{"content", {{"role", "model"}, {"parts", parts}}},
                                                               {"finishReason", "STOP"}}})}});
}

ScriptedResponse fake_runtime_image_invoke(const RecordedRequest& request, FakeImageProtocols& state) {
  const auto body = parse_json(request.body);
  if (!body || !body->is_object() || !body->contains("model_id") || !json_pointer_value(*body, "/params/prompt")) {
    return refusal(400, "model_id and params.prompt are required");
  }
  const std::string id = "runtime-image-" + std::to_string(++state.submitted);
  state.polls[id] = 0;
  return json_reply(200, Json{{"code", 0}, {"data", {{"task_id", id}, {"status", "queued"}}}});
}

std::optional<ScriptedResponse> fake_runtime_image_status(const RecordedRequest& request, std::string_view task_id,
                                                          FakeImageProtocols& state) {
  const auto task = state.polls.find(std::string(task_id));
  if (task == state.polls.end()) return std::nullopt;
  if (task->second++ < state.polls_before_done) {
    return json_reply(200, Json{{"task_id", task->first}, {"status", "running"}});
  }
  if (state.failure) {
    return json_reply(200, Json{{"task_id", task->first}, {"status", "failed"}, {"error", {{"message", *state.failure}}}});
  }
  const std::string address = result_address(request, task->first + ".png");
  if (state.finish == FakeRuntimeFinish::FinalFlag) {
    return json_reply(200, Json{{"task_id", task->first},
                                {"is_final", true},
                                {"data", Json::array({Json{{"url", address}}})}});
  }
  return json_reply(200, Json{{"task_id", task->first}, {"status", "succeeded"}, {"output_url", address}});
}

ScriptedResponse fake_image_protocol_result(const RecordedRequest& request, const FakeImageProtocols& state) {
  if (!request.path().ends_with(".png")) return refusal(404, "no such result");
  return ScriptedResponse{200, {{"Content-Type", "image/png"}}, state.served_image()};
}

void apply_fake_image_protocol_state(const Json& changes, FakeImageProtocols& state) {
  if (const auto answer = changes.find("answer"); answer != changes.end() && answer->is_string()) {
    const std::string word = answer->get<std::string>();
    state.answer = word == "url"        ? FakeImageAnswer::Url
                   : word == "data-url" ? FakeImageAnswer::DataUrl
                                        : FakeImageAnswer::Base64;
  }
  if (const auto finish = changes.find("finish"); finish != changes.end() && finish->is_string()) {
    state.finish = finish->get<std::string>() == "final-flag" ? FakeRuntimeFinish::FinalFlag
                                                              : FakeRuntimeFinish::StatusWord;
  }
  if (const auto polls = changes.find("pollsBeforeDone");
      polls != changes.end() && polls->is_number_integer() && polls->get<std::int64_t>() >= 0) {
    state.polls_before_done = polls->get<std::size_t>();
  }
  if (const auto failure = changes.find("failure"); failure != changes.end()) {
    state.failure = failure->is_string() ? std::optional<std::string>(failure->get<std::string>()) : std::nullopt;
  }
}

}  // namespace velmora::testing
