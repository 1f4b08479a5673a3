/*
 * Asks a generateContent service for one image and digs the picture out of whatever shape the
 * answer has. request_gemini_image leads: it tests and encodes the references, builds the body,
 * and gathers diagnostics beside it from the same values. Once the request is sent, a transport
 * error, a refusal or an answer without a usable image is reported together with those
 * diagnostics, while a failure during preparation is returned bare. A provider's error is filtered
 * through fixed lists and character checks before any part of it joins the diagnostics.
 * gemini_image_bytes prefers inline data to an address and tests the bytes before handing them on.
 */
#include "image_library/gemini_image.h"

#include <algorithm>
#include <array>

#include "build_config.h"
#include "core/api_error.h"
#include "core/json_order.h"
#include "core/json_pointer.h"
#include "core/text.h"
#include "image_library/fill_text.h"
#include "image_library/image_request_rules.h"
#include "image_library/reference_files.h"
#include "imaging/full_decode_limit.h"
#include "imaging/base64.h"
#include "imaging/image_codec.h"
#include "imaging/image_format.h"
#include "services/endpoints.h"
#include "services/keyed_request.h"
#include "services/protocols.h"

namespace velmora {
namespace {

constexpr std::string_view kProtocol = protocol::kGeminiImage;
// The diagnostics name the platform the request came from; this program runs on Linux.
constexpr std::string_view kPlatform = "linux";
// These limits bound how much of a provider's answer can reach the user's message: at most eight
// field paths, each of at most 160 characters, and one request id.
constexpr std::size_t kMaxFieldPaths = 8;
constexpr std::size_t kMaxFieldPathLength = 160;
constexpr std::size_t kMaxRequestIdLength = 128;
constexpr std::string_view kBadRequestType = "type.googleapis.com/google.rpc.BadRequest";

// A status outside this list is shown as null, so free text from the provider does not pass for a
// status.
constexpr std::array<std::string_view, 12> kKnownStatuses = {
    "UNKNOWN",          "INTERNAL",          "NOT_FOUND",          "CANCELLED",
    "UNAVAILABLE",      "OUT_OF_RANGE",      "UNAUTHENTICATED",    "INVALID_ARGUMENT",
    "PERMISSION_DENIED", "DEADLINE_EXCEEDED", "RESOURCE_EXHAUSTED", "FAILED_PRECONDITION"};

// Listed by precedence: the first header with an acceptable value is taken.
constexpr std::array<std::string_view, 3> kRequestIdHeaders = {"x-request-id", "request-id", "x-goog-request-id"};

// Tried in this order within each part, in both camel and snake case, since services differ in how
// they spell the same field.
constexpr std::array<std::string_view, 7> kInlinePointers = {"/inlineData/data", "/inline_data/data", "/b64_json",
                                                             "/image", "/image_base64", "/bytesBase64Encoded",
                                                             "/bytes_base64_encoded"};
constexpr std::array<std::string_view, 3> kPartUrlPointers = {"/image_url/url", "/imageUrl/url", "/url"};
constexpr std::array<std::string_view, 4> kAnswerUrlPointers = {"/data/0/url", "/data/0/image_url", "/output/0/url",
                                                                "/output_url"};

bool is_ascii_alnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// Empty text passes. Bytes of 0x80 and above fail whether char is signed or not, being either
// negative or greater than 0x7e.
bool is_visible_ascii(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c == '\t' || (c >= 0x20 && c <= 0x7e); });
}

bool is_plain_request_id(std::string_view id) {
  return !id.empty() && id.size() <= kMaxRequestIdLength &&
         std::all_of(id.begin(), id.end(), [](char c) { return is_ascii_alnum(c) || c == '_' || c == '-'; });
}

