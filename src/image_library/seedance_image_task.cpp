/*
 * Turns a prompt and reference URLs into an image through a remote task. The payload builder
 * applies the model family's limits and picks the body shape, the submit yields a task id, and
 * that id is polled until the answer says completed or failed. Small readers extract id, status,
 * result address and failure text from answers whose layout varies, each trying its list of
 * pointers in order. A completed answer leads to a download whose bytes are returned with the
 * answer and the id.
 */
#include "image_library/fill_text.h"
#include "image_library/seedance_image_task.h"

#include <array>

#include "core/api_error.h"
#include "core/json_pointer.h"
#include "core/text.h"
#include "core/url.h"
#include "image_library/image_request_rules.h"
#include "records/video_task.h"

namespace velmora {
namespace {

constexpr std::string_view kRelayG2Prefix = "veveduda-image-g2-";
constexpr std::string_view kRelayG2TextOnly = "veveduda-image-g2-t2i";
constexpr std::string_view kFlux3 = "flux-3-image";

// Returns a pointer into `answer`, so the answer must outlive it. A member that exists but holds
// null still ends the search, which is why the order of the pointers matters.
template <std::size_t N>
const Json* first_present(const Json& answer, const std::array<std::string_view, N>& pointers) {
  for (std::string_view pointer : pointers) {
    if (const Json* value = json_pointer_value(answer, pointer)) return value;
  }
  return nullptr;
}

// A missing value, a value that is not a string and a blank string all come back as nullopt, so
// callers have one case to handle.
std::optional<std::string> trimmed_text(const Json* value) {
  if (!value || !value->is_string()) return std::nullopt;
  const std::string_view text = trim(value->get_ref<const std::string&>());
  if (text.empty()) return std::nullopt;
  return std::string(text);
}

// Looks at the form of the address and does not contact it. A data URL fails on its scheme, a
// local path for want of a scheme and host.
bool is_public_http_url(std::string_view text) {
  const auto parts = parse_url(text);
  return parts && (parts->scheme == "http" || parts->scheme == "https") && !parts->host.empty();
}

// A body that is not JSON becomes an empty object, so an error page can still be reported by its
// status. In a successful poll it reads as a task in progress, and the polling goes on.
Json body_as_json(const HttpResponse& response) {
  auto parsed = parse_json(response.body);
  return parsed ? std::move(*parsed) : Json::object();
}

}  // namespace

// The reference count is checked first, then the family's own rules. Those rules look at the id
// from image_model_id, while the body carries the trimmed full name: "r/veveduda-image-g2-i2i"
// follows the relay rules and is sent with its "r/".
Result<Json> seedance_image_request_payload(std::string_view model, std::string_view prompt,
                                            const std::vector<std::string>& references, std::string_view size_text,
                                            std::string_view resolution_text) {
  VL_TRY_STATUS(validate_seedance_image_reference_count(model, references.size()));
  const std::string id = image_model_id(model);
  const std::string size = is_blank(size_text) ? std::string("auto") : std::string(trim(size_text));
  const std::string resolution = is_blank(resolution_text) ? std::string("1k") : std::string(trim(resolution_text));
  const bool relay_g2 = id.starts_with(kRelayG2Prefix);
  // This comes before the reference check, so a text-only relay model given both "2k" and a
  // reference is refused for its resolution. Case is ignored, and an accepted "1K" is later sent
  // as written.
  if (relay_g2 && !equals_ignoring_ascii_case(resolution, "1k")) {
    return fail_message(fill_text("模型 {} 仅支持 1K 画质；请将图像输出节点的画质改为 1K。", {id}));
  }
  if (id == kRelayG2TextOnly && !references.empty()) {
    return fail_message(
        "模型 zhenzhen-image-g2-t2i 仅支持文生图，不能接入参考图；请移除参考图或在图像输出节点改用图生图模型。");
  }
  Json body = Json::object();
  // This family takes ratio and resolution as top-level members and has no metadata, so its body
  // is finished here. The resolution is sent in lower case: "1.5K" becomes "1.5k".
  if (id == kFlux3) {
    const std::string lowered = to_ascii_lowercase(resolution);
    if (lowered != "1k" && lowered != "2k" && lowered != "4k" && lowered != "1.5k" && lowered != "768sq") {
      return fail_message("flux-3-image 画质仅支持 768sq、1K、1.5K、2K、4K。");
    }
    for (const std::string& reference : references) {
      if (!is_public_http_url(reference)) {
        return fail_message("flux-3-image 参考图必须上传为公开 HTTP(S) 地址，不支持 Base64 或本机路径。");
      }
    }
    body["aspect_ratio"] = size;
    if (!references.empty()) body["images"] = references;
    body["model"] = std::string(trim(model));
    body["n"] = 1;
    body["prompt"] = std::string(trim(prompt));
    body["resolution"] = lowered;
    return body;
  }
  if (!references.empty()) body["images"] = references;
  Json metadata = Json::object();
  // The relay models get the ratio inside metadata, and "auto" is expressed by leaving it out. The
  // other models get size as a top-level member below, "auto" included.
  if (relay_g2) {
    if (!equals_ignoring_ascii_case(size, "auto")) metadata["ratio"] = size;
    metadata["resolution"] = resolution;
  } else {
    metadata["output_format"] = "jpeg";
    metadata["resolution"] = resolution;
  }
  body["metadata"] = std::move(metadata);
  body["model"] = std::string(trim(model));
  body["n"] = 1;
  body["prompt"] = std::string(trim(prompt));
  if (!relay_g2) body["size"] = size;
  return body;
}

// Numeric ids are turned into text so that they can go into the polling path: 42 becomes "42". A
// null "task_id" gives nullopt even when "/data/id" holds an id, because the first pointer present
// decides.
std::optional<std::string> seedance_image_task_id(const Json& answer) {
  static constexpr std::array<std::string_view, 4> kPointers = {"/task_id", "/data/task_id", "/id", "/data/id"};
  const Json* value = first_present(answer, kPointers);
  if (value && value->is_number_integer()) return value->dump();
  if (value && value->is_number()) return format_json_float(value->get<double>());
  return trimmed_text(value);
}

// An absent or non-string status counts as in progress, so an unfamiliar answer costs another poll
// and does not fail the task. The poll limit bounds how long that can last.
std::string_view seedance_image_task_status(const Json& answer) {
  static constexpr std::array<std::string_view, 4> kPointers = {"/data/status", "/status", "/result/status",
                                                                "/task/status"};
  const Json* value = first_present(answer, kPointers);
  if (!value || !value->is_string()) return task_status::kInProgress;
  return normalize_task_status(value->get_ref<const std::string&>());
}

std::optional<std::string> seedance_image_result_url(const Json& answer) {
  static constexpr std::array<std::string_view, 8> kPointers = {
      "/data/result_url",           "/result_url",          "/data/data/content/image_url",
      "/data/data/content/image_urls/0", "/data/content/image_url", "/data/content/image_urls/0",
      "/metadata/url",              "/data/metadata/url"};
  return trimmed_text(first_present(answer, kPointers));
}

// The general "/message" comes last, after the more specific places. A fail_reason that is an
// object yields nullopt even if a message exists, and the caller then uses its fixed text.
std::optional<std::string> seedance_image_failure_reason(const Json& answer) {
  static constexpr std::array<std::string_view, 5> kPointers = {"/data/fail_reason", "/fail_reason",
                                                                "/data/error/message", "/error/message", "/message"};
  return trimmed_text(first_present(answer, kPointers));
}

// Blocks the calling thread for the whole task. A transport error or a non-success status ends the
// call at once, during polling too; nothing is retried here.
Result<GeneratedImage> request_seedance_image(const HttpClient& client, const SeedanceImageRequest& request,
                                              const TaskPolling& polling) {
  const Json payload = VL_TRY(seedance_image_request_payload(request.model, request.prompt, request.references,
                                                             request.size, request.resolution));
  const std::string bearer = "Bearer " + request.key;
  HttpRequest submit{.method = HttpMethod::Post, .url = request.root + "/v1/image/generations"};
  submit.headers.push_back({"Authorization", bearer});
  submit.headers.push_back({"Content-Type", "application/json"});
  // The capability header belongs to the submit; the polls carry the authorization header alone.
  if (request.capability) submit.headers.push_back({"X-Velmora-Capability", *request.capability});
  submit.body = write_json(payload);
  const HttpResponse submitted = VL_TRY(client.send(submit));
  const Json submit_answer = body_as_json(submitted);
  if (!submitted.is_success()) return fail(api_error(submitted.status, submit_answer));
  const auto task_id = seedance_image_task_id(submit_answer);
  if (!task_id) return fail_message("图像任务已提交，但响应中没有任务 ID。");

  // The id comes from the provider: as one encoded path segment it cannot point the keyed poll elsewhere.
  HttpRequest poll{.method = HttpMethod::Get,
                   .url = request.root + "/v1/image/generations/" + percent_encode_path_segment(*task_id)};
  poll.headers.push_back({"Authorization", bearer});
  for (std::size_t polls = 0;; ++polls) {
    // Checked before sending, so a limit of 4 means four polls, each followed by a pause, and then
    // the timeout. With the defaults the pauses add up to 120 times 3 seconds, or six minutes. A
    // limit of 0 times out without a poll.
    if (polls == polling.max_polls) {
      return fail_message("图像生成等待超时；任务可能仍在服务端运行，请稍后重试。");
    }
    const HttpResponse answered = VL_TRY(client.send(poll));
    const Json answer = body_as_json(answered);
    if (!answered.is_success()) return fail(api_error(answered.status, answer));
    const std::string_view status = seedance_image_task_status(answer);
    if (status == task_status::kFailed) {
      return fail_message(seedance_image_failure_reason(answer).value_or("上游图像模型生成失败，费用应已退还。"));
    }
    if (status == task_status::kCompleted) {
      const auto url = seedance_image_result_url(answer);
      if (!url) return fail_message("图像生成成功，但响应中没有结果地址。");
      // The fetch is given the client but not the key, because the result address comes out of the
      // answer and may name another host.
      const ResultFetch fetch{client};
      std::string bytes = VL_TRY(download_image_result(fetch, *url));
      return GeneratedImage::from_payload(std::move(bytes), answer, task_id);
    }
    // Reached for a status that is neither failed nor completed. The sleeper returns false when
    // the wait was cut short, and no further poll is sent then.
    if (!polling.sleep(polling.interval)) return fail_message(std::string(kImageTaskWaitStopped));
  }
}

}  // namespace velmora
