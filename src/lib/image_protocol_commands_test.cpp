// Canvas images through each image protocol, from the command surface to the fake model services: what goes
// on the wire for a new image and for an edit, the answers each protocol reads, and the refusals that come
// before anything is uploaded or sent.

#include <gtest/gtest.h>

#include "core/fs.h"
#include "storage/image_work_store.h"
#include "imaging/base64.h"
#include "imaging/image_codec.h"
#include "support/image_commands_fixture.h"
#include "support/image_fixtures.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using testing::FakeImageProtocols;
using testing::FakeModelServices;
using testing::ImageCommandsTest;
using testing::kFakeServiceKey;
using testing::RecordedRequest;
using testing::ScriptedResponse;

// The whole header value, scheme included, so comparing with it also catches a missing or doubled
// "Bearer " prefix.
const std::string kBearer = "Bearer " + std::string(kFakeServiceKey);

// Wraps a body as an application/json answer. The result is a plain value, so a test can still
// change it before queueing it, as the structured Gemini refusal does when it adds a request id
// header.
ScriptedResponse json_answer(int status, const Json& body) {
  return ScriptedResponse{status, {{"Content-Type", "application/json"}}, write_json(body)};
}

// Tests script fake_, run generate() and then read what fake_ recorded. The record grows over a
// whole test, so counts and indexes cover every call made so far, not just the latest one.
class ImageProtocolCommandsTest : public ImageCommandsTest {
 protected:
  // A real 6 by 4 PNG, so references carry decodable bytes that can be compared with what was
  // sent.
  std::string png_ = *encode_png(testing::pattern_image(6, 4));
  // Comes from a temporary instance, not from fake_, and so relies on every instance serving the
  // same bytes.
  std::string served_ = FakeImageProtocols{}.served_image();

  // The generated file was written and archived with the protocol's parameters.
  Json expect_saved(const CommandAnswer& answer) {
    // Anything but an object has no output path to follow, so it goes back to the caller as it is,
    // before the file checks.
    const Json result = resolved(answer);
    if (!result.is_object()) return result;
    const std::string path = result["output"]["path"];
    EXPECT_EQ(read_file(path).value(), served_);
    // 40 is the width of the served image. The references are 6 or 5 pixels wide, so saving a
    // reference by mistake would show here.
    EXPECT_EQ(result["width"], 40);
    // The parameters lie beside the image under its full name plus a suffix, so x.png has
    // x.png.parameters.json. A missing or unparsable file counts as a broken test, not as an empty
    // result.
    return *parse_json(read_file(path + ".parameters.json").value());
  }

  // Every request to the service itself; the result files it points to are public and fetched keyless.
  std::vector<RecordedRequest> service_requests() {
    // Filters a copy, so the fake's own record stays complete for later counts.
    std::vector<RecordedRequest> found = fake_.requests();
    std::erase_if(found, [](const RecordedRequest& r) {
      return r.path().starts_with(testing::kFakeImageProtocolResults);
    });
    return found;
  }

  // The order of recording survives the filter, and tests rely on it: index 0 is the earliest
  // match and back() the latest.
  std::vector<RecordedRequest> requests_ending(std::string_view suffix) {
    std::vector<RecordedRequest> found = fake_.requests();
    std::erase_if(found, [&](const RecordedRequest& r) { return !r.path().ends_with(suffix); });
    return found;
  }
};