// Accepts a path into the request we send: one of four top-level members, alone or followed by '.'
// or '['. "contents[0].parts" passes; "contentsX" fails, because the character after the member is
// neither.
bool is_request_field_path(std::string_view field) {
  if (field.size() > kMaxFieldPathLength) return false;
  const bool plain = std::all_of(field.begin(), field.end(), [](char c) {
    return is_ascii_alnum(c) || c == '.' || c == '[' || c == ']' || c == '_';
  });
  if (!plain) return false;
  for (std::string_view member : {"contents", "generationConfig", "safetySettings", "model"}) {
    if (field == member) return true;
    if (field.starts_with(member) && field.size() > member.size() &&
        (field[member.size()] == '.' || field[member.size()] == '[')) {
      return true;
    }
  }
  return false;
}

// Null covers both a missing value and one of another type, so callers may use get_ref<const
// std::string&> on the result without a further test. The result must not outlive `value`.
const Json* string_at(const Json& value, std::string_view pointer) {
  const Json* found = json_pointer_value(value, pointer);
  return found && found->is_string() ? found : nullptr;
}

// A body that is not JSON becomes an empty object, so the lookups that follow simply find nothing
// and an HTML error page is still reported by its HTTP status.
Json body_as_json(const HttpResponse& response) {
  auto parsed = response.json();
  return parsed ? std::move(*parsed) : Json::object();
}

Result<std::string> fetch_image_address(const HttpClient& client, std::string_view address) {
  // The trimmed text only decides which kind of address this is; the decoder and the download both
  // get the address as it came.
  const std::string_view text = trim_start(address);
  if (text.size() >= 11 && text.starts_with("data:image/")) return decode_image_payload(address);
  // The address comes out of the provider's answer and may point to another host, so the API key
  // is not sent along.
  const HttpResponse response = VL_TRY(fetch_result_without_key(client, address));
  if (!response.is_success()) {
    return fail_message(fill_text("下载 Gemini 图片结果失败：HTTP {}", {std::to_string(response.status)}));
  }
  return response.body;
}

}  // namespace

// Goes from cheap to costly: recognise the format, check that it can be decoded, then decode.
// `facts` is written only after all three succeed, so a refused reference leaves it as it was.
std::optional<std::string> gemini_image_reference_problem(std::string_view bytes, GeminiReferenceFacts& facts) {
  const auto format = sniff_image_format(bytes);
  if (!format) return "参考图不是可识别的图片文件，请重新导出为 PNG、JPEG 或 WebP。";
  if (!is_decodable(*format)) return "参考图格式不受支持；请使用 PNG、JPEG 或 WebP。";
  // Held until the function returns, so it covers the whole decode below.
  const FullDecodeSlot slot;
  const auto decoded = decode_image(bytes, DecodeLimits{}, Orientation::Ignore);
  if (!decoded) return "参考图数据损坏或无法解码，请重新导出后再试。";
  facts = GeminiReferenceFacts{std::string(image_content_type(*format)), bytes.size(), decoded->width,
                               decoded->height};
  return std::nullopt;
}

Result<Json> gemini_image_generation_config(const ImageRequestInputs& inputs) {
  Json generation = Json::object();
  generation["imageConfig"] = VL_TRY(gemini_image_config(inputs.model, inputs.size, inputs.resolution));
  if (!is_external_relay_host(inputs.base_url)) generation["responseModalities"] = Json::array({"TEXT", "IMAGE"});
  return generation;
}

// Ratio and size are read back from the finished body rather than from the inputs, so the user
// sees what was sent. "models/abc" is shown as "abc".
Json gemini_image_request_diagnostics(std::string_view model, const Json& body) {
  std::string_view name = trim(model);
  if (name.starts_with("models/")) name.remove_prefix(7);
  const Json* ratio = string_at(body, "/generationConfig/imageConfig/aspectRatio");
  const Json* size = string_at(body, "/generationConfig/imageConfig/imageSize");
  return Json{{"model", std::string(name)},
              {"aspectRatio", ratio ? *ratio : Json(nullptr)},
              {"imageSize", size ? *size : Json(nullptr)}};
}

