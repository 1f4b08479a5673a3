/*
 * Runs both upload forms against an in-process fake model service and checks the request received,
 * the link or error returned and the progress events sent. A test writes a file through
 * `reference_to`, passes the reference to `upload`, then reads what the fake recorded and what the
 * event sink collected. Both records grow over a whole test, so counts cover earlier uploads too
 * unless the events are cleared in between. A queued response serves a single request, while a set
 * route answers repeatedly, and this decides whether the retry succeeds or fails as well.
 */
#include "media/upload.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <mutex>

#include "core/api_error.h"
#include "core/fs.h"
#include "fakes/model_services/fake_model_services.h"
#include "support/media_fixtures.h"
#include "support/temp_folder.h"

namespace velmora {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using testing::Delivery;
using testing::FakeModelServices;
using testing::kFakeServiceKey;
using testing::RecordedRequest;
using testing::ScriptedResponse;

constexpr std::string_view kUploadPath = "/v1/files/upload";

class UploadTest : public ::testing::Test {
 protected:
  UploadTest() : client_(HttpClient::create().value()) {}

  // The recorded size defaults to 999, which differs from the length of every content used here,
  // so an event shows whether its size came from the reference or from the file.
  MediaReference reference_to(std::string name, std::string_view content, std::string kind = "video",
                              std::uint64_t recorded_size = 999) {
    // The path is built before `name` is moved into the reference below; the other order would use
    // a moved-from string.
    const auto path = folder_.path() / name;
    EXPECT_TRUE(write_file_atomically(path, content));
    return testing::media_reference(std::move(name), path.string(), std::move(kind), recorded_size);
  }

  Result<std::string> upload(const MediaReference& reference, std::string_view base_url) {
    // The context only borrows its strings and the sink, so it must not outlive this call; a
    // temporary passed as `base_url` lives just long enough. Index 1 of 2 and the two header
    // values are fixed, and the tests expect them literally.
    const UploadContext context{.client = *client_, .base_url = base_url, .api_key = kFakeServiceKey,
                                .upload_path = kUploadPath, .upload_mode = "smart", .events = events_, .total = 2,
                                .model = "seedance-2.0", .capability = "video"};
    return upload_media(context, 1, reference);
  }

  std::vector<std::string> stages() {
    std::lock_guard guard(mutex_);
    std::vector<std::string> names;
    for (const Json& payload : payloads_) names.push_back(payload.at("stage").get<std::string>());
    return names;
  }

  std::vector<Json> payloads() {
    std::lock_guard guard(mutex_);
    return payloads_;
  }