TEST_F(ImageProtocolCommandsTest, OpenAiGeneratesFromAPromptAndEditsWithReferenceFiles) {
  use_image_service("openai-image");
  // The arguments stay the same and only the form of the answer changes, so all three rounds must
  // save the same bytes.
  for (const char* shape : {"base64", "url", "data-url"}) {
    fake_.script_image_protocols(Json{{"answer", shape}});
    const Json side = expect_saved(generate(Json::array(), "一只在雪地里奔跑的红狐狸", "gpt-image-1", "2k"));
    // The parameters file holds the size that went on the wire, not the caller's "2k"; the request
    // body below carries the same 1536x1024.
    EXPECT_EQ(side["parameters"]["requestSize"], "1536x1024") << shape;
    EXPECT_EQ(side["parameters"]["quality"], "medium") << shape;
  }
  const auto generations = requests_ending("/v1/images/generations");
  ASSERT_EQ(generations.size(), 3u);
  // Compared as text, so key order and value types count too: the keys are sorted and n is the
  // number 1, not a string.
  EXPECT_EQ(generations[0].body,
            R"({"model":"gpt-image-1","n":1,"prompt":"一只在雪地里奔跑的红狐狸","quality":"medium","size":"1536x1024"})");
  EXPECT_EQ(generations[0].header("authorization"), kBearer);
  // The "url" answer points at a file on the service's own host; the key stays with the API all the same.
  std::vector<RecordedRequest> results = fake_.requests();
  // Keeps just the downloads, the opposite of what service_requests() keeps.
  std::erase_if(results, [](const RecordedRequest& r) { return !r.path().starts_with(testing::kFakeImageProtocolResults); });
  // With an empty list the loop below would pass without checking anything.
  ASSERT_FALSE(results.empty());
  for (const RecordedRequest& result : results) EXPECT_FALSE(result.header("authorization")) << result.target;

  // One reference goes as the part "image", two as "image[]"; the text parts come first, in order.
  fake_.script_image_protocols(Json{{"answer", "base64"}});
  expect_saved(generate(Json::array({reference("a.png", "image", png_)}), "把背景换成海边", "gpt-image-1", "1k", "edit"));
  expect_saved(generate(Json::array({reference("a.png", "image", png_), reference("b.png", "image", png_)}),
                        "把两张图合成一张", "gpt-image-1", "1k", "edit"));
  const auto edits = requests_ending("/v1/images/edits");
  // The indexes below are valid only if both edits arrived, so a wrong count has to end the test
  // here.
  ASSERT_EQ(edits.size(), 2u);
  const std::string& one = edits[0].body;
  EXPECT_NE(one.find("name=\"image\"; filename=\"a.png\""), std::string::npos);
  // find() gives offsets, so the smaller one is the earlier part. If the left part were missing,
  // its offset would be npos, the largest value, and the check would fail.
  EXPECT_LT(one.find("name=\"model\""), one.find("name=\"prompt\""));
  EXPECT_LT(one.find("name=\"quality\""), one.find("name=\"image\""));
  // The blank line ends the headers of the part and the next line break ends its content, so this
  // pins the whole value of n to "1".
  EXPECT_NE(one.find("name=\"n\"\r\n\r\n1\r\n"), std::string::npos);
  // The closing quote right after image keeps this search from matching "image[]". Finding nothing
  // therefore means that neither of the two references went out under the single name.
  EXPECT_EQ(edits[1].body.find("name=\"image\";"), std::string::npos);
  EXPECT_NE(edits[1].body.find("name=\"image[]\"; filename=\"b.png\""), std::string::npos);
  // Result downloads are left out because they carry no key at all.
  expect_key_only_in(service_requests(), "authorization", kBearer);
}

TEST_F(ImageProtocolCommandsTest, OpenAiAnswersWithoutAnImageOrWithAnErrorAreWordedForTheUser) {
  use_image_service("openai-image");
  struct Case {
    ScriptedResponse answer;
    std::string expected;
  };
  // Both answers have status 200, so the refusal has to come from the content: first a text with
  // no image entry, then base64 that decodes well but starts as a GIF.
  const Case cases[] = {
      {ScriptedResponse{200, {{"Content-Type", "text/plain"}}, "all good"},
       "通用图片接口已响应，但没有返回 data[0].url 或 data[0].b64_json。"},
      {json_answer(200, Json{{"data", Json::array({Json{{"b64_json", base64_encode("GIF89a....")}}})}}),
       "图片接口返回了不支持的文件格式；仅支持 JPEG、PNG 和 WebP。"},
  };
  for (const Case& c : cases) {
    fake_.enqueue("POST", "/v1/images/generations", c.answer);
    EXPECT_EQ(generate(Json::array(), "一只在雪地里奔跑的红狐狸", "gpt-image-1").json, write_json(Json(c.expected)));
  }
  fake_.enqueue("POST", "/v1/images/generations",
                json_answer(401, Json{{"error", {{"message", "key revoked"}, {"type", "auth"}}}}));
  // Only the provider's own message is searched for; the wording around it is left open.
  const std::string refused = generate(Json::array(), "一只在雪地里奔跑的红狐狸", "gpt-image-1").json;
  EXPECT_NE(refused.find("key revoked"), std::string::npos) << refused;
  // Holds for all three failures above, since any one of them could have left a file in this
  // folder.
  EXPECT_TRUE(files_in(out() / "AI 图片生成").empty());
}