Json gemini_image_error_diagnostics(const Json& answer, std::optional<std::string_view> header_request_id) {
  Json status(nullptr);
  if (const Json* word = string_at(answer, "/error/status")) {
    if (std::ranges::find(kKnownStatuses, word->get_ref<const std::string&>()) != kKnownStatuses.end()) status = *word;
  }
  std::optional<std::string> id;
  // The header's id takes precedence over the body's. If it then fails the plain-id check below,
  // the result is null; the body's id is not tried instead.
  if (header_request_id) {
    id = std::string(*header_request_id);
  } else if (const Json* body_id = string_at(answer, "/request_id")) {
    id = body_id->get<std::string>();
  }
  Json fields = Json::array();
  const Json* details = json_pointer_value(answer, "/error/details");
  if (details && details->is_array()) {
    for (const Json& detail : *details) {
      if (fields.size() == kMaxFieldPaths) break;
      const Json* type = detail.is_object() ? string_at(detail, "/@type") : nullptr;
      // Details of other types are skipped, since only this one is read for field violations.
      if (!type || type->get_ref<const std::string&>() != kBadRequestType) continue;
      const Json* violations = json_pointer_value(detail, "/fieldViolations");
      if (!violations || !violations->is_array()) continue;
      for (const Json& violation : *violations) {
        // Checked here as well as in the outer loop, because a single detail may hold more
        // violations than the limit.
        if (fields.size() == kMaxFieldPaths) break;
        const Json* field = violation.is_object() ? string_at(violation, "/field") : nullptr;
        if (field && is_request_field_path(field->get_ref<const std::string&>())) fields.push_back(*field);
      }
    }
  }
  return Json{{"status", std::move(status)},
              {"requestId", id && is_plain_request_id(*id) ? Json(*id) : Json(nullptr)},
              {"fields", std::move(fields)}};
}

std::optional<std::string> gemini_request_id_header(const HttpResponse& response) {
  for (std::string_view name : kRequestIdHeaders) {
    const auto value = response.header(name);
    if (value && is_visible_ascii(*value)) return std::string(*value);
  }
  return std::nullopt;
}

// Searches in three rounds: inline data across the parts, then an address in the parts, then an
// address at the top of the answer. With an address in part 0 and inline data in part 1, the
// inline data wins and nothing is downloaded.
Result<std::string> gemini_image_bytes(const HttpClient& client, const Json& answer) {
  const Json* parts = json_pointer_value(answer, "/candidates/0/content/parts");
  const bool has_parts = parts && parts->is_array();
  std::string bytes;
  std::optional<std::string> address;
  bool inline_found = false;
  if (has_parts) {
    for (const Json& part : *parts) {
      for (std::string_view pointer : kInlinePointers) {
        if (const Json* data = string_at(part, pointer)) {
          // Inline data that does not decode ends the search with its error; later parts and
          // addresses are not tried.
          bytes = VL_TRY(decode_image_payload(data->get_ref<const std::string&>()));
          inline_found = true;
          break;
        }
      }
      if (inline_found) break;
    }
    for (const Json& part : *parts) {
      if (inline_found || address) break;
      for (std::string_view pointer : kPartUrlPointers) {
        if (const Json* url = string_at(part, pointer)) {
          address = url->get<std::string>();
          break;
        }
      }
    }
  }
  // Reached when the answer has no parts at all, or when none of them held an image or an address.
  if (!inline_found && !address) {
    for (std::string_view pointer : kAnswerUrlPointers) {
      if (const Json* url = string_at(answer, pointer)) {
        address = url->get<std::string>();
        break;
      }
    }
  }
  if (!inline_found) {
    if (!address) return fail_message("Gemini 图片接口已响应，但没有返回图片数据（inlineData、URL 或 Base64）。");
    bytes = VL_TRY(fetch_image_address(client, *address));
  }
  // The extension itself is not used. The call is there for its failure, which stops bytes of no
  // known image type, such as an error page behind a download address.
  VL_TRY(generated_image_extension(bytes));
  return bytes;
}