  // Members are destroyed in reverse order, so the client goes away before the server it talks to,
  // and the sink before the mutex and vector it uses through `this`.
  FakeModelServices fake_;
  testing::TempFolder folder_;
  std::unique_ptr<HttpClient> client_;
  std::mutex mutex_;
  std::vector<Json> payloads_;
  PageEventSink events_ = [this](std::string_view event, const Json& payload) {
    // The name is checked at every delivery, so each test that uploads through this sink also
    // verifies the event name.
    EXPECT_EQ(event, kUploadProgressEvent);
    std::lock_guard guard(mutex_);
    payloads_.push_back(payload);
  };
};

TEST_F(UploadTest, PostsOneFilePartWithItsHeadersAndReturnsTheLink) {
  const MediaReference clip = reference_to("clip.mp4", "not really a video");
  const auto link = upload(clip, fake_.url("//"));  // trailing slashes are dropped before the path
  ASSERT_TRUE(link) << app_error_text(link.error());
  EXPECT_EQ(*link, "https://files.fake-model-services.test/uploads/clip.mp4");

  const std::vector<RecordedRequest> requests = fake_.requests();
  ASSERT_EQ(requests.size(), 1u);
  const RecordedRequest& sent = requests[0];
  EXPECT_EQ(sent.method, "POST");
  EXPECT_EQ(sent.target, kUploadPath);
  EXPECT_EQ(sent.header("authorization"), "Bearer " + std::string(kFakeServiceKey));
  EXPECT_EQ(sent.header("x-velmora-model"), "seedance-2.0");
  EXPECT_EQ(sent.header("x-velmora-capability"), "video");
  // One string spans the part's headers, the blank line and the content with its closing line
  // break, so an extra part header or an altered byte fails the match. The type comes from the
  // path's extension, since a video is not recognised by content.
  EXPECT_THAT(sent.body, HasSubstr("name=\"file\"; filename=\"clip.mp4\"\r\nContent-Type: video/mp4\r\n\r\n"
                                   "not really a video\r\n"));

  // "preparing" carries the recorded size, "uploading" the size read; the keys in the page's order.
  const std::vector<Json> events = payloads();
  ASSERT_EQ(events.size(), 2u);
  // The upload size is 0 because nothing has been read or prepared at this stage.
  EXPECT_EQ(write_json(events[0]),
            R"({"stage":"preparing","fileName":"clip.mp4","index":1,"total":2,"originalSize":999,"uploadSize":0,"optimized":false})");
  // The text is 18 bytes long and a video is sent unchanged, so both sizes are 18.
  EXPECT_EQ(write_json(events[1]),
            R"({"stage":"uploading","fileName":"clip.mp4","index":1,"total":2,"originalSize":18,"uploadSize":18,"optimized":false})");
}

TEST_F(UploadTest, RetriesOnceWhenNoAnswerArrivesButNeverAfterAStatus) {
  const MediaReference clip = reference_to("clip.mp4", "frames");
  // Only the first attempt meets the dropped connection; the retry gets the fake's usual answer
  // and succeeds.
  fake_.enqueue("POST", kUploadPath, ScriptedResponse{.delivery = Delivery::DropConnection});
  const auto second_try = upload(clip, fake_.base_url());
  ASSERT_TRUE(second_try) << app_error_text(second_try.error());
  EXPECT_EQ(fake_.requests_to(kUploadPath).size(), 2u);
  EXPECT_EQ(stages(), (std::vector<std::string>{"preparing", "uploading", "retrying"}));
  const std::vector<Json> events = payloads();
  Json retrying = events[2];
  retrying["stage"] = "uploading";
  EXPECT_EQ(retrying, events[1]);  // the same sizes as "uploading"

  // Without this, `stages()` below would still list the three events of the first upload.
  payloads_.clear();
  const Json refusal{{"error", {{"message", "disk full"}}}};
  fake_.enqueue("POST", kUploadPath, ScriptedResponse{.status = 500, .body = write_json(refusal)});
  const auto refused = upload(clip, fake_.base_url());
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), api_error(500, refusal));
  // Two requests from the first upload plus one here; a retry after the 500 would make four.
  EXPECT_EQ(fake_.requests_to(kUploadPath).size(), 3u);
  EXPECT_EQ(stages(), (std::vector<std::string>{"preparing", "uploading"}));
}