TEST_F(ImageProtocolCommandsTest, GeminiSendsReferencesInlineAndNamesWhatWasSentWhenRefused) {
  use_image_service("gemini-image");
  expect_saved(generate(Json::array({reference("a.png", "image", png_)}), "把背景换成海边",
                        "models/gemini-3-pro-image-preview", "2k", "edit"));
  fake_.script_image_protocols(Json{{"answer", "url"}});
  expect_saved(generate(Json::array(), "一只在雪地里奔跑的红狐狸", "gemini-3-pro-image-preview", "1k"));
  const auto sent = requests_ending(":generateContent");
  ASSERT_EQ(sent.size(), 2u);
  // The first call named the model with a leading "models/". The path must contain that segment
  // once; a doubled one would read /v1/models/models/ and not match.
  EXPECT_TRUE(sent[0].path().ends_with("/v1/models/gemini-3-pro-image-preview:generateContent")) << sent[0].target;
  const Json body = *parse_json(sent[0].body);
  // Compared as parsed JSON, so key order is free here, while the order inside responseModalities
  // still counts. The caller's "2k" has become "2K".
  EXPECT_EQ(body["generationConfig"], Json::parse(R"({"imageConfig":{"aspectRatio":"16:9","imageSize":"2K"},)"
                                                  R"("responseModalities":["TEXT","IMAGE"]})"));
  // The instruction is the first part and the reference follows it as the second, with the file's
  // bytes unchanged apart from base64.
  EXPECT_EQ(body["contents"][0]["parts"][0]["text"], "把背景换成海边");
  EXPECT_EQ(body["contents"][0]["parts"][1]["inlineData"]["mimeType"], "image/png");
  EXPECT_EQ(body["contents"][0]["parts"][1]["inlineData"]["data"], base64_encode(png_));
  // Gemini takes the bare key in its own header, without the "Bearer " prefix.
  for (const RecordedRequest& request : sent) EXPECT_EQ(request.header("x-goog-api-key"), std::string(kFakeServiceKey));

  // A structured refusal: the message shows what was sent and what the provider objected to.
  const Json refusal{{"error",
                      {{"code", 400},
                       {"message", "Unsupported image size"},
                       {"status", "INVALID_ARGUMENT"},
                       {"details", Json::array({Json{{"@type", "type.googleapis.com/google.rpc.BadRequest"},
                                                     {"fieldViolations", Json::array({Json{{"field", "generationConfig.imageConfig.imageSize"}}})}}})}}}};
  // The request id travels in a header and not in the body, so the expected text below joins two
  // sources: fields and status from the JSON, requestId from here.
  ScriptedResponse refused = json_answer(400, refusal);
  refused.headers.emplace_back("x-request-id", "req-77");
  fake_.enqueue("POST", "/v1/models/gemini-3-pro-image-preview:generateContent", refused);
  const CommandAnswer answer = generate(Json::array(), "一只在雪地里奔跑的红狐狸", "gemini-3-pro-image-preview", "4k");
  // The message states the size of the body that was sent, so the number is read from the recorded
  // request. back() is the refused one because it was sent last.
  const std::size_t request_bytes = requests_ending(":generateContent").back().body.size();
  const std::string text = parse_json(answer.json)->get<std::string>();
  // Everything up to the separator is fixed to the letter, with sorted keys and the requested "4k"
  // shown as "4K". Client version and platform are literals here and have to follow the values the
  // client reports.
  const std::string expected_head =
      R"(Gemini实际发送参数：{"aspectRatio":"16:9","clientVersion":"0.5.14","imageSize":"4K","model":"gemini-3-pro-image-preview",)"
      R"("platform":"linux","providerError":{"fields":["generationConfig.imageConfig.imageSize"],"requestId":"req-77",)"
      R"("status":"INVALID_ARGUMENT"},"referenceCount":0,"references":[],"requestBytes":)" +
      std::to_string(request_bytes) + "}；";
  EXPECT_TRUE(text.starts_with(expected_head)) << text;
  EXPECT_NE(text.find("Unsupported image size"), std::string::npos) << text;

  // A GIF reference is refused inside the preparation message before anything is sent.
  const std::size_t before = fake_.requests().size();
  // The explicit length is needed to get 30 zero bytes after the six signature bytes, 36 in all.
  const std::string gif = std::string("GIF89a") + std::string(30, '\0');
  EXPECT_EQ(generate(Json::array({reference("anim.gif", "image", gif)}), "把背景换成海边", "gemini-3-pro-image-preview").json,
            write_json(Json("处理素材“anim.gif”失败：文件内容不是 JPG、PNG 或 WEBP 图片")));
  // An unchanged count proves that nothing went out, although earlier calls in this test did send
  // requests.
  EXPECT_EQ(fake_.requests().size(), before);
}

