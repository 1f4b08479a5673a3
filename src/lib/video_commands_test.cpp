// The video commands as the page calls them, against the fake model services over real HTTP, with real
// databases, real reference files going up through the media room's upload, and real result files: submission,
// the status query through to a saved video, and copies.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <thread>

#include "core/text.h"
#include "imaging/base64.h"
#include "imaging/image_codec.h"
#include "storage/task_store.h"
#include "support/image_fixtures.h"
#include "support/media_fixtures.h"
#include "support/model_services_fixture.h"

namespace velmora {
namespace {

using testing::kFakeServiceKey;
using testing::kSignedInUser;
using testing::RecordedRequest;
using testing::ScriptedResponse;

// The expected addresses of uploaded references are this prefix followed by the file name, so it
// has to match what the fake's upload route answers.
constexpr std::string_view kUploadedAt = "https://files.fake-model-services.test/uploads/";

// Reads in binary so that video bytes compare exactly. A file that can't be opened gives an empty
// string, so comparing with non-empty content also catches a missing file.
std::string file_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Baseline draft that the tests adjust. The model name ends in "t2v" whatever mode is passed in;
// submission is expected to derive the final name, so "multi" turns "seedance-2.0-fast-t2v" into
// "seedance-2.0-fast-multi".
GenerationDraft draft_in(std::string mode, std::vector<MediaReference> references = {}) {
  GenerationDraft draft;
  draft.title = "海边日落";
  draft.prompt = "两个人对话";
  draft.references = std::move(references);
  draft.parameters.mode = std::move(mode);
  draft.parameters.model = "seedance-2.0-fast-t2v";
  draft.parameters.tier = "fast";
  draft.parameters.region = "domestic";
  draft.parameters.seconds = "5";
  draft.parameters.resolution = "720p";
  draft.parameters.ratio = "16:9";
  draft.parameters.generateAudio = false;
  return draft;
}

// Sets up one custom video service on the fake server, with results going to a temporary folder.
// Tests act through the command helpers and then check three places: the answer, the requests the
// fake recorded, and the database or files left behind.
class VideoCommandsTest : public testing::ModelServicesTest {
 protected:
  // folder_ is declared at the end of the class, but members are built before the constructor body
  // runs, so its path is already usable here.
  VideoCommandsTest() {
    store_settings([&](AppSettings& settings) {
      settings.providerMode = "custom";
      settings.videoApiServices = {on_fake("sd", "seedance-video", "/v1")};
      settings.activeVideoApiServiceId = "sd";
      settings.outputDirectory = (folder_.path() / "works").string();
    });
    // The key is stored under the service's id, so this has to be the same "sd" as in the settings
    // above.
    store_key("sd");
  }

  // A real file for a reference: images are small PNG pictures, other kinds a few bytes.
  MediaReference media(std::string kind, std::string name) {
    const std::filesystem::path path = folder_.path() / "media" / name;
    std::filesystem::create_directories(path.parent_path());
    testing::write_text_file(path, kind == "image" ? encode_png(testing::pattern_image(8, 6)).value() : "bytes of " + name);
    MediaReference reference;
    // The name doubles as the reference id and as the end of the uploaded address, so references
    // in one draft need different names.
    reference.id = name;
    reference.name = name;
    reference.path = path.string();
    reference.kind = std::move(kind);
    // Taken from the file after it is written, so the declared size agrees with what an upload
    // reads.
    reference.size = std::filesystem::file_size(path);
    return reference;
  }

  // Runs a command that must succeed. The check is an EXPECT because a gtest ASSERT can't be used
  // in a function that returns a value; a rejected call is recorded as a failure and gives a null
  // Json.
  Json call(std::string_view command, const Json& arguments) {
    const CommandAnswer answer = caller_.call(command, write_json(arguments));
    EXPECT_TRUE(answer.resolved()) << command << ": " << answer.json;
    return answer.resolved() ? *parse_json(answer.json) : Json();
  }

  // The rejection text of a call that must fail.
  std::string refusal(std::string_view command, const Json& arguments) {
    // A rejection arrives as a JSON string, so it is parsed to get the bare text. If the call
    // resolves after all, the failure is recorded and an empty string comes back.
    const CommandAnswer answer = caller_.call(command, write_json(arguments));
    EXPECT_FALSE(answer.resolved()) << command << " resolved: " << answer.json;
    return answer.resolved() ? std::string() : parse_json(answer.json)->get<std::string>();
  }

  Json submit(const GenerationDraft& draft) { return call("submit_video", Json{{"draft", encode_json(draft)}}); }
  Json query(std::string_view id) { return call("query_video_task", Json{{"id", id}}); }
  Json copy(std::string_view id, std::string_view destination) {
    return call("download_task_copy", Json{{"id", id}, {"destination", destination}});
  }

  // Events pile up in the caller over the whole test, in the order they were emitted. A test that
  // submits twice has to compare counts or look at the last entry.
  std::vector<Json> upload_events() const {
    std::vector<Json> payloads;
    for (const auto& [name, payload] : caller_.events()) {
      if (name == "vl-upload-progress") payloads.push_back(payload);
    }
    return payloads;
  }

  // Looks at the newest request on the path, so after several submissions the earlier bodies are
  // not seen here.
  Json last_submitted_body(std::string_view path = "/v1/videos") {
    const auto requests = fake_.requests_to(path);
    EXPECT_FALSE(requests.empty());
    return requests.empty() ? Json() : *parse_json(requests.back().body);
  }

  // Reads the row straight from the database instead of trusting the command's answer. It is for
  // tasks that must exist; tests of a deleted task ask for has_value() themselves.
  VideoTask stored(std::string_view id) {
    return with_history([&](Database& db) { return get_task(db, id, kSignedInUser).value(); });
  }

