/*
 * Sends a list of references to a file endpoint and gathers the returned links in list order,
 * either one at a time or all in parallel. Both ways share one upload context and one helper that
 * uploads a single entry. They differ in when a failure is noticed, as the parallel way looks at
 * results after the last upload has ended.
 */
#include "image_library/reference_uploads.h"

#include <cstdint>
#include <future>

#include "media/upload.h"

namespace velmora {

Result<std::vector<std::string>> upload_references(const ImageGenerationServices& services,
                                                   const ReferenceUploadBatch& batch,
                                                   const std::vector<MediaReference>& references,
                                                   ReferenceUploads order) {
  const auto total = static_cast<std::uint32_t>(references.size());
  const UploadContext context{.client = services.http,
                              .base_url = batch.root,
                              .api_key = batch.key,
                              .upload_path = "/v1/files/upload",
                              .upload_mode = batch.upload_mode,
                              .events = services.emit,
                              .total = total,
                              .model = batch.model,
                              .capability = batch.capability};
  // Progress numbers start at 1 while the list starts at 0, so the first of three references is
  // reported as 1 of 3.
  const auto one = [&](std::uint32_t index) { return upload_media(context, index + 1, references[index]); };
  std::vector<std::string> links;
  if (order == ReferenceUploads::OneAfterAnother) {
    for (std::uint32_t index = 0; index < total; ++index) links.push_back(VL_TRY(one(index)));
    return links;
  }
  std::vector<std::future<Result<std::string>>> running;
  for (std::uint32_t index = 0; index < total; ++index) running.push_back(std::async(std::launch::async, one, index));
  std::vector<Result<std::string>> outcomes;
  // Waiting for all uploads before looking at an outcome keeps the context and references, which
  // the tasks use by reference, alive long enough. It also makes the reported error depend on list
  // order and not on which upload failed first.
  for (auto& future : running) outcomes.push_back(future.get());
  for (auto& outcome : outcomes) links.push_back(VL_TRY(std::move(outcome)));
  return links;
}

}  // namespace velmora
