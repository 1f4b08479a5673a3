// The video commands as the page calls them, against the fake model services.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "support/model_services_fixture.h"

namespace velmora {
namespace {

using testing::kFakeServiceKey;

std::string plain_name(std::string_view text) { return std::string(text); }

class VideoCommandsTest : public testing::ModelServicesTest {
 protected:
  VideoCommandsTest() {
    store_settings([&](AppSettings& settings) {
      settings.providerMode = "custom";
      settings.videoApiServices = {on_fake("sd", "seedance-video")};
      settings.activeVideoApiServiceId = "sd";
      settings.outputDirectory = (folder_.path() / "works").string();
    });
    store_key("sd");
    state().file_name_rule = &plain_name;
    state().reference_uploader = [](const ReferenceUploadTarget& target, const MediaReference& reference) {
      return Result<std::string>("https://cdn.example/" + std::to_string(target.index) + "-" + reference.name);
    };
  }

  Json resolved(std::string_view name, const Json& arguments) {
    const CommandAnswer answer = caller_.call(name, write_json(arguments));
    EXPECT_TRUE(answer.resolved()) << name << ": " << answer.json;
    return answer.resolved() ? *parse_json(answer.json) : Json();
  }

  testing::TempFolder folder_{"velmora-video-commands"};
};

const Json kDraft = *parse_json(R"({"title":"猫","prompt":"一只猫在跳舞","references":[
    {"id":"r1","name":"cat.png","path":"/media/cat.png","kind":"image","size":3}],
  "parameters":{"mode":"i2v","model":"seedance-2.0-fast-i2v","tier":"fast","region":"domestic","seconds":"5",
    "resolution":"720p","ratio":"16:9","generateAudio":false,"seed":-1,"returnLastFrame":false}})");

TEST_F(VideoCommandsTest, SubmitThenQueryUntilTheVideoIsSaved) {
  const Json task = resolved("submit_video", Json{{"draft", kDraft}});
  EXPECT_EQ(task["remoteId"], "video-task-1");
  EXPECT_EQ(task["status"], "queued");
  const auto posted = fake_.requests_to("/v1/videos");
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(parse_json(posted[0].body).value()["images"], Json::array({"https://cdn.example/1-cat.png"}));
  EXPECT_EQ(posted[0].header("authorization"), "Bearer " + std::string(kFakeServiceKey));
  const auto events = caller_.events();
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back().first, "vl-upload-progress");
  EXPECT_EQ(events.back().second["stage"], "submitting");

  const std::string id = task["id"].get<std::string>();
  fake_.set_video_task("video-task-1", Json{{"status", "running"}, {"progress", 40}});
  const Json running = resolved("query_video_task", Json{{"id", id}});
  EXPECT_EQ(running["task"]["status"], "in_progress");
  EXPECT_EQ(running["justCompleted"], false);

  fake_.set_video_file("cat.mp4", std::make_shared<const std::string>("cat video"));
  fake_.set_video_task("video-task-1", Json{{"status", "completed"}, {"video_url", fake_.video_file_url("cat.mp4")}});
  const Json done = resolved("query_video_task", Json{{"id", id}});
  EXPECT_EQ(done["justCompleted"], true);
  const std::string path = done["task"]["outputPath"].get<std::string>();
  std::ifstream video(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << video.rdbuf();
  EXPECT_EQ(bytes.str(), "cat video");
  EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(path).parent_path() / "parameters.json"));

  const std::string copy = (folder_.path() / "copy").string();
  EXPECT_EQ(resolved("download_task_copy", Json{{"id", id}, {"destination", copy}}), copy + ".mp4");
}

TEST_F(VideoCommandsTest, RefusalsReachThePageAsText) {
  Json draft = kDraft;
  draft["references"] = Json::array();
  const CommandAnswer missing_image = caller_.call("submit_video", write_json(Json{{"draft", draft}}));
  EXPECT_EQ(missing_image.json, write_json(Json("图生视频需要至少一张首帧图片。")));
  const CommandAnswer unknown = caller_.call("query_video_task", R"({"id":"nope"})");
  EXPECT_FALSE(unknown.resolved());
  EXPECT_TRUE(fake_.requests_to("/v1/videos").empty());
}

}  // namespace
}  // namespace velmora
