#pragma once

// Services that answer an OpenAI-style generations request synchronously and take their references inline, as
// PNG data URLs in the JSON body, with an optional separate mask image for expansions.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "core/http_client.h"
#include "image_library/image_request_inputs.h"
#include "image_library/image_results.h"
#include "imaging/image.h"
#include "records/media_reference.h"

namespace velmora::seedance_json_image {

inline constexpr std::size_t kMaxReferences = 10;

// "{width}x{height}" with the longer side set by the resolution (1k, 4k, else 2k) and the ratio's proportions.
std::string output_size(std::string_view ratio, std::string_view resolution);

// The one relay host whose flux-3-image model must go through the task protocol instead.
Status validate_endpoint(std::string_view base_url, std::string_view model);

// The endpoint and count rules, which need no file: everything `request` refuses before it reads a reference.
Status check(std::string_view base_url, std::string_view model, std::size_t references, bool masked);

// "data:image/png;base64,..." of the picture encoded as PNG, or the encoder's message.
Result<std::string> png_url(const Image& image);

// The prompt of a masked expansion, built around the user's prompt.
std::string mask_prompt(std::string_view prompt);

// The size sent is `output_size` of the inputs' size (a ratio) and resolution.
Result<GeneratedImage> request(const HttpClient& client, const ImageRequestInputs& inputs,
                               const std::vector<MediaReference>& references, const Image* mask);

}  // namespace velmora::seedance_json_image
