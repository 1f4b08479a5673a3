/*
 * Runs the reverse-analysis functions and the transcription step against a fake model service,
 * checking both the returned values and the exact requests sent. A shared fixture sets up a chat
 * service and writes pictures and videos into the test's data directory. Tests queue scripted
 * answers, which are used up in order, or set a standing one. The recorded requests add up over a
 * test, so checks look at the latest one or compare counts.
 */
#include "text/reverse_analysis.h"

#include <gtest/gtest.h>

#include <fstream>

#include "core/api_error.h"
#include "core/json_pointer.h"
#include "fakes/model_services/fake_tool_calls.h"
#include "imaging/base64.h"
#include "imaging/image_codec.h"
#include "records/settings_defaults.h"
#include "services/service_keys.h"
#include "support/image_fixtures.h"
#include "support/text_models_fixture.h"
#include "text/reverse_transcription.h"

namespace velmora {
namespace {

using testing::kChatKey;
using testing::RecordedRequest;
using testing::ScriptedResponse;

constexpr std::string_view kChatPath = "/v1/chat/completions";
constexpr std::string_view kTranscriptionPath = "/v1/audio/transcriptions";

// Starts every test with an openai-chat service in use; a test that needs another protocol calls
// use_chat_service again.
class ReverseAnalysisTest : public testing::TextModelsTest {
 protected:
  ReverseAnalysisTest() { use_chat_service("openai-chat"); }

  // Binary mode keeps the bytes exactly as given. The stream is a temporary, so the file is
  // flushed and closed before the path is returned. Writing the same name again replaces the file.
  std::string put(std::string_view name, std::string_view bytes) {
    const auto path = data_dir() / std::string(name);
    std::ofstream(path, std::ios::binary) << bytes;
    return path.string();
  }
  // The picture is encoded once and kept in frame_, because frame_data_url builds the expected URL
  // from the same bytes. Call this before frame_data_url, or the expected URL is built from an
  // empty picture.
  std::string frame_file() {
    if (frame_.empty()) frame_ = encode_png(testing::pattern_image(32, 24)).value();
    return put("frame.png", frame_);
  }
  // Comparing with the file's own bytes works because a 32 by 24 picture is under every limit of
  // the preparation step and so is sent unchanged.
  std::string frame_data_url() const { return data_url("image/png", frame_); }

  // The index is counted from zero, so 2 of 10 renders as "第3/10帧". The blank model name makes the
  // code fall back to the stored one.
  ReverseFrameAnalysisRequest frame_request(std::string template_text = "第{{index}}/{{total}}帧") {
    return ReverseFrameAnalysisRequest{.frame = {frame_file(), 4.5},
                                       .frameIndex = 2,
                                       .total = 10,
                                       .visualModel = "",
                                       .modelRecordId = std::nullopt,
                                       .promptTemplate = std::move(template_text)};
  }

  static Json body_of(const RecordedRequest& request) { return parse_json(request.body).value(); }

