/*
 * Plays image services for tests: OpenAI-style generation and edit calls, a Gemini-style call, and
 * a task that is submitted and then polled. The direct calls check the request, collect the
 * pictures and size it carries, get a picture from `answer_picture` and wrap it in the shape
 * `state.answer` names. A picture given by address is fetched later through
 * `fake_image_protocol_result`, which looks in the `painted` map those calls fill. Submitting a
 * task registers its id in `polls`, so a status request finds only ids handed out before.
 * `apply_fake_image_protocol_state` changes this script between requests.
 */
#include "fakes/model_services/fake_image_protocols.h"

#include "core/json_pointer.h"
#include "fakes/model_services/fake_painted_picture.h"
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

// Reusing the request's Host header, port included, makes the address lead back to the server the
// client just reached. Without that header the address has no port.
std::string result_address(const RecordedRequest& request, std::string_view name) {
  return "http://" + request.header("host").value_or("127.0.0.1") + std::string(kFakeImageProtocolResults) +
         std::string(name);
}

// The picture an answer carries: the scripted or fixed one, or one painted for this request.
std::string answer_picture(const FakeImageProtocols& state, const std::vector<std::string>& sent, std::string_view prompt,
                           std::optional<FakePictureSize> size) {
  // A scripted image wins even when painting is switched on; `picture_address` tests the same
  // condition, and the two must stay alike or the address would serve a different picture.
  if (state.picture == FakeImagePicture::Fixed || !state.image.empty()) return state.served_image();
  return fake_painted_picture(sent, prompt, size);
}

// The address a picture is served at; a painted one is kept until the fake is reset.
std::string picture_address(const RecordedRequest& request, FakeImageProtocols& state, const std::string& picture) {
  if (state.picture == FakeImagePicture::Fixed || !state.image.empty()) return result_address(request, "image.png");
  // Names follow the size of the map: with two pictures kept, the next is painted-3.png. They stay
  // unique as long as entries are only cleared together.
  const std::string name = "painted-" + std::to_string(state.painted.size() + 1) + ".png";
  state.painted[name] = picture;
  return result_address(request, name);
}

// The OpenAI-style answer of one image in the scripted shape.
Json openai_images_answer(const RecordedRequest& request, FakeImageProtocols& state, const std::string& picture) {
  switch (state.answer) {
    case FakeImageAnswer::Url:
      return Json{{"data", Json::array({Json{{"url", picture_address(request, state, picture)}}})}};
    case FakeImageAnswer::DataUrl:
      return Json{{"data", Json::array({Json{{"url", data_url("image/png", picture)}}})}};
    // Base64 leaves the switch for the return below, so a value outside the listed cases would
    // also get that shape.
    case FakeImageAnswer::Base64: break;
  }
  return Json{{"created", 1}, {"data", Json::array({Json{{"b64_json", base64_encode(picture)}}})}};
}

// The bytes of a data URL; none for anything else.
std::optional<std::string> data_url_bytes(const Json& value) {
  if (!value.is_string()) return std::nullopt;
  // `get_ref` needs a value that really holds a string, hence the type check first.
  const std::string& text = value.get_ref<const std::string&>();
  const auto comma = text.find(',');
  if (!text.starts_with("data:") || comma == std::string::npos) return std::nullopt;
  auto bytes = base64_decode(std::string_view(text).substr(comma + 1));
  return bytes ? std::optional<std::string>(std::move(*bytes)) : std::nullopt;
}

// The files of the image parts ("image" or "image[]") of a multipart body, in order.
std::vector<std::string> form_images(const RecordedRequest& request) {
  const std::string type = request.header("content-type").value_or("");
  const auto at = type.find("boundary=");
  if (at == std::string::npos) return {};
  // The line break before a boundary belongs to the delimiter, not to the file, so it is part of
  // the search text. The first boundary may open the body without one, which is why the loop
  // starts with those two characters cut off.
  const std::string delimiter = "\r\n--" + type.substr(at + 9);
  std::vector<std::string> files;
  const std::string& body = request.body;
  for (auto start = body.find(delimiter.substr(2)); start != std::string::npos;) {
    const auto head_end = body.find("\r\n\r\n", start);
    if (head_end == std::string::npos) break;
    const std::string_view head(body.data() + start, head_end - start);
    const auto end = body.find(delimiter, head_end + 4);
    if (end == std::string::npos) break;
    // The header must continue with a filename, so a plain text field called image is not taken
    // for a file.
    const bool image = head.find("name=\"image\"; filename=") != std::string_view::npos ||
                       head.find("name=\"image[]\"; filename=") != std::string_view::npos;
    // Four characters skip the blank line after the headers. With `head_end` at 100 and `end` at
    // 150, the file starts at 104 and has 46 bytes.
    if (image) files.push_back(body.substr(head_end + 4, end - head_end - 4));
    // Skipping the line break puts `start` on the dashes of the next boundary, as in the first
    // round. After the closing boundary no further header block is found and the loop ends.
    start = end + 2;
  }
  return files;
}

