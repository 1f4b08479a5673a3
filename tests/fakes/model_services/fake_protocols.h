#pragma once

// The answers of the fake model services, one per protocol route, as a function of what the services know.
// Kept apart from the server so the scripting and the protocols can each be read on their own.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "fakes/model_services/fake_image_protocols.h"
#include "fakes/model_services/fake_seedance_image.h"
#include "support/loopback_http_server.h"

namespace velmora::testing {

enum class FakeModelKind { Chat, Image, Video, Embedding };

struct FakeModel {
  std::string id;
  FakeModelKind kind = FakeModelKind::Chat;
};

inline constexpr std::string_view kFakeServiceKey = "sk-fake-model-services";

struct FakeServiceData {
  std::vector<std::string> keys{std::string(kFakeServiceKey)};
  std::vector<FakeModel> models = default_fake_models();
  std::string chat_answer = "OK";
  std::string transcript = "你好，欢迎来到演示。";  // the "text" of every audio transcription
  Json wallet = default_fake_wallet();
  Json token_usage = default_fake_token_usage();
  Json cost_log_rows = Json::array();
  std::map<std::string, Json> video_tasks;
  // Result files served keyless under ".../files/<name>", as a storage host would.
  std::map<std::string, std::shared_ptr<const std::string>, std::less<>> video_files;
  std::uint64_t submitted_video_tasks = 0;  // numbers the ids "video-task-<n>" of new tasks
  // A file of `video_files`: new Seedance video tasks are finished at once with its address (the demo's setting).
  std::optional<std::string> finished_video;
  std::map<std::string, Json> image_tasks;
  // Tasks the fake's own Seedance image endpoint made; answering polls changes them.
  mutable FakeImageTasks seedance_images;
  // The synchronous image protocols' answers and the relay runtime's image tasks.
  FakeImageProtocols image_protocols;

  static std::vector<FakeModel> default_fake_models();
  static Json default_fake_wallet();
  static Json default_fake_token_usage();
};

// A cost-log row as a relay writes it: the task id and charged quota inside "other", as JSON text.
Json fake_cost_log_row(std::string_view task_id, std::uint64_t quota);

// The protocol's own answer to a request (authentication included); a submitted task joins the data.
ScriptedResponse fake_protocol_answer(const RecordedRequest& request, FakeServiceData& data);

// A result file of `size` bytes of a repeating pattern, for large downloads.
std::shared_ptr<const std::string> fake_video_bytes(std::size_t size);

}  // namespace velmora::testing
