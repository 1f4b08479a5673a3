#pragma once

// Uploading one local reference to a model service's file endpoint and returning the link the service gives
// back. `upload_media` is the general form: it reports its stages to the page as `vl-upload-progress`, retries
// once when no answer arrives and explains a network failure in a sentence. `vizuvo_upload_media` is the VizuVO
// relay's smaller form: no events, no retry, a link looked for in four places.
//
// Both run on the calling worker thread for their whole duration (file read, preparation, request) and touch no
// shared state but the HTTP client and the event channel, so several may run at once.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.h"
#include "core/http_client.h"
#include "core/json.h"
#include "core/record.h"
#include "media/upload_preparation.h"
#include "records/media_reference.h"

namespace velmora {

inline constexpr std::string_view kUploadProgressEvent = "vl-upload-progress";

// Sends a named event to every window of the program; callable from any thread.
using PageEventSink = std::function<void(std::string_view event, const Json& payload)>;

// The payload of `vl-upload-progress`. `stage` is "preparing", "uploading", "retrying" or "submitting".
struct UploadProgress {
  std::string stage;
  std::string fileName;  // the reference's own name, not the declared upload name
  std::uint32_t index = 0;
  std::uint32_t total = 0;
  std::uint64_t originalSize = 0;
  std::uint64_t uploadSize = 0;
  bool optimized = false;

  friend bool operator==(const UploadProgress&, const UploadProgress&) = default;
};

template <>
struct RecordSchema<UploadProgress> {
  using R = UploadProgress;
  static constexpr std::string_view name = "UploadProgress";
  static inline const auto fields =
      std::make_tuple(required("stage", &R::stage), required("fileName", &R::fileName), required("index", &R::index),
                      required("total", &R::total), required("originalSize", &R::originalSize),
                      required("uploadSize", &R::uploadSize), required("optimized", &R::optimized));
};

// What a caller supplies for one batch of uploads; everything is borrowed for the duration of the call.
struct UploadContext {
  const HttpClient& client;
  std::string_view base_url;     // trailing "/" characters are removed before use
  std::string_view api_key;      // sent as the bearer credential, only to base_url's origin
  std::string_view upload_path;  // appended to the base URL, "/v1/files/upload" for every caller today
  std::string_view upload_mode;  // handed to prepare_upload
  const PageEventSink& events;
  std::uint32_t total = 0;
  std::optional<std::string_view> model{};       // header X-Velmora-Model
  std::optional<std::string_view> capability{};  // header X-Velmora-Capability
};

// A request's own test of the prepared bytes (a format it cannot take, say): the reason they do not fit, or none.
using PreparedBytesCheck = std::function<std::optional<std::string>(std::string_view bytes)>;

// The reference's whole file, read and prepared by the upload mode, as both forms below send it (and as a
// request that inlines a reference carries it); a failed preparation, or a reason `check` gives, is
// "处理素材“{name}”失败：{reason}".
Result<PreparedUpload> read_and_prepare(const MediaReference& reference, std::string_view mode,
                                        const PreparedBytesCheck& check = {});

// A failure to deliver the event is ignored: progress is a courtesy, never a reason to stop.
void emit_upload_progress(const PageEventSink& events, const UploadProgress& progress);

// `index` is the file's position in its batch as the caller numbers it.
Result<std::string> upload_media(const UploadContext& context, std::uint32_t index, const MediaReference& reference);

Result<std::string> vizuvo_upload_media(const HttpClient& client, std::string_view base_url, std::string_view api_key,
                                        const MediaReference& reference, std::string_view upload_mode);

// The user's sentence for an upload that got no answer after its retry.
AppError upload_network_error(const HttpFailure& failure, std::string_view reference_name);

}  // namespace velmora
