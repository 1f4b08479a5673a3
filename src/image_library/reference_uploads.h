#pragma once

// Uploading a command's references to a Seedance service's file endpoint before its task is submitted, with
// their progress shown on the page.

#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "image_library/canvas_image_generation.h"
#include "image_library/image_requesters.h"  // ReferenceUploads
#include "records/media_reference.h"

namespace velmora {

struct ReferenceUploadBatch {
  std::string_view root;
  std::string_view key;
  std::string_view upload_mode;
  std::string_view model;
  std::string_view capability;
};

// The links the service gave back, in the order of `references`. One after another, each is awaited before the
// next and the first failure stops the rest; all at once, the first failure in list order counts once all have
// finished.
Result<std::vector<std::string>> upload_references(const ImageGenerationServices& services,
                                                   const ReferenceUploadBatch& batch,
                                                   const std::vector<MediaReference>& references,
                                                   ReferenceUploads order);

}  // namespace velmora