TEST_F(ImageProtocolCommandsTest, VizuvoUploadsReferencesThenFollowsTheRuntimeTask) {
  use_image_service("vizuvo-image");
  // The task answers twice as unfinished before it is done, which sets the poll and pause counts
  // checked below.
  fake_.script_image_protocols(Json{{"pollsBeforeDone", 2}});
  const Json side = expect_saved(generate(Json::array({reference("a.png", "image", png_), reference("b.png", "image", png_)}),
                                          "把两张图合成一张", "relay/image-2", "2k", "edit"));
  EXPECT_EQ(side["remoteId"], "runtime-image-1");
  // One upload for each reference, before the task is started.
  EXPECT_EQ(requests_ending("/v1/files").size(), 2u);
  const auto invokes = requests_ending("/api/v1/model-runtime/invoke");
  ASSERT_EQ(invokes.size(), 1u);
  // The task gets the addresses of the uploaded files instead of their bytes, in the order the
  // references were given.
  EXPECT_EQ(invokes[0].body,
            R"({"modality":"image","model_id":"relay/image-2","params":{"aspect_ratio":"16:9","images":[)"
            R"("https://files.fake-model-services.test/uploads/a.png","https://files.fake-model-services.test/uploads/b.png"],)"
            R"("prompt":"把两张图合成一张","resolution":"2K"}})");
  // Two unfinished answers and the final one make three polls. A pause follows each unfinished
  // answer and none follows the final one, hence two pauses.
  EXPECT_EQ(requests_ending("/v1/tasks/runtime-image-1").size(), 3u);
  EXPECT_EQ(pauses_, 2);

  // Without references the relay's OpenAI-style generations endpoint makes the image.
  expect_saved(generate(Json::array(), "一只在雪地里奔跑的红狐狸", "relay/image-2", "2k"));
  EXPECT_EQ(requests_ending("/v1/images/generations").size(), 1u);
  // Still the one call from the edit above, so the run without references did not start a runtime
  // task.
  EXPECT_EQ(requests_ending("/api/v1/model-runtime/invoke").size(), 1u);

  // A final answer whose image sits only at an image pointer is a finished image.
  fake_.script_image_protocols(Json{{"pollsBeforeDone", 0}, {"finish", "final-flag"}});
  expect_saved(generate(Json::array({reference("a.png", "image", png_)}), "把背景换成海边", "relay/image-2", "2k", "edit"));

  // A failed task's text is the message, verbatim.
  fake_.script_image_protocols(Json{{"failure", "内容审核未通过"}});
  EXPECT_EQ(generate(Json::array({reference("a.png", "image", png_)}), "把背景换成海边", "relay/image-2", "2k", "edit").json,
            write_json(Json("内容审核未通过")));
  // The record has grown over all the runs above, so this covers uploads, task starts, polls and
  // the plain generation together.
  expect_key_only_in(service_requests(), "authorization", kBearer);
}

TEST_F(ImageProtocolCommandsTest, AVizuvoTaskThatNeverFinishesEndsAfterItsLastPoll) {
  use_image_service("vizuvo-image");
  // 5000 unfinished answers are far more than the poll limit, so the limit ends the run and not
  // the task.
  fake_.script_image_protocols(Json{{"pollsBeforeDone", 5000}});
  EXPECT_EQ(generate(Json::array({reference("a.png", "image", png_)}), "把背景换成海边", "relay/image-2", "2k", "edit").json,
            write_json(Json("VizuVO 图像任务轮询超时。")));
  // Here the pauses equal the polls, because the last poll was also unfinished and was followed by
  // a pause. A task that finishes has one pause fewer than polls.
  EXPECT_EQ(requests_ending("/v1/tasks/runtime-image-1").size(), 1200u);
  EXPECT_EQ(pauses_, 1200);
}

