#include "image_library/image_requesters.h"

#include "image_library/gemini_image.h"
#include "image_library/image_request_rules.h"
#include "image_library/openai_image.h"
#include "image_library/reference_uploads.h"
#include "image_library/seedance_json_image.h"
#include "image_library/vizuvo_image.h"
#include "services/endpoints.h"

namespace velmora {
namespace {

// Stand-ins for the URLs the uploads will give: the payload's checks look only at their number and form.
std::vector<std::string> placeholder_reference_urls(std::size_t count) {
  return std::vector<std::string>(count, "https://uploads.invalid/reference");
}

Status check_seedance_image(const ImageCall& call) {
  VL_TRY_STATUS(validate_seedance_image_reference_count(call.model, call.references.size()));
  VL_TRY(seedance_image_request_payload(call.model, call.prompt, placeholder_reference_urls(call.references.size()),
                                        call.size, call.resolution));
  return {};
}

// The references' public URLs in list order, uploaded here unless the caller uploaded them already.
Result<std::vector<std::string>> uploaded_reference_urls(const ImageCall& call) {
  if (call.uploaded_references) return *call.uploaded_references;
  return upload_call_references(call, "image", call.uploads);
}

Result<GeneratedImage> request_seedance_canvas_image(const ImageCall& call) {
  const std::string root = image_api_root(call.base_url);
  std::vector<std::string> urls = VL_TRY(uploaded_reference_urls(call));
  std::optional<std::string> capability;
  if (call.task_capability) capability = std::string(*call.task_capability);
  const SeedanceImageRequest request{root,        call.key,        std::move(capability), call.model,
                                     call.prompt, std::move(urls), call.size,             call.resolution};
  return request_seedance_image(call.services.http, request, call.services.polling);
}

ImageRequestInputs inputs_of(const ImageCall& call) {
  return {call.base_url, call.key, call.model, call.prompt, call.size, call.resolution};
}

// Without references the canvas asks for a new image; with them, an edit of those images.
Status check_openai_image(const ImageCall& call) {
  if (!call.references.empty()) VL_TRY_STATUS(check_openai_image_edit(call.model, call.references.size()));
  VL_TRY(openai_image_fields(inputs_of(call)));
  return {};
}

Result<GeneratedImage> request_openai_image(const ImageCall& call) {
  if (call.references.empty()) return request_openai_image_generation(call.services.http, inputs_of(call));
  return request_openai_image_edit(call.services.http, inputs_of(call), call.references, call.upload_mode,
                                   call.shared_work);
}

// The VizuVO relay makes an image from a prompt alone through its OpenAI-style generations endpoint, and from
// references through its model runtime, after uploading them.
Status check_vizuvo_image(const ImageCall& call) {
  if (call.references.empty()) {
    VL_TRY(openai_image_fields(inputs_of(call)));
  } else if (call.references.size() > kMaxImageReferences) {
    return fail(too_many_image_references(call.references.size()));
  }
  return {};
}

Result<GeneratedImage> request_vizuvo_image(const ImageCall& call) {
  if (call.references.empty()) return request_openai_image_generation(call.services.http, inputs_of(call));
  TaskPolling polling = call.services.polling;
  polling.max_polls = kVizuvoImageMaxPolls;
  return request_vizuvo_runtime_image(call.services.http, inputs_of(call), call.references, call.upload_mode,
                                      call.shared_work, polling);
}

// The references travel inline, read and checked in order before the image configuration, so only their
// number is refused ahead.
Status check_gemini_image(const ImageCall& call) {
  if (call.references.size() > kMaxImageReferences) return fail(too_many_image_references(call.references.size()));
  return {};
}

Result<GeneratedImage> request_gemini_image_call(const ImageCall& call) {
  return request_gemini_image(call.services.http, inputs_of(call), call.references, call.upload_mode,
                              call.shared_work);
}

Status check_seedance_json_image(const ImageCall& call) {
  return seedance_json_image::check(call.base_url, call.model, call.references.size(), call.mask != nullptr);
}

Result<GeneratedImage> request_seedance_json_image(const ImageCall& call) {
  return seedance_json_image::request(call.services.http, inputs_of(call), call.references, call.mask);
}

// The protocols whose requesters are built; any other protocol is refused like an unknown one.
using enum ReferenceHandOver;
using enum ExpansionMask;
constexpr ImageRequester kImageRequesters[] = {
    {protocol::kSeedanceImage, UploadedFirst, InLayout, &check_seedance_image, &request_seedance_canvas_image},
    {protocol::kOpenAiImage, InRequest, InLayout, &check_openai_image, &request_openai_image},
    {protocol::kVizuvoImage, InRequest, InLayout, &check_vizuvo_image, &request_vizuvo_image},
    {protocol::kGeminiImage, InRequest, InLayout, &check_gemini_image, &request_gemini_image_call},
    {protocol::kSeedanceJsonImage, InRequest, Separate, &check_seedance_json_image, &request_seedance_json_image},
};

}  // namespace

Result<std::vector<std::string>> upload_call_references(const ImageCall& call, std::string_view capability,
                                                         ReferenceUploads order) {
  const std::string root = image_api_root(call.base_url);
  const ReferenceUploadBatch batch{root, call.key, call.upload_mode, call.model, capability};
  return upload_references(call.services, batch, call.references, order);
}

const ImageRequester* requester_for(std::string_view protocol) {
  for (const ImageRequester& requester : kImageRequesters) {
    if (requester.protocol == protocol) return &requester;
  }
  return nullptr;
}

}  // namespace velmora