Result<GeneratedImage> request_gemini_image(const HttpClient& client, const ImageRequestInputs& inputs,
                                            const std::vector<MediaReference>& references,
                                            std::string_view upload_mode, SharedReferenceWork* shared) {
  // Checked before any reference is prepared, so that too long a list costs no reading or
  // encoding.
  if (references.size() > kMaxImageReferences) return fail(too_many_image_references(references.size()));
  Json parts = Json::array({Json{{"text", std::string(trim(inputs.prompt))}}});
  Json reference_facts = Json::array();
  for (const MediaReference& reference : references) {
    GeminiReferenceFacts facts;
    // The check fills `facts` as a side effect, and the MIME type and sizes below are taken from
    // there. A fresh `facts` for each turn of the loop keeps one reference's values out of the
    // next. The first reference that fails ends the whole request.
    const PreparedUpload prepared = VL_TRY(prepare_reference(
        shared, reference, upload_mode,
        [&facts](std::string_view bytes) { return gemini_image_reference_problem(bytes, facts); }));
    parts.push_back(Json{{"inlineData", {{"data", base64_encode(prepared.bytes)}, {"mimeType", facts.mime_type}}}});
    reference_facts.push_back(Json{{"bytes", facts.bytes},
                                   {"height", facts.height},
                                   {"mimeType", facts.mime_type},
                                   {"width", facts.width}});
  }
  Json generation = VL_TRY(gemini_image_generation_config(inputs));
  const Json body{{"contents", Json::array({Json{{"parts", std::move(parts)}, {"role", "user"}}})},
                  {"generationConfig", std::move(generation)}};

  Json diagnostics = gemini_image_request_diagnostics(inputs.model, body);
  diagnostics["referenceCount"] = references.size();
  diagnostics["references"] = std::move(reference_facts);
  diagnostics["clientVersion"] = build::kVersion;
  diagnostics["platform"] = kPlatform;
  HttpRequest request = provider_json_request(
      HttpMethod::Post, gemini_generate_content_url(inputs.base_url, inputs.model), kProtocol, inputs.key);
  request.headers.push_back({"Content-Type", "application/json"});
  // Sorted keys give the same text for the same request, whatever order the members were added in.
  request.body = write_json(with_sorted_keys(body));
  request.max_body_bytes = kMaxImageResultBytes;  // the image comes inline, as Base64 text
  // Must follow the assignment of the body, as it counts the bytes of the serialised text, Base64
  // included.
  diagnostics["requestBytes"] = std::get<std::string>(request.body).size();

  // From here on the user sees what was sent beside every failure.
  auto with_diagnostics = [&diagnostics](const AppError& error) {
    return AppError::Message(fill_text("Gemini实际发送参数：{}；{}",
                                       {write_json(with_sorted_keys(diagnostics)), app_error_text(error)}));
  };
  const auto response = client.send(request);
  if (!response) return fail(with_diagnostics(response.error()));
  // Parsed before the status is looked at, because a refusal carries its details in the same JSON.
  const Json answer = body_as_json(*response);
  if (!response->is_success()) {
    const auto header_id = gemini_request_id_header(*response);
    // The view points into `header_id`, which therefore has to live until this call returns.
    diagnostics["providerError"] = gemini_image_error_diagnostics(
        answer, header_id ? std::optional<std::string_view>(*header_id) : std::nullopt);
    return fail(with_diagnostics(api_error(response->status, answer)));
  }
  auto bytes = gemini_image_bytes(client, answer);
  // A successful status is not yet an image: a text-only answer, a failed download or unusable
  // bytes end here, with the diagnostics attached.
  if (!bytes) return fail(with_diagnostics(bytes.error()));
  return GeneratedImage::from_payload(std::move(*bytes), answer, std::nullopt);
}

}  // namespace velmora
