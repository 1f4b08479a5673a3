#pragma once

// The Wan 3.0 reference-to-video models. They are served through the Seedance video protocol but with their own
// request shape (references by URL grouped by kind, optional document and web-page links), their own limits and
// their own path.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/error.h"
#include "core/json.h"
#include "records/media_reference.h"
#include "video/generation_records.h"

namespace velmora {

// One uploaded reference with its public URL, in reference order.
using UploadedReference = std::pair<MediaReference, std::string>;

namespace wan_video {

// Whether a model id (trimmed, ASCII case ignored) is one of the four Wan 3.0 reference models.
bool is_wan3_r2v(std::string_view model);

// The draft against the models' limits; reads the file size of every counted reference.
Status validate(const GenerationDraft& draft);

// The request body: the typed prompt unchanged, URLs grouped by kind.
Json request_body(std::string_view model, const GenerationDraft& draft, const std::vector<UploadedReference>& uploads);

}  // namespace wan_video
}  // namespace velmora
