// The video road against the fake model services over real HTTP, with real databases and result files:
// submission, the status query through to a saved video, and copies.

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "core/json_pointer.h"
#include "storage/task_store.h"
#include "support/model_services_fixture.h"
#include "video/task_copy.h"
#include "video/task_query.h"
#include "video/video_submission.h"

namespace velmora {
namespace {

using testing::kFakeServiceKey;
using testing::kSignedInUser;
using testing::RecordedRequest;
using testing::ScriptedResponse;

std::string plain_name(std::string_view text) { return std::string(text); }

// Binary mode keeps the bytes as they are on disk. The stream is not checked, so a file that
// cannot be opened reads as an empty string and shows up as a failed comparison in the test.
std::string file_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// The mode given here decides where the references go: "multi" puts them in metadata.content,
// "i2v" in images, and "t2v" leaves them out of the body. The model name keeps its t2v ending in
// each case, yet a "multi" draft is posted as seedance-2.0-fast-multi, because the submission
// rebuilds the name from the parameters. The seed is not set here, and the posted body carries -1.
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

// The name also serves as the id and as the last part of the path. recording_uploader reads only
// the name, so no file has to exist under /media.
MediaReference media(std::string kind, std::string name) {
  MediaReference reference;
  reference.id = name;
  reference.name = name;
  reference.path = "/media/" + name;
  reference.kind = std::move(kind);
  reference.size = 10;
  return reference;
}

// Fixture with one Seedance service on the fake server, its key, and an output folder in a
// temporary directory. Tests act through access() and then compare three things: the returned
// task, the row read back by stored(), and the requests the fake recorded. GoogleTest builds a new
// fixture for each test, so the recorded calls and events start empty.
class VideoFlowTest : public testing::ModelServicesTest {
 protected:
  // The id "sd" ties the setup together: it names the service entry, selects it as the active one,
  // and is the id the key is stored under. running_task() writes the same id into its tasks, so
  // change all of them together.
  VideoFlowTest() {
    store_settings([&](AppSettings& settings) {
      settings.providerMode = "custom";
      settings.videoApiServices = {on_fake("sd", "seedance-video", "/v1")};
      settings.activeVideoApiServiceId = "sd";
      settings.outputDirectory = (folder_.path() / "works").string();
    });
    store_key("sd");
  }

  // Builds a new bundle for each call, but TaskLocks is held by reference, so calls from several
  // threads meet on the same per-task locks. The bundle must not outlive the fixture.
  VideoAccess access() {
    return VideoAccess{state().paths.data_dir, *state().secrets, state().databases, *state().http_client, locks_,
                       &plain_name};
  }

  // Stands in for the media room's upload until it is wired: records the calls and answers a CDN URL.
  ReferenceUploader recording_uploader() {
    return [this](const ReferenceUploadTarget& target, const MediaReference& reference) -> Result<std::string> {
      // Two neighbouring images are uploaded at the same time, one of them on its own thread, so
      // the list needs a lock while it grows.
      std::lock_guard guard(uploads_mutex_);
      upload_calls_.push_back({reference.name, target.index, target.total});
      // The call is recorded before this check, so a refused upload still appears in
      // upload_calls_.
      if (reference.name == failing_upload_) return fail_message("上传失败");
      return "https://cdn.example/" + reference.name;
    };
  }

  // The event callback copies each payload under the mutex that also guards the upload calls. Both
  // threads of an image pair have finished before the submission returns, so tests read the two
  // lists afterwards without locking.
  Result<VideoTask> submit(GenerationDraft draft) {
    return submit_video(access(), [this](std::string_view name, const Json& payload) {
      std::lock_guard guard(uploads_mutex_);
      events_.emplace_back(std::string(name), payload);
    }, recording_uploader(), std::move(draft));
  }

  // Looks at the newest request to the path; Wan models need their own path passed in. With no
  // request the test is marked as failed and a null value comes back, so back() is not called on
  // an empty list. The body is taken to be valid JSON.
  Json last_submitted_body(std::string_view path = "/v1/videos") {
    const auto requests = fake_.requests_to(path);
    EXPECT_FALSE(requests.empty());
    return requests.empty() ? Json() : *parse_json(requests.back().body);
  }

  // Reads the row back from the history database, so a comparison checks what was kept and not
  // just what the call returned.
  VideoTask stored(std::string_view id) {
    return with_history([&](Database& db) { return get_task(db, id, kSignedInUser).value(); });
  }

