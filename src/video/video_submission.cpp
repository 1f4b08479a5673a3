/*
 * Turns a draft into a running task at a video service and a stored record of it. submit_video
 * finds the session, settings, service and key, adjusts and checks the draft, and then hands over
 * to one branch per protocol. Each branch prepares the references, builds its body, sends it
 * through post_json and returns an AcceptedTask. Only then is the task written to the history
 * database and, for Seedance, registered for offline delivery. A failure before acceptance
 * therefore stores nothing, while a failed write after it is reported with the remote id.
 */
#include "video/video_submission.h"

#include <cstdio>
#include <future>

#include "core/api_error.h"
#include "services/model_resolution.h"
#include "services/platform_session.h"
#include "services/keyed_request.h"
#include "services/keyed_request.h"
#include "records/protocol_names.h"
#include "records/settings.h"
#include "storage/stored_settings.h"
#include "storage/task_store.h"
#include "video/draft_rules.h"
#include "video/offline_delivery.h"
#include "video/submitted_task.h"
#include "services/task_responses.h"
#include "video/veo_request.h"
#include "video/vizuvo_request.h"
#include "services/endpoints.h"
#include "core/json_order.h"

namespace velmora {
namespace {

// Used only by the Seedance branch. Veo reads its media while building the body, and VizuVO
// uploads through its own helper.
constexpr std::string_view kUploadPath = "/v1/files/upload";

// The result is used both as the entry's type and as the name of the field holding the URL. A kind
// other than image or video is sent as audio.
std::string_view content_type_of(std::string_view kind) {
  if (kind == "image") return "image_url";
  if (kind == "video") return "video_url";
  return "audio_url";
}

// The provider has the task (and may charge for it) but we could not keep it: say where it is, so it can be found.
void report_unstored_task(const std::string& remote_id, const std::string& service_id, const std::string& base_url,
                          const AppError& error) {
  const std::string line = "Velmora video task accepted but not stored: remote id " + remote_id + ", service " +
                           service_id + ", base URL " + base_url + ": " + app_error_text(error) + "\n";
  std::fputs(line.c_str(), stderr);
}

}  // namespace

// Uploads in draft order, running two neighbouring images at the same time and the rest one by
// one. For image, image, video, image that means 1 and 2 together, then 3, then 4. The result
// keeps the order of the references, and the first failure ends the whole run without a partial
// list.
Result<std::vector<UploadedReference>> upload_draft_references(const std::vector<MediaReference>& references,
                                                               const UploadContext& context) {
  std::vector<UploadedReference> uploads;
  // Positions count from 0, while the index passed on counts from 1.
  const auto upload = [&](std::size_t position, const MediaReference& reference) {
    return upload_media(context, static_cast<std::uint32_t>(position + 1), reference);
  };
  for (std::size_t position = 0; position < references.size();) {
    const MediaReference& current = references[position];
    // The bounds test comes first, so a last image is not compared with an element past the end
    // and simply uploads alone.
    const bool image_pair = position + 1 < references.size() && current.kind == "image" &&
                            references[position + 1].kind == "image";
    if (!image_pair) {
      uploads.emplace_back(current, VL_TRY(upload(position, current)));
      position += 1;
      continue;
    }
    const MediaReference& next = references[position + 1];
    // std::launch::async forces a real thread; without it the call could be put off until get()
    // and the pair would run in sequence. The position is copied, while the other captures are
    // references, which stay valid because get() below waits before this pass of the loop ends.
    auto second = std::async(std::launch::async, [&, position] { return upload(position + 1, next); });
    Result<std::string> first = upload(position, current);
    Result<std::string> second_url = second.get();
    // Both uploads have finished by now, whatever their outcome. If both failed, the error of the
    // earlier image is the one returned.
    if (!first) return fail(std::move(first).error());
    if (!second_url) return fail(std::move(second_url).error());
    uploads.emplace_back(current, std::move(*first));
    uploads.emplace_back(next, std::move(*second_url));
    position += 2;
  }
  return uploads;
}

// The mode decides how the uploads are used: "multi" lists all of them in metadata.content, "i2v"
// puts images in a top-level list, and other modes send none, even though they were uploaded.
Json seedance_video_body(std::string_view model, std::string_view prompt, const GenerationParameters& parameters,
                         const std::vector<UploadedReference>& uploads) {
  Json metadata = {{"resolution", parameters.resolution},
                   {"ratio", parameters.ratio},
                   {"seed", parameters.seed},
                   {"generate_audio", parameters.generateAudio},
                   {"return_last_frame", parameters.returnLastFrame}};
  if (parameters.mode == "multi") {
    Json content = Json::array();
    for (const auto& [reference, url] : uploads) {
      const std::string type(content_type_of(reference.kind));
      // An image becomes {"type":"image_url","image_url":{"url":...}}: the type value names the
      // field that holds the URL.
      content.push_back(Json{{"type", type}, {type, Json{{"url", url}}}});
    }
    metadata["content"] = std::move(content);
  }
  Json body = {{"model", model}, {"prompt", prompt}, {"seconds", parameters.seconds}, {"metadata", std::move(metadata)}};
  if (parameters.mode == "i2v") {
    Json images = Json::array();
    for (const auto& [reference, url] : uploads) {
      // Skips other kinds and stops adding after two images, so a, b, c sends a and b.
      if (reference.kind == "image" && images.size() < 2) images.push_back(url);
    }
    body["images"] = std::move(images);
  }
  return body;
}

// A top-level id settles the matter when it is present: one that is not a string is an error, even
// if data holds a usable id. The id inside data is accepted only for the Wan reference model.
Result<std::string> submitted_remote_id(const Json& answer, bool wan_reference_model) {
  constexpr std::string_view kMissingId = "任务已提交，但响应中没有任务 ID。";
  if (answer.is_object() && answer.contains("id")) {
    const Json& id = answer.at("id");
    if (!id.is_string()) return fail_message(std::string(kMissingId));
    return id.get<std::string>();
  }
  if (wan_reference_model) {
    const auto data = answer.find("data");
    if (data != answer.end() && data->is_object()) {
      const auto id = data->find("id");
      if (id != data->end() && id->is_string()) return id->get<std::string>();
    }
  }
  return fail_message(std::string(kMissingId));
}

namespace {

// What a protocol's branch hands back once the service accepted the task.
struct AcceptedTask {
  Json answer;
  // The service's own id for the job; for Veo it is the operation name.
  std::string remote_id;
  std::string model;  // the task's model as stored
};

// Holds only references to the variables of submit_video. The branches run and finish within that
// call, so do not keep a context or pass it to work that outlives the call.
struct SubmissionContext {
  const VideoAccess& access;
  const AppSettings& settings;
  const ResolvedModelService& service;
  const std::string& key;
  const std::string& prompt;  // prepared for the provider
};

// Sends a JSON body with the protocol's key; the answer as JSON (a body that is not JSON counts as an empty
// object), or the service's refusal.
Result<Json> post_json(const SubmissionContext& context, std::string url, std::string_view protocol, const Json& body) {
  HttpRequest request = provider_json_request(HttpMethod::Post, std::move(url), protocol, context.key);
  request.headers.push_back({"Content-Type", "application/json"});
  // Sorting the keys makes equal bodies give equal text, whatever order the builders added the
  // fields in.
  request.body = write_json(with_sorted_keys(body));
  const HttpResponse response = VL_TRY(context.access.http.send(request));
  // Parsing comes before the status check because a refusal may carry details in its body. An HTML
  // page becomes an empty object: with a refusing status it still gives an API error, and with a
  // success status the caller later finds no id in it.
  Json answer = response.json().value_or(Json::object());
  if (!response.is_success()) return fail(api_error(response.status, answer));
  return answer;
}

// The uploads must come first because the body contains their URLs. A Wan model shares this road
// but has its own body, its own path and a second place to look for the id.
Result<AcceptedTask> submit_seedance(const SubmissionContext& context, const GenerationDraft& draft, bool wan) {
  const auto references = static_cast<std::uint32_t>(draft.references.size());
  const UploadContext upload{.client = context.access.http,
                             .base_url = context.service.baseUrl,
                             .api_key = context.key,
                             .upload_path = kUploadPath,
                             .upload_mode = context.settings.uploadOptimization,
                             .events = context.access.events,
                             .total = references,
                             .model = context.service.modelId,
                             .capability = "video"};
  const std::vector<UploadedReference> uploads = VL_TRY(upload_draft_references(draft.references, upload));
  // Sent once all uploads are done and before the request goes out, so the index equals the total,
  // for example 4 of 4.
  emit_upload_progress(context.access.events,
                       UploadProgress{.stage = "submitting", .fileName = "", .index = references, .total = references});

  // Built from the parameters as submit_video adjusted them. The same name is sent to the service
  // and stored with the task.
  const std::string model = build_resolved_video_model(draft.parameters, context.service.modelId);
  Json body = wan ? wan_video::request_body(model, draft, uploads)
                  : seedance_video_body(model, context.prompt, draft.parameters, uploads);
  // Only managed services get this extra field. For Wan it reads "multi", since the mode was
  // already changed.
  if (is_managed_service_id(context.service.serviceId)) body["velmora_video_mode"] = draft.parameters.mode;
  const std::string path = wan ? "/v1/video/generations" : "/v1/videos";
  Json answer = VL_TRY(post_json(context, context.service.baseUrl + path, protocol::kSeedanceVideo, body));
  std::string remote_id = VL_TRY(submitted_remote_id(answer, wan));
  return AcceptedTask{std::move(answer), std::move(remote_id), model};
}

// No separate upload step here: the body builder calls back to read and prepare each reference, so
// an unreadable file fails before anything is sent.
Result<AcceptedTask> submit_gemini_veo(const SubmissionContext& context, const GenerationDraft& draft) {
  const std::string_view mode = context.settings.uploadOptimization;
  const Json body = VL_TRY(gemini_veo_request_body(
      context.prompt, draft, [&](const MediaReference& reference) { return read_and_prepare(reference, mode); }));
  Json answer = VL_TRY(post_json(context, gemini_predict_long_running_url(context.service.baseUrl, context.service.modelId),
                                 protocol::kGeminiVeo, body));
  std::string remote_id = VL_TRY(gemini_veo_operation_name(answer));
  return AcceptedTask{std::move(answer), std::move(remote_id), context.service.modelId};
}

// Uploads the references one at a time in draft order and stops at the first failure, before the
// generate request. Uploads and the request share the same root, derived from the base URL.
Result<AcceptedTask> submit_vizuvo(const SubmissionContext& context, const GenerationDraft& draft) {
  const std::string root = video_api_root(context.service.baseUrl);
  std::vector<UploadedReference> uploads;
  for (const MediaReference& reference : draft.references) {
    uploads.emplace_back(reference, VL_TRY(vizuvo_upload_media(context.access.http, root, context.key, reference,
                                                                 context.settings.uploadOptimization)));
  }
  const Json body = VL_TRY(vizuvo_video_request_body(context.service.modelId, context.prompt, draft.parameters, uploads));
  Json answer = VL_TRY(post_json(context, root + "/v1/media/generate", protocol::kVizuvoVideo, body));
  const auto remote_id = vizuvo_task_id(answer);
  if (!remote_id) return fail_message("VizuVO 视频任务已提交，但响应中没有任务 ID。");
  return AcceptedTask{std::move(answer), *remote_id, context.service.modelId};
}

}  // namespace

// Takes the draft by value because it changes it, and the stored task keeps the changed
// parameters. The order matters: the service must be known before the model rules apply, and those
// rules must run before the mode check and the prompt.
Result<VideoTask> submit_video(const VideoAccess& access, GenerationDraft draft) {
  const PlatformSession session = VL_TRY(active_platform_session(access.data_dir, access.secrets));
  const AppSettings settings = VL_TRY(read_settings_locked(access.databases));
  const std::string fallback_model = build_model(draft.parameters, settings.videoAiModel);
  // A view into the draft's own string, so it must be used before the draft is moved into the task
  // further down.
  const std::optional<std::string_view> record_id =
      draft.parameters.modelRecordId ? std::optional<std::string_view>(*draft.parameters.modelRecordId) : std::nullopt;
  const ResolvedModelService service = VL_TRY(resolve_feature_model_service(
      settings, feature_id::kVideoGenerate, "video", record_id, fallback_model));
  const std::string key = VL_TRY(request_key_for_service(access.secrets, session, service.serviceId, service.baseUrl));

  // Tests the model id that the service lookup returned, which need not be the name in the draft.
  const bool wan = wan_video::is_wan3_r2v(service.modelId);
  if (wan) {
    if (service.protocol != protocol::kSeedanceVideo) return fail_message("Wan 3.0 请使用自动视频或 Seedance 视频协议。");
    VL_TRY_STATUS(wan_video::validate(draft));
    // Set before the mode check below, so a draft that asked for t2v is checked, sent and stored
    // as "multi".
    draft.parameters.mode = "multi";
    draft.parameters.returnLastFrame = false;
  }
  VL_TRY_STATUS(validate_draft_mode(draft, wan ? ReferenceCountRules::WanReferenceModel : ReferenceCountRules::Standard));
  if (service.protocol == protocol::kGeminiVeo) {
    // Has to happen before the prompt is prepared, because that step depends on whether audio is
    // generated.
    draft.parameters.generateAudio = true;
    draft.parameters.returnLastFrame = false;
  }
  // References mentioned in the text are resolved only in "multi" mode; the other modes pass the
  // prompt on as written. The draft keeps the user's text, and only the request uses this version.
  const std::string prompt = prepare_video_api_prompt(
      draft.parameters.mode == "multi" ? resolve_reference_aliases(draft.prompt, draft.references) : draft.prompt,
      draft.parameters.generateAudio);

  const SubmissionContext context{access, settings, service, key, prompt};
  // Starts as a failure, so a protocol that matches none of the branches ends with this message
  // and nothing is sent.
  Result<AcceptedTask> accepted = fail_message("不支持的视频接口协议。");
  if (service.protocol == protocol::kSeedanceVideo) {
    accepted = submit_seedance(context, draft, wan);
  } else if (service.protocol == protocol::kGeminiVeo) {
    accepted = submit_gemini_veo(context, draft);
  } else if (service.protocol == protocol::kVizuvoVideo) {
    accepted = submit_vizuvo(context, draft);
  }
  if (!accepted) return fail(std::move(accepted).error());

  // The draft is moved away here, so nothing below may read it. The service id, base URL and
  // protocol are kept with the task so that later status queries can go to the same service.
  VideoTask task = submitted_video_task(std::move(draft), accepted->answer, accepted->remote_id, accepted->model,
                                        service.serviceId, service.baseUrl, service.protocol);
  // The lambda gives a failed lock a place to return to, so it ends up in the status and can be
  // reported. It also releases the database when the write is done, before the registration below.
  Status stored = [&]() -> Status {
    auto history = VL_TRY(lock_history_database(access.databases));
    return write_task(*history, task, session.user.id);
  }();
  // The service has accepted the job by now, so the remote id is written out before the caller
  // gets the error; otherwise it would be lost.
  if (!stored) {
    report_unstored_task(accepted->remote_id, service.serviceId, service.baseUrl, stored.error());
    return fail(std::move(stored).error());
  }
  if (service.protocol == protocol::kSeedanceVideo) {
    // The platform can then keep the result while the program is closed; the submission stands either way.
    if (Status registered = register_offline_video_delivery(access, task, service.baseUrl, key, session); !registered) {
      std::fputs(("Velmora offline video registration deferred: " + app_error_text(registered.error()) + "\n").c_str(),
                 stderr);
    }
  }
  return task;
}

}  // namespace velmora