  std::string frame_;
};

TEST_F(ReverseAnalysisTest, AKeyFrameIsOneUserMessageOfItsPromptAndItsPicture) {
  // The spaces around the answer show that it is trimmed on the way back.
  fake_.set_chat_answer("  海边日落，人物回头  ");
  const auto result = analyze_video_reverse_frame(text_access(), frame_request());
  ASSERT_TRUE(result) << app_error_text(result.error());
  EXPECT_EQ(write_json(encode_json(*result)), R"({"frameIndex":2,"timestamp":4.5,"prompt":"海边日落，人物回头"})");

  const auto sent = fake_.requests_to(kChatPath);
  ASSERT_EQ(sent.size(), 1u);
  expect_key_only_in(sent, "authorization", "Bearer " + std::string(kChatKey));
  const Json body = body_of(sent[0]);
  EXPECT_EQ(body["model"], testing::kChatModel);
  // 0.25 is exact in binary, so comparing for equality is sound.
  EXPECT_EQ(body["temperature"], 0.25);
  EXPECT_EQ(body["max_tokens"], 2200);
  // Comparing the whole array pins the order of the parts, text before picture, and that no system
  // message is added.
  const Json expected = Json::array({Json{
      {"role", "user"},
      {"content", Json::array({Json{{"type", "text"}, {"text", "第3/10帧"}},
                               Json{{"type", "image_url"}, {"image_url", {{"url", frame_data_url()}}}}})}}});
  EXPECT_EQ(body["messages"], expected);
}

TEST_F(ReverseAnalysisTest, AStillPictureUsesTheBuiltInTemplateExactlyWhenNoneIsGiven) {
  // The stored templates are a single space rather than empty, so the test also covers the
  // trimming of stored values. The image model has to be stored as well, since the request leaves
  // its model name blank.
  store_settings([&](AppSettings& settings) {
    settings.providerMode = "custom";
    settings.promptApiServices = {on_fake(std::string(testing::kChatServiceId), "openai-chat", "/v1")};
    settings.activePromptApiServiceId = testing::kChatServiceId;
    settings.imageReverseModel = testing::kChatModel;
    settings.imageReversePromptTemplate = " ";
    settings.videoReverseVisualPromptTemplate = " ";
  });
  ReverseFrameAnalysisRequest request = frame_request(" ");
  const auto image = analyze_image_reverse(text_access(), request);
  ASSERT_TRUE(image) << app_error_text(image.error());
  const Json body = body_of(fake_.requests_to(kChatPath).back());
  EXPECT_EQ(body["max_tokens"], 3600);
  // The code trims the built-in template before sending it, so this equality also requires that
  // template to have no blanks at either end.
  EXPECT_EQ(body["messages"][0]["content"][0]["text"], default_image_reverse_prompt_template());
  // A given image template is sent as it stands, placeholders and all.
  request.promptTemplate = "拆解 {{index}}";
  ASSERT_TRUE(analyze_image_reverse(text_access(), request));
  EXPECT_EQ(body_of(fake_.requests_to(kChatPath).back())["messages"][0]["content"][0]["text"], "拆解 {{index}}");
  // The same blanks stop a key frame.
  EXPECT_EQ(app_error_text(analyze_video_reverse_frame(text_access(), request = frame_request(" ")).error()),
            "请先在设置中填写画面反推提示词模板。");
}

TEST_F(ReverseAnalysisTest, FailuresKeepTheirSentencesAndTheirOrder) {
  const Json refusal{{"error", {{"message", "bad key"}}}};
  fake_.enqueue("POST", kChatPath, ScriptedResponse{401, {}, write_json(refusal)});
  EXPECT_EQ(analyze_video_reverse_frame(text_access(), frame_request()).error(), api_error(401, refusal));

  // A body that is not JSON contributes nothing to the error: it equals the one made from status
  // 502 and an empty object.
  fake_.enqueue("POST", kChatPath, ScriptedResponse{502, {{"Content-Type", "text/html"}}, "<html>bad gateway</html>"});
  EXPECT_EQ(analyze_video_reverse_frame(text_access(), frame_request()).error(), api_error(502, Json::object()));

  // A completion of nothing but whitespace counts as no answer.
  fake_.enqueue("POST", kChatPath, testing::fake_text_completion(" \n "));
  EXPECT_EQ(app_error_text(analyze_video_reverse_frame(text_access(), frame_request()).error()),
            "AI 分析模型没有返回有效内容。");

  // Plain text under a .png name: the format is judged from the bytes, so the extension does not
  // help it. No chat is sent, which the count at the end relies on.
  ReverseFrameAnalysisRequest unreadable = frame_request();
  unreadable.frame.path = put("note.png", "plain text");
  EXPECT_EQ(app_error_text(analyze_image_reverse(text_access(), unreadable).error()), "反推素材不是可识别的图片文件。");

  // Without a key the key message comes first, before the missing template and before the picture is read.
  ASSERT_TRUE(secrets_->delete_secret(service_secret_entry(testing::kSignedInUser, testing::kChatServiceId).value()));
  // The request now has an unreadable picture and no template of its own, so a check made out of
  // order could show its message in place of the key's.
  unreadable.promptTemplate = "";
  const auto without_key = analyze_video_reverse_frame(text_access(), unreadable);
  ASSERT_FALSE(without_key);
  EXPECT_NE(app_error_text(without_key.error()), "请先在设置中填写画面反推提示词模板。");
  EXPECT_NE(app_error_text(without_key.error()), "反推素材不是可识别的图片文件。");
  // The three are the 401, the 502 and the blank completion. A retry of any of them would raise
  // the count, as would a chat sent for the unreadable picture or without a key.
  EXPECT_EQ(fake_.requests_to(kChatPath).size(), 3u);
}

TEST_F(ReverseAnalysisTest, TheRewriteSendsTheRenderedTemplateAsPlainText) {
  // The transcript alone is not enough; without picture prompts the call is refused.
  EXPECT_EQ(app_error_text(rewrite_video_reverse_script(text_access(), {.transcript = "你好"}).error()),
            "画面提示词为空，无法重写脚本。");
  fake_.set_chat_answer("完整脚本");
  // The template names the prompts first and the transcript second, so the expected text shows
  // placeholders being filled by name and not by position.
  const ReverseScriptRequest request{.transcript = " 你好 ",
                                     .visualPrompts = {"海边", "回头"},
                                     .rewriteModel = "",
                                     .modelRecordId = std::nullopt,
                                     .promptTemplate = "{{visual_prompts}}|{{transcript}}"};
  EXPECT_EQ(rewrite_video_reverse_script(text_access(), request).value_or("failed"), "完整脚本");
  const Json body = body_of(fake_.requests_to(kChatPath).back());
  EXPECT_EQ(body["max_tokens"], 6000);
  // Prompts are numbered from 1 and parted by a blank line, and the transcript is trimmed: " 你好 "
  // arrives as "你好".
  EXPECT_EQ(body["messages"],
            Json::array({Json{{"role", "user"}, {"content", "【画面 1】\n海边\n\n【画面 2】\n回头|你好"}}}));
}

// Reaches the transcription step directly, without the frames and the two chats that the one-shot
// function needs.
class TranscriptionTest : public ReverseAnalysisTest {
 protected:
  Result<std::string> transcribe(const std::string& path) {
    return transcribe_video_dialogue(text_access(), TranscriptionRequest{path, "whisper-1", std::nullopt});
  }
};

TEST_F(TranscriptionTest, UploadsTheFileWithItsTypeAndTheModelAndReadsTheTrimmedText) {
  fake_.set_transcript("  大家好  ");
  using namespace std::string_literals;
  // The s suffix keeps the leading zero bytes. A string built from the plain literal would stop at
  // the first of them and be empty, and the upload would then be refused.
  const std::string video = "\x00\x00\x00\x18"s + "ftypmp42 fake video bytes";
  struct Case {
    std::string_view name;
    std::string_view sent_name;
    std::string_view content_type;
  };
  // The type follows the extension without regard to case, so .MOV is video/quicktime. A name
  // without an extension falls back to video/mp4, and ".webm" is such a name, because a leading
  // dot alone does not start an extension.
  const Case cases[] = {
      {"clip.MOV", "clip.MOV", "video/quicktime"}, {"clip.mp4", "clip.mp4", "video/mp4"},
      {"clip.webm", "clip.webm", "video/webm"},    {"clip.mkv", "clip.mkv", "video/x-matroska"},
      {"clip.m4v", "clip.m4v", "video/x-m4v"},     {"clip", "clip", "video/mp4"},
      {".webm", ".webm", "video/mp4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(transcribe(put(c.name, video)).value_or("failed"), "大家好");
    const RecordedRequest sent = fake_.requests_to(kTranscriptionPath).back();
    expect_key_only_in({sent}, "authorization", "Bearer " + std::string(kChatKey));
    // The file part is matched in one piece, from its name to the line break after the last video
    // byte, so a changed header or a lost byte makes the search fail.
    const std::string file_head = "name=\"file\"; filename=\"" + std::string(c.sent_name) +
                                  "\"\r\nContent-Type: " + std::string(c.content_type) + "\r\n\r\n" + video + "\r\n";
    const auto file_at = sent.body.find(file_head);
    EXPECT_NE(file_at, std::string::npos) << sent.body;
    const auto model_at = sent.body.find("name=\"model\"\r\n\r\nwhisper-1\r\n");
    EXPECT_NE(model_at, std::string::npos) << sent.body;
    // The file part has to come before the model part in the form.
    EXPECT_LT(file_at, model_at);
  }
  // A path without a file name and a name that is not valid UTF-8 both give the stand-by name
  // video.mp4; in the second case the .mov extension is dropped too.
  EXPECT_EQ(transcription_upload_of("/videos/").file_name, "video.mp4");
  EXPECT_EQ(transcription_upload_of(std::string("/videos/\xFF.mov")).file_name, "video.mp4");
}

TEST_F(TranscriptionTest, AnswersWithoutTextAreSilenceAndRefusalsKeepTheirSentences) {
  const std::string video = put("clip.mp4", "video");
  // Each pair is the body of a 200 answer and words that must appear on stderr: such an answer
  // counts as silence but leaves a trace in the log.
  const std::pair<std::string, std::string_view> silent[] = {
      {R"({"text":12})", "answer has no text string"}, {"{}", "answer has no text string"}, {"<html>", "not a JSON object"}};
  for (const auto& [body, reason] : silent) {
    fake_.enqueue("POST", kTranscriptionPath, ScriptedResponse{200, {}, body});
    ::testing::internal::CaptureStderr();
    // value_or("failed") tells an empty success from an error, which a plain comparison with an
    // empty string would blur.
    EXPECT_EQ(transcribe(video).value_or("failed"), "") << body;
    EXPECT_NE(::testing::internal::GetCapturedStderr().find(reason), std::string::npos) << body;
  }
  const Json refusal{{"error", {{"message", "quota"}}}};
  fake_.enqueue("POST", kTranscriptionPath, ScriptedResponse{429, {}, write_json(refusal)});
  EXPECT_EQ(transcribe(video).error(), api_error(429, refusal));

  ::mkfifo((data_dir() / "pipe.mp4").c_str(), 0600);
  std::filesystem::create_directory(data_dir() / "folder.mp4");
  // Opening a pipe without a writer for plain reading blocks, so the pipe entry also shows that
  // the file is refused without hanging.
  const std::pair<std::string, std::string_view> refused[] = {
      {(data_dir() / "missing.mp4").string(), "反推视频不存在或无法访问。"},
      {video + " ", "反推视频不存在或无法访问。"},  // the path is used as given, not trimmed
      {(data_dir() / "pipe.mp4").string(), "反推视频路径不是普通文件。"},
      {(data_dir() / "folder.mp4").string(), "反推视频路径不是普通文件。"},
      {put("empty.mp4", ""), "反推视频为空或超过 512MB，无法安全载入台词识别。"},
  };
  // Four requests are on record by now, three silent answers and one refusal. An unchanged count
  // afterwards shows that no refused path led to an upload.
  const auto before = fake_.requests_to(kTranscriptionPath).size();
  for (const auto& [path, message] : refused) EXPECT_EQ(app_error_text(transcribe(path).error()), message) << path;
  EXPECT_EQ(fake_.requests_to(kTranscriptionPath).size(), before);
}

TEST_F(TranscriptionTest, OnlyOpenAiStyleProtocolsTranscribeAndTheFileIsNotTouchedBefore) {
  // The file is missing on purpose: if it were opened before the protocol was checked, the message
  // would be about the file.
  for (std::string_view protocol : {"anthropic-messages", "gemini-generate-content"}) {
    use_chat_service(std::string(protocol));
    EXPECT_EQ(app_error_text(transcribe((data_dir() / "missing.mp4").string()).error()),
              "当前服务协议不提供 OpenAI Audio Transcriptions；请为语音转写选择 OpenAI 兼容服务。");
  }
  for (std::string_view protocol : {"openai-responses", "vizuvo-chat", "seedance-chat"}) {
    use_chat_service(std::string(protocol));
    EXPECT_TRUE(transcribe(put("clip.mp4", "video"))) << protocol;
  }
  // One upload for each of the three accepted protocols and none for the two refused ones.
  EXPECT_EQ(fake_.requests_to(kTranscriptionPath).size(), 3u);
}

TEST_F(ReverseAnalysisTest, TheOneShotCommandTranscribesThenAnalysesAllFramesThenRewrites) {
  // The video path does not exist either, yet the missing frames are reported, because they are
  // checked first.
  EXPECT_EQ(app_error_text(reverse_video_prompt(text_access(), {.videoPath = "/nowhere"}).error()),
            "请先截取至少一张关键帧。");
  // The blank transcript becomes empty, which brings out the placeholder texts checked below. Of
  // the two queued completions, the first answers the analysis and the second the rewrite.
  fake_.set_transcript(" ");
  fake_.enqueue("POST", kChatPath, testing::fake_text_completion("逐帧分析结果"));
  fake_.enqueue("POST", kChatPath, testing::fake_text_completion("最终脚本"));
  const std::string frame = frame_file();
  // The times are chosen for their formatting: 3.456 is rounded to 3.46 and 0 is written as 0.00.
  // Both frames may share one file.
  const ReverseVideoPromptRequest request{.videoPath = put("clip.mp4", "video"),
                                          .frames = {{frame, 3.456}, {frame, 0}},
                                          .speechModel = ""};
  const auto result = reverse_video_prompt(text_access(), request);
  ASSERT_TRUE(result) << app_error_text(result.error());
  // The result keeps the transcript empty; the placeholder wording appears only in the prompts.
  EXPECT_EQ(write_json(encode_json(*result)), R"({"transcript":"","analysis":"逐帧分析结果","script":"最终脚本"})");

  // This list covers both paths, so the positions in it prove the order of the three steps.
  const auto sent = fake_.requests();
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[0].path(), kTranscriptionPath);
  // The request left the speech model blank, so whisper-1 did not come from the caller.
  EXPECT_NE(sent[0].body.find("\r\n\r\nwhisper-1\r\n"), std::string::npos);
  expect_key_only_in(sent, "authorization", "Bearer " + std::string(kChatKey));

  const Json analysis = body_of(sent[1]);
  EXPECT_EQ(analysis["max_tokens"], 6000);
  const Json& parts = analysis["messages"][0]["content"];
  ASSERT_EQ(analysis["messages"].size(), 1u);
  // One instruction, then a label and a picture for each of the two frames.
  ASSERT_EQ(parts.size(), 5u);
  EXPECT_TRUE(parts[0]["text"].get<std::string>().ends_with("视频原始台词如下：（未识别到语音台词）"));
  EXPECT_EQ(parts[1]["text"], "\n\n【关键帧 3.46 秒】");
  EXPECT_EQ(parts[2]["image_url"]["url"], frame_data_url());
  EXPECT_EQ(parts[3]["text"], "\n\n【关键帧 0.00 秒】");

  const Json rewrite = body_of(sent[2]);
  EXPECT_EQ(rewrite["max_tokens"], 6000);
  EXPECT_EQ(rewrite["messages"][0]["role"], "system");
  // The rewrite writes a missing transcript as （无）, unlike the longer wording in the analysis
  // instruction.
  EXPECT_EQ(rewrite["messages"][1]["content"], "原始台词：（无）\n\n逐帧分析：\n逐帧分析结果");
}

TEST_F(ReverseAnalysisTest, TheOneShotCommandStopsAtANonOpenAiSpeechServiceAfterFindingAllKeys) {
  use_chat_service("anthropic-messages");
  // Neither the missing video nor the frame is reached, since the speech step refuses the protocol
  // before opening a file.
  const ReverseVideoPromptRequest request{.videoPath = "/nowhere.mp4", .frames = {{frame_file(), 0}}, .speechModel = ""};
  EXPECT_EQ(app_error_text(reverse_video_prompt(text_access(), request).error()),
            "当前服务协议不提供 OpenAI Audio Transcriptions；请为语音转写选择 OpenAI 兼容服务。");
  // The speech step comes first, so its refusal also keeps both chats from being sent.
  EXPECT_TRUE(fake_.requests().empty());
}

}  // namespace
}  // namespace velmora