TEST_F(UploadTest, EachKindOfMissingAnswerHasItsLabel) {
  const MediaReference clip = reference_to("clip.mp4", std::string(64 * 1024, 'v'));
  std::uint16_t closed_port = 0;
  {
    // The server ends with this scope, leaving a port number on which nothing listens any more.
    testing::LoopbackHttpServer gone;
    closed_port = gone.port();
  }
  const std::string closed_url = "http://127.0.0.1:" + std::to_string(closed_port);
  struct Case {
    std::optional<Delivery> delivery;  // none: nothing listens at all
    std::string_view label;
  };
  for (const Case& c : {Case{std::nullopt, "无法连接上传服务"}, Case{Delivery::DropConnection, "上传连接异常"},
                        Case{Delivery::CutBody, "发送素材数据时连接中断"}}) {
    if (c.delivery) {
      // A route rather than a queued response, because the retry has to fail too. The body holds a
      // valid link, so an answer that did get through would turn the expected failure into a
      // success.
      fake_.set_route("POST", kUploadPath, ScriptedResponse{.body = "{\"url\":\"x\"}", .delivery = *c.delivery});
    }
    const auto result = upload(clip, c.delivery ? fake_.base_url() : closed_url);
    ASSERT_FALSE(result);
    const std::string text(result.error().message());
    EXPECT_THAT(text, HasSubstr("素材“clip.mp4”" + std::string(c.label) + "："));
    EXPECT_THAT(text, HasSubstr("。Velmora 已自动重试；请检查网络、代理或防火墙后再试。"));
    EXPECT_THAT(text, Not(HasSubstr("：。")));  // a detail is always given
  }

  // A time-out, from a real exchange with a short limit against a slow answer.
  fake_.set_route("POST", kUploadPath, ScriptedResponse{.body = "{}", .delay = std::chrono::seconds(5)});
  const std::string content = "x";
  // `UploadContext` has no field for a time limit, so the request is made directly with 200 ms
  // against a 5 s delay, and its failure is handed to the sentence builder.
  HttpRequest slow{.method = HttpMethod::Post, .url = fake_.url(kUploadPath),
                   .body = MultipartForm{{.name = "file", .file_name = "a", .data = content}},
                   .timeout = std::chrono::milliseconds(200)};
  const auto timed_out = client_->exchange(slow);
  ASSERT_FALSE(timed_out);
  const AppError sentence = upload_network_error(timed_out.error(), "a.png");
  EXPECT_THAT(std::string(sentence.message()), HasSubstr("素材“a.png”上传超时："));
  EXPECT_THAT(std::string(sentence.message()), HasSubstr(" → "));  // libcurl's class, then its detail
}

TEST_F(UploadTest, NetworkSentenceJoinsDistinctCauses) {
  // The empty cause and the repeated "outer" are dropped and the first occurrences keep their
  // order, giving "outer → inner". The failure's own message is not used while there are causes.
  const HttpFailure failure{HttpFailureKind::Connect, "own message", {"outer", "", "inner", "outer"}};
  EXPECT_EQ(upload_network_error(failure, "f.jpg").message(),
            "素材“f.jpg”无法连接上传服务：outer → inner。Velmora 已自动重试；请检查网络、代理或防火墙后再试。");
  // With no causes the failure's own message becomes the detail.
  const HttpFailure bare{HttpFailureKind::Other, "own message", {}};
  EXPECT_THAT(std::string(upload_network_error(bare, "f.jpg").message()), HasSubstr("上传连接异常：own message。"));
}

