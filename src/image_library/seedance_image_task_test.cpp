/*
 * Checks the Seedance image task at three levels: the request body for each model family, the
 * readers of the answers, and the whole submit, poll and fetch path against a fake service. The
 * fixture replaces the polling pause with a recorder, so the tests run without waiting and can
 * still check the intervals. The end-to-end tests script the fake's answers first, run a request,
 * and then inspect both the result and the requests the fake received.
 */
#include "image_library/seedance_image_task.h"

#include <gtest/gtest.h>

#include "fakes/model_services/fake_model_services.h"

namespace velmora {
namespace {

using testing::FakeImageResultShape;
using testing::FakeModelServices;
using testing::kFakeServiceKey;
using testing::ScriptedResponse;

// Gives either the written JSON or the error text, so that one table can hold accepted and refused
// inputs. The prompt has blanks around it to show that it is trimmed.
std::string payload(std::string_view model, std::vector<std::string> references, std::string_view size,
                    std::string_view resolution) {
  const auto body = seedance_image_request_payload(model, " a cat ", references, size, resolution);
  return body ? write_json(*body) : app_error_text(body.error());
}

// The expected bodies are compared as text, so they pin the member order as well as the values.
// Two cases break two rules at once or sit on a limit: the text-only model with a reference and
// "2k" must report the resolution, and fifteen references must fail against a maximum of fourteen.
TEST(SeedanceImagePayloadTest, FamiliesAndTheirRefusals) {
  struct Case {
    std::string model;
    std::vector<std::string> references;
    std::string size, resolution, expected;
  };
  const std::vector<std::string> one = {"https://files.test/a.png"};
  const Case cases[] = {
      {" seedream-4 ", {}, " ", "",
       R"({"metadata":{"output_format":"jpeg","resolution":"1k"},"model":"seedream-4","n":1,"prompt":"a cat","size":"auto"})"},
      {"seedream-4", one, "16:9", "2k",
       R"({"images":["https://files.test/a.png"],"metadata":{"output_format":"jpeg","resolution":"2k"},"model":"seedream-4","n":1,"prompt":"a cat","size":"16:9"})"},
      {"r/veveduda-image-g2-i2i", one, "AUTO", " 1K ",
       R"({"images":["https://files.test/a.png"],"metadata":{"resolution":"1K"},"model":"r/veveduda-image-g2-i2i","n":1,"prompt":"a cat"})"},
      {"veveduda-image-g2-t2i", {}, "16:9", "1k",
       R"({"metadata":{"ratio":"16:9","resolution":"1k"},"model":"veveduda-image-g2-t2i","n":1,"prompt":"a cat"})"},
      {"veveduda-image-g2-i2i", one, "1:1", "2K", "模型 veveduda-image-g2-i2i 仅支持 1K 画质；请将图像输出节点的画质改为 1K。"},
      {"veveduda-image-g2-t2i", one, "1:1", "2k", "模型 veveduda-image-g2-t2i 仅支持 1K 画质；请将图像输出节点的画质改为 1K。"},
      {"veveduda-image-g2-t2i", one, "1:1", "1k",
       "模型 zhenzhen-image-g2-t2i 仅支持文生图，不能接入参考图；请移除参考图或在图像输出节点改用图生图模型。"},
      {"flux-3-image", one, "", "1.5K",
       R"({"aspect_ratio":"auto","images":["https://files.test/a.png"],"model":"flux-3-image","n":1,"prompt":"a cat","resolution":"1.5k"})"},
      {"flux-3-image", {}, "1:1", "3k", "flux-3-image 画质仅支持 768sq、1K、1.5K、2K、4K。"},
      {"flux-3-image", {"data:image/png;base64,AAAA"}, "1:1", "1k",
       "flux-3-image 参考图必须上传为公开 HTTP(S) 地址，不支持 Base64 或本机路径。"},
      {"flux-3-image", {"/home/u/a.png"}, "1:1", "1k",
       "flux-3-image 参考图必须上传为公开 HTTP(S) 地址，不支持 Base64 或本机路径。"},
      {"seedream-4", std::vector<std::string>(15, "https://f.test/a"), "1:1", "1k",
       "图片生成最多支持 14 张参考图；当前接入了 15 张，请移除多余素材后重试。"},
  };
  for (const Case& c : cases) EXPECT_EQ(payload(c.model, c.references, c.size, c.resolution), c.expected) << c.model;
}

// Covers numeric and padded ids, the default status, the mapping of provider words to the
// canonical statuses, and text that is present but unusable.
TEST(SeedanceImageReadersTest, TheFirstPresentPointerDecides) {
  const auto read = [](std::string_view text) { return *parse_json(text); };
  EXPECT_EQ(seedance_image_task_id(read(R"({"task_id":42})")), "42");
  EXPECT_EQ(seedance_image_task_id(read(R"({"data":{"task_id":" t-1 "}})")), "t-1");
  // The null at the first pointer hides the usable id further down.
  EXPECT_EQ(seedance_image_task_id(read(R"({"task_id":null,"data":{"id":"t-2"}})")), std::nullopt);
  EXPECT_EQ(seedance_image_task_status(read(R"({})")), "in_progress");
  EXPECT_EQ(seedance_image_task_status(read(R"({"data":{"status":"SUCCEEDED"}})")), "completed");
  EXPECT_EQ(seedance_image_task_status(read(R"({"status":"expired"})")), "failed");
  EXPECT_EQ(seedance_image_task_status(read(R"({"status":"cancelled"})")), "failed");
  EXPECT_EQ(seedance_image_failure_reason(read(R"({"data":{"fail_reason":" 违规内容 "}})")), "违规内容");
  // An object in fail_reason hides the later message in the same way.
  EXPECT_EQ(seedance_image_failure_reason(read(R"({"data":{"fail_reason":{"code":1}},"message":"m"})")), std::nullopt);
  EXPECT_EQ(seedance_image_result_url(read(R"({"data":{"content":{"image_urls":["https://r/a.png"]}}})")),
            "https://r/a.png");
}

// Owns the fake service and a real HTTP client, so the requests are actually sent and can be read
// back from the fake.
class SeedanceImageTaskTest : public ::testing::Test {
 protected:
  // The sleeper notes the pause and returns true at once, which lets the poll loop go on without
  // delay. Tests of the timeout pass a small limit.
  Result<GeneratedImage> request(std::size_t max_polls = 120) {
    const SeedanceImageRequest input{fake_.base_url(), std::string(kFakeServiceKey), std::string("image"),
                                     "seedream-4", "a red fox", {}, "1:1", "1k"};
    return request_seedance_image(*client_, input, TaskPolling{[&](std::chrono::milliseconds pause) {
                                    pauses_.push_back(pause);
                                    return true;
                                  },
                                                               max_polls});
  }

  std::unique_ptr<HttpClient> client_ = HttpClient::create().value();
  FakeModelServices fake_;
  std::vector<std::chrono::milliseconds> pauses_;
};

// The four shapes differ in how the fake hands over the image; the bytes, cost and pauses must
// come out the same for each.
TEST_F(SeedanceImageTaskTest, PollsUntilCompletedThenFetchesEachResultShape) {
  for (const auto shape : {FakeImageResultShape::PngUrl, FakeImageResultShape::DataUrl,
                           FakeImageResultShape::JsonBase64, FakeImageResultShape::JsonUrl}) {
    fake_.script_seedance_images(shape, 2, 12.5);
    // The recorder is shared by the whole loop, so pauses of the previous shape would spoil the
    // count below.
    pauses_.clear();
    const auto image = request();
    ASSERT_TRUE(image) << app_error_text(image.error());
    EXPECT_EQ(image->bytes, testing::FakeImageTasks::default_image());
    EXPECT_EQ(image->cost_currency, "POINTS");
    EXPECT_EQ(image->cost_amount, 12.5);
    EXPECT_TRUE(image->remote_id && image->remote_id->starts_with("fake-image-"));
    // Two unfinished answers make two pauses of the default 3 seconds; the third poll finds the
    // task completed and returns without pausing.
    EXPECT_EQ(pauses_, (std::vector<std::chrono::milliseconds>(2, std::chrono::seconds(3))));
  }
  const auto submit = fake_.requests_to("/v1/image/generations");
  ASSERT_FALSE(submit.empty());
  EXPECT_EQ(submit[0].header("authorization"), "Bearer " + std::string(kFakeServiceKey));
  EXPECT_EQ(submit[0].header("x-velmora-capability"), "image");
  // Results are fetched from the fake's own origin, and still without the key: only the API requests carry it.
  for (const auto& sent : fake_.requests()) {
    // The path tells result fetches from API requests, and the key must be present exactly when
    // the request is not a fetch.
    const bool result_fetch = sent.path().starts_with(testing::kFakeImageResultPrefix);
    EXPECT_EQ(sent.header("authorization").has_value(), !result_fetch) << sent.target;
  }
}

// In the first two parts the queued POST answer supplies the task id, and set_image_task then
// decides what polling that id returns. The reason given by the service replaces the fixed failure
// text, trimmed.
TEST_F(SeedanceImageTaskTest, FailuresAndTimeOut) {
  fake_.enqueue("POST", "/v1/image/generations", ScriptedResponse{200, {}, R"({"task_id":"t-f"})"});
  fake_.set_image_task("t-f", Json{{"data", {{"status", "failed"}, {"fail_reason", " 内容违规 "}}}});
  EXPECT_EQ(app_error_text(request().error()), "内容违规");

  // The task stays queued, so the limit of 4 is used up: exactly four polls are sent before the
  // timeout is reported.
  fake_.enqueue("POST", "/v1/image/generations", ScriptedResponse{200, {}, R"({"task_id":"t-q"})"});
  fake_.set_image_task("t-q", Json{{"status", "queued"}});
  EXPECT_EQ(app_error_text(request(4).error()), "图像生成等待超时；任务可能仍在服务端运行，请稍后重试。");
  EXPECT_EQ(fake_.requests_to("/v1/image/generations/t-q").size(), 4u);

  // A successful submit without an id is an error of its own, since there is nothing to poll.
  fake_.enqueue("POST", "/v1/image/generations", ScriptedResponse{200, {}, R"({"data":{}})"});
  EXPECT_EQ(app_error_text(request().error()), "图像任务已提交，但响应中没有任务 ID。");
}

// The slashes, question mark and equals sign of the id must arrive percent-encoded, so that it
// adds neither path segments nor a query to the address.
TEST_F(SeedanceImageTaskTest, AHostileTaskIdStaysOneSegmentOfThePollingAddress) {
  fake_.enqueue("POST", "/v1/image/generations", ScriptedResponse{200, {}, R"({"task_id":"../../files/x?y=1"})"});
  EXPECT_FALSE(request());
  const auto sent = fake_.requests();
  // One submit and one poll: the first poll of this id already fails, and the loop does not repeat
  // it.
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[1].target, "/v1/image/generations/..%2F..%2Ffiles%2Fx%3Fy%3D1");
}

TEST_F(SeedanceImageTaskTest, ACancelledPauseEndsThePollAtOnce) {
  fake_.script_seedance_images(FakeImageResultShape::PngUrl, 100);
  // Cancelled before the request starts, so the first pause returns false. The fake has far more
  // unfinished answers scripted than are used, which leaves the pause as the reason for stopping.
  CancellableWait stopping;
  stopping.cancel();
  const SeedanceImageRequest input{fake_.url(""), std::string(kFakeServiceKey), std::nullopt, "m", "p", {}, "", ""};
  const auto image = request_seedance_image(
      *client_, input, TaskPolling{[&](std::chrono::milliseconds pause) { return stopping.wait_for(pause); }});
  EXPECT_EQ(app_error_text(image.error()), "程序正在退出，已停止等待图像任务。");
  // The poll comes before the pause, so one poll is still sent.
  EXPECT_EQ(fake_.requests_to("/v1/image/generations/fake-image-1").size(), 1u);
}

}  // namespace
}  // namespace velmora
