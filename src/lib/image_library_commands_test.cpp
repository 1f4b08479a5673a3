// The image commands through the command surface, against the fake model services: generation from the
// references' upload to the archived file, every refusal before anything is sent, and the library commands.

#include <gtest/gtest.h>

#include "fakes/model_services/fake_seedance_image.h"
#include "core/fs.h"
#include "imaging/base64.h"
#include "imaging/image_codec.h"
#include "support/image_fixtures.h"
#include "support/loopback_http_server.h"
#include "support/image_commands_fixture.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using testing::FakeImageResultShape;
using testing::FakeImageTasks;
using testing::ImageCommandsTest;
using testing::ScriptedResponse;

TEST_F(ImageCommandsTest, GeneratesFromUploadedReferencesAndArchivesTheImage) {
  // The 2 returns below as the number of pauses between polls, and 12.5 as the cost in the answer.
  fake_.script_seedance_images(FakeImageResultShape::PngUrl, 2, 12.5);
  const std::string png = *encode_png(testing::pattern_image(8, 8));
  // The video sits between the two images, so the checks below also show that skipping it keeps
  // the images' order.
  const Json answer = resolved(generate(Json::array({reference("a.png", "image", png), reference("v.mp4", "video", "v"),
                                                     reference("b.png", "image", png)})));

  // Only the two images were uploaded, in order, to the service's root, and their links went into the request.
  const auto uploads = fake_.requests_to("/v1/files/upload");
  // Stops the test before uploads[0] is read from a list that may be empty.
  ASSERT_EQ(uploads.size(), 2u);
  EXPECT_NE(uploads[0].body.find("a.png"), std::string::npos);
  const auto submits = fake_.seedance_image_submits();
  ASSERT_EQ(submits.size(), 1u);
  EXPECT_EQ(submits[0]["images"].size(), 2u);
  EXPECT_EQ(submits[0]["prompt"], "一只在雪地里奔跑的红狐狸");
  EXPECT_EQ(submits[0]["size"], "16:9");
  EXPECT_EQ(pauses_, 2);

  const std::string path = answer["output"]["path"];
  EXPECT_EQ(fs::path(path).parent_path(), out() / "AI 图片生成");
  EXPECT_TRUE(fs::path(path).filename().string().starts_with("图片-"));
  // The archived file must hold the service's bytes exactly, not a re-encoded picture.
  EXPECT_EQ(read_file(path).value(), FakeImageTasks::default_image());
  // 64 by 48 is the size of the fake's result; the references are 8 by 8, so the numbers describe
  // the output.
  EXPECT_EQ(answer["width"], 64);
  EXPECT_EQ(answer["height"], 48);
  EXPECT_EQ(answer["costAmount"], 12.5);
  EXPECT_EQ(answer["costCurrency"], "POINTS");
  EXPECT_EQ(answer["output"]["kind"], "image");
  EXPECT_EQ(answer["output"]["role"], "reference");

  // The parameters are stored next to the image, under its full name plus ".parameters.json".
  const auto side = parse_image_work_json(read_file(path + ".parameters.json").value());
  ASSERT_TRUE(side);
  // The archive keeps its own short prompt, while the service was sent the long one checked above.
  EXPECT_EQ(side->prompt, "红狐狸");
  EXPECT_EQ(side->apiServiceId, "img-1");
  EXPECT_EQ(side->apiBaseUrl, fake_.url("/v1"));
  EXPECT_EQ(side->references.size(), 2u);
  EXPECT_EQ(side->remoteId, "fake-image-1");
  EXPECT_EQ(side->costSource, "provider_actual");
  const auto events = caller_.events();
  ASSERT_FALSE(events.empty());
  // The event's payload is the account whose library changed.
  EXPECT_EQ(events.back(), (std::pair<std::string, Json>{"image-library-changed", Json("u-1")}));

  // The library lists it, favours it and deletes it with its files.
  const Json listed = resolved(caller_.call("list_image_works"));
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0]["id"], answer["output"]["id"]);
  // The database record and the file beside the image must agree in full, so the listing is parsed
  // and compared as a whole.
  EXPECT_EQ(*parse_image_work_json(write_json(listed[0])), *side);
  const std::string id = answer["output"]["id"];
  EXPECT_EQ(caller_.call("favorite_image_work", R"({"id":")" + id + R"(","favorite":true})").json, "null");
  EXPECT_EQ(resolved(caller_.call("list_image_works"))[0]["favorite"], true);
  EXPECT_FALSE(caller_.call("favorite_image_work", R"({"id":"missing","favorite":true})").resolved());
  EXPECT_EQ(caller_.call("delete_image_work", R"({"id":")" + id + R"(","deleteFiles":true})").json, "null");
  // With deleteFiles set, the image and its parameters file both go, along with the library entry.
  EXPECT_FALSE(fs::exists(path));
  EXPECT_FALSE(fs::exists(path + ".parameters.json"));
  EXPECT_EQ(resolved(caller_.call("list_image_works")), Json::array());
}

