#pragma once

// The image protocols' requesters: for each protocol a check that runs before anything is uploaded or paid
// for, and the request itself. Canvas generation, reference processing and storyboards all go through here.

#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "image_library/canvas_image_generation.h"
#include "image_library/image_results.h"
#include "image_library/seedance_image_task.h"
#include "records/media_reference.h"

namespace velmora {

// Everything a protocol's requester gets once every check has passed.
struct ImageCall {
  const ImageGenerationServices& services;
  const std::string& base_url;
  const std::string& key;
  const std::string& model;
  const std::string& prompt;
  const std::vector<MediaReference>& references;
  const std::string& size;
  const std::string& resolution;
  const std::string& upload_mode;
};

struct ImageRequester {
  std::string_view protocol;
  Status (*check)(const ImageCall&);
  Result<GeneratedImage> (*request)(const ImageCall&);
};

// Null for a protocol whose requester is not built; callers refuse it like an unknown one.
const ImageRequester* requester_for(std::string_view protocol);

}  // namespace velmora
