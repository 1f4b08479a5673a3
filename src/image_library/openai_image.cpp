/*
 * Builds one set of fields and sends it either as a JSON body or as form parts next to the
 * reference files. Both requests end in the same reading of the answer. Refusals about the model,
 * the quality or the references come before the request is sent, so they cost no generation.
 */
#include "image_library/openai_image.h"

#include "core/api_error.h"
#include "core/json_order.h"
#include "core/mime_type.h"
#include "core/text.h"
#include "image_library/fill_text.h"
#include "image_library/image_request_rules.h"
#include "services/endpoints.h"
#include "services/keyed_request.h"
#include "services/protocols.h"

namespace velmora {
namespace {

constexpr std::string_view kProtocol = protocol::kOpenAiImage;

// A body that is not JSON, such as a proxy's error page, becomes an empty object, so a failed
// status is still reported as an API error.
Json body_as_json(const HttpResponse& response) {
  auto parsed = response.json();
  return parsed ? std::move(*parsed) : Json::object();
}

// Strings go out bare and other values as JSON text: "auto" stays auto without quotes, and the
// number 1 becomes "1".
std::string form_text(const Json& value) {
  return value.is_string() ? value.get<std::string>() : write_json(value);
}

}  // namespace

Result<Json> openai_image_fields(const ImageRequestInputs& inputs) {
  const std::optional<std::string> ratio = canonical_image_aspect_ratio(inputs.size);
  const std::string request_size = openai_image_size_for_resolution(inputs.model, inputs.size, inputs.resolution);
  // Asked before the fields are filled because it can refuse. It is empty when the model takes no
  // quality, as for DALL-E 2 at 1K, and the field is then left out.
  const std::optional<std::string> quality = VL_TRY(openai_image_quality(inputs.model, inputs.resolution));
  Json fields = Json::object();
  fields["model"] = std::string(trim(inputs.model));
  fields["prompt"] = std::string(trim(inputs.prompt));
  fields["n"] = 1;
  fields["size"] = request_size;
  if (is_velmora_platform_relay(inputs.base_url)) {
    fields["resolution"] = std::string(trim(inputs.resolution));
    // A size such as "auto" has no ratio, so the relay then gets the resolution word alone.
    if (ratio) fields["velmora_aspect_ratio"] = *ratio;
  }
  if (is_external_relay_host(inputs.base_url)) fields["response_format"] = "url";
  if (quality) fields["quality"] = *quality;
  return fields;
}

Status check_openai_image_edit(std::string_view model, std::size_t references) {
  // The count is checked first, so 15 references are refused for their number even with a model
  // that cannot edit.
  if (references > kMaxImageReferences) return fail(too_many_image_references(references));
  // The normalised id is compared, so " OpenAI/DALL-E-3 " is recognised as well.
  const std::string id = image_model_id(model);
  if (id == "dall-e-3") return fail_message("DALL-E 3 不支持图片编辑；请改用 GPT Image 模型或移除参考图。");
  // Zero references are refused here too, not just two or more.
  if (id == "dall-e-2" && references != 1) return fail_message("DALL-E 2 图片编辑仅支持一张参考图。");
  return {};
}

Result<GeneratedImage> openai_image_answer(const HttpClient& client, const HttpResponse& response) {
  // Parsed before the status is checked, since the body of a failure can carry its details.
  const Json answer = body_as_json(response);
  if (!response.is_success()) return fail(api_error(response.status, answer));
  const ResultFetch fetch{client};
  std::string bytes = VL_TRY(openai_image_result_bytes(fetch, answer));
  return GeneratedImage::from_payload(std::move(bytes), answer, std::nullopt);
}

Result<GeneratedImage> request_openai_image_generation(const HttpClient& client, const ImageRequestInputs& inputs) {
  const Json fields = VL_TRY(openai_image_fields(inputs));
  HttpRequest request =
      provider_json_request(HttpMethod::Post, openai_image_generations_url(inputs.base_url), kProtocol, inputs.key);
  request.headers.push_back({"Content-Type", "application/json"});
  // The JSON body goes out with sorted keys, whereas the edit form keeps the order in which the
  // fields were set.
  request.body = write_json(with_sorted_keys(fields));
  request.max_body_bytes = kMaxImageResultBytes;  // the image may come inline, as Base64 text
  const HttpResponse response = VL_TRY(client.send(request));
  return openai_image_answer(client, response);
}

Result<GeneratedImage> request_openai_image_edit(const HttpClient& client, const ImageRequestInputs& inputs,
                                                 const std::vector<MediaReference>& references,
                                                 std::string_view upload_mode, const ReferencePreparer& prepare) {
  VL_TRY_STATUS(check_openai_image_edit(inputs.model, references.size()));
  const Json fields = VL_TRY(openai_image_fields(inputs));
  // The texts, like the prepared files, stay alive until the request has been sent, in case the
  // form parts only refer to their data.
  std::vector<std::string> texts;
  for (const auto& [name, value] : fields.items()) texts.push_back(form_text(value));
  std::vector<PreparedReference> files;
  for (const MediaReference& reference : references) {
    // Preparing stops at the first reference that fails, before anything is uploaded.
    PreparedReference prepared = VL_TRY(prepare(reference, upload_mode, {}));
    if (const auto problem = mime_type_problem(prepared.content_type)) {
      return fail_message(fill_text("无法识别图片文件类型：{}", {*problem}));
    }
    files.push_back(std::move(prepared));
  }

  MultipartForm form;
  std::size_t text = 0;
  // Walks the fields in the same order as the loop that filled `texts`; the index pairs each name
  // with its text.
  for (const auto& [name, value] : fields.items()) form.push_back({.name = name, .data = texts[text++]});
  // One file is sent as "image"; three files make three parts that are all named "image[]".
  const std::string file_part = references.size() == 1 ? "image" : "image[]";
  for (const PreparedReference& file : files) {
    form.push_back({.name = file_part, .file_name = file.file_name, .content_type = file.content_type,
                    .data = file.bytes});
  }
  HttpRequest request =
      provider_json_request(HttpMethod::Post, openai_image_edits_url(inputs.base_url), kProtocol, inputs.key);
  // No Content-Type is set, unlike for the JSON request: a multipart type has to name the
  // boundary, which is not chosen here.
  request.body = std::move(form);
  request.max_body_bytes = kMaxImageResultBytes;
  const HttpResponse response = VL_TRY(client.send(request));
  return openai_image_answer(client, response);
}

}  // namespace velmora