TEST_F(UploadTest, AnswersOfBothUploadForms) {
  const MediaReference clip = reference_to("clip.mp4", "frames");
  struct Case {
    std::string body;
    std::optional<std::string> media_link;   // upload_media's answer, or its no-link message
    std::optional<std::string> vizuvo_link;  // vizuvo_upload_media's answer, or its no-link message
  };
  // `upload_media` takes only a top-level string `url`, exactly as it stands, even when empty or
  // padded. The relay form trims it, refuses an empty one and also looks under `data`, `file` and
  // `data.file`. A `url` of the wrong type ends its search: with 7 there, the link under `data` is
  // not used. A body that is not JSON counts as an answer without a link.
  const Case cases[] = {
      {R"({"url":"https://cdn.test/a.mp4"})", "https://cdn.test/a.mp4", "https://cdn.test/a.mp4"},
      {R"({"url":""})", "", std::nullopt},
      {R"({"url":"  https://cdn.test/b  "})", "  https://cdn.test/b  ", "https://cdn.test/b"},
      {R"({"data":{"url":"https://cdn.test/c"}})", std::nullopt, "https://cdn.test/c"},
      {R"({"file":{"url":"https://cdn.test/d"}})", std::nullopt, "https://cdn.test/d"},
      {R"({"data":{"file":{"url":"https://cdn.test/e"}}})", std::nullopt, "https://cdn.test/e"},
      {R"({"url":7,"data":{"url":"https://cdn.test/f"}})", std::nullopt, std::nullopt},
      {"not json", std::nullopt, std::nullopt},
      {"", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    // Each form posts to its own path, so each round queues the same body once for either call.
    fake_.enqueue("POST", kUploadPath, ScriptedResponse{.body = c.body});
    fake_.enqueue("POST", "/v1/files", ScriptedResponse{.body = c.body});
    const auto media = upload(clip, fake_.base_url());
    const auto vizuvo = vizuvo_upload_media(*client_, fake_.url("/"), kFakeServiceKey, clip, "smart");
    if (c.media_link) {
      EXPECT_EQ(media, *c.media_link) << c.body;
    } else {
      ASSERT_FALSE(media) << c.body;
      EXPECT_EQ(media.error().message(), "素材上传成功，但响应中没有可用链接。");
    }
    if (c.vizuvo_link) {
      EXPECT_EQ(vizuvo, *c.vizuvo_link) << c.body;
    } else {
      ASSERT_FALSE(vizuvo) << c.body;
      EXPECT_EQ(vizuvo.error().message(), "VizuVO 文件上传成功，但响应中没有公开 URL。");
    }
  }
  // The relay's own answer shape, its path, and only the key header; no events, no retry.
  payloads_.clear();
  EXPECT_EQ(vizuvo_upload_media(*client_, fake_.url("/"), kFakeServiceKey, clip, "smart"),
            "https://files.fake-model-services.test/uploads/clip.mp4");
  // The requests of the table's rounds are still recorded, so only the last one belongs to the
  // call above.
  const RecordedRequest last = fake_.requests_to("/v1/files").back();
  EXPECT_EQ(last.header("authorization"), "Bearer " + std::string(kFakeServiceKey));
  EXPECT_FALSE(last.header("x-velmora-model"));
  EXPECT_TRUE(payloads().empty());
  fake_.set_route("POST", "/v1/files", ScriptedResponse{.delivery = Delivery::DropConnection});
  const auto dropped = vizuvo_upload_media(*client_, fake_.base_url(), kFakeServiceKey, clip, "smart");
  ASSERT_FALSE(dropped);
  EXPECT_EQ(dropped.error().kind(), AppError::Kind::Network);
}

TEST_F(UploadTest, TheKeyGoesOnlyToTheSavedOrigin) {
  // A redirect to another host is answered back, not followed: the other host never sees the key.
  FakeModelServices elsewhere;
  const MediaReference clip = reference_to("clip.mp4", "frames");
  // A 307 asks the client to repeat the same method and body, so following it would send the whole
  // upload to the other host.
  fake_.enqueue("POST", kUploadPath,
                ScriptedResponse{.status = 307, .headers = {{"Location", elsewhere.url(kUploadPath)}}});
  const auto redirected = upload(clip, fake_.base_url());
  ASSERT_FALSE(redirected);
  EXPECT_EQ(redirected.error(), api_error(307, Json::object()));
  EXPECT_TRUE(elsewhere.requests().empty());
  for (const RecordedRequest& request : fake_.requests()) {
    EXPECT_EQ(request.header("authorization"), "Bearer " + std::string(kFakeServiceKey));
  }
}

TEST_F(UploadTest, AnUnreadableFileIsAFileError) {
  // Built without `reference_to`, which would create the file.
  const MediaReference missing = testing::media_reference("gone.mp4", (folder_.path() / "gone.mp4").string(), "video");
  const auto unread = upload(missing, fake_.base_url());
  ASSERT_FALSE(unread);
  EXPECT_EQ(unread.error().kind(), AppError::Kind::File);
  EXPECT_TRUE(fake_.requests().empty());
  // "preparing" is sent before the file is read, so the page sees it even when reading fails.
  EXPECT_EQ(stages(), (std::vector<std::string>{"preparing"}));
}

}  // namespace
}  // namespace velmora