  // A stored running task on the fake, as a submission leaves it.
  VideoTask running_task(std::string remote_id = "video-task-9") {
    // The id and time are fixed because the result folder is named after them. Each call reuses
    // the same id, so a second call in one test puts that task back to queued with another remote
    // id instead of adding a second task.
    VideoTask task = testing::sample_task("3f2a9c1e-0000-4000-8000-000000000001", "2025-03-04T05:06:07.5+00:00");
    task.title = "海边日落";
    task.status = "queued";
    task.progress = 0;
    task.remoteId = std::move(remote_id);
    task.apiServiceId = "sd";
    // Queries go to the address kept in the task, so this sends them to the fake. It is also the
    // origin that decides whether a result download carries the key.
    task.apiBaseUrl = fake_.base_url();
    task.apiProtocol = "seedance-video";
    store_task(task, kSignedInUser);
    return task;
  }

  // One recorded upload. The index counts from 1, so the first of four references is 1 of 4.
  struct UploadCall {
    std::string name;
    std::size_t index;
    std::size_t total;
  };
  testing::TempFolder folder_{"velmora-video"};
  TaskLocks locks_;
  std::mutex uploads_mutex_;
  std::vector<UploadCall> upload_calls_;
  std::vector<std::pair<std::string, Json>> events_;
  // Name of the reference whose upload is refused. Set it before calling submit().
  std::string failing_upload_;
};

// Image, audio and video alternate, so no two images are neighbours and the uploads run one after
// another. The content entries must still follow the order of the draft.
TEST_F(VideoFlowTest, SubmitUploadsEveryReferenceAndPostsTheSortedBodyWithTheKey) {
  const auto task = submit(draft_in("multi", {media("image", "a"), media("audio", "b"), media("video", "c")}));
  ASSERT_TRUE(task) << app_error_text(task.error());
  const auto requests = fake_.requests_to("/v1/videos");
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].header("authorization"), "Bearer " + std::string(kFakeServiceKey));
  // The exact text can be compared because the keys are sorted at each level before sending. That
  // is why "type" comes after "image_url" and "audio_url" but before "video_url".
  EXPECT_EQ(requests[0].body,
            R"({"metadata":{"content":[{"image_url":{"url":"https://cdn.example/a"},"type":"image_url"},)"
            R"({"audio_url":{"url":"https://cdn.example/b"},"type":"audio_url"},)"
            R"({"type":"video_url","video_url":{"url":"https://cdn.example/c"}}],"generate_audio":false,)"
            R"("ratio":"16:9","resolution":"720p","return_last_frame":false,"seed":-1},)"
            R"("model":"seedance-2.0-fast-multi","prompt":"两个人对话","seconds":"5"})");
  EXPECT_EQ(task->remoteId, "video-task-1");
  EXPECT_EQ(task->status, "queued");
  EXPECT_EQ(task->apiServiceId, "sd");
  EXPECT_EQ(task->apiBaseUrl, fake_.base_url());
  // Compares the whole record, so a field that is returned but not stored, or changed on the way
  // to the database, fails here.
  EXPECT_EQ(stored(task->id), *task);
}

// Images 1 and 2 form a pair and upload together. Reference 3 is a video and goes alone, and image
// 4 has no neighbour left to pair with.
TEST_F(VideoFlowTest, UploadsPairConsecutiveImagesAndAnnounceTheSubmission) {
  auto draft = draft_in("t2v", {media("image", "1"), media("image", "2"), media("video", "3"), media("image", "4")});
  ASSERT_TRUE(submit(draft));
  ASSERT_EQ(upload_calls_.size(), 4u);
  std::vector<std::size_t> indexes;
  for (const auto& call : upload_calls_) {
    indexes.push_back(call.index);
    EXPECT_EQ(call.total, 4u);
  }
  // Only the first two calls can arrive in either order. The pair is finished before upload 3
  // starts, so sorting more than these two would hide a real ordering mistake.
  std::sort(indexes.begin(), indexes.begin() + 2);
  EXPECT_EQ(indexes, (std::vector<std::size_t>{1, 2, 3, 4}));
  // The recording uploader sends no progress of its own, so the one event left is the "submitting"
  // notice, whose index equals the total of 4.
  ASSERT_EQ(events_.size(), 1u);
  EXPECT_EQ(events_[0].first, "vl-upload-progress");
  EXPECT_EQ(write_json(events_[0].second),
            R"({"stage":"submitting","fileName":"","index":4,"total":4,"originalSize":0,"uploadSize":0,"optimized":false})");
  // t2v sends neither content nor images
  const Json body = last_submitted_body();
  EXPECT_FALSE(body.contains("images"));
  EXPECT_FALSE(body["metadata"].contains("content"));
}

