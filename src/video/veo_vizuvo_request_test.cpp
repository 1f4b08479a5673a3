// The Veo and VizuVO request rules: every message in its order, and the bodies sent for the options and
// references they accept. References that reach Veo as inline images are covered through the submission.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "video/veo_request.h"
#include "core/text.h"
#include "video/vizuvo_request.h"

namespace velmora {
namespace {

// `name` is copied into the id before it is moved, and the path is then built from the stored copy
// because the parameter may be empty by that time.
MediaReference reference_of(std::string kind, std::string name = "r") {
  MediaReference reference;
  reference.id = name;
  reference.name = std::move(name);
  reference.path = "/media/" + reference.name;
  reference.kind = std::move(kind);
  return reference;
}

// The prompt is padded on purpose, so that the bodies built from it show the trimming. The seed is
// -1, which leaves it out of the request unless a test sets another.
GenerationDraft veo_draft(std::string mode, std::string seconds, std::string ratio, std::string resolution,
                          std::vector<std::string> kinds = {}) {
  GenerationDraft draft;
  draft.prompt = "  海边  ";
  draft.parameters.mode = std::move(mode);
  draft.parameters.seconds = std::move(seconds);
  draft.parameters.ratio = std::move(ratio);
  draft.parameters.resolution = std::move(resolution);
  draft.parameters.seed = -1;
  for (auto& kind : kinds) draft.references.push_back(reference_of(std::move(kind)));
  return draft;
}

// Every case here is settled before any image would be read.
const ImagePreparer kNeverRead = [](const MediaReference& reference) -> Result<PreparedUpload> {
  // This records a failure without stopping the test, so an error still has to be returned for the
  // code under test to go on with.
  ADD_FAILURE() << "read " << reference.name;
  return fail_message("not reached");
};

TEST(VeoRequest, RefusesInTheRulesOrder) {
  struct Case {
    GenerationDraft draft;
    std::string message;
  };
  // The rows follow the order in which the checks run. "300" is too large for the 8-bit duration
  // and "+" has no digits, so both get the "must be" message, while "10" is a readable number and
  // gets the "only supports" one. "Native4K" shows that case does not matter. The reference rows
  // use 8 seconds where the count or kind is at fault, and 6 where the duration is.
  const std::vector<Case> cases = {
      {veo_draft("t2v", "300", "16:9", "720p"), "Gemini Veo 视频时长必须为 4、6 或 8 秒。"},
      {veo_draft("t2v", "+", "16:9", "720p"), "Gemini Veo 视频时长必须为 4、6 或 8 秒。"},
      {veo_draft("t2v", "8s", "16:9", "720p"), "Gemini Veo 视频时长必须为 4、6 或 8 秒。"},
      {veo_draft("t2v", "10", "16:9", "720p"), "Gemini Veo 视频时长仅支持 4、6 或 8 秒。"},
      {veo_draft("t2v", "6", "1:1", "720p"), "Gemini Veo 仅支持 16:9 或 9:16 画幅。"},
      {veo_draft("t2v", "6", "9:16", "480p"), "Gemini Veo 仅支持 720p、1080p 或 4K 分辨率。"},
      {veo_draft("t2v", "6", "9:16", "1080p"), "Gemini Veo 的 1080p 与 4K 输出必须选择 8 秒时长。"},
      {veo_draft("t2v", "4", "9:16", "Native4K"), "Gemini Veo 的 1080p 与 4K 输出必须选择 8 秒时长。"},
      {veo_draft("t2v", "8", "16:9", "720p", {"image", "audio"}),
       "Gemini Veo 当前仅接收图片参考素材，不支持直接传入视频或音频素材。"},
      {veo_draft("multi", "8", "16:9", "720p", {"image", "image", "image", "image"}), "Gemini Veo 多参考图最多支持 3 张图片。"},
      {veo_draft("multi", "6", "16:9", "720p", {"image"}), "Gemini Veo 多参考图生成必须选择 8 秒时长。"},
      {veo_draft("i2v", "8", "16:9", "720p", {"image", "image", "image"}), "Gemini Veo 图生视频最多接收首帧和尾帧两张图片。"},
      {veo_draft("i2v", "6", "16:9", "720p", {"image", "image"}), "Gemini Veo 首尾帧插值必须选择 8 秒时长。"},
  };
  for (const Case& c : cases) {
    // Each refusal has to come before an image is read, or kNeverRead adds a failure of its own.
    const auto body = gemini_veo_request_body(c.draft.prompt, c.draft, kNeverRead);
    // The error may be read only from a failed result, hence the assertion, which ends the test at
    // the first draft that is accepted.
    ASSERT_FALSE(body) << c.message;
    EXPECT_EQ(app_error_text(body.error()), c.message);
  }
}

TEST(VeoRequest, DefaultsAndParameters) {
  struct Case {
    GenerationDraft draft;
    // Kept beside the draft because veo_draft fixes the seed at -1; the loop puts this value in.
    std::int64_t seed;
    std::string parameters;
  };
  // Blank, "-1" and "adaptive" fall back to 8 seconds and 16:9, and an empty resolution to 720p.
  // "+08" is sent as the number 8 and "native1080p" as "1080p". Seed -1 leaves the field out,
  // while 0 is sent.
  const std::vector<Case> cases = {
      {veo_draft("t2v", " ", "adaptive", ""), -1,
       R"({"sampleCount":1,"aspectRatio":"16:9","resolution":"720p","durationSeconds":8})"},
      {veo_draft("t2v", "-1", "", " 720P "), 0,
       R"({"sampleCount":1,"aspectRatio":"16:9","resolution":"720p","durationSeconds":8,"seed":0})"},
      {veo_draft("t2v", "6", " 9:16 ", "720p"), 7,
       R"({"sampleCount":1,"aspectRatio":"9:16","resolution":"720p","durationSeconds":6,"seed":7})"},
      {veo_draft("t2v", "+08", "16:9", "native1080p"), -1,
       R"({"sampleCount":1,"aspectRatio":"16:9","resolution":"1080p","durationSeconds":8})"},
      {veo_draft("t2v", "8", "16:9", "4K"), -1,
       R"({"sampleCount":1,"aspectRatio":"16:9","resolution":"4k","durationSeconds":8})"},
      // Text to video ignores image references.
      {veo_draft("t2v", "4", "16:9", "720p", {"image"}), -1,
       R"({"sampleCount":1,"aspectRatio":"16:9","resolution":"720p","durationSeconds":4})"},
  };
  // Taken by value because the table is const and the seed is written into the draft.
  for (Case c : cases) {
    c.draft.parameters.seed = c.seed;
    const auto body = gemini_veo_request_body(c.draft.prompt, c.draft, kNeverRead);
    ASSERT_TRUE(body) << app_error_text(body.error());
    // Compared as text, so the order of the keys counts as well as their values.
    EXPECT_EQ(write_json((*body)["parameters"]), c.parameters);
    // The prompt is trimmed and stands alone, which also proves that the image in the last row was
    // dropped.
    EXPECT_EQ(write_json((*body)["instances"]), R"([{"prompt":"海边"}])");
  }
}

TEST(VeoRequest, PredictionUrlAndOperationName) {
  // The base URL already ends in "v1beta/": the version must not appear twice, and the padded
  // model loses both its spaces and its "models/" prefix.
  EXPECT_EQ(gemini_predict_long_running_url("https://g.example/v1beta/", " models/veo-3.1 "),
            "https://g.example/v1beta/models/veo-3.1:predictLongRunning");
  EXPECT_EQ(gemini_veo_operation_name(Json{{"name", " models/veo/operations/1 "}}), "models/veo/operations/1");
  // An empty object, a blank name, a number and an array all count as no name at all, so they
  // share one message.
  for (const Json& answer : {Json::object(), Json{{"name", "  "}}, Json{{"name", 3}}, Json::array()}) {
    const auto name = gemini_veo_operation_name(answer);
    ASSERT_FALSE(name) << answer;
    EXPECT_EQ(app_error_text(name.error()), "Gemini Veo 任务已提交，但响应中没有 operation name。");
  }
}

TEST(VeoRequest, OperationNamesThatCouldLeaveTheirPathAreRefused) {
  struct Case {
    std::string_view name;
    bool acceptable;
  };
  // Dots inside a segment are fine, as in "a_b.c-1"; a segment that is nothing but "." or ".." is
  // not. The other refused names hold a character outside the allowed set: "?", "%", "#" or a
  // non-ASCII letter. The percent-encoded dots fail on their "%" and are not decoded first.
  const Case cases[] = {
      {"models/veo-3.1/operations/a_b.c-1", true},
      {"operations/1", true},
      {"models/../files/secret", false},
      {"models/./operations/1", false},
      {"..", false},
      {"models/veo/operations/1?alt=media", false},
      {"models/veo/operations/%2e%2e", false},
      {"models/veo/operations/1#x", false},
      {"models/veo/operations/名", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_acceptable_operation_name(c.name), c.acceptable) << c.name;
    // The same names go through the reader of the provider's answer, so both functions must agree,
    // and a refused name must give the "unacceptable" message instead of the "no name" one.
    const auto name = gemini_veo_operation_name(Json{{"name", std::string(c.name)}});
    EXPECT_EQ(name.has_value(), c.acceptable) << c.name;
    if (!c.acceptable) {
      EXPECT_EQ(app_error_text(name.error()), kUnacceptableOperationName);
    }
  }
}

GenerationParameters vizuvo_parameters(std::string mode, std::string tier, std::string seconds, std::string resolution,
                                       std::string ratio) {
  GenerationParameters parameters;
  parameters.mode = std::move(mode);
  parameters.tier = std::move(tier);
  parameters.seconds = std::move(seconds);
  parameters.resolution = std::move(resolution);
  parameters.ratio = std::move(ratio);
  return parameters;
}

// URLs are numbered by position from 1 across all kinds: image, video, image give /1, /2 and /3.
// The expected bodies therefore show which upload landed in which list.
std::vector<UploadedReference> uploads_of(std::vector<std::string> kinds) {
  std::vector<UploadedReference> uploads;
  for (std::size_t i = 0; i < kinds.size(); ++i) {
    uploads.emplace_back(reference_of(kinds[i]), "https://cdn.example/" + std::to_string(i + 1));
  }
  return uploads;
}

TEST(VizuvoRequest, ParamsFollowTheRelayTables) {
  struct Case {
    std::string model;
    GenerationParameters parameters;
    std::vector<std::string> uploads;
    std::string params;
  };
  // The expected text fixes how the mode, model and tier shape the parameters. Blank or "-1"
  // seconds are left out and "+08" becomes the text "8". For " Veo-3.1 " 480p is raised to 720p,
  // and "veo-3.1" with the fast tier turns 4k into 720p. The official Seedance model keeps 4k on
  // the standard tier, but its fast tier lowers 1080p to 720p. "adaptive" is sent in the reference
  // row and dropped in the text and first-frame rows. Models without a quality table, such as
  // "other", send no quality.
  const std::vector<Case> cases = {
      {"any-model", vizuvo_parameters("t2v", "fast", "-1", "", ""), {}, R"({"mode":"text-to-video"})"},
      {" Veo-3.1 ", vizuvo_parameters("t2v", "mini", "+08", "480p", "16:9"), {},
       R"({"mode":"text-to-video","duration":"8","resolution":"720p","aspect_ratio":"16:9","quality":"经济"})"},
      {"vo-3.1", vizuvo_parameters("t2v", "standard", "5", "2K", "9:16"), {},
       R"({"mode":"text-to-video","duration":"5","resolution":"1080p","aspect_ratio":"9:16","quality":"高质量"})"},
      {"veo-3.1", vizuvo_parameters("t2v", "fast", "5", "4k", ""), {},
       R"({"mode":"text-to-video","duration":"5","resolution":"720p","quality":"快速"})"},
      {"seedance-2-0-official", vizuvo_parameters("t2v", "standard", "5", "native4k", "adaptive"), {},
       R"({"mode":"text-to-video","duration":"5","resolution":"4k","quality":"标准"})"},
      {"seedance-2-0-official", vizuvo_parameters("multi", "fast", "5", "1080p", "adaptive"), {"image", "audio"},
       R"({"mode":"reference","duration":"5","resolution":"720p","aspect_ratio":"adaptive","quality":"fast",)"
       R"("images":["https://cdn.example/1"],"audios":["https://cdn.example/2"]})"},
      {"seedance-2-0-official", vizuvo_parameters("t2v", "mini", "5", "480p", ""), {},
       R"({"mode":"text-to-video","duration":"5","resolution":"480p","quality":"mini"})"},
      {"other", vizuvo_parameters("i2v", "fast", "", "native1080p", "adaptive"), {"image"},
       R"({"mode":"first-frame","resolution":"1080p","images":["https://cdn.example/1"]})"},
      {"other", vizuvo_parameters("i2v", "fast", "", "720p", ""), {"image", "video", "image"},
       R"({"mode":"first-last","resolution":"720p","images":["https://cdn.example/1","https://cdn.example/3"],)"
       R"("videos":["https://cdn.example/2"]})"},
      {"seedance-2-5-promo", vizuvo_parameters("i2v", "fast", "", "", ""), {"image", "image"},
       R"({"mode":"reference","images":["https://cdn.example/1","https://cdn.example/2"]})"},
      {"other", vizuvo_parameters("storyboard", "fast", "", "", ""), {}, R"({"mode":"text-to-video"})"},
  };
  // For "i2v" the number of images picks the mode: one gives "first-frame", two give "first-last"
  // even with a video between them. "seedance-2-5-promo" sends its two images as "reference"
  // instead, and the unlisted "storyboard" mode ends as "text-to-video".
  for (const Case& c : cases) {
    const auto body = vizuvo_video_request_body(c.model, " 提示 ", c.parameters, uploads_of(c.uploads));
    ASSERT_TRUE(body) << c.params;
    EXPECT_EQ(write_json((*body)["params"]), c.params) << c.model;
    // The model is sent trimmed but with its case kept: " Veo-3.1 " goes out as "Veo-3.1",
    // although its quality is looked up like that of "veo-3.1".
    EXPECT_EQ((*body)["model"], std::string(trim(c.model)));
    EXPECT_EQ((*body)["prompt"], "提示");
  }
  // Seconds that are not a number are refused, unlike blank or "-1", which simply leave the
  // duration out.
  const auto refused = vizuvo_video_request_body("m", "p", vizuvo_parameters("t2v", "fast", "abc", "", ""), {});
  ASSERT_FALSE(refused);
  EXPECT_EQ(app_error_text(refused.error()), "VizuVO 视频时长必须是有效数字。");
}

}  // namespace
}  // namespace velmora
