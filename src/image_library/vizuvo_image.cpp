/*
 * Makes one image through a relay that works in tasks: references are uploaded for their URLs, an
 * invoke request starts the task, and its id is polled until the task fails, completes or the poll
 * limit is reached. The finished answer yields an address, which is downloaded and checked to be
 * an image. `vizuvo_image_output_url` serves twice, first to help judge the status of an answer
 * and then to find the download. Nothing is retried: the first failing request ends the call.
 */
#include "image_library/vizuvo_image.h"

#include <array>

#include "core/api_error.h"
#include "core/json_order.h"
#include "core/json_pointer.h"
#include "core/text.h"
#include "core/url.h"
#include "image_library/fill_text.h"
#include "image_library/image_request_rules.h"
#include "image_library/reference_files.h"
#include "records/video_task.h"
#include "services/endpoints.h"
#include "services/keyed_request.h"
#include "services/task_responses.h"

namespace velmora {
namespace {

constexpr std::string_view kProtocol = protocol::kVizuvoImage;

// The order is the priority: an answer holding both /output_url and /data/0/url is read by the
// first.
constexpr std::array<std::string_view, 9> kOutputPointers = {
    "/output_url",        "/data/output_url",           "/data/result/output_url",
    "/result/output_url", "/data/0/url",                "/data/0/original_url",
    "/result/data/0/url", "/result/data/0/original_url", "/output/0/url"};

// A body that is not JSON becomes an empty object, so the callers can still report the HTTP status
// or find a field missing instead of failing on the parse.
Json body_as_json(const HttpResponse& response) {
  auto parsed = response.json();
  return parsed ? std::move(*parsed) : Json::object();
}

}  // namespace

Json vizuvo_image_invoke_body(const ImageRequestInputs& inputs, const std::vector<std::string>& reference_urls) {
  Json params = Json::object();
  params["prompt"] = std::string(trim(inputs.prompt));
  params["images"] = reference_urls;
  const std::string_view size = trim(inputs.size);
  // "auto" and "adaptive" mean no fixed ratio, so the member is left out altogether, as it is for
  // a blank size.
  if (!size.empty() && !equals_ignoring_ascii_case(size, "auto") && !equals_ignoring_ascii_case(size, "adaptive")) {
    params["aspect_ratio"] = std::string(size);
  }
  const std::string_view resolution = trim(inputs.resolution);
  if (!resolution.empty() && !equals_ignoring_ascii_case(resolution, "auto")) {
    // The resolution goes out in capitals, so "2k" is sent as "2K". Only a to z are changed, which
    // keeps the result independent of the locale and leaves UTF-8 bytes alone.
    std::string upper(resolution);
    for (char& c : upper) {
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    params["resolution"] = std::move(upper);
  }
  return with_sorted_keys(
      Json{{"model_id", std::string(trim(inputs.model))}, {"modality", "image"}, {"params", std::move(params)}});
}

// The search stops at the first pointer that exists, even if its value is useless: a blank
// /output_url gives no address although /data/output_url may hold one.
std::optional<std::string> vizuvo_image_output_url(const Json& answer) {
  for (std::string_view pointer : kOutputPointers) {
    const Json* value = json_pointer_value(answer, pointer);
    if (!value) continue;
    if (!value->is_string() || is_blank(value->get_ref<const std::string&>())) return std::nullopt;
    return std::string(trim(value->get_ref<const std::string&>()));
  }
  return std::nullopt;
}

Result<GeneratedImage> request_vizuvo_runtime_image(const HttpClient& client, const ImageRequestInputs& inputs,
                                                    const std::vector<MediaReference>& references,
                                                    std::string_view upload_mode,
                                                    SharedReferenceWork* shared, TaskPolling polling) {
  // Counted before the loop, so a list that is too long costs no upload.
  if (references.size() > kMaxImageReferences) return fail(too_many_image_references(references.size()));
  const std::string root = image_api_root(inputs.base_url);
  std::vector<std::string> urls;
  for (const MediaReference& reference : references) {
    // The URLs keep the order of the references. `shared` is handed on so that frames of one
    // storyboard can share an upload.
    urls.push_back(VL_TRY(relay_upload_reference(shared, client, root, inputs.key, reference, upload_mode)));
  }

  HttpRequest invoke = provider_json_request(HttpMethod::Post, root + "/api/v1/model-runtime/invoke", kProtocol,
                                             inputs.key);
  invoke.headers.push_back({"Content-Type", "application/json"});
  invoke.body = write_json(vizuvo_image_invoke_body(inputs, urls));
  const HttpResponse invoked = VL_TRY(client.send(invoke));
  // Read before the status is checked because a refusal carries its explanation in the body too.
  const Json invoke_answer = body_as_json(invoked);
  if (!invoked.is_success()) return fail(api_error(invoked.status, invoke_answer));
  // Without an id the task cannot be followed, so this ends the call although the relay accepted
  // the request.
  const auto task_id = vizuvo_task_id(invoke_answer);
  if (!task_id) return fail_message("VizuVO 图像任务已提交，但响应中没有任务 ID。");

  // The id comes from the relay: as one encoded path segment it cannot point the keyed poll elsewhere.
  const HttpRequest poll =
      provider_json_request(HttpMethod::Get, root + "/v1/tasks/" + percent_encode_path_segment(*task_id), kProtocol,
                            inputs.key);
  // The limit is tested before each request, so exactly `max_polls` are sent: with 2, the third
  // pass reports the timeout, after the second wait. A limit of 0 fails without polling.
  for (std::size_t polls = 0;; ++polls) {
    if (polls == polling.max_polls) return fail_message("VizuVO 图像任务轮询超时。");
    const HttpResponse answered = VL_TRY(client.send(poll));
    const Json answer = body_as_json(answered);
    if (!answered.is_success()) return fail(api_error(answered.status, answer));
    // A final answer without an error is finished when its image address is where image tasks put it.
    const std::string_view status = task_status_with_output(answer, task_status::kQueued, &vizuvo_image_output_url);
    if (status == task_status::kFailed) {
      return fail_message(video_task_error(answer).value_or("VizuVO 图像任务失败。"));
    }
    if (status == task_status::kCompleted) {
      // The status can be completed while no usable address is present, so the address is read and
      // tested again here.
      const auto url = vizuvo_image_output_url(answer);
      if (!url) return fail_message("VizuVO 图像任务已完成，但响应中没有输出图片地址。");
      // The address comes out of the answer and may lie on another host, so the key is not sent
      // along.
      const HttpResponse download = VL_TRY(fetch_result_without_key(client, *url));
      if (!download.is_success()) {
        return fail_message(fill_text("下载 VizuVO 图像结果失败：HTTP {}", {std::to_string(download.status)}));
      }
      // Called only for its error: a successful download that is not a recognised image, such as
      // an error page, must not be returned as a picture.
      VL_TRY(generated_image_extension(download.body));
      return GeneratedImage::from_payload(download.body, answer, task_id);
    }
    // A false answer from `sleep` means the wait was stopped, and the call ends without another
    // poll.
    if (!polling.sleep(polling.interval)) return fail_message(std::string(kImageTaskWaitStopped));
  }
}

}  // namespace velmora