// The third image is uploaded too but does not reach the body, since i2v sends two images at most.
TEST_F(VideoFlowTest, ImageToVideoSendsTheFirstTwoImagesAndAFailedUploadSendsNothing) {
  ASSERT_TRUE(submit(draft_in("i2v", {media("image", "a"), media("image", "b"), media("image", "c")})));
  EXPECT_EQ(last_submitted_body()["images"], Json::array({"https://cdn.example/a", "https://cdn.example/b"}));

  // Here "b" is the second image of a pair, so its failure comes from the other thread. The upload
  // of "a" succeeds, yet nothing is posted: the count of 1 below is the request of the first
  // submission.
  failing_upload_ = "b";
  const auto failed = submit(draft_in("i2v", {media("image", "a"), media("image", "b")}));
  ASSERT_FALSE(failed);
  EXPECT_EQ(app_error_text(failed.error()), "上传失败");
  EXPECT_EQ(fake_.requests_to("/v1/videos").size(), 1u);
}

// The draft asks for t2v with a last frame, and the stored task says "multi" without one, because
// the submission overrides both for this model. The body also differs from the Seedance one: no
// seed, no return_last_frame, and 720p written as 720P.
TEST_F(VideoFlowTest, WanModelsUseTheirPathBodyAndTheIdInsideData) {
  auto draft = draft_in("t2v", {});
  draft.parameters.model = "wan-3.0-r2v";
  draft.parameters.returnLastFrame = true;
  const auto task = submit(draft);
  ASSERT_TRUE(task) << app_error_text(task.error());
  EXPECT_EQ(task->remoteId, "video-task-1");
  EXPECT_EQ(task->parameters.mode, "multi");
  EXPECT_FALSE(task->parameters.returnLastFrame);
  EXPECT_EQ(write_json(last_submitted_body("/v1/video/generations")),
            R"({"metadata":{"generate_audio":false,"ratio":"16:9","resolution":"720P"},"model":"wan-3.0-r2v",)"
            R"("prompt":"两个人对话","seconds":"5"})");
  EXPECT_TRUE(fake_.requests_to("/v1/videos").empty());
}

// The first three answers have a success status but no usable id: one nests it in data, which
// counts only for Wan models, one holds a number, and one is not JSON and is read as an empty
// object. The last two are refused by status before an id is looked for.
TEST_F(VideoFlowTest, AnswersWithoutAnUsableIdAndProviderRefusals) {
  struct Case {
    std::string name;
    ScriptedResponse answer;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"id inside data", {.body = R"({"data":{"id":"x"}})"}, "任务已提交，但响应中没有任务 ID。"},
      {"numeric id", {.body = R"({"id":12})"}, "任务已提交，但响应中没有任务 ID。"},
      {"not JSON", {.body = "<html>"}, "任务已提交，但响应中没有任务 ID。"},
      {"401 not JSON", {.status = 401, .body = "<html>"}, "401：API Key 无效或已失效。服务返回了未知错误"},
      {"402 with detail", {.status = 402, .body = R"({"error":{"message":"余额 0"}})"}, "402：账户余额不足，请充值后再试。余额 0"},
  };
  for (const auto& c : cases) {
    // Each case queues one answer and makes one submission, so the answers and cases stay in step.
    fake_.enqueue("POST", "/v1/videos", c.answer);
    const auto task = submit(draft_in("t2v"));
    ASSERT_FALSE(task) << c.name;
    EXPECT_EQ(app_error_text(task.error()), c.expected) << c.name;
  }
  // Covers all the cases at once: none of the failed submissions may leave a row behind.
  EXPECT_TRUE(with_history([](Database& db) { return list_tasks(db, kSignedInUser).value(); }).empty());
}

