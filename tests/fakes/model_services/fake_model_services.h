#pragma once

// A loopback fake of the model services the program talks to: OpenAI-style chat, Responses, Anthropic
// Messages, Gemini generateContent, the model lists of each (and VizuVO's skill lists), Felo search, the relay
// wallet, token-usage and cost-log endpoints, the Seedance video submissions (Wan 3.0 path included) and task
// look-ups, Veo's long-running predictions and their operations, VizuVO's generations and task look-ups, keyless result-file downloads, the image task look-ups, the OpenAI-style, Gemini and relay-runtime image
// requests, and the two reference upload endpoints (a
// service's "/v1/files/upload" and the VizuVO relay's "/v1/files"). One server on 127.0.0.1
// answers every protocol; base URLs may carry any path prefix in front of the protocol's own path.
//
// Each route checks the key in the header its protocol uses (a wrong or missing key gets 401), records every
// request (method, path, headers, body) so a test can prove where a key went, and can be scripted: queued answers
// for one method and path first, then a standing answer, then the protocol's own answer. A scripted answer may
// also be delayed, or delivered not at all or cut short (see Delivery). Requests under
// "/__fake/" steer the fake from another process (see model_services_main.cpp) and are not recorded.

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "fakes/model_services/fake_protocols.h"
#include "support/loopback_http_server.h"

namespace velmora::testing {

class FakeModelServices {
 public:
  FakeModelServices();  // listens at once; throws std::runtime_error when it cannot
  FakeModelServices(const FakeModelServices&) = delete;
  FakeModelServices& operator=(const FakeModelServices&) = delete;

  std::string base_url() const { return server_.base_url(); }  // "http://127.0.0.1:<port>"
  std::string url(std::string_view path) const { return server_.url(path); }
  std::string host_and_port() const;  // "127.0.0.1:<port>"

  // ---- what the services know ----
  void set_accepted_keys(std::vector<std::string> keys);
  void set_models(std::vector<FakeModel> models);
  void set_chat_answer(std::string text);  // also the Felo search answer
  void set_transcript(std::string text);   // what "/v1/audio/transcriptions" recognises in any upload
  void set_wallet(Json answer);            // whole body of "/api/usage/wallet/"
  void set_token_usage(Json answer);       // whole body of "/api/usage/token/"
  // One row of the cost log, with the relay's task id and the quota it charged inside "other" as JSON text.
  void add_cost(std::string_view task_id, std::uint64_t quota);
  void add_cost_log_row(Json row);  // a raw element of the cost log's "data"
  void set_video_task(std::string id, Json answer);
  void set_image_task(std::string id, Json answer);
  // A result file served keyless at `video_file_url(name)`.
  void set_video_file(std::string name, std::shared_ptr<const std::string> bytes);
  std::string video_file_url(std::string_view name) const { return url("/files/" + std::string(name)); }
  // Every Seedance video task submitted from now on is finished at once with the file `name` (see set_video_file).
  void finish_video_tasks_with(std::string name);
  // The fake's own Seedance image tasks: answer shape, polls before completion, points, image bytes.
  void script_seedance_images(FakeImageResultShape shape, std::size_t polls_before_done = 1,
                              std::optional<double> points = std::nullopt, std::string image = {});
  // Seedance image tasks whose prompt holds one of these texts fail.
  void fail_seedance_images_with_prompts(std::vector<std::string> texts);
  // The synchronous image protocols and the relay runtime's image tasks, scripted as the control API's
  // "imageProtocols" state (see fake_image_protocols.h), and the image they serve.
  void script_image_protocols(const Json& changes);
  void set_protocol_image(std::string image);
  // The bodies submitted to the Seedance image endpoint, in order.
  std::vector<Json> seedance_image_submits() const;
  // Every answer the protocols give themselves waits this long (scripted answers carry their own delay).
  void set_answer_delay(std::chrono::milliseconds delay);

  // ---- scripts, keyed by method and exact path (the query is ignored) ----
  void enqueue(std::string_view method, std::string_view path, ScriptedResponse response);
  void set_route(std::string_view method, std::string_view path, ScriptedResponse response);

  // Back to the state of a new fake; the request log stays.
  void reset();

  std::vector<RecordedRequest> requests() const;
  std::vector<RecordedRequest> requests_to(std::string_view path) const;

  // The JSON of one recorded request, as the control API lists it.
  static Json request_json(const RecordedRequest& request);

 private:
  struct Scripts {
    std::vector<ScriptedResponse> queued;
    std::optional<ScriptedResponse> standing;
  };

  ScriptedResponse answer(const RecordedRequest& request);
  ScriptedResponse control_answer(const RecordedRequest& request);
  void apply_control_state(const Json& changes);

  mutable std::mutex mutex_;
  FakeServiceData data_;
  std::chrono::milliseconds delay_{0};
  std::map<std::string, Scripts> scripts_;  // keyed "<METHOD> <path>"
  // Declared last: it is stopped first, so no answer runs while the state above goes away.
  LoopbackHttpServer server_;
};

}  // namespace velmora::testing
