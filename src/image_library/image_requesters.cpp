#include "image_library/image_requesters.h"

#include "image_library/image_request_rules.h"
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

Result<GeneratedImage> request_seedance_canvas_image(const ImageCall& call) {
  const std::string root = image_api_root(call.base_url);
  std::vector<std::string> urls;
  if (call.uploaded_references) {
    urls = *call.uploaded_references;
  } else {
    const auto total = static_cast<std::uint32_t>(call.references.size());
    for (std::uint32_t index = 0; index < total; ++index) {
      urls.push_back(VL_TRY(call.services.upload(ReferenceUpload{root, call.key, call.upload_mode, call.model,
                                                                 call.capability.value_or("image"), index + 1, total,
                                                                 call.references[index]})));
    }
  }
  std::optional<std::string> capability;
  if (call.capability) capability = std::string(*call.capability);
  const SeedanceImageRequest request{root,        call.key,        std::move(capability), call.model,
                                     call.prompt, std::move(urls), call.size,             call.resolution};
  return request_seedance_image(call.services.http, request, call.services.polling);
}

// The protocols whose requesters are built; any other protocol is refused like an unknown one.
constexpr ImageRequester kImageRequesters[] = {
    {"seedance-image", &check_seedance_image, &request_seedance_canvas_image},
};

}  // namespace

const ImageRequester* requester_for(std::string_view protocol) {
  for (const ImageRequester& requester : kImageRequesters) {
    if (requester.protocol == protocol) return &requester;
  }
  return nullptr;
}

}  // namespace velmora
