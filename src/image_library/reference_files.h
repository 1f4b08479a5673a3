#pragma once

// The references a request sends itself: read and prepared by the upload mode (a request that carries them
// inline), or uploaded to the VizuVO relay. The frames of one storyboard send the same references, so with
// `shared` each piece of work on each reference runs once per command; without it every call does its own.

#include <string>
#include <string_view>

#include "core/error.h"
#include "core/http_client.h"
#include "image_library/shared_reference_work.h"
#include "media/upload.h"
#include "records/media_reference.h"

namespace velmora {

Result<PreparedUpload> prepare_reference(SharedReferenceWork* shared, const MediaReference& reference,
                                         std::string_view upload_mode, const PreparedBytesCheck& check = {});

Result<std::string> relay_upload_reference(SharedReferenceWork* shared, const HttpClient& http, std::string_view root,
                                           std::string_view key, const MediaReference& reference,
                                           std::string_view upload_mode);

}  // namespace velmora
