#pragma once

// A Gemini-style generateContent request for one image: the prompt and the references travel inline in one user
// turn, the image configuration comes from the image rules, and the answer carries the image inline or as an
// address. Such services refuse requests in many ways, so every failure after the request is built names what
// was actually sent and the provider's structured error.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "core/http_client.h"
#include "core/json.h"
#include "image_library/canvas_image_generation.h"
#include "image_library/image_request_inputs.h"
#include "image_library/image_results.h"
#include "image_library/shared_reference_work.h"
#include "records/media_reference.h"

namespace velmora {

// What the diagnostics tell of one prepared reference.
struct GeminiReferenceFacts {
  std::string mime_type;
  std::size_t bytes = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// The prepared bytes of a reference tested as Gemini takes them (PNG, JPEG or WebP that decodes in full): the
// reason they do not fit, or none with `facts` filled in.
std::optional<std::string> gemini_image_reference_problem(std::string_view bytes, GeminiReferenceFacts& facts);

// "generationConfig": the image configuration of the rules, and both response modalities except towards the
// outside relay host, which takes none.
Result<Json> gemini_image_generation_config(const ImageRequestInputs& inputs);

// "model" (without a leading "models/"), "aspectRatio" and "imageSize" of the body, null when absent.
Json gemini_image_request_diagnostics(std::string_view model, const Json& body);

// The provider's error as far as it is safe to show: a known status name, a plain request id, the offending
// request field paths.
Json gemini_image_error_diagnostics(const Json& answer, std::optional<std::string_view> header_request_id);

// The first of the answer's request-id headers whose value is visible ASCII (tabs allowed).
std::optional<std::string> gemini_request_id_header(const HttpResponse& response);

// The image of a successful answer: inline data in the first part that has it, else an address, fetched keyless.
Result<std::string> gemini_image_bytes(const HttpClient& client, const Json& answer);

Result<GeneratedImage> request_gemini_image(const HttpClient& client, const ImageRequestInputs& inputs,
                                            const std::vector<MediaReference>& references,
                                            std::string_view upload_mode, SharedReferenceWork* shared);

}  // namespace velmora