TEST_F(ImageProtocolCommandsTest, GeminiDownloadFailuresAreShownWithWhatWasSent) {
  use_image_service("gemini-image");
  // The generation itself succeeds with 200. Only the address it returns leads nowhere, so the
  // failure arises in the second step, the download.
  fake_.set_route("POST", "/v1/models/gemini-3-pro-image:generateContent",
                  json_answer(200, Json{{"data", Json::array({Json{{"url", fake_.url("/gone.png")}}})}}));
  const std::string text = *parse_json(generate(Json::array(), "一只在雪地里奔跑的红狐狸", "gemini-3-pro-image").json);
  // The start and the end are checked separately, which leaves the sent parameters between them
  // free.
  EXPECT_TRUE(text.starts_with("Gemini实际发送参数：{")) << text;
  EXPECT_TRUE(text.ends_with("；下载 Gemini 图片结果失败：HTTP 404")) << text;
}

TEST_F(ImageProtocolCommandsTest, SeedanceJsonSendsEveryReferenceAsPngAndRecordsItsOutputSize) {
  use_image_service("seedance-json-image");
  // Neither the format nor the size matches png_, so the sent picture can be told apart: it must
  // have become a PNG and still be 5 pixels wide.
  const std::string jpeg = *encode_jpeg(testing::pattern_image(5, 5), 90);
  const Json side = expect_saved(generate(Json::array({reference("a.jpg", "image", jpeg)}), "把背景换成海边",
                                          "seedream-4", "2k", "edit"));
  // The long side is 2048 for 2k and 1024 for 1k, and the short side follows from 16:9: 2048 / 16
  // * 9 = 1152 and 1024 / 16 * 9 = 576.
  EXPECT_EQ(side["parameters"]["requestSize"], "2048x1152");
  expect_saved(generate(Json::array(), "一只在雪地里奔跑的红狐狸", "seedream-4", "1k"));
  const auto posts = requests_ending("/v1/images/generations");
  ASSERT_EQ(posts.size(), 2u);
  const Json edit = *parse_json(posts[0].body);
  ASSERT_EQ(edit["images"].size(), 1u);
  const std::string url = edit["images"][0];
  // Has to hold before the next line cuts off the prefix, which is exactly 22 characters long.
  ASSERT_TRUE(url.starts_with("data:image/png;base64,"));
  EXPECT_EQ(decode_upload_image(*base64_decode(url.substr(22)))->width, 5u);
  // Without references the body has no "images" key at all, not an empty list.
  EXPECT_EQ(posts[1].body, R"({"model":"seedream-4","n":1,"prompt":"一只在雪地里奔跑的红狐狸","size":"1024x576"})");
}

