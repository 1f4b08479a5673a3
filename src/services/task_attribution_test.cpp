/*
 * Checks which service, address and protocol a stored video task or image work is tied to, and
 * when an answer is refused. The tests share one set of settings and build each record from only
 * the fields that matter to the case. Answers and refusals are both reduced to a string, so one
 * table can hold the two kinds of outcome. Several rows differ only in whether a field is absent,
 * blank or in conflict with the settings, because these lead to different rules.
 */
#include "services/task_attribution.h"

#include <gtest/gtest.h>

#include "records/image_work.h"
#include "records/settings.h"
#include "records/video_task.h"

namespace velmora {
namespace {

using Text = std::optional<std::string>;

ApiServiceProfile service(std::string id, std::string base_url, std::string protocol) {
  return {.id = id, .name = id, .baseUrl = std::move(base_url), .protocol = std::move(protocol)};
}

AiModelRecord record(std::string id, std::string category, std::string service_id, std::string model_id) {
  AiModelRecord out;
  out.id = std::move(id);
  // The category is copied here and moved on the next line; swapping the two would leave
  // serviceKind with a moved-from string.
  out.serviceKind = category;
  out.category = std::move(category);
  out.serviceId = std::move(service_id);
  out.modelId = std::move(model_id);
  return out;
}

// The tables rely on how these addresses reduce to roots. The twins differ only in a trailing "/"
// or "/v1" and so share one root, which makes that address ambiguous. The managed services share a
// relay address but stand in different lists, so they never compete. Each library record points at
// a service whose root is unique in its list.
AppSettings settings_with_services() {
  AppSettings settings;
  settings.providerMode = "custom";
  settings.videoApiServices = {
      service("video-a", "https://video.example", "seedance-video"),
      service("video-auto", "https://auto.example/v1", "auto-video"),
      service("twin-1", "https://shared.example/", "seedance-video"),
      service("twin-2", "https://shared.example/v1", "seedance-video"),
      service("velmora-default-video", "https://relay.example/velmora-api", "auto-video"),
      service("video-blank-protocol", "https://blank.example", ""),
  };
  settings.imageApiServices = {
      service("image-a", "https://image.example/v1/", "openai-image"),
      service("velmora-default-image", "https://relay.example/velmora-api", "auto-image"),
      service("image-twin-1", "https://shared-image.example", "openai-image"),
      service("image-twin-2", "https://shared-image.example/", "seedance-image"),
  };
  settings.modelLibrary = {record("rec-a", "video", "video-a", "seedance-2.0"),
                           record("rec-auto", "video", "video-auto", "veo-3"),
                           record("rec-img", "image", "image-a", "gpt-image-1")};
  return settings;
}

// An empty argument leaves the field absent, while a string of spaces makes it present but blank.
// The address rules treat these differently, so the choice between them is part of a case.
VideoTask stored_task(Text service_id, Text base_url, Text record_id = {}, Text protocol = {},
                      std::string model = "seedance-2.0") {
  VideoTask task;
  task.id = "task-1";
  task.model = std::move(model);
  task.apiServiceId = std::move(service_id);
  task.apiBaseUrl = std::move(base_url);
  task.apiProtocol = std::move(protocol);
  task.parameters.modelRecordId = std::move(record_id);
  return task;
}

// Service id and address are plain strings here, so "" stands for a missing value; only the record
// id can be truly absent.
ImageWork stored_work(std::string service_id, std::string base_url, Text record_id = {}) {
  ImageWork work;
  work.id = "work-1";
  work.model = "gpt-image-1";
  work.apiServiceId = std::move(service_id);
  work.apiBaseUrl = std::move(base_url);
  work.modelRecordId = std::move(record_id);
  return work;
}

// The answer, or the refusal's sentence.
template <class T>
std::string outcome(const Result<T>& result) {
  return result ? *result : std::string(result.error().message());
}

// Complete sentences are compared because several refusals are alike, and a case should pass only
// when the intended rule refused.
const std::string kNoAttribution = "该历史任务缺少 API 服务归属，无法安全选择对应密钥。";
const std::string kAddressGone = "该历史任务的 API 地址已不在服务列表中，无法安全选择对应密钥。";
const std::string kAddressAmbiguous = "该历史任务的 API 地址对应多个服务，无法安全判断应使用哪个密钥。";
const std::string kServiceRemoved = "该视频任务绑定的 API 服务已被移除，已拒绝发送服务密钥。";
const std::string kAddressChanged = "该视频任务保存的 API 地址与当前服务配置不一致，已拒绝发送服务密钥。";
const std::string kNoServiceInfo = "该历史任务缺少创建时的 API 服务信息，已停止跨服务查询以避免关联到错误任务。";

// The name is printed when a row fails, which is what identifies it within the table.
struct TaskCase {
  std::string name;
  VideoTask task;
  std::string expected;  // the answer or the refusal
};

TEST(VideoTaskApiServiceId, SavedIdThenLibraryRecordThenUniqueRoot) {
  const AppSettings settings = settings_with_services();
  const std::vector<TaskCase> cases = {
      {"saved id, trimmed, not looked up", stored_task(" removed-service ", {}), "removed-service"},
      {"saved id with a control character", stored_task("bad\x01id", {}), "API 服务 ID 无效。"},
      {"record alone", stored_task({}, {}, "rec-a"), "video-a"},
      {"record agreeing with the saved root", stored_task({}, "https://video.example/v1/", "rec-a"), "video-a"},
      {"record disagreeing: the address decides", stored_task({}, "https://auto.example", "rec-a"), "video-auto"},
      {"record with a blank saved address", stored_task({}, "  ", "rec-a"), kNoAttribution},
      {"unknown record: the address decides", stored_task({}, "https://video.example/", "rec-gone"), "video-a"},
      {"address shared by two services", stored_task({}, "https://shared.example/v1/"), kAddressAmbiguous},
      {"address of no service", stored_task({}, "https://gone.example"), kAddressGone},
      {"nothing saved", stored_task({}, {}), kNoAttribution},
  };
  for (const auto& c : cases) EXPECT_EQ(outcome(video_task_api_service_id(settings, c.task)), c.expected) << c.name;
}

TEST(VideoTaskApiBaseUrl, SavedRootMustStillMatchItsService) {
  const AppSettings settings = settings_with_services();
  // For the managed service the part from "/_feature/" on is cut before comparing, yet the
  // returned address keeps it. On the user's own service nothing is cut, so the same tail counts
  // as a changed address. An address without an id is returned without consulting the list, and an
  // unknown record passes on the refusal of the model lookup.
  const std::vector<TaskCase> cases = {
      {"service URL plus /v1/", stored_task("video-a", "https://video.example/v1/"), "https://video.example"},
      {"service pointed elsewhere", stored_task("video-a", "https://old-host.example"), kAddressChanged},
      {"service deleted", stored_task("deleted", "https://video.example"), kServiceRemoved},
      {"managed task keeps its feature path",
       stored_task("velmora-default-video", "https://relay.example/velmora-api/_feature/video.generate"),
       "https://relay.example/velmora-api/_feature/video.generate"},
      {"feature path on an own service", stored_task("video-a", "https://video.example/_feature/video.generate"),
       kAddressChanged},
      {"id without an address snapshot", stored_task(" video-a ", " "),
       "视频任务绑定了 API 服务“video-a”，但缺少创建时的 API 地址快照，已拒绝发送服务密钥。"},
      {"address without id", stored_task({}, "https://anything.example/v1"), "https://anything.example"},
      {"only a record", stored_task({}, {}, "rec-auto"), "https://auto.example"},
      {"only an unknown record", stored_task({}, {}, "rec-gone"), "所选模型已不在模型库中，请重新选择模型后再试。"},
      {"nothing saved", stored_task({}, {}), kNoServiceInfo},
  };
  for (const auto& c : cases) EXPECT_EQ(outcome(video_task_api_base_url(settings, c.task)), c.expected) << c.name;
}

TEST(VideoTaskApiEndpoint, ServiceIdIsDecidedFirst) {
  const AppSettings settings = settings_with_services();
  // No id is saved, so the service is found through the root, and the same root becomes the second
  // half of the endpoint.
  const auto endpoint = video_task_api_endpoint(settings, stored_task({}, "https://video.example/v1"));
  ASSERT_TRUE(endpoint);
  EXPECT_EQ(*endpoint, (ApiServiceEndpoint{"video-a", "https://video.example"}));
  // The root alone would be accepted; the ambiguous service is refused first.
  const auto ambiguous = video_task_api_endpoint(settings, stored_task({}, "https://shared.example"));
  ASSERT_FALSE(ambiguous);
  EXPECT_EQ(ambiguous.error().message(), kAddressAmbiguous);
  // The address step would refuse this task with kNoServiceInfo; getting kNoAttribution shows that
  // the id step ran first and ended the call.
  EXPECT_EQ(video_task_api_endpoint(settings, stored_task({}, {})).error().message(), kNoAttribution);
}

TEST(VideoTaskApiProtocol, SavedProtocolOrTheServicesProtocol) {
  const AppSettings settings = settings_with_services();
  // A saved protocol must be one of the concrete video protocols, and the task must also yield a
  // full endpoint, so a deleted service refuses even a supported protocol. Without a saved
  // protocol only the service id is needed, which is why "video-auto" works with no address. Its
  // automatic protocol is then resolved from the model: "veo-3.1" gives "gemini-veo" and "kling"
  // gives "seedance-video".
  const std::vector<TaskCase> cases = {
      {"saved and attributed", stored_task("video-a", "https://video.example", {}, "gemini-veo"), "gemini-veo"},
      {"saved with spaces", stored_task("video-a", "https://video.example", {}, " seedance-video "), "seedance-video"},
      {"saved automatic protocol", stored_task("video-a", "https://video.example", {}, "auto-video"),
       "该视频任务保存了不支持的接口协议。"},
      {"saved protocol of another category", stored_task("video-a", "https://video.example", {}, "openai-chat"),
       "该视频任务保存了不支持的接口协议。"},
      {"saved protocol, service deleted", stored_task("deleted", "https://video.example", {}, "vizuvo-video"),
       kServiceRemoved},
      {"automatic service, veo model", stored_task("video-auto", {}, {}, {}, "veo-3.1"), "gemini-veo"},
      {"automatic service, other model", stored_task("video-auto", {}, {}, {}, "kling"), "seedance-video"},
      {"concrete service protocol", stored_task({}, "https://video.example"), "seedance-video"},
      {"empty service protocol", stored_task("video-blank-protocol", {}), ""},
      {"service gone", stored_task("deleted", {}), "无法识别该视频任务使用的接口协议。"},
      {"nothing saved", stored_task({}, {}), kNoAttribution},
  };
  for (const auto& c : cases) EXPECT_EQ(outcome(video_task_api_protocol(settings, c.task)), c.expected) << c.name;
}

// Unlike the id lookup for video tasks, a saved image id is not enough by itself: the service must
// still be configured and the saved address must have the same root.
TEST(ImageWorkApiServiceId, AttributesOnlyWhenCertain) {
  const AppSettings settings = settings_with_services();
  const std::string gone = "图像作品的 API 地址已不在服务列表中，无法安全选择对应密钥。";
  const std::string ambiguous = "图像作品的 API 地址对应多个服务，无法安全判断应使用哪个密钥。";
  const std::string changed = "该图像作品保存的 API 地址与当前服务配置不一致，已拒绝发送服务密钥。";
  struct Case {
    std::string name;
    ImageWork work;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"saved id and matching root", stored_work("image-a", "https://image.example"), "image-a"},
      {"saved id with spaces", stored_work(" image-a ", "https://image.example/v1"), "image-a"},
      {"saved id of a removed service", stored_work("removed", "https://image.example"),
       "该图像作品绑定的 API 服务已被移除，已拒绝发送服务密钥。"},
      {"saved id without an address", stored_work("image-a", " "),
       "该图像作品缺少创建时的 API 地址快照，已拒绝发送服务密钥。"},
      {"saved id, address changed", stored_work("image-a", "https://elsewhere.example"), changed},
      {"managed work with its feature path",
       stored_work("velmora-default-image", "https://relay.example/velmora-api/_feature/image.generate"),
       "velmora-default-image"},
      {"feature path on an own service", stored_work("image-a", "https://image.example/_feature/image.generate"),
       changed},
      {"record without an address", stored_work("", "", "rec-img"), "image-a"},
      {"record disagreeing: the address decides", stored_work("", "https://shared-image.example", "rec-img"),
       ambiguous},
      {"address only", stored_work("", "https://image.example/v1"), "image-a"},
      {"nothing saved", stored_work("", ""), gone},
      {"unknown record, unknown address", stored_work("", "https://gone.example", "rec-gone"), gone},
  };
  for (const auto& c : cases) EXPECT_EQ(outcome(image_work_api_service_id(settings, c.work)), c.expected) << c.name;
}

}  // namespace
}  // namespace velmora
