#pragma once

// The Seedance image task as the fake serves it: a submit answers a task id, each poll of that task answers
// "in_progress" until the scripted number of polls has passed and then "completed" with a result address, and
// the result address serves the image in the scripted answer shape, with the scripted cost.

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/json.h"
#include "support/loopback_http_server.h"

namespace velmora::testing {

// How the completed answer points to the image.
enum class FakeImageResultShape {
  PngUrl,      // "result_url" is an address that answers the PNG
  DataUrl,     // "result_url" is a data URL of the PNG
  JsonBase64,  // "result_url" answers JSON with the Base64 at "/data/0/b64_json"
  JsonUrl,     // "result_url" answers JSON with the PNG's address at "/data/0/url"
};

struct FakeImageTasks {
  FakeImageResultShape shape = FakeImageResultShape::PngUrl;
  std::size_t polls_before_done = 1;
  std::optional<double> points;  // reported as "velmora_points" with the completed answer
  std::string image;             // the bytes served; a small PNG unless scripted
  // A task whose prompt holds one of these texts ends "FAILED" with a reason naming the text.
  std::vector<std::string> failing_prompts;
  std::size_t submitted = 0;
  std::map<std::string, std::size_t> polls;  // task id -> status answers given
  std::map<std::string, Json> submits;       // task id -> the submitted body

  static std::string default_image();
};

// The result route's path prefix (no key needed: results are public addresses).
inline constexpr std::string_view kFakeImageResultPrefix = "/fake-results/";

ScriptedResponse fake_seedance_image_submit(const RecordedRequest& request, FakeImageTasks& tasks);
// A task the fake made itself; none when the id is not one of them.
std::optional<ScriptedResponse> fake_seedance_image_status(const RecordedRequest& request, std::string_view task_id,
                                                           FakeImageTasks& tasks);
ScriptedResponse fake_seedance_image_result(const RecordedRequest& request, const FakeImageTasks& tasks);

// Applies {"shape": "png-url"|"data-url"|"json-base64"|"json-url", "pollsBeforeDone": n, "points": x,
// "failingPrompts": [text, ...]}.
void apply_fake_image_task_state(const Json& changes, FakeImageTasks& tasks);

}  // namespace velmora::testing
