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
#include "imaging/image.h"
#include "records/media_reference.h"

namespace velmora {

// How a requester that uploads its references first sends them: a layer action's few references go up together.
enum class ReferenceUploads { OneAfterAnother, AllAtOnce };

// Everything a protocol's requester gets once every check has passed. The members after `upload_mode` have the
// canvas's values by default; storyboards and reference processing set what differs for them.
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
  // Header X-Velmora-Capability of a Seedance image task ("image" for the canvas, "storyboard" for frames, none
  // for reference processing); the uploads before it always name "image".
  std::optional<std::string_view> task_capability = "image";
  // The references' public URLs when the caller has uploaded them already (the frames of a storyboard share one
  // upload); a requester that would upload them uses these instead.
  const std::vector<std::string>* uploaded_references = nullptr;
  ReferenceUploads uploads = ReferenceUploads::OneAfterAnother;
  // A separate mask for a masked expansion: white is generated, black kept. Only `seedance-json-image` sends
  // one; it then takes exactly one reference, the layout image, of the mask's size.
  const Image* mask = nullptr;
  // The work on the references that the frames of one storyboard share; none: this call does its own.
  SharedReferenceWork* shared_work = nullptr;
};

// How a protocol hands the service its references: inside the request itself, or uploaded to the service's file
// endpoint before the task is submitted. Uploaded links can be made once ahead and shared by several calls.
enum class ReferenceHandOver { InRequest, UploadedFirst };

// How a protocol expands an image: from the layout alone, or from the layout with a separate mask (white is
// generated, black kept) whose answer is then merged over the original.
enum class ExpansionMask { InLayout, Separate };

struct ImageRequester {
  std::string_view protocol;
  ReferenceHandOver references;
  ExpansionMask expansion_mask;
  Status (*check)(const ImageCall&);
  Result<GeneratedImage> (*request)(const ImageCall&);
};

// Uploads the call's references for a requester that takes them uploaded first, with `capability` named on
// each upload; the links answer in the order of the references.
Result<std::vector<std::string>> upload_call_references(const ImageCall& call, std::string_view capability,
                                                         ReferenceUploads order);

// Null for a protocol whose requester is not built; callers refuse it like an unknown one.
const ImageRequester* requester_for(std::string_view protocol);

}  // namespace velmora