TEST_F(ImageProtocolCommandsTest, RefusalsComeBeforeAnyUploadOrRequest) {
  // One more than the ten references the Seedance protocol accepts.
  Json eleven = Json::array();
  for (int i = 0; i < 11; ++i) eleven.push_back(reference("r" + std::to_string(i) + ".png", "image", png_));
  const Json two = Json::array({reference("a.png", "image", png_), reference("b.png", "image", png_)});
  const Json one = Json::array({reference("a.png", "image", png_)});
  struct Case {
    std::string protocol;
    Json references;
    std::string model, resolution, size, expected;
  };
  // Each row should fail for the one reason its text names. The DALL-E 3 row goes through the
  // relay protocol, which shows that a model's limits apply there as well.
  const Case cases[] = {
      {"openai-image", two, "dall-e-2", "1k", "1:1", "DALL-E 2 图片编辑仅支持一张参考图。"},
      {"openai-image", Json::array(), "gpt-image-1", "ultra", "1:1", "OpenAI Images 不支持画质“ultra”；请选择 1K、2K 或 4K。"},
      {"vizuvo-image", Json::array(), "dall-e-3", "4k", "1:1", "DALL-E 3 不支持所选画质；请选择 1K（standard）或 2K（hd）。"},
      {"gemini-image", one, "gemini-3-pro-image", "2k", "1024x1024", "Gemini 图片协议不支持画幅“1024x1024”。"},
      {"gemini-image", Json::array(), "gemini-3-pro-image", "8k", "16:9", "Gemini 图片协议不支持画质“8k”。"},
      {"seedance-json-image", eleven, "seedream-4", "2k", "16:9", "Seedance Images JSON 最多支持 10 张参考图。"},
  };
  for (const Case& c : cases) {
    use_image_service(c.protocol);
    // generate() has no argument for the frame and takes it from size_, so it must be set before
    // the call. It is put back to 16:9 after the loop.
    size_ = c.size;
    EXPECT_EQ(generate(c.references, "一只红色的狐狸", c.model, c.resolution, "edit").json, write_json(Json(c.expected)))
        << c.protocol;
  }
  // One check covers all the rows, as the record is not cleared between them.
  EXPECT_TRUE(fake_.requests().empty());

  // A reference file that cannot be read stops the request before anything is sent, the files before it too.
  Json missing = reference("gone.png", "image", png_);
  // The record stays well formed and still names a path; only the file behind it is gone.
  fs::remove(missing["path"].get<std::string>());
  size_ = "16:9";
  // The readable file comes first and the missing one second, so a protocol that sent files as it
  // read them would be noticed.
  for (const char* protocol : {"openai-image", "gemini-image", "seedance-json-image", "vizuvo-image"}) {
    use_image_service(protocol);
    const CommandAnswer answer =
        generate(Json::array({reference("a.png", "image", png_), missing}), "一只红色的狐狸", "gemini-3-pro-image");
    EXPECT_FALSE(answer.resolved()) << protocol;
  }
  for (const RecordedRequest& request : fake_.requests()) {
    EXPECT_EQ(request.path(), "/v1/files") << "only the relay's upload of the readable file may go out";
  }
  EXPECT_TRUE(files_in(out() / "AI 图片生成").empty());
}

// Result addresses on another host are fetched without the key; the key goes only to the service.
TEST_F(ImageProtocolCommandsTest, KeysGoOnlyToTheServicesOrigin) {
  // A second server with its own origin and its own record, so whatever arrives there can be
  // inspected apart from the service's requests.
  FakeModelServices elsewhere;
  const std::string image_elsewhere = elsewhere.url(std::string(testing::kFakeImageProtocolResults) + "x.png");
  fake_.set_route("POST", "/v1/images/generations",
                  json_answer(200, Json{{"data", Json::array({Json{{"url", image_elsewhere}}})}}));
  fake_.set_route("POST", "/v1/models/gemini-3-pro-image:generateContent",
                  json_answer(200, Json{{"candidates", Json::array({Json{{"content", {{"parts", Json::array({
                                                                                        Json{{"url", image_elsewhere}}})}}}}})}}));
  // Only the poll is replaced. Upload and task start keep the fake's usual answers, and the first
  // poll already returns the foreign address.
  fake_.set_route("GET", "/v1/tasks/runtime-image-1",
                  json_answer(200, Json{{"status", "succeeded"}, {"output_url", image_elsewhere}}));
  for (const char* protocol : {"openai-image", "gemini-image", "vizuvo-image"}) {
    use_image_service(protocol);
    // The relay polls a task only when there are references; without one it would use the
    // generations endpoint that the first protocol already covers.
    const Json references = std::string(protocol) == "vizuvo-image" ? Json::array({reference("a.png", "image", png_)})
                                                                      : Json::array();
    // The Gemini model has to match the path routed above, or the foreign address would never be
    // returned.
    expect_saved(generate(references, "一只在雪地里奔跑的红狐狸", std::string(protocol) == "gemini-image" ? "gemini-3-pro-image" : "gpt-image-1"));
  }
  const auto fetched = elsewhere.requests();
  // One download for each protocol; a smaller count would mean that some protocol never reached
  // the other host.
  ASSERT_EQ(fetched.size(), 3u);
  for (const RecordedRequest& request : fetched) {
    // Every key header is checked for every protocol, whichever of them that protocol itself uses.
    for (std::string_view header : {"authorization", "x-goog-api-key", "x-api-key"}) {
      EXPECT_FALSE(request.header(header)) << header;
    }
  }
}

}  // namespace
}  // namespace velmora
