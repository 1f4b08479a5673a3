/*
 * Turns a media reference into the URL of an uploaded file: the file is read and prepared, its
 * content type checked, its bytes posted as a multipart form, and the URL taken from the JSON
 * answer. Two upload paths share these steps through the same helpers. One reports progress to the
 * page and tries again when no answer arrives; the other sends once, without progress events, and
 * looks for the URL in several places. Failures come back as results carrying a message for the
 * user, while a failing progress event is swallowed.
 */
#include "media/upload.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <thread>
#include <vector>

#include "core/api_error.h"
#include "core/fs.h"
#include "core/json_pointer.h"
#include "core/mime_type.h"
#include "core/text.h"
#include "media/upload_preparation.h"

namespace velmora {
namespace {

constexpr auto kUploadTimeout = std::chrono::seconds(600);
constexpr auto kRetryPause = std::chrono::milliseconds(800);
// Counts the first try too, so 2 means a single retry.
constexpr int kAttempts = 2;

// Removes every trailing slash, so "base//" joined with "/v1/files" gives "base/v1/files"; a
// string of slashes alone becomes empty.
std::string without_trailing_slashes(std::string_view url) {
  while (url.ends_with('/')) url.remove_suffix(1);
  return std::string(url);
}

HttpRequest upload_request(std::string url, std::string_view api_key, const PreparedUpload& prepared) {
  HttpRequest request;
  request.method = HttpMethod::Post;
  request.url = std::move(url);
  request.headers.push_back({"Authorization", "Bearer " + std::string(api_key)});
  // The prepared bytes are held by the caller for both attempts and streamed from there.
  request.body = MultipartForm{{.name = "file", .file_name = prepared.fileName, .content_type = prepared.contentType,
                                .data = prepared.bytes}};
  request.credentials = Credentials::Carried;
  return request;
}

// An answer's body as JSON; empty, unreadable or non-JSON text counts as an empty object.
Json answer_json(const HttpResponse& response) {
  // Valid JSON of another kind, such as an array, is passed on unchanged, so callers can't assume
  // an object.
  auto parsed = response.json();
  return parsed ? std::move(*parsed) : Json::object();
}

// A null `prepared` means preparation hasn't finished: the original size then comes from the
// reference, and the upload size and optimized flag keep their defaults.
UploadProgress progress_of(std::string_view stage, const MediaReference& reference, std::uint32_t index,
                           std::uint32_t total, const PreparedUpload* prepared) {
  UploadProgress progress{.stage = std::string(stage), .fileName = reference.name, .index = index, .total = total};
  if (prepared != nullptr) {
    progress.originalSize = prepared->originalSize;
    progress.uploadSize = prepared->bytes.size();
    progress.optimized = prepared->optimized;
  } else {
    progress.originalSize = reference.size;
  }
  return progress;
}

std::string_view failure_label(HttpFailureKind kind) {
  switch (kind) {
    case HttpFailureKind::Timeout: return "上传超时";
    case HttpFailureKind::Connect: return "无法连接上传服务";
    case HttpFailureKind::Body: return "发送素材数据时连接中断";
    case HttpFailureKind::Other: return "上传连接异常";
  }
  return "上传连接异常";
}

}  // namespace

// The optional check sees the prepared bytes, not those on disk, and rejects them by returning a
// reason. A failed preparation and a rejected check end in the same message, which names the file.
Result<PreparedUpload> read_and_prepare(const MediaReference& reference, std::string_view mode,
                                        const PreparedBytesCheck& check) {
  const auto path = VL_TRY(path_from_outside(reference.path));
  std::string bytes = VL_TRY(read_file(path));
  auto prepared = prepare_upload(reference, std::move(bytes), mode);
  std::optional<std::string> reason;
  if (!prepared) {
    reason = prepared.error().message;
  } else if (check) {
    reason = check(prepared->bytes);
  }
  if (reason) return fail_message("处理素材“" + reference.name + "”失败：" + *reason);
  return std::move(*prepared);
}

void emit_upload_progress(const PageEventSink& events, const UploadProgress& progress) {
  if (!events) return;
  // Encoding sits inside the try as well, so a progress record that can't be encoded doesn't stop
  // the upload either.
  try {
    events(kUploadProgressEvent, encode_json(progress));
  } catch (const std::exception&) {
    // The page may be gone; the upload goes on without it.
  }
}

Result<std::string> upload_media(const UploadContext& context, std::uint32_t index, const MediaReference& reference) {
  emit_upload_progress(context.events, progress_of("preparing", reference, index, context.total, nullptr));
  const PreparedUpload prepared = VL_TRY(read_and_prepare(reference, context.upload_mode));
  const UploadProgress sending = progress_of("uploading", reference, index, context.total, &prepared);
  emit_upload_progress(context.events, sending);
  if (const auto problem = mime_type_problem(prepared.contentType)) {
    return fail_message("无法识别素材“" + reference.name + "”的文件类型：" + *problem);
  }

  HttpRequest request = upload_request(without_trailing_slashes(context.base_url) + std::string(context.upload_path),
                                       context.api_key, prepared);
  request.timeout = kUploadTimeout;
  if (context.model) request.headers.push_back({"X-Velmora-Model", std::string(*context.model)});
  if (context.capability) request.headers.push_back({"X-Velmora-Capability", std::string(*context.capability)});

  // The loop has no condition of its own and ends only through a return. If both attempts run to
  // the timeout, the wait is about 600 + 0.8 + 600 = 1200.8 seconds.
  for (int attempt = 1;; ++attempt) {
    // The request is not moved from, because a second attempt sends the same one.
    auto answer = context.client.exchange(request);
    if (!answer) {
      // Only a missing answer is retried; any status, even an error, is the service's word.
      if (attempt == kAttempts) return fail(upload_network_error(answer.error(), reference.name));
      // A copy keeps the sizes already reported; only the stage differs.
      UploadProgress retrying = sending;
      retrying.stage = "retrying";
      emit_upload_progress(context.events, retrying);
      std::this_thread::sleep_for(kRetryPause);
      continue;
    }
    const Json body = answer_json(*answer);
    if (!answer->is_success()) return fail(api_error(answer->status, body));
    // The kind is tested before the lookup because the body may be an array or a string. In that
    // case `url` is just a placeholder, which the next condition never inspects.
    const auto url = body.is_object() ? body.find("url") : body.end();
    if (body.is_object() && url != body.end() && url->is_string()) return url->get<std::string>();
    return fail_message("素材上传成功，但响应中没有可用链接。");
  }
}

Result<std::string> vizuvo_upload_media(const HttpClient& client, std::string_view base_url, std::string_view api_key,
                                        const MediaReference& reference, std::string_view upload_mode) {
  const PreparedUpload prepared = VL_TRY(read_and_prepare(reference, upload_mode));
  if (const auto problem = mime_type_problem(prepared.contentType)) {
    return fail_message("无法识别素材文件类型：" + *problem);
  }
  const HttpRequest request = upload_request(without_trailing_slashes(base_url) + "/v1/files", api_key, prepared);
  const HttpResponse answer = VL_TRY(client.send(request));
  const Json body = answer_json(answer);
  if (!answer.is_success()) return fail(api_error(answer.status, body));
  // Only the first location present counts, whatever it holds.
  for (std::string_view pointer : {"/url", "/data/url", "/file/url", "/data/file/url"}) {
    // Null moves on to the next pointer, while a blank or non-string value ends the search:
    // {"url": "", "data": {"url": "x"}} fails at "/url" and "x" is never considered.
    const Json* value = json_pointer_value(body, pointer);
    if (value == nullptr) continue;
    if (value->is_string() && !is_blank(value->get_ref<const std::string&>())) {
      return std::string(trim(value->get_ref<const std::string&>()));
    }
    break;
  }
  return fail_message("VizuVO 文件上传成功，但响应中没有公开 URL。");
}

// The text says a retry has already happened, so upload_media calls this only after its last
// attempt.
AppError upload_network_error(const HttpFailure& failure, std::string_view reference_name) {
  // These views point into `failure.causes`, which outlives them. Empty and repeated causes are
  // dropped in first-seen order: "a", "", "b", "a" becomes "a → b".
  std::vector<std::string_view> taken;
  for (const std::string& cause : failure.causes) {
    if (cause.empty() || std::find(taken.begin(), taken.end(), cause) != taken.end()) continue;
    taken.push_back(cause);
  }
  std::string detail;
  for (std::string_view cause : taken) {
    if (!detail.empty()) detail += " → ";
    detail += cause;
  }
  // With no usable cause, the failure's own message stands in.
  if (detail.empty()) detail = failure.message;
  return AppError::Message("素材“" + std::string(reference_name) + "”" + std::string(failure_label(failure.kind)) + "：" +
                           detail + "。Velmora 已自动重试；请检查网络、代理或防火墙后再试。");
}

}  // namespace velmora