  // A stored running task on the fake, as a submission leaves it.
  VideoTask running_task(std::string remote_id = "video-task-9") {
    // The id and creation time are fixed because the output folder name is built from them. It
    // also means that a second call in the same test replaces the same row, resetting the task to
    // queued, rather than adding another task.
    VideoTask task = testing::sample_task("3f2a9c1e-0000-4000-8000-000000000001", "2025-03-04T05:06:07.5+00:00");
    task.title = "海边日落";
    task.status = "queued";
    task.progress = 0;
    task.remoteId = std::move(remote_id);
    task.apiServiceId = "sd";
    task.apiBaseUrl = fake_.base_url();
    task.apiProtocol = "seedance-video";
    store_task(task, kSignedInUser);
    return task;
  }

  // Makes `id` on the fake the only active video service, with its key stored.
  void use_service(std::string id, std::string protocol, std::string_view path) {
    // The service list is replaced, not extended, so the "sd" service from the constructor is gone
    // afterwards. Call this before submitting, since a task records the service it was sent to.
    store_settings([&](AppSettings& settings) {
      settings.providerMode = "custom";
      settings.videoApiServices = {on_fake(id, protocol, path)};
      settings.activeVideoApiServiceId = id;
      settings.outputDirectory = (folder_.path() / "works").string();
    });
    store_key(id);
  }

  testing::TempFolder folder_{"velmora-video"};
};

// Follows a submission with one reference of each kind through the uploads, the posted body and
// the stored task.
TEST_F(VideoCommandsTest, SubmitUploadsEveryReferenceAndPostsTheSortedBodyWithTheKey) {
  const Json task = submit(draft_in("multi", {media("image", "a.png"), media("audio", "b.mp3"), media("video", "c.mp4")}));
  const auto requests = fake_.requests_to("/v1/videos");
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].header("authorization"), "Bearer " + std::string(kFakeServiceKey));
  const std::string at(kUploadedAt);
  // Compared as text, not as parsed JSON, so that key order and spacing are pinned too. Keys are
  // sorted at every level, which is why "type" comes after "image_url" but before "video_url",
  // while the content entries keep the order of the references. The draft sets no seed, and -1 is
  // what goes out.
  EXPECT_EQ(requests[0].body,
            R"({"metadata":{"content":[{"image_url":{"url":")" + at + R"(a.png"},"type":"image_url"},)"
            R"({"audio_url":{"url":")" + at + R"(b.mp3"},"type":"audio_url"},)"
            R"({"type":"video_url","video_url":{"url":")" + at + R"(c.mp4"}}],"generate_audio":false,)"
            R"("ratio":"16:9","resolution":"720p","return_last_frame":false,"seed":-1},)"
            R"("model":"seedance-2.0-fast-multi","prompt":"两个人对话","seconds":"5"})");
  // Each upload carried the key, the model and the capability.
  const auto uploads = fake_.requests_to("/v1/files/upload");
  ASSERT_EQ(uploads.size(), 3u);
  // The model header carries the name derived from the mode, not the one in the draft, so the name
  // has to be settled before the first upload starts.
  for (const RecordedRequest& upload : uploads) {
    EXPECT_EQ(upload.header("authorization"), "Bearer " + std::string(kFakeServiceKey));
    EXPECT_EQ(upload.header("x-velmora-model"), "seedance-2.0-fast-multi");
    EXPECT_EQ(upload.header("x-velmora-capability"), "video");
  }
  EXPECT_EQ(task["remoteId"], "video-task-1");
  EXPECT_EQ(task["status"], "queued");
  EXPECT_EQ(task["apiServiceId"], "sd");
  EXPECT_EQ(task["apiBaseUrl"], fake_.base_url());
  EXPECT_EQ(task["apiProtocol"], "seedance-video");
  // The answer must equal the stored row field by field, so the page and the database start from
  // the same task.
  EXPECT_EQ(encode_json(stored(task["id"].get<std::string>())), task);
}

// The reference order matters here: images 1 and 2 are neighbours and form a pair, while the video
// separates image 4 from them, so it goes up alone.
TEST_F(VideoCommandsTest, UploadsPairConsecutiveImagesAndAnnounceTheSubmissionLast) {
  submit(draft_in("t2v", {media("image", "1.png"), media("image", "2.png"), media("video", "3.mp4"),
                          media("image", "4.png")}));
  const std::vector<Json> events = upload_events();
  ASSERT_FALSE(events.empty());
  std::vector<std::uint64_t> uploading;
  for (const Json& event : events) {
    if (event["stage"] == "uploading") uploading.push_back(event["index"].get<std::uint64_t>());
    // The closing announcement is left out of this check because its full text, total included, is
    // compared below.
    if (event["stage"] != "submitting") {
      EXPECT_EQ(event["total"], 4);
    }
  }
  // The first two go up together, so their events may interleave; 3 and 4 follow in order.
  ASSERT_EQ(uploading.size(), 4u);
  // Only the first two entries are sorted. An arrival order of 2, 1, 3, 4 becomes 1, 2, 3, 4 and
  // passes, while 1, 3, 2, 4 stays out of order and still fails.
  std::sort(uploading.begin(), uploading.begin() + 2);
  EXPECT_EQ(uploading, (std::vector<std::uint64_t>{1, 2, 3, 4}));
  // The announcement belongs to no file, so its name is empty and its sizes are zero, and its
  // index equals the total.
  EXPECT_EQ(write_json(events.back()),
            R"({"stage":"submitting","fileName":"","index":4,"total":4,"originalSize":0,"uploadSize":0,"optimized":false})");
  // t2v sends neither content nor images.
  const Json body = last_submitted_body();
  // All four references were uploaded, yet the text-to-video body mentions none of them.
  EXPECT_FALSE(body.contains("images"));
  EXPECT_FALSE(body["metadata"].contains("content"));

  // Without references the announcement is the only event.
  const std::size_t before = upload_events().size();
  // Events from the first submission are still in the list, so the count taken before is what
  // shows that exactly one was added. Its index is the number of references, here 0.
  submit(draft_in("t2v"));
  ASSERT_EQ(upload_events().size(), before + 1);
  EXPECT_EQ(upload_events().back()["index"], 0);
}