// Walks one task through three queries: still running, just finished, and already saved. Each step
// relies on the row the step before it stored.
TEST_F(VideoFlowTest, QueryFollowsTheTaskToASavedVideoWithItsParametersFile) {
  const VideoTask task = running_task();
  // The progress arrives as the text "37" and must come out as the number 37, and "processing"
  // must become in_progress.
  fake_.set_video_task("video-task-9", Json{{"status", "processing"}, {"progress", "37"}});
  auto running = query_video_task(access(), task.id);
  ASSERT_TRUE(running) << app_error_text(running.error());
  EXPECT_EQ(running->task.status, "in_progress");
  EXPECT_EQ(running->task.progress, 37);
  EXPECT_FALSE(running->justCompleted);

  fake_.set_video_file("clip.mp4", std::make_shared<const std::string>("mp4 bytes"));
  // The answer gives both a money cost and points. The points supply the amount, 12 with the
  // currency POINTS, while the quota of 750000 still comes from velmora_cost.
  fake_.set_video_task("video-task-9", Json{{"status", "succeeded"},
                                            {"video_url", fake_.video_file_url("clip.mp4")},
                                            {"velmora_cost", {{"amount", "¥1.50"}, {"quota", 750000}}},
                                            {"velmora_points", {{"amount", 12}}}});
  auto completed = query_video_task(access(), task.id);
  ASSERT_TRUE(completed) << app_error_text(completed.error());
  EXPECT_TRUE(completed->justCompleted);
  const VideoTask& done = completed->task;
  EXPECT_EQ(done.status, "completed");
  EXPECT_EQ(done.progress, 100);
  EXPECT_EQ(done.error, std::nullopt);
  EXPECT_EQ(done.costAmount, 12.0);
  EXPECT_EQ(done.costCurrency, "POINTS");
  EXPECT_EQ(done.costQuota, 750000u);
  EXPECT_EQ(done.costSource, "provider_actual");
  // The folder name joins the task's time, title and the first eight characters of its id:
  // 2025-03-04T05:06:07.5 gives 20250304-050607, with the fraction dropped, and the id gives
  // 3f2a9c1e.
  const std::filesystem::path folder = folder_.path() / "works" / "20250304-050607-海边日落-3f2a9c1e";
  ASSERT_EQ(done.outputPath, (folder / "video.mp4").string());
  EXPECT_EQ(file_text(folder / "video.mp4"), "mp4 bytes");
  // The temporary name must be gone once the video has its final name.
  EXPECT_FALSE(std::filesystem::exists(folder / "video.mp4.part"));
  const Json parameters = *parse_json(file_text(folder / "parameters.json"));
  EXPECT_EQ(parameters["outputPath"], nullptr);  // written before the path was stored
  EXPECT_EQ(parameters["outputUrl"], fake_.video_file_url("clip.mp4"));
  EXPECT_EQ(stored(task.id), done);
  // The result host is the service's own origin, so the key went along.
  EXPECT_EQ(fake_.requests_to("/files/clip.mp4").back().header("authorization"), "Bearer " + std::string(kFakeServiceKey));

  // Completed with a file: nothing is downloaded again and an odd answer cannot make it running again.
  fake_.set_video_task("video-task-9", Json{{"status", "running"}, {"progress", 5}});
  auto again = query_video_task(access(), task.id);
  ASSERT_TRUE(again);
  EXPECT_FALSE(again->justCompleted);
  EXPECT_EQ(again->task.status, "completed");
  EXPECT_EQ(again->task.progress, 100);
  EXPECT_EQ(fake_.requests_to("/files/clip.mp4").size(), 1u);
}

// The service reports a failure without any text, so the message comes from the program itself. A
// refused status query is a different matter: it is an error of the call and says nothing about
// the task.
TEST_F(VideoFlowTest, FailedTasksCarryTheRefundTextAndRefusalsLeaveTheTaskUnchanged) {
  const VideoTask task = running_task();
  fake_.set_video_task("video-task-9", Json{{"status", "failed"}});
  auto failed = query_video_task(access(), task.id);
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->task.status, "failed");
  EXPECT_EQ(failed->task.error, "生成失败，费用已由上游退还。");

  // Same task id as above, so this overwrites the failed row with a queued one. The check at the
  // end therefore shows that the 500 answer changed nothing in the row.
  const VideoTask other = running_task("video-task-10");
  fake_.enqueue("GET", "/v1/videos/video-task-10", ScriptedResponse{.status = 500, .body = "oops"});
  auto refused = query_video_task(access(), other.id);
  ASSERT_FALSE(refused);
  EXPECT_EQ(app_error_text(refused.error()), "500：生成服务暂时不可用。服务返回了未知错误");
  EXPECT_EQ(stored(other.id).status, "queued");
}