// The value of a text part of a multipart body, as a server reads it.
std::optional<std::string> form_text(const std::string& body, std::string_view name) {
  // The blank line must follow the name directly, so a file part, which has a filename there, does
  // not match.
  const std::string marker = "name=\"" + std::string(name) + "\"\r\n\r\n";
  const auto start = body.find(marker);
  if (start == std::string::npos) return std::nullopt;
  const auto value_start = start + marker.size();
  return body.substr(value_start, body.find("\r\n", value_start) - value_start);
}

}  // namespace

const std::string& FakeImageProtocols::served_image() const {
  // The default picture is encoded on first use and shared by later calls. The returned reference
  // is either to it or to this object's own `image`, so the object must outlive its use.
  static const std::string png = *encode_png(filled_image(40, 30, 0xcc6633ff, ColourType::Rgb));
  return image.empty() ? png : image;
}

bool is_fake_gemini_image_path(std::string_view path) {
  const auto models = path.rfind("/models/");
  // The search for "image" starts at the last "/models/", so "/images/models/text:generateContent"
  // is not matched by its first segment.
  return path.ends_with(":generateContent") && models != std::string_view::npos &&
         path.substr(models).find("image") != std::string_view::npos;
}

ScriptedResponse fake_openai_image_generation(const RecordedRequest& request, FakeImageProtocols& state) {
  const auto body = parse_json(request.body);
  if (!body || !body->is_object() || !body->contains("model") || !body->contains("prompt")) {
    return refusal(400, "model and prompt are required");
  }
  // A masked request (the JSON services' expansions) needs the one layout image beside its mask.
  if (body->contains("mask") && (!body->contains("images") || body->at("images").size() != 1)) {
    return refusal(400, "a mask needs exactly one image");
  }
  // The JSON services send their pictures inline as data URLs, the mask after the images.
  std::vector<std::string> sent;
  for (const Json& image : body->value("images", Json::array())) {
    // An entry that is not a decodable data URL, such as a web address, is skipped without
    // refusing the request.
    if (auto bytes = data_url_bytes(image)) sent.push_back(std::move(*bytes));
  }
  // A missing mask becomes a null value, for which `data_url_bytes` returns nothing.
  if (auto mask = data_url_bytes(body->value("mask", Json()))) sent.push_back(std::move(*mask));
  const std::string picture = answer_picture(state, sent, body->value("prompt", std::string()),
                                             fake_size_from_pixels(body->value("size", std::string())));
  return json_reply(200, openai_images_answer(request, state, picture));
}

ScriptedResponse fake_openai_image_edit(const RecordedRequest& request, FakeImageProtocols& state) {
  if (!request.header("content-type").value_or("").starts_with("multipart/form-data")) {
    return refusal(400, "edits take multipart form data");
  }
  const bool has_image = request.body.find("name=\"image\"; filename=") != std::string::npos ||
                         request.body.find("name=\"image[]\"; filename=") != std::string::npos;
  const auto prompt = form_text(request.body, "prompt");
  if (!has_image || !prompt || !form_text(request.body, "model")) {
    return refusal(400, "image, model and prompt are required");
  }
  // Only image parts are passed on to the painter; a part named mask is not among them.
  const std::string picture = answer_picture(state, form_images(request), *prompt,
                                             fake_size_from_pixels(form_text(request.body, "size").value_or("")));
  return json_reply(200, openai_images_answer(request, state, picture));
}

ScriptedResponse fake_gemini_image(const RecordedRequest& request, FakeImageProtocols& state) {
  const auto body = parse_json(request.body);
  // The lookup runs only on a parsed body, so broken JSON and a missing text get the same 400
  // answer.
  const Json* text = body ? json_pointer_value(*body, "/contents/0/parts/0/text") : nullptr;
  if (!text || !text->is_string()) {
    return json_reply(400, Json{{"error", {{"code", 400}, {"message", "contents[0].parts[0].text is required"},
                                           {"status", "INVALID_ARGUMENT"}}}});
  }
  // Gemini answers at the asked ratio and size class, else at the shape of the first picture it was given.
  std::vector<std::string> sent;
  // `at` cannot fail here: the text found above proves that the first content entry exists.
  for (const Json& part : body->at("contents").at(0).value("parts", Json::array())) {
    const Json* data = json_pointer_value(part, "/inlineData/data");
    // Parts without inline data, the prompt text among them, are passed over.
    if (!data || !data->is_string()) continue;
    if (auto bytes = base64_decode(data->get_ref<const std::string&>())) sent.push_back(std::move(*bytes));
  }
  const Json* ratio = json_pointer_value(*body, "/generationConfig/imageConfig/aspectRatio");
  const Json* image_size = json_pointer_value(*body, "/generationConfig/imageConfig/imageSize");
  // Without a ratio there is no size at all, even if `imageSize` was given; a ratio alone is used
  // with an empty size class.
  const std::optional<FakePictureSize> size =
      ratio && ratio->is_string()
          ? fake_size_from_ratio(ratio->get<std::string>(), image_size && image_size->is_string() ? image_size->get<std::string>() : "")
          : std::nullopt;
  const std::string picture = answer_picture(state, sent, text->get<std::string>(), size);
  Json image_part;
  switch (state.answer) {
    case FakeImageAnswer::Base64:
      image_part = Json{{"inlineData", {{"mimeType", "image/png"}, {"data", base64_encode(picture)}}}};
      break;
    case FakeImageAnswer::Url: image_part = Json{{"url", picture_address(request, state, picture)}}; break;
    case FakeImageAnswer::DataUrl: image_part = Json{{"url", data_url("image/png", picture)}}; break;
  }
  // The text part comes first, so a client that looks only at the first part misses the picture.
  const Json parts = Json::array({Json{{"text", "好的，这是图片。"}}, std::move(image_part)});
  return json_reply(200, Json{{"candidates", Json::array({Json{{"content", {{"role", "model"}, {"parts", parts}}},
                                                               {"finishReason", "STOP"}}})}});
}