// Covers the two-image limit of this mode, then a provider refusal during upload, which must stop
// the submission before the video request.
TEST_F(VideoCommandsTest, ImageToVideoSendsTheFirstTwoImagesAndAFailedUploadSendsNothing) {
  // Three images are given, but only a.png and b.png reach the body, in reference order; c.png is
  // dropped without an error.
  submit(draft_in("i2v", {media("image", "a.png"), media("image", "b.png"), media("image", "c.png")}));
  const std::string at(kUploadedAt);
  EXPECT_EQ(last_submitted_body()["images"], Json::array({at + "a.png", at + "b.png"}));

  // The queued answer serves one upload. The two images may go up together, so which of them meets
  // the 402 is not fixed; either way the whole submission is refused.
  fake_.enqueue("POST", "/v1/files/upload", ScriptedResponse{.status = 402, .body = R"({"message":"余额 0"})"});
  EXPECT_EQ(refusal("submit_video", Json{{"draft", encode_json(draft_in("i2v", {media("image", "a.png"),
                                                                                media("image", "b.png")}))}}),
            "402：账户余额不足，请充值后再试。余额 0");
  // The single request and the single stored task both belong to the successful submission above,
  // so the refused one added neither.
  EXPECT_EQ(fake_.requests_to("/v1/videos").size(), 1u);
  EXPECT_EQ(with_history([](Database& db) { return list_tasks(db, kSignedInUser).value(); }).size(), 1u);
}

// The model name alone selects a different path, body and answer shape on the same service.
TEST_F(VideoCommandsTest, WanModelsUseTheirPathBodyAndTheIdInsideData) {
  auto draft = draft_in("t2v", {});
  // This model overrides the draft: the mode "t2v" is stored as "multi" and the requested last
  // frame is turned off. The stored parameters show what was really sent, not what was asked for.
  draft.parameters.model = "wan-3.0-r2v";
  draft.parameters.returnLastFrame = true;
  const Json task = submit(draft);
  EXPECT_EQ(task["remoteId"], "video-task-1");
  EXPECT_EQ(task["parameters"]["mode"], "multi");
  EXPECT_EQ(task["parameters"]["returnLastFrame"], false);
  // Compared with the Seedance body, this one has the resolution in capitals, "720P", and carries
  // neither a seed nor a last-frame field.
  EXPECT_EQ(write_json(last_submitted_body("/v1/video/generations")),
            R"({"metadata":{"generate_audio":false,"ratio":"16:9","resolution":"720P"},"model":"wan-3.0-r2v",)"
            R"("prompt":"两个人对话","seconds":"5"})");
  EXPECT_TRUE(fake_.requests_to("/v1/videos").empty());

  // Its status is asked for on its own path.
  fake_.set_video_task("video-task-1", Json{{"status", "running"}});
  EXPECT_EQ(query(task["id"].get<std::string>())["task"]["status"], "in_progress");
  EXPECT_EQ(fake_.requests_to("/v1/video/generations/video-task-1").size(), 1u);
}

// Two kinds of bad answer are covered: ones that look successful but hold no usable id, and ones
// with an error status.
TEST_F(VideoCommandsTest, AnswersWithoutAnUsableIdAndProviderRefusalsStoreNothing) {
  struct Case {
    std::string name;
    ScriptedResponse answer;
    std::string expected;
  };
  // On this path only a string id at the top level counts, so an id inside "data" and a numeric id
  // are refused alike. Error statuses give the code, a fixed sentence and then the provider's own
  // message, read from "message" or from "error.message"; a body that isn't JSON gets the
  // unknown-error text in its place.
  const std::vector<Case> cases = {
      {"id inside data", {.body = R"({"data":{"id":"x"}})"}, "任务已提交，但响应中没有任务 ID。"},
      {"numeric id", {.body = R"({"id":12})"}, "任务已提交，但响应中没有任务 ID。"},
      {"not JSON", {.body = "<html>"}, "任务已提交，但响应中没有任务 ID。"},
      {"401 not JSON", {.status = 401, .body = "<html>"}, "401：API Key 无效或已失效。服务返回了未知错误"},
      {"402 with detail", {.status = 402, .body = R"({"error":{"message":"余额 0"}})"}, "402：账户余额不足，请充值后再试。余额 0"},
      {"502", {.status = 502, .body = R"({"message":"upstream"})"}, "502：生成服务暂时不可用。upstream"},
  };
  for (const auto& c : cases) {
    // One answer is queued for each submission, so every case meets its own and leaves nothing
    // over for the next.
    fake_.enqueue("POST", "/v1/videos", c.answer);
    EXPECT_EQ(refusal("submit_video", Json{{"draft", encode_json(draft_in("t2v"))}}), c.expected) << c.name;
  }
  // Checked once after the loop: a row left by any of the six cases would show up here.
  EXPECT_TRUE(with_history([](Database& db) { return list_tasks(db, kSignedInUser).value(); }).empty());
}

