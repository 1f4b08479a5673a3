#pragma once

// The image protocols' requesters: for each protocol a check that runs before anything is uploaded or paid
// for, and the request itself. Canvas generation, reference processing and storyboards all go through here.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "image_library/canvas_image_generation.h"
#include "image_library/image_results.h"
#include "image_library/seedance_image_task.h"
#include "image_library/shared_reference_work.h"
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
  // Set when the caller uploaded the references itself, in order: a storyboard's frames share one upload, and
  // reference processing removes its temporary layout file between the uploads and the request.
  const std::vector<std::string>* uploaded_references = nullptr;
  // The X-Velmora-Capability a Seedance task and its uploads carry: "image" for canvas images, "storyboard"
  // for frames; none for reference processing, whose task carries no capability.
  std::optional<std::string_view> capability = "image";
  // Work on the references shared by the requests of one command (see shared_reference_work.h); none when the
  // command makes one request.
  SharedReferenceWork* shared = nullptr;
};

struct ImageRequester {
  std::string_view protocol;
  Status (*check)(const ImageCall&);
  Result<GeneratedImage> (*request)(const ImageCall&);
};

// Null for a protocol whose requester is not built; callers refuse it like an unknown one.
const ImageRequester* requester_for(std::string_view protocol);

}  // namespace velmora
