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
  bool prepared_here = false;
  PreparedUpload prepared =
      VL_TRY(shared_copy<PreparedUpload>(shared, reference.path + "\nprepared\n" + std::string(upload_mode), [&] {
        prepared_here = true;
        return read_and_prepare(reference, upload_mode, check);
      }));
  // A request's check may also take note of the bytes for its own body (Gemini names each reference's type
  // there), so a frame whose copy another frame prepared still runs its check on the shared bytes.
  if (!prepared_here && check) {
    if (const auto problem = check(prepared.bytes)) {
      return fail_message("处理素材“" + reference.name + "”失败：" + *problem);
    }
  }
  return prepared;
}

Result<std::string> relay_upload_reference(SharedReferenceWork* shared, const HttpClient& http, std::string_view root,
                                           std::string_view key, const MediaReference& reference,
                                           std::string_view upload_mode) {
  return shared_copy<std::string>(
      shared, reference.path + "\nrelay\n" + std::string(root) + "\n" + std::string(upload_mode),
      [&] { return vizuvo_upload_media(http, root, key, reference, upload_mode); });
}

}  // namespace velmora