// Walks one task through a running answer, a finished answer with download and costs, and a later
// answer that contradicts the finished state.
TEST_F(VideoCommandsTest, QueryFollowsTheTaskToASavedVideoWithItsParametersFile) {
  const VideoTask task = running_task();
  // The provider's words and types are normalised: "processing" becomes "in_progress", and the
  // progress string "37" becomes the number 37.
  fake_.set_video_task("video-task-9", Json{{"status", "processing"}, {"progress", "37"}});
  const Json running = query(task.id);
  EXPECT_EQ(running["task"]["status"], "in_progress");
  EXPECT_EQ(running["task"]["progress"], 37);
  EXPECT_EQ(running["justCompleted"], false);

  fake_.set_video_file("clip.mp4", std::make_shared<const std::string>(testing::mp4_bytes("mp4 bytes")));
  // The answer carries both a money cost and points. The points win for amount and currency,
  // giving 12 POINTS and not 1.50, while the quota of 750000 still comes from the cost object.
  fake_.set_video_task("video-task-9", Json{{"status", "succeeded"},
                                            {"video_url", fake_.video_file_url("clip.mp4")},
                                            {"velmora_cost", {{"amount", "¥1.50"}, {"quota", 750000}}},
                                            {"velmora_points", {{"amount", 12}}}});
  const Json completed = query(task.id);
  EXPECT_EQ(completed["justCompleted"], true);
  const VideoTask done = stored(task.id);
  EXPECT_EQ(encode_json(done), completed["task"]);
  EXPECT_EQ(done.status, "completed");
  EXPECT_EQ(done.progress, 100);
  EXPECT_EQ(done.error, std::nullopt);
  EXPECT_EQ(done.costAmount, 12.0);
  EXPECT_EQ(done.costCurrency, "POINTS");
  EXPECT_EQ(done.costQuota, 750000u);
  EXPECT_EQ(done.costSource, "provider_actual");
  // The folder name is the creation time, the title and the first eight characters of the id:
  // 2025-03-04T05:06:07.5 becomes "20250304-050607", with the fraction dropped, and the id gives
  // "3f2a9c1e".
  const std::filesystem::path folder = folder_.path() / "works" / "20250304-050607-海边日落-3f2a9c1e";
  ASSERT_EQ(done.outputPath, (folder / "video.mp4").string());
  EXPECT_EQ(file_text(folder / "video.mp4"), testing::mp4_bytes("mp4 bytes"));
  // The download is written under the ".part" name first, so a leftover here would mean the file
  // was not moved into place.
  EXPECT_FALSE(std::filesystem::exists(folder / "video.mp4.part"));
  const Json parameters = *parse_json(file_text(folder / "parameters.json"));
  EXPECT_EQ(parameters["outputPath"], nullptr);  // written before the path was stored
  EXPECT_EQ(parameters["outputUrl"], fake_.video_file_url("clip.mp4"));
  // The result host is the service's own origin, so the key went along.
  EXPECT_EQ(fake_.requests_to("/files/clip.mp4").back().header("authorization"), "Bearer " + std::string(kFakeServiceKey));

  // Completed with a file: nothing is downloaded again and an odd answer cannot make it running again.
  fake_.set_video_task("video-task-9", Json{{"status", "running"}, {"progress", 5}});
  const Json again = query(task.id);
  EXPECT_EQ(again["justCompleted"], false);
  EXPECT_EQ(again["task"]["status"], "completed");
  EXPECT_EQ(again["task"]["progress"], 100);
  EXPECT_EQ(fake_.requests_to("/files/clip.mp4").size(), 1u);
}

// Separates a task the provider reports as failed, which changes the stored task, from a status
// request that itself fails, which must not.
TEST_F(VideoCommandsTest, FailedTasksCarryTheRefundTextAndRefusalsLeaveTheTaskUnchanged) {
  const VideoTask task = running_task();
  // The provider gives no reason, so the stored error is the default refund sentence.
  fake_.set_video_task("video-task-9", Json{{"status", "failed"}});
  const Json failed = query(task.id);
  EXPECT_EQ(failed["task"]["status"], "failed");
  EXPECT_EQ(failed["task"]["error"], "生成失败，费用已由上游退还。");

  // This reuses the same row, which puts the task back to queued. The check for "queued" below
  // therefore shows that the 500 changed nothing, and not that the earlier failure was kept.
  const VideoTask other = running_task("video-task-10");
  fake_.enqueue("GET", "/v1/videos/video-task-10", ScriptedResponse{.status = 500, .body = "oops"});
  EXPECT_EQ(refusal("query_video_task", Json{{"id", other.id}}), "500：生成服务暂时不可用。服务返回了未知错误");
  EXPECT_EQ(stored(other.id).status, "queued");

  // Given its own id so that it is a separate row. Without a remote id there is nothing to ask the
  // provider, and the command says so.
  VideoTask without_remote = running_task();
  without_remote.id = "no-remote";
  without_remote.remoteId.reset();
  store_task(without_remote, kSignedInUser);
  EXPECT_EQ(refusal("query_video_task", Json{{"id", "no-remote"}}), "此任务没有远程任务 ID。");
}

// A remote id comes from the provider and ends up in a URL, so it must not be able to choose
// another path or add a query.
TEST_F(VideoCommandsTest, HostileRemoteIdStaysOneEncodedPathSegment) {
  const VideoTask task = running_task("../../api/log/token?x=1");
  fake_.set_video_task("../../api/log/token?x=1", Json{{"status", "running"}});
  EXPECT_EQ(query(task.id)["task"]["status"], "in_progress");
  const auto requests = fake_.requests();
  // Slashes become %2F, the question mark %3F and the equals sign %3D. The dots stay as they are,
  // but with the slashes encoded they no longer form parent-directory steps, so the whole id
  // remains one segment below /v1/videos/.
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].target, "/v1/videos/..%2F..%2Fapi%2Flog%2Ftoken%3Fx%3D1");
}

// The service key may go to the service's own origin only. The first half has the result on
// another host; the second starts on the service's origin and is redirected away from it.
TEST_F(VideoCommandsTest, ResultsOnAnotherHostGetNoKeyAndAKeyedDownloadFollowsNoRedirect) {
  // A second server has an address of its own, which makes it a foreign host as far as the key is
  // concerned.
  testing::FakeModelServices storage_host;
  storage_host.set_video_file("far.mp4", std::make_shared<const std::string>(testing::mp4_bytes("far bytes")));

  const VideoTask elsewhere = running_task("video-task-1");
  fake_.set_video_task("video-task-1", Json{{"status", "completed"}, {"video_url", storage_host.video_file_url("far.mp4")}});
  const Json saved = query(elsewhere.id);
  ASSERT_TRUE(saved["task"]["outputPath"].is_string()) << saved;
  // The header lookup is empty when the header wasn't sent, so the download reached this host
  // without a key.
  EXPECT_FALSE(storage_host.requests().back().header("authorization"));

  // The service's own URL answers with a redirect to the other host: the keyed request stops there.
  const VideoTask redirected = running_task("video-task-2");
  fake_.set_route("GET", "/files/hop.mp4",
                  ScriptedResponse{.status = 302, .headers = {{"Location", storage_host.video_file_url("far.mp4")}}});
  fake_.set_video_task("video-task-2", Json{{"status", "completed"}, {"video_url", fake_.video_file_url("hop.mp4")}});
  // The first half already fetched from this host, so the later comparison is against this count
  // and not against zero.
  const std::size_t far_requests = storage_host.requests().size();
  const Json stopped = query(redirected.id);
  // The status stays "completed" because the provider did produce the video. Only the local save
  // failed, so that is told in the error text and by the missing output path.
  EXPECT_EQ(stopped["task"]["status"], "completed");
  EXPECT_EQ(stopped["task"]["outputPath"], nullptr);
  EXPECT_EQ(stopped["task"]["error"], "视频已生成，但自动保存到本机失败：下载生成结果失败：HTTP 302。可在作品库中重新下载。");
  EXPECT_EQ(storage_host.requests().size(), far_requests);
}