ScriptedResponse fake_runtime_image_invoke(const RecordedRequest& request, FakeImageProtocols& state) {
  const auto body = parse_json(request.body);
  if (!body || !body->is_object() || !body->contains("model_id") || !json_pointer_value(*body, "/params/prompt")) {
    return refusal(400, "model_id and params.prompt are required");
  }
  // The counter rises before use, so the first task is runtime-image-1.
  const std::string id = "runtime-image-" + std::to_string(++state.submitted);
  state.polls[id] = 0;
  return json_reply(200, Json{{"code", 0}, {"data", {{"task_id", id}, {"status", "queued"}}}});
}

std::optional<ScriptedResponse> fake_runtime_image_status(const RecordedRequest& request, std::string_view task_id,
                                                          FakeImageProtocols& state) {
  const auto task = state.polls.find(std::string(task_id));
  // An unknown id gives no response, leaving the caller to decide what to answer.
  if (task == state.polls.end()) return std::nullopt;
  // The old count is compared and then raised: with `polls_before_done` at 2, the first two polls
  // say running and the third gets the outcome. At 0 the first poll already does.
  if (task->second++ < state.polls_before_done) {
    return json_reply(200, Json{{"task_id", task->first}, {"status", "running"}});
  }
  // A scripted failure shows only after the running polls and takes precedence over either way of
  // finishing.
  if (state.failure) {
    return json_reply(200, Json{{"task_id", task->first}, {"status", "failed"}, {"error", {{"message", *state.failure}}}});
  }
  // The handlers here store pictures only under painted-N.png names, so a task's address leads to
  // the scripted or default image.
  const std::string address = result_address(request, task->first + ".png");
  if (state.finish == FakeRuntimeFinish::FinalFlag) {
    // This form carries no `status`, so a client has to recognise the end by `is_final` and read
    // the address from `data`.
    return json_reply(200, Json{{"task_id", task->first},
                                {"is_final", true},
                                {"data", Json::array({Json{{"url", address}}})}});
  }
  return json_reply(200, Json{{"task_id", task->first}, {"status", "succeeded"}, {"output_url", address}});
}

ScriptedResponse fake_image_protocol_result(const RecordedRequest& request, const FakeImageProtocols& state) {
  if (!request.path().ends_with(".png")) return refusal(404, "no such result");
  const std::string name = request.path().substr(request.path().rfind('/') + 1);
  const auto painted = state.painted.find(name);
  // A .png name that was never painted is still answered with 200 and the served image, not with
  // 404.
  return ScriptedResponse{200, {{"Content-Type", "image/png"}}, painted != state.painted.end() ? painted->second : state.served_image()};
}

// A key that is absent leaves its field as it was, so a test can send just the settings it wants
// to change. Apart from `failure`, a value of the wrong type is ignored too.
void apply_fake_image_protocol_state(const Json& changes, FakeImageProtocols& state) {
  if (const auto answer = changes.find("answer"); answer != changes.end() && answer->is_string()) {
    const std::string word = answer->get<std::string>();
    // An unlisted word selects Base64, so any such word also serves to switch back.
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
  if (const auto picture = changes.find("picture"); picture != changes.end() && picture->is_string()) {
    state.picture = picture->get<std::string>() == "as-asked" ? FakeImagePicture::AsAsked : FakeImagePicture::Fixed;
  }
  if (const auto failure = changes.find("failure"); failure != changes.end()) {
    // Here a non-string value has a meaning: sending null clears an earlier failure so that tasks
    // succeed again.
    state.failure = failure->is_string() ? std::optional<std::string>(failure->get<std::string>()) : std::nullopt;
  }
}

}  // namespace velmora::testing
