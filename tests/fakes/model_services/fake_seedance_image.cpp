/*
 * Plays an image service that works by tasks: a submission is stored under a new id, polls report
 * progress until a set count is reached, and then give a failure or the address of a picture,
 * which a last request downloads. All steps share one FakeImageTasks, whose settings are read
 * afresh on each call, so changing the result shape between a poll and the download changes what
 * the download returns. Tests steer those settings through apply_fake_image_task_state.
 */
#include "fakes/model_services/fake_seedance_image.h"

#include "imaging/base64.h"
#include "imaging/image_codec.h"

namespace velmora::testing {
namespace {

ScriptedResponse json_reply(int status, const Json& body) {
  return ScriptedResponse{status, {{"Content-Type", "application/json"}}, write_json(body)};
}

std::string own_base_url(const RecordedRequest& request) {
  return "http://" + request.header("host").value_or("127.0.0.1");
}

std::string result_address(const RecordedRequest& request, const std::string& id, std::string_view extension) {
  return own_base_url(request) + std::string(kFakeImageResultPrefix) + id + std::string(extension);
}

}  // namespace

// The picture is encoded on the first call only; later calls return copies of the same PNG.
std::string FakeImageTasks::default_image() {
  static const std::string png = *encode_png(filled_image(64, 48, 0x3366ccff, ColourType::Rgb));
  return png;
}

ScriptedResponse fake_seedance_image_submit(const RecordedRequest& request, FakeImageTasks& tasks) {
  auto body = parse_json(request.body);
  if (!body || !body->is_object() || !body->contains("prompt")) {
    return json_reply(400, Json{{"error", {{"message", "prompt is required"}, {"type", "invalid_request_error"}}}});
  }
  const std::string id = "fake-image-" + std::to_string(++tasks.submitted);
  tasks.submits[id] = std::move(*body);
  // The entry in polls is what makes the id known to the status call, so it has to be written
  // together with the stored body.
  tasks.polls[id] = 0;
  return json_reply(200, Json{{"task_id", id}, {"status", "queued"}});
}

// None means the id was not made by the submit function, which lets the caller look elsewhere
// before it answers 404.
std::optional<ScriptedResponse> fake_seedance_image_status(const RecordedRequest& request, std::string_view task_id,
                                                           FakeImageTasks& tasks) {
  const auto task = tasks.polls.find(std::string(task_id));
  if (task == tasks.polls.end()) return std::nullopt;
  // Compares the count before raising it: with polls_before_done at 2, the polls that see 0 and 1
  // are in progress and the third goes on to the result. With 0 the first poll already finishes.
  if (task->second++ < tasks.polls_before_done) {
    return json_reply(200, Json{{"data", {{"task_id", task->first}, {"status", "in_progress"}}}});
  }
  const Json& submitted = tasks.submits[task->first];
  const std::string prompt = submitted.value("prompt", std::string());
  // A failure shows only after the waiting polls, and still with HTTP 200. The text may stand
  // anywhere in the prompt, and the first match in the list is the one named in the reason.
  for (const std::string& failing : tasks.failing_prompts) {
    if (prompt.find(failing) != std::string::npos) {
      return json_reply(200, Json{{"data",
                                   {{"task_id", task->first},
                                    {"status", "FAILED"},
                                    {"fail_reason", "内容审核未通过：" + failing}}}});
    }
  }
  const std::string image = tasks.image.empty() ? FakeImageTasks::default_image() : tasks.image;
  std::string url;
  switch (tasks.shape) {
    case FakeImageResultShape::PngUrl: url = result_address(request, task->first, ".png"); break;
    case FakeImageResultShape::DataUrl: url = data_url("image/png", image); break;
    case FakeImageResultShape::JsonBase64:
    // Both JSON shapes give the same address; which of the two documents comes back is decided at
    // download.
    case FakeImageResultShape::JsonUrl: url = result_address(request, task->first, ".json"); break;
  }
  Json answer{{"data", {{"task_id", task->first}, {"status", "SUCCEEDED"}, {"result_url", url}}}};
  if (tasks.points) answer["velmora_points"] = {{"amount", *tasks.points}};
  return json_reply(200, answer);
}

ScriptedResponse fake_seedance_image_result(const RecordedRequest& request, const FakeImageTasks& tasks) {
  const std::string image = tasks.image.empty() ? FakeImageTasks::default_image() : tasks.image;
  // Cutting by length relies on the caller having checked that the path starts with the prefix.
  // The id in the name is not looked up; the extension alone decides.
  const std::string name = request.path().substr(kFakeImageResultPrefix.size());
  if (name.ends_with(".png")) return ScriptedResponse{200, {{"Content-Type", "image/png"}}, image};
  if (!name.ends_with(".json")) return json_reply(404, Json{{"error", {{"message", "no such result"}}}});
  if (tasks.shape == FakeImageResultShape::JsonUrl) {
    // Drops the 5 characters of ".json", so "fake-image-1.json" leads to "fake-image-1.png" and
    // the client needs one more download.
    const std::string png = result_address(request, name.substr(0, name.size() - 5), ".png");
    return json_reply(200, Json{{"data", Json::array({Json{{"url", png}}})}});
  }
  return json_reply(200, Json{{"data", Json::array({Json{{"b64_json", base64_encode(image)}}})}});
}

// Changes only the settings that are present with the expected type; the rest keep their values. A
// null "points" therefore does not clear an earlier amount.
void apply_fake_image_task_state(const Json& changes, FakeImageTasks& tasks) {
  if (const auto shape = changes.find("shape"); shape != changes.end() && shape->is_string()) {
    const std::string word = shape->get<std::string>();
    // An unknown word selects the PNG address instead of keeping the current shape.
    tasks.shape = word == "data-url"      ? FakeImageResultShape::DataUrl
                  : word == "json-base64" ? FakeImageResultShape::JsonBase64
                  : word == "json-url"    ? FakeImageResultShape::JsonUrl
                                          : FakeImageResultShape::PngUrl;
  }
  // Negative and fractional numbers fail this test and are ignored.
  if (const auto polls = changes.find("pollsBeforeDone"); polls != changes.end() && polls->is_number_unsigned()) {
    tasks.polls_before_done = polls->get<std::size_t>();
  }
  if (const auto points = changes.find("points"); points != changes.end() && points->is_number()) {
    tasks.points = points->get<double>();
  }
  if (const auto failing = changes.find("failingPrompts"); failing != changes.end() && failing->is_array()) {
    // The new list replaces the old one, so an empty array makes all prompts succeed again.
    tasks.failing_prompts.clear();
    for (const Json& text : *failing) {
      if (text.is_string()) tasks.failing_prompts.push_back(text.get<std::string>());
    }
  }
}

}  // namespace velmora::testing