// The remote id contains slashes and a question mark. Each must be percent-encoded, as / becomes
// %2F and ? becomes %3F; sent raw, they would turn the request into another path with a query
// string.
TEST_F(VideoFlowTest, HostileRemoteIdStaysOneEncodedPathSegment) {
  const VideoTask task = running_task("../../api/log/token?x=1");
  fake_.set_video_task("../../api/log/token?x=1", Json{{"status", "running"}});
  auto answer = query_video_task(access(), task.id);
  ASSERT_TRUE(answer) << app_error_text(answer.error());
  EXPECT_EQ(answer->task.status, "in_progress");
  const auto requests = fake_.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].target, "/v1/videos/..%2F..%2Fapi%2Flog%2Ftoken%3Fx%3D1");
}

// A second fake server gives a second origin. The key may go only to the origin of the task's
// service, neither directly to the other host nor by way of a redirect.
TEST_F(VideoFlowTest, ResultsOnAnotherHostGetNoKeyAndAKeyedDownloadFollowsNoRedirect) {
  testing::FakeModelServices storage_host;
  storage_host.set_video_file("far.mp4", std::make_shared<const std::string>("far bytes"));

  const VideoTask elsewhere = running_task("video-task-1");
  fake_.set_video_task("video-task-1", Json{{"status", "completed"}, {"video_url", storage_host.video_file_url("far.mp4")}});
  auto saved = query_video_task(access(), elsewhere.id);
  // A failed save still gives a successful query result with the reason in task.error, so the path
  // is checked as well and the reason is printed when it is missing.
  ASSERT_TRUE(saved && saved->task.outputPath) << (saved ? saved->task.error.value_or("") : "");
  EXPECT_FALSE(storage_host.requests().back().header("authorization"));

  // The service's own URL answers with a redirect to the other host: the keyed request stops there.
  const VideoTask redirected = running_task("video-task-2");
  fake_.set_route("GET", "/files/hop.mp4",
                  ScriptedResponse{.status = 302, .headers = {{"Location", storage_host.video_file_url("far.mp4")}}});
  fake_.set_video_task("video-task-2", Json{{"status", "completed"}, {"video_url", fake_.video_file_url("hop.mp4")}});
  // The other host already served the first download, so the count is taken now and compared after
  // the query; an equal count means the redirect was not followed.
  const std::size_t far_requests = storage_host.requests().size();
  auto stopped = query_video_task(access(), redirected.id);
  ASSERT_TRUE(stopped);
  // The task counts as completed because the service did finish it. Only the local save failed,
  // which shows in the missing path and the error text.
  EXPECT_EQ(stopped->task.status, "completed");
  EXPECT_FALSE(stopped->task.outputPath);
  EXPECT_EQ(stopped->task.error, "视频已生成，但自动保存到本机失败：下载生成结果失败：HTTP 302。可在作品库中重新下载。");
  EXPECT_EQ(storage_host.requests().size(), far_requests);
}

// In both halves the service reports success but no usable file arrives. The query must still
// succeed, leave the path unset, and not touch a video.mp4 that is already there.
TEST_F(VideoFlowTest, EmptyOrCutDownloadsAreFailedSavesAndKeepTheEarlierVideo) {
  const VideoTask task = running_task();
  fake_.set_video_file("empty.mp4", std::make_shared<const std::string>(""));
  fake_.set_video_task("video-task-9", Json{{"status", "completed"}, {"video_url", fake_.video_file_url("empty.mp4")}});
  auto empty = query_video_task(access(), task.id);
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->justCompleted);
  EXPECT_FALSE(empty->task.outputPath);
  EXPECT_EQ(empty->task.error, "视频已生成，但自动保存到本机失败：下载生成结果失败：视频内容为空。可在作品库中重新下载。");

  // An earlier video in the folder survives a download that breaks off half-way.
  const std::filesystem::path folder = folder_.path() / "works" / "20250304-050607-海边日落-3f2a9c1e";
  // Placed by hand under the very name the next download would use, so a download written straight
  // to video.mp4 would destroy it.
  testing::write_text_file(folder / "video.mp4", "earlier video");
  // The body is 100000 bytes long, but the connection drops after 5000, so the download starts
  // normally and breaks off in the middle.
  fake_.set_route("GET", "/files/cut.mp4",
                  ScriptedResponse{.body = std::string(100000, 'x'), .drop_after_body_bytes = 5000});
  // Puts the row back to running and clears the earlier error, so the second query meets the
  // completion afresh.
  VideoTask again = stored(task.id);
  again.status = "in_progress";
  again.error.reset();
  store_task(again, kSignedInUser);
  fake_.set_video_task("video-task-9", Json{{"status", "completed"}, {"video_url", fake_.video_file_url("cut.mp4")}});
  auto cut = query_video_task(access(), task.id);
  ASSERT_TRUE(cut);
  EXPECT_FALSE(cut->task.outputPath);
  EXPECT_EQ(file_text(folder / "video.mp4"), "earlier video");
  EXPECT_FALSE(std::filesystem::exists(folder / "video.mp4.part"));
}