TEST_F(ImageCommandsTest, EveryRefusalComesBeforeAnyUploadOrRequest) {
  const std::string png = *encode_png(testing::pattern_image(4, 4));
  Json fifteen = Json::array();
  // 15 references are one more than the limit of 14.
  for (int i = 0; i < 15; ++i) fifteen.push_back(reference("r" + std::to_string(i) + ".png", "image", png));
  const Json one = Json::array({reference("one.png", "image", png)});
  struct Case {
    std::string name;
    CommandAnswer answer;
    std::string expected;
  };
  // Each generate call runs while this table is built, so the loop below only compares answers.
  // The short prompt is four characters between two blanks: six if the blanks counted and twelve
  // in UTF-8 bytes, so it is refused only when it is trimmed and counted by character. The long
  // one has 8001 characters, one too many.
  const Case cases[] = {
      {"15 images", generate(fifteen), "图片生成最多支持 14 张参考图；当前接入了 15 张，请移除多余素材后重试。"},
      {"short prompt", generate(one, " 红狐狸雪 "), "图片生成提示词至少需要 5 个字符。"},
      {"long prompt", generate(one, std::string(8001, 'a')), "图片生成提示词不能超过 8000 个字符。"},
      {"relay 2k", generate(one, "一只红色的狐狸", "veveduda-image-g2-i2i", "2k"),
       "模型 veveduda-image-g2-i2i 仅支持 1K 画质；请将图像输出节点的画质改为 1K。"},
      {"text-only with a reference", generate(one, "一只红色的狐狸", "veveduda-image-g2-t2i"),
       "模型 zhenzhen-image-g2-t2i 仅支持文生图，不能接入参考图；请移除参考图或在图像输出节点改用图生图模型。"},
      {"flux 3k", generate(one, "一只红色的狐狸", "flux-3-image", "3k"), "flux-3-image 画质仅支持 768sq、1K、1.5K、2K、4K。"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.answer.json, write_json(Json(c.expected))) << c.name;

  // This model's rule is tested on the OpenAI protocol, so the saved service is switched first.
  use_image_service("openai-image");
  EXPECT_EQ(generate(one, "一只红色的狐狸", "dall-e-3").json,
            write_json(Json("DALL-E 3 不支持图片编辑；请改用 GPT Image 模型或移除参考图。")));
  // Covers the table and the DALL-E call alike: no reference was uploaded and no task was
  // submitted.
  EXPECT_TRUE(fake_.requests().empty());
  EXPECT_TRUE(files_in(out() / "AI 图片生成").empty());
}

TEST_F(ImageCommandsTest, AnEditThatHandsBackItsInputWritesNothing) {
  // The fake returns its default image, the same bytes that go in as the reference below, and
  // needs no polling.
  fake_.script_seedance_images(FakeImageResultShape::DataUrl, 0);
  const Json input = reference("in.png", "image", FakeImageTasks::default_image(), "我的参考图");
  const auto answer = generate(Json::array({input}), "把天空改成晚霞的颜色", "seedream-4", "1k", "edit");
  // The message names the reference by its label, not by its file name in.png.
  EXPECT_EQ(answer.json, write_json(Json("图像模型原样返回了输入素材“我的参考图”，本次未写入输出节点。请重试，或换用支持图像编辑的模型。")));
  EXPECT_TRUE(files_in(out() / "AI 图片生成").empty());
  EXPECT_EQ(resolved(caller_.call("list_image_works")), Json::array());
}

TEST_F(ImageCommandsTest, AHostileTaskIdAndAForeignRedirectReachNothingElse) {
  fake_.enqueue("POST", "/v1/image/generations", ScriptedResponse{200, {}, R"({"task_id":"../../files/upload"})"});
  EXPECT_FALSE(generate(Json::array()).resolved());
  // The task id must stay one path segment: each slash in "../../files/upload" becomes %2F, so the
  // poll remains below /v1/image/generations and does not reach the upload path.
  EXPECT_EQ(fake_.requests().back().target, "/v1/image/generations/..%2F..%2Ffiles%2Fupload");

  // A result on another host is fetched without the key; the redirect it answers is followed, keyless too.
  testing::LoopbackHttpServer elsewhere;
  // The answers are queued in the order they are used: first the redirect, then the image at its
  // target.
  elsewhere.enqueue({302, {{"Location", elsewhere.url("/moved.png")}}, ""});
  elsewhere.enqueue({200, {{"Content-Type", "image/png"}}, FakeImageTasks::default_image()});
  fake_.enqueue("POST", "/v1/image/generations", ScriptedResponse{200, {}, R"({"task_id":"t-away"})"});
  fake_.set_image_task("t-away", Json{{"status", "completed"}, {"result_url", elsewhere.url("/result")}});
  const Json answer = resolved(generate(Json::array()));
  EXPECT_EQ(answer["width"], 64);
  // Two requests show that the redirect was followed; the loop then checks that neither carried
  // the key.
  ASSERT_EQ(elsewhere.requests().size(), 2u);
  for (const auto& request : elsewhere.requests()) EXPECT_FALSE(request.header("authorization")) << request.target;
}

TEST_F(ImageCommandsTest, CompositesMustBePngAndNeverReplaceOneAnother) {
  const std::string png = *encode_png(testing::pattern_image(4, 4));
  const std::string jpeg = *encode_jpeg(testing::pattern_image(4, 4), 80);
  const auto save = [&](const std::string& data_url, const std::string& name) {
    return caller_.call("save_canvas_composite_image", write_json(Json{{"dataUrl", data_url}, {"name", name}}));
  };
  struct Case {
    std::string data_url, expected;
  };
  // Each row fails at a later step than a missing comma: the declared type, the actual bytes,
  // characters outside base64, and a payload that is empty once decoded.
  const Case refusals[] = {
      {"no comma", "合成图片数据格式无效。"},
      {data_url("image/jpeg", jpeg), "合成结果必须是 PNG 图片。"},
      {data_url("image/png", jpeg), "合成结果必须是 PNG 图片。"},  // the header says PNG, the bytes do not
      {"data:image/png;base64,@@@@", "合成图片无法解码。"},
      {"data:image/png;base64,", "合成图片为空或超过 32MB。"},
  };
  for (const Case& c : refusals) EXPECT_EQ(save(c.data_url, "mask").json, write_json(Json(c.expected))) << c.data_url;
  EXPECT_TRUE(files_in(out() / "图层合成").empty());

  // The scheme, the type and the base64 mark are accepted in upper case too; the payload after the
  // comma is case-sensitive and stays as encoded.
  const std::string upper = "DATA:IMAGE/PNG;BASE64," + base64_encode(png);
  const Json first = resolved(save(upper, "mask"));
  const Json second = resolved(save(upper, "Mask.PNG"));
  // A name without an extension gains ".png", while "Mask.PNG" already has one and keeps its
  // spelling.
  EXPECT_EQ(first["name"], "mask.png");
  EXPECT_EQ(second["name"], "Mask.PNG");
  EXPECT_EQ(first["size"], png.size());
  EXPECT_EQ(read_file(first["path"].get<std::string>()).value(), png);
  // Both files exist, so the second save did not replace the first.
  EXPECT_EQ(files_in(out() / "图层合成").size(), 2u);
}

}  // namespace
}  // namespace velmora
