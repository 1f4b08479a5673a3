#include "image_library/reference_files.h"

#include <functional>

namespace velmora {
namespace {

// A copy of what `shared` holds for `key`, worked out by `work` the first time; without `shared`, `work` itself.
template <class T>
Result<T> shared_copy(SharedReferenceWork* shared, const std::string& key, const std::function<Result<T>()>& work) {
  if (!shared) return work();
  const std::shared_ptr<const T> done = VL_TRY(shared->once<T>(key, work));
  return *done;
}

}  // namespace

Result<PreparedUpload> prepare_reference(SharedReferenceWork* shared, const MediaReference& reference,
                                         std::string_view upload_mode, const PreparedBytesCheck& check) {
  return shared_copy<PreparedUpload>(shared, reference.path + "\nprepared\n" + std::string(upload_mode),
                                     [&] { return read_and_prepare(reference, upload_mode, check); });
}

Result<std::string> relay_upload_reference(SharedReferenceWork* shared, const HttpClient& http, std::string_view root,
                                           std::string_view key, const MediaReference& reference,
                                           std::string_view upload_mode) {
  return shared_copy<std::string>(
      shared, reference.path + "\nrelay\n" + std::string(root) + "\n" + std::string(upload_mode),
      [&] { return vizuvo_upload_media(http, root, key, reference, upload_mode); });
}

}  // namespace velmora