// The delay of 100 ms keeps the first query busy while the others arrive. One of the four may
// download and report justCompleted; the others must find the saved file and still succeed.
TEST_F(VideoFlowTest, ConcurrentQueriesOfOneTaskKeepTheSavedFile) {
  const VideoTask task = running_task();
  fake_.set_video_file("clip.mp4", std::make_shared<const std::string>("bytes"));
  fake_.set_video_task("video-task-9", Json{{"status", "completed"}, {"video_url", fake_.video_file_url("clip.mp4")}});
  fake_.set_answer_delay(std::chrono::milliseconds(100));
  // Filled with failures so that a slot no thread wrote to would fail the check below. Each thread
  // writes only its own slot, so the vector needs no lock.
  std::vector<Result<VideoTaskQueryResult>> results(4, fail_message(""));
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < results.size(); ++i) {
    // The index is captured by value because the loop changes it while the threads run. The other
    // variables are captured by reference and stay alive until the joins.
    threads.emplace_back([&, i] { results[i] = query_video_task(access(), task.id); });
  }
  for (auto& thread : threads) thread.join();
  int completions = 0;
  for (const auto& result : results) {
    ASSERT_TRUE(result) << app_error_text(result.error());
    completions += result->justCompleted ? 1 : 0;
  }
  EXPECT_EQ(completions, 1);
  EXPECT_TRUE(stored(task.id).outputPath);
  EXPECT_EQ(fake_.requests_to("/files/clip.mp4").size(), 1u);
}

// The task gains one source at a time: none while queued, none when completed without file or URL,
// then the URL, then a local file as well.
TEST_F(VideoFlowTest, CopiesComeFromTheSavedFileElseFromTheUrl) {
  VideoTask task = running_task();
  const auto destination = folder_.path() / "copies" / "clip";
  auto early = download_task_copy(access(), task.id, "");
  ASSERT_FALSE(early);
  EXPECT_EQ(app_error_text(early.error()), "任务尚未完成，暂时无法下载。");

  task.status = "completed";
  store_task(task, kSignedInUser);
  auto nothing = download_task_copy(access(), task.id, destination.string());
  ASSERT_FALSE(nothing);
  EXPECT_EQ(app_error_text(nothing.error()), "作品没有可用的本地文件或下载地址。");

  fake_.set_video_file("clip.mp4", std::make_shared<const std::string>("remote bytes"));
  task.outputUrl = fake_.video_file_url("clip.mp4");
  store_task(task, kSignedInUser);
  // The spaces around the path are trimmed, and .mp4 is added because "clip" has no extension. The
  // test does not create the "copies" folder, so the copy has to.
  auto remote = download_task_copy(access(), task.id, " " + destination.string() + " ");
  ASSERT_TRUE(remote) << app_error_text(remote.error());
  EXPECT_EQ(*remote, destination.string() + ".mp4");
  EXPECT_EQ(file_text(*remote), "remote bytes");

  const auto saved = folder_.path() / "saved.mp4";
  testing::write_text_file(saved, "local bytes");
  task.outputPath = saved.string();
  store_task(task, kSignedInUser);
  // The URL is still set and would give "remote bytes", so reading "local bytes" proves that the
  // saved file comes first.
  auto local = download_task_copy(access(), task.id, (folder_.path() / "copies" / "b.mov").string());
  ASSERT_TRUE(local);
  EXPECT_EQ(file_text(*local), "local bytes");
  // The destination is the saved file itself, which must succeed and return the same path.
  EXPECT_EQ(download_task_copy(access(), task.id, saved.string()), saved.string());
}

}  // namespace
}  // namespace velmora