// Covers two ways a download can end without a usable file: no bytes at all, and a connection that
// breaks off during the body.
TEST_F(VideoCommandsTest, EmptyOrCutDownloadsAreFailedSavesAndKeepTheEarlierVideo) {
  const VideoTask task = running_task();
  fake_.set_video_file("empty.mp4", std::make_shared<const std::string>(""));
  fake_.set_video_task("video-task-9", Json{{"status", "completed"}, {"video_url", fake_.video_file_url("empty.mp4")}});
  const Json empty = query(task.id);
  // A failed save still counts as the completion, so the page is told of it once even though there
  // is no file.
  EXPECT_EQ(empty["justCompleted"], true);
  EXPECT_EQ(empty["task"]["outputPath"], nullptr);
  EXPECT_EQ(empty["task"]["error"], "视频已生成，但自动保存到本机失败：下载生成结果失败：视频内容为空。可在作品库中重新下载。");

  // An earlier video in the folder survives a download that breaks off half-way.
  const std::filesystem::path folder = folder_.path() / "works" / "20250304-050607-海边日落-3f2a9c1e";
  // Placed exactly where the next save would write, so any code that opened the target directly
  // would destroy it.
  testing::write_text_file(folder / "video.mp4", "earlier video");
  fake_.set_route("GET", "/files/cut.mp4",
                  ScriptedResponse{.body = std::string(100000, 'x'), .delivery = testing::Delivery::CutBody});
  VideoTask again = stored(task.id);
  // Put back to running, with the old error cleared, so that the next query meets the completion
  // afresh and its error can only come from the cut download.
  again.status = "in_progress";
  again.error.reset();
  store_task(again, kSignedInUser);
  fake_.set_video_task("video-task-9", Json{{"status", "completed"}, {"video_url", fake_.video_file_url("cut.mp4")}});
  const Json cut = query(task.id);
  EXPECT_EQ(cut["task"]["outputPath"], nullptr);
  // Only the fixed beginning is compared, because the rest depends on how the broken transfer is
  // reported.
  EXPECT_TRUE(cut["task"]["error"].get<std::string>().starts_with("视频已生成，但自动保存到本机失败：")) << cut;
  EXPECT_EQ(file_text(folder / "video.mp4"), "earlier video");
  EXPECT_FALSE(std::filesystem::exists(folder / "video.mp4.part"));
}

// Four queries of one finished task run at once. They must agree on a single completion and a
// single download, or one save could disturb another's file.
TEST_F(VideoCommandsTest, ConcurrentQueriesOfOneTaskKeepTheSavedFile) {
  const VideoTask task = running_task();
  fake_.set_video_file("clip.mp4", std::make_shared<const std::string>(testing::mp4_bytes("bytes")));
  fake_.set_video_task("video-task-9", Json{{"status", "completed"}, {"video_url", fake_.video_file_url("clip.mp4")}});
  // Slowing the answers down keeps the first query busy while the others arrive, so that they
  // really overlap.
  fake_.set_answer_delay(std::chrono::milliseconds(100));
  // The vector has its full size before any thread starts, so each thread writes its own element
  // and nothing is reallocated. The starting value is a rejection, so a thread that never stored
  // an answer fails the check below.
  std::vector<CommandAnswer> answers(4, CommandAnswer{CommandAnswer::Outcome::Rejected, ""});
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < answers.size(); ++i) {
    // One caller per thread, as each page call gets its own answer; they share the program's state.
    threads.emplace_back([&, i] {
      HeadlessCaller caller(state_);
      answers[i] = caller.call("query_video_task", write_json(Json{{"id", task.id}}));
    });
  }
  // The answers are read without a lock, so all threads have to be joined first.
  for (auto& thread : threads) thread.join();
  int completions = 0;
  for (const CommandAnswer& answer : answers) {
    ASSERT_TRUE(answer.resolved()) << answer.json;
    completions += parse_json(answer.json).value()["justCompleted"] == true ? 1 : 0;
  }
  // Exactly one caller sees justCompleted; the other three still resolve but find the task already
  // finished.
  EXPECT_EQ(completions, 1);
  EXPECT_TRUE(stored(task.id).outputPath);
  EXPECT_EQ(fake_.requests_to("/files/clip.mp4").size(), 1u);
}

