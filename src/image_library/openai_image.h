#pragma once

// The OpenAI-compatible images interface: a JSON request to the generations endpoint when no reference is
// involved, a multipart request to the edits endpoint that carries the references as files. Both answer with
// the image in the body, as Base64 text or an address.

#include <cstddef>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "core/http_client.h"
#include "core/json.h"
#include "image_library/canvas_image_generation.h"
#include "image_library/image_request_inputs.h"
#include "image_library/image_results.h"
#include "records/media_reference.h"

namespace velmora {

// The text fields both requests carry, in the edit form's order ("n" is the number 1): the maker's relay also
// gets the resolution word and the canonical ratio, the outside relay host is asked for a URL answer. A refusal
// of the quality rule comes back as it is.
Result<Json> openai_image_fields(const ImageRequestInputs& inputs);

// The edit's own refusals, before any file is read: too many references, and the models that cannot edit.
Status check_openai_image_edit(std::string_view model, std::size_t references);

// The answer of either request (or of any OpenAI-style images answer): the image and the cost it reports, or
// `api_error` of a status outside 2xx.
Result<GeneratedImage> openai_image_answer(const HttpClient& client, const HttpResponse& response);

Result<GeneratedImage> request_openai_image_generation(const HttpClient& client, const ImageRequestInputs& inputs);

// The references are read and prepared one after another, in order, before the single upload.
Result<GeneratedImage> request_openai_image_edit(const HttpClient& client, const ImageRequestInputs& inputs,
                                                 const std::vector<MediaReference>& references,
                                                 std::string_view upload_mode, const ReferencePreparer& prepare);

}  // namespace velmora