// A query works from a task it read before the request went out. If the row is deleted meanwhile,
// writing the result back would revive it, so the query has to notice and stop.
TEST_F(VideoCommandsTest, ADeletionDuringTheStatusQueryStaysDeletedAndNothingIsDownloaded) {
  const VideoTask task = running_task();
  fake_.set_video_file("clip.mp4", std::make_shared<const std::string>(testing::mp4_bytes("bytes")));
  fake_.set_video_task("video-task-9", Json{{"status", "completed"}, {"video_url", fake_.video_file_url("clip.mp4")}});
  // Long enough for the deletion to run while the status answer is still held back.
  fake_.set_answer_delay(std::chrono::milliseconds(400));
  CommandAnswer queried{CommandAnswer::Outcome::Rejected, ""};
  std::thread follower([&] {
    HeadlessCaller caller(state_);
    queried = caller.call("query_video_task", write_json(Json{{"id", task.id}}));
  });
  while (fake_.requests_to("/v1/videos/video-task-9").empty()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  // The wait above ends once the fake has recorded the status request, so the deletion lands
  // between that request and its answer.
  EXPECT_EQ(call("delete_task", Json{{"id", task.id}, {"deleteFiles", false}}), nullptr);
  follower.join();

  // The query is rejected instead of returning a task that no longer exists.
  EXPECT_FALSE(queried.resolved()) << queried.json;
  EXPECT_FALSE(with_history([&](Database& db) { return get_task(db, task.id, kSignedInUser).has_value(); }));
  EXPECT_TRUE(fake_.requests_to("/files/clip.mp4").empty());
  EXPECT_FALSE(std::filesystem::exists(folder_.path() / "works" / "20250304-050607-海边日落-3f2a9c1e" / "video.mp4"));

  // The page's stop of the task it still shows does not bring it back either.
  VideoTask stopped = task;
  stopped.status = "failed";
  // An update applies to existing rows only; if it inserted missing ones, the page's outdated copy
  // would bring the task back.
  EXPECT_FALSE(refusal("update_task", Json{{"task", encode_json(stopped)}}).empty());
  EXPECT_FALSE(with_history([&](Database& db) { return get_task(db, task.id, kSignedInUser).has_value(); }));
}

// The page may hold a copy older than the stored row. Its status and error are accepted, but its
// missing output path must not erase the one saved by the download.
TEST_F(VideoCommandsTest, AStopWrittenAfterTheDownloadKeepsTheSavedFile) {
  const VideoTask task = running_task();
  fake_.set_video_file("clip.mp4", std::make_shared<const std::string>(testing::mp4_bytes("bytes")));
  fake_.set_video_task("video-task-9", Json{{"status", "completed"}, {"video_url", fake_.video_file_url("clip.mp4")}});
  const Json completed = query(task.id);
  ASSERT_TRUE(completed["task"]["outputPath"].is_string()) << completed;

  // The page stops the task from its copy of before the download.
  VideoTask stopped = task;
  // This copy was taken before the query, so its outputPath is still empty while the stored row
  // already has one.
  stopped.status = "failed";
  stopped.error = "已由用户停止本地跟踪。上游视频接口不支持撤销已提交的任务。";
  EXPECT_EQ(call("update_task", Json{{"task", encode_json(stopped)}}), nullptr);
  const VideoTask stored_task = stored(task.id);
  EXPECT_EQ(stored_task.status, "failed");
  EXPECT_EQ(stored_task.error, stopped.error);
  EXPECT_EQ(stored_task.outputPath, completed["task"]["outputPath"].get<std::string>());
}

// A successful HTTP answer isn't enough: the content has to look like a complete MP4 before it may
// replace an earlier file, and copies apply the same check to downloads.
TEST_F(VideoCommandsTest, AResultThatIsNotAVideoIsAFailedSaveAndKeepsTheEarlierVideo) {
  struct Case {
    std::string label;
    std::string body;
  };
  // Joins the first 20 bytes of a valid sample to a 12-byte "mdat" box: four bytes of length
  // holding 12, four of type, four of data. The explicit length is needed because the text
  // contains zero bytes, at which a plain C string would end.
  const std::string ftyp_only = testing::mp4_bytes("x").substr(0, 20) + std::string("\0\0\0\x0cmdatdata", 12);
  // In the third case the length field reads 0x1000, that is 4096 bytes, while the whole body is
  // 12 bytes long.
  const Case cases[] = {
      {"an HTML error page", "<!DOCTYPE html><html><body>502 Bad Gateway</body></html>"},
      {"an MP4 without its moov box", ftyp_only},
      {"a box that claims more than the file holds", std::string("\0\0\x10\0ftypisom", 12)},
      {"a JSON answer", R"({"error":"expired"})"},
  };
  const std::filesystem::path folder = folder_.path() / "works" / "20250304-050607-海边日落-3f2a9c1e";
  for (const Case& c : cases) {
    // Each round resets the same row to queued, so an error or URL from the previous case can't
    // make this one pass.
    const VideoTask task = running_task();
    testing::write_text_file(folder / "video.mp4", "earlier video");
    fake_.set_video_file("bad.mp4", std::make_shared<const std::string>(c.body));
    fake_.set_video_task("video-task-9", Json{{"status", "completed"}, {"video_url", fake_.video_file_url("bad.mp4")}});
    const Json answer = query(task.id);
    EXPECT_EQ(answer["task"]["outputPath"], nullptr) << c.label;
    // The address is kept although the save failed, which is what lets the user download the work
    // again later.
    EXPECT_EQ(answer["task"]["outputUrl"], fake_.video_file_url("bad.mp4")) << c.label;
    EXPECT_EQ(answer["task"]["error"],
              "视频已生成，但自动保存到本机失败：下载生成结果失败：下载的内容不是视频文件。可在作品库中重新下载。")
        << c.label;
    EXPECT_EQ(file_text(folder / "video.mp4"), "earlier video") << c.label;
    EXPECT_FALSE(std::filesystem::exists(folder / "video.mp4.part")) << c.label;
    // With no saved file the copy falls back to the URL and meets the same bad content. The reason
    // is worded the same, but it follows the copy command's own opening text.
    const auto copy_refusal = refusal("download_task_copy", Json{{"id", task.id}, {"destination", (folder_.path() / "copy.mp4").string()}});
    EXPECT_EQ(copy_refusal, "下载作品失败：下载的内容不是视频文件") << c.label;
    EXPECT_FALSE(std::filesystem::exists(folder_.path() / "copy.mp4")) << c.label;
  }
}

// The title has to be shortened by bytes without splitting a character, since file systems
// commonly limit one name to 255 bytes.
TEST_F(VideoCommandsTest, ATitleOfSixtyFourByteCharactersStillSavesItsVideo) {
  VideoTask task = running_task();
  task.title.clear();
  // This character takes four bytes in UTF-8, so the title is 240 bytes. With 16 for the time and
  // its dashes and 9 for the dash and id, the folder name would be 265 bytes; at most 57 of the 60
  // characters fit.
  for (int i = 0; i < 60; ++i) task.title += "𝄞";
  store_task(task, kSignedInUser);
  fake_.set_video_file("clip.mp4", std::make_shared<const std::string>(testing::mp4_bytes("bytes")));
  fake_.set_video_task("video-task-9", Json{{"status", "completed"}, {"video_url", fake_.video_file_url("clip.mp4")}});
  const Json saved = query(task.id);
  ASSERT_TRUE(saved["task"]["outputPath"].is_string()) << saved["task"]["error"];
  const std::filesystem::path video = saved["task"]["outputPath"].get<std::string>();
  const std::string folder = video.parent_path().filename().string();
  EXPECT_LE(folder.size(), 255u);
  // A cut in the middle of a character would leave invalid UTF-8 even if the length were right.
  EXPECT_TRUE(is_valid_utf8(folder)) << folder;
  EXPECT_TRUE(folder.starts_with("20250304-050607-𝄞𝄞")) << folder;
  // The cut is taken from the title alone: the id part stays whole, which keeps folders of tasks
  // with equal times and titles apart.
  EXPECT_TRUE(folder.ends_with("𝄞-3f2a9c1e")) << folder;
  EXPECT_EQ(file_text(video), testing::mp4_bytes("bytes"));
}

// Moves one task through the states a copy can meet: unfinished, finished without a source, URL
// only, and saved file plus URL.
TEST_F(VideoCommandsTest, CopiesComeFromTheSavedFileElseFromTheUrl) {
  VideoTask task = running_task();
  const auto destination = folder_.path() / "copies" / "clip";
  // The destination is empty as well, yet the answer speaks of the unfinished task, so the status
  // is checked before the destination.
  EXPECT_EQ(refusal("download_task_copy", Json{{"id", task.id}, {"destination", ""}}), "任务尚未完成，暂时无法下载。");

  task.status = "completed";
  store_task(task, kSignedInUser);
  EXPECT_EQ(refusal("download_task_copy", Json{{"id", task.id}, {"destination", destination.string()}}),
            "作品没有可用的本地文件或下载地址。");

  fake_.set_video_file("clip.mp4", std::make_shared<const std::string>(testing::mp4_bytes("remote bytes")));
  task.outputUrl = fake_.video_file_url("clip.mp4");
  store_task(task, kSignedInUser);
  // The spaces around the path are trimmed, and ".mp4" is added because "clip" has no extension.
  // The test doesn't create the "copies" folder, so the command has to.
  const Json remote = copy(task.id, " " + destination.string() + " ");
  EXPECT_EQ(remote, destination.string() + ".mp4");
  EXPECT_EQ(file_text(remote.get<std::string>()), testing::mp4_bytes("remote bytes"));

  const auto saved = folder_.path() / "saved.mp4";
  // The task now has both sources with different content, so the bytes of the next copy show which
  // one was used.
  testing::write_text_file(saved, "local bytes");
  task.outputPath = saved.string();
  store_task(task, kSignedInUser);
  const Json local = copy(task.id, (folder_.path() / "copies" / "b.mov").string());
  EXPECT_EQ(file_text(local.get<std::string>()), "local bytes");
  // Choosing the saved file itself as the destination succeeds and answers with the same path.
  EXPECT_EQ(copy(task.id, saved.string()), saved.string());
  EXPECT_EQ(stored(task.id), task);  // a copy never changes the task
}

// This protocol differs from the others at each step: images travel inside the request, the remote
// id is an operation name, and the key has its own header.
TEST_F(VideoCommandsTest, VeoInlinesItsImagesAndFollowsTheOperationToItsFile) {
  use_service("veo", "gemini-veo", "/v1beta");
  auto draft = draft_in("i2v", {media("image", "first.png"), media("image", "last.png")});
  draft.parameters.model = "veo-3.1";
  draft.parameters.seconds = "8";
  draft.parameters.ratio = "9:16";
  draft.parameters.resolution = "1080p";
  draft.parameters.seed = 3;
  draft.parameters.returnLastFrame = true;
  const Json task = submit(draft);
  EXPECT_EQ(task["remoteId"], "models/veo-3.1/operations/op-1");
  EXPECT_EQ(task["status"], "queued");
  EXPECT_EQ(task["apiProtocol"], "gemini-veo");
  EXPECT_EQ(task["model"], "veo-3.1");
  // The draft asked for no audio and for the last frame. The stored parameters say the opposite in
  // both cases, because they record what this service really does with the request.
  EXPECT_EQ(task["parameters"]["generateAudio"], true);
  EXPECT_EQ(task["parameters"]["returnLastFrame"], false);
  // Inlined images need no upload, so there are no upload requests and no progress events, not
  // even the submission announcement that Seedance sends.
  EXPECT_TRUE(upload_events().empty());
  EXPECT_TRUE(fake_.requests_to("/v1/files/upload").empty());

  const auto posted = fake_.requests_to("/v1beta/models/veo-3.1:predictLongRunning");
  ASSERT_EQ(posted.size(), 1u);
  expect_key_only_in(posted, "x-goog-api-key", kFakeServiceKey);
  const Json body = *parse_json(posted[0].body);
  const Json& instance = body["instances"][0];
  // Audio on makes the prepared prompt carry the Mandarin speech rule after the dialogue word.
  EXPECT_TRUE(instance["prompt"].get<std::string>().starts_with("两个人对话\n\n【最高优先级语音约束：普通话】"));
  // The first reference becomes the starting image and the second the last frame, so swapping them
  // would reverse the clip.
  EXPECT_EQ(instance["image"], (Json{{"bytesBase64Encoded", base64_encode(file_text(draft.references[0].path))},
                                     {"mimeType", "image/png"}}));
  EXPECT_EQ(instance["lastFrame"]["bytesBase64Encoded"], base64_encode(file_text(draft.references[1].path)));
  // The draft's "8" is text, but this service gets the number 8.
  EXPECT_EQ(write_json(body["parameters"]),
            R"({"aspectRatio":"9:16","durationSeconds":8,"resolution":"1080p","sampleCount":1,"seed":3})");

  const std::string id = task["id"].get<std::string>();
  // The operation name contains slashes and is used as a path below /v1beta as it stands, unlike
  // the encoded single segment of a Seedance id.
  const std::string name = task["remoteId"].get<std::string>();
  fake_.set_video_task(name, Json{{"name", name}, {"done", false}});
  EXPECT_EQ(query(id)["task"]["status"], "in_progress");
  EXPECT_EQ(fake_.requests_to("/v1beta/models/veo-3.1/operations/op-1").size(), 1u);

  fake_.set_video_file("veo-1:download", std::make_shared<const std::string>(testing::mp4_bytes("veo video")));
  const std::string uri = fake_.url("/v1beta/files/veo-1:download?alt=media");
  // The innermost extra braces make generatedSamples an array with one sample, whose video object
  // holds the address.
  fake_.set_video_task(name, Json{{"name", name},
                                  {"done", true},
                                  {"response", {{"generateVideoResponse", {{"generatedSamples", {{{"video", {{"uri", uri}}}}}}}}}}});
  const Json done = query(id);
  EXPECT_EQ(done["justCompleted"], true);
  EXPECT_EQ(file_text(done["task"]["outputPath"].get<std::string>()), testing::mp4_bytes("veo video"));
  // The file URI is on the service's own origin, so its key went along, in Veo's header.
  expect_key_only_in(fake_.requests_to("/v1beta/files/veo-1:download"), "x-goog-api-key", kFakeServiceKey);
}

// An operation can be done without giving a video, or done with an error. The first is a
// completion without a file, the second a failure.
TEST_F(VideoCommandsTest, VeoDoneWithoutSamplesIsCompletedWithoutAFile) {
  use_service("veo", "gemini-veo", "/v1beta");
  auto draft = draft_in("t2v");
  draft.parameters.model = "veo-3.1";
  draft.parameters.seconds = "-1";
  const Json task = submit(draft);
  const std::string name = task["remoteId"].get<std::string>();
  // The empty response means there is no link to follow, so the task reaches 100 and says in its
  // error why there is no file.
  fake_.set_video_task(name, Json{{"name", name}, {"done", true}, {"response", Json::object()}});
  const Json done = query(task["id"].get<std::string>());
  EXPECT_EQ(done["justCompleted"], true);
  EXPECT_EQ(done["task"]["status"], "completed");
  EXPECT_EQ(done["task"]["progress"], 100);
  EXPECT_EQ(done["task"]["outputPath"], nullptr);
  EXPECT_EQ(done["task"]["error"], "任务已完成，但接口响应中没有可下载的视频链接。");

  // A failed operation carries its error.
  const Json second = submit(draft);
  const std::string failed_name = second["remoteId"].get<std::string>();
  fake_.set_video_task(failed_name, Json{{"name", failed_name}, {"done", true}, {"error", {{"message", "安全过滤"}}}});
  const Json failed = query(second["id"].get<std::string>());
  EXPECT_EQ(failed["task"]["status"], "failed");
  // The provider's message is stored as it came; the default refund sentence is for failures that
  // give no reason.
  EXPECT_EQ(failed["task"]["error"], "安全过滤");
}

// The relay has its own upload path, vocabulary and task path, and wraps its status fields in
// "data".
TEST_F(VideoCommandsTest, VizuvoUploadsToTheRelayAndFollowsItsTaskThroughItsStates) {
  use_service("vz", "vizuvo-video", "/v1");
  auto draft = draft_in("multi", {media("image", "a.png"), media("video", "b.mp4")});
  draft.parameters.model = "seedance-2-0-official";
  draft.parameters.tier = "standard";
  draft.parameters.resolution = "2k";
  draft.parameters.ratio = "adaptive";
  const Json task = submit(draft);
  EXPECT_EQ(task["remoteId"], "vizuvo-task-1");
  EXPECT_EQ(task["apiProtocol"], "vizuvo-video");
  EXPECT_TRUE(upload_events().empty());
  const auto uploads = fake_.requests_to("/v1/files");
  ASSERT_EQ(uploads.size(), 2u);
  expect_key_only_in(uploads, "authorization", "Bearer " + std::string(kFakeServiceKey));
  const auto posted = fake_.requests_to("/v1/media/generate");
  ASSERT_EQ(posted.size(), 1u);
  const std::string at(kUploadedAt);
  // The draft's values are translated: mode "multi" becomes "reference", tier "standard" becomes
  // "标准" and resolution "2k" becomes "1080p", while "adaptive" passes through. Images and videos
  // go into separate lists, and the duration stays text.
  EXPECT_EQ(posted[0].body, R"({"model":"seedance-2-0-official","params":{"aspect_ratio":"adaptive","duration":"5",)"
                            R"("images":[")" + at + R"(a.png"],"mode":"reference","quality":"标准","resolution":"1080p",)"
                            R"("videos":[")" + at + R"(b.mp4"]},"prompt":"两个人对话"})");

  const std::string id = task["id"].get<std::string>();
  // Asked before the test scripts any state, so this is the status the fake gives a fresh task. It
  // is also the first of the three status requests counted at the end.
  EXPECT_EQ(query(id)["task"]["status"], "queued");
  fake_.set_video_task("vizuvo-task-1", Json{{"data", {{"status", "processing"}, {"progress", 50}}}});
  const Json running = query(id);
  EXPECT_EQ(running["task"]["status"], "in_progress");
  EXPECT_EQ(running["task"]["progress"], 50);
  fake_.set_video_file("vz.mp4", std::make_shared<const std::string>(testing::mp4_bytes("relay video")));
  // "success" is this relay's word for completion and has to be recognised alongside "succeeded"
  // and "completed" from the other answers.
  fake_.set_video_task("vizuvo-task-1", Json{{"data", {{"status", "success"}, {"video_url", fake_.video_file_url("vz.mp4")}}}});
  const Json done = query(id);
  EXPECT_EQ(done["justCompleted"], true);
  EXPECT_EQ(file_text(done["task"]["outputPath"].get<std::string>()), testing::mp4_bytes("relay video"));
  // Three queries made three status requests, so following the task to its saved file cost no
  // extra one.
  EXPECT_EQ(fake_.requests_to("/v1/tasks/vizuvo-task-1").size(), 3u);
}

}  // namespace
}  // namespace velmora
