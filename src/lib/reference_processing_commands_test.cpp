// Reference processing and storyboards through the command surface, against the fake model services: each kind
// of processing from the uploads to the archived file, a storyboard whose frames partly fail, and every refusal
// before anything is uploaded.

#include <set>

#include <gtest/gtest.h>

#include "core/fs.h"
#include "fakes/model_services/fake_seedance_image.h"
#include "imaging/base64.h"
#include "imaging/image_codec.h"
#include "support/image_fixtures.h"
#include "support/model_services_fixture.h"
#include "support/scoped_environment.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using testing::FakeImageTasks;

// Both groups of tests share this scene: one image service on the fake, its key, settings that
// save under out/, and a private temporary folder. A test that needs another protocol calls
// use_service again; the service id stays img-1, so the key from SetUp still applies.
class ReferenceProcessingTest : public testing::ModelServicesTest {
 protected:
  void SetUp() override {
    use_service("seedance-image");
    store_key("img-1");
    fake_.script_seedance_images(testing::FakeImageResultShape::PngUrl, 0);
    // Answers at once instead of sleeping, so waiting for an image task costs no real time.
    state().poll_pause = [](std::chrono::milliseconds) { return true; };
  }

  void use_service(std::string protocol, std::string image_model = "veveduda-image-nb-pro") {
    store_settings([&](AppSettings& settings) {
      settings.providerMode = "custom";
      settings.imageApiServices = {on_fake("img-1", std::move(protocol), "/v1/")};
      settings.activeImageApiServiceId = "img-1";
      settings.outputDirectory = (folder_.path() / "out").string();
      settings.uploadOptimization = "smart";
      settings.imageAiModel = std::move(image_model);
    });
  }

  // An image file of `width` × `height` under refs/, as the page would name it.
  Json image(const std::string& name, std::uint32_t width = 8, std::uint32_t height = 6,
             const std::string& kind = "image") {
    // The bytes are a real PNG whatever the name or kind says: clip.mp4 holds one too, so its
    // refusal rests on the record and not on the content. Id and path follow from the name, so a
    // second call with the same name gives the same reference and writes the file again.
    const fs::path path = folder_.path() / "refs" / name;
    const std::string png = *encode_png(testing::pattern_image(width, height));
    testing::write_text_file(path, png);
    return Json{{"id", "id-" + name}, {"name", name}, {"path", path.string()}, {"kind", kind}, {"size", png.size()},
                {"alias", "素材 " + name}, {"role", "reference"}};
  }

  // Fills in what a case leaves out. A given prompt or resolution stays, which the length and
  // model cases need. The size is 1:1 in each call, so another shape in a request must come from
  // the layout or the mask.
  CommandAnswer process(Json args) {
    if (!args.contains("prompt")) args["prompt"] = "把天空改成晚霞的颜色";
    args["size"] = "1:1";
    if (!args.contains("resolution")) args["resolution"] = "2k";
    return caller_.call("process_reference_image", write_json(args));
  }

  // A rejection is recorded as a failure and yields null. GoogleTest's ASSERT macros cannot stand
  // here, because they return without a value and this function has to return one.
  Json resolved(const CommandAnswer& answer) {
    EXPECT_TRUE(answer.resolved()) << answer.json;
    return answer.resolved() ? *parse_json(answer.json) : Json();
  }

  // Requests with another method to the same path are left out, so the count is the number of
  // tasks handed in.
  std::vector<testing::RecordedRequest> submits() {
    std::vector<testing::RecordedRequest> posts;
    for (auto& request : fake_.requests_to("/v1/image/generations")) {
      if (request.method == "POST") posts.push_back(std::move(request));
    }
    return posts;
  }

  // Lists whatever lies in the private temporary folder. An empty answer means that the layout
  // drawn for an expansion has been removed.
  std::vector<fs::path> expansion_leftovers() {
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(temporary_)) found.push_back(entry.path());
    return found;
  }

  // Must stay declared before tmpdir_, which reads it: members are initialised in the order of
  // their declaration. The folder then exists and TMPDIR points to it before SetUp runs.
  fs::path temporary_ = [this] {
    const fs::path path = folder_.path() / "tmp";
    fs::create_directories(path);
    return path;
  }();
  testing::ScopedEnvironment tmpdir_{"TMPDIR", temporary_.string()};
};

TEST_F(ReferenceProcessingTest, AnEditKeepsTenVersionsAndFilesTheWork) {
  Json source = image("海边.final.png");
  // Ten earlier versions fill the history. The edit adds the source as an eleventh, so old-0 drops
  // out: old-1 moves to index 0, old-9 to index 8, and the source takes index 9.
  for (int i = 0; i < 10; ++i) {
    source["editHistory"].push_back(Json{{"id", "old-" + std::to_string(i)}, {"name", "o.png"}, {"path", "/o.png"}, {"size", 1}});
  }
  // The empty list still leads to one upload, the reference itself. archivePrompt differs from the
  // prompt that process fills in, so the text sent and the text put on record can be told apart.
  const Json output = resolved(process(Json{{"reference", source}, {"references", Json::array()},
                                            {"archivePrompt", "晚霞"}}));

  const std::string name = output["name"];
  // The last extension alone is cut off: 海边.final.png gives the stem 海边.final.
  EXPECT_TRUE(name.starts_with("海边.final-AI编辑-")) << name;
  EXPECT_TRUE(name.ends_with(".png")) << name;
  EXPECT_EQ(fs::path(output["path"].get<std::string>()).parent_path(), folder_.path() / "out" / "AI 图片处理");
  EXPECT_EQ(read_file(output["path"].get<std::string>()).value(), FakeImageTasks::default_image());
  EXPECT_EQ(output["alias"], "素材 海边.final.png");
  const Json& history = output["editHistory"];
  ASSERT_EQ(history.size(), 10u);
  EXPECT_EQ(history[0]["id"], "old-1");
  // The whole entry is compared, so an extra field fails too. The source enters without its own
  // editHistory; otherwise each edit would nest the earlier ones inside the next.
  EXPECT_EQ(history[9], (Json{{"id", source["id"]}, {"name", source["name"]}, {"path", source["path"]},
                              {"size", source["size"]}, {"kind", "image"}, {"previewRequired", false},
                              {"alias", source["alias"]}, {"role", "reference"}}));

  // One upload with the capability "image"; the task itself names no capability.
  const auto uploads = fake_.requests_to("/v1/files/upload");
  ASSERT_EQ(uploads.size(), 1u);
  EXPECT_EQ(uploads[0].header("x-velmora-capability"), "image");
  ASSERT_EQ(submits().size(), 1u);
  EXPECT_FALSE(submits()[0].header("x-velmora-capability"));
  const Json body = *parse_json(submits()[0].body);
  EXPECT_EQ(body["prompt"], "把天空改成晚霞的颜色");
  EXPECT_EQ(body["images"].size(), 1u);

  // The record lies beside the image, under its full file name plus .parameters.json, and lists
  // the image that was sent although the call's own list was empty.
  const auto work = parse_image_work_json(read_file(output["path"].get<std::string>() + ".parameters.json").value());
  ASSERT_TRUE(work);
  EXPECT_EQ(work->source, "edit");
  EXPECT_EQ(work->prompt, "晚霞");
  EXPECT_EQ(work->references.size(), 1u);
}

TEST_F(ReferenceProcessingTest, ALayerSketchSendsItsThreeImagesWithTheBuiltPrompt) {
  const Json source = image("photo.png");
  const Json references = Json::array({source, image("mask.png"), image("doodle.png")});
  const Json output = resolved(process(Json{{"reference", source}, {"references", references},
                                            {"prompt", "一只手搭在肩膀上"}, {"layerAiAction", "sketch"}}));
  EXPECT_EQ(fake_.requests_to("/v1/files/upload").size(), 3u);
  const Json body = *parse_json(submits().at(0).body);
  EXPECT_EQ(body["images"].size(), 3u);
  // The user's sentence does not travel alone: a fixed instruction opens the prompt, and the
  // sentence follows on a labelled line of its own, which the newlines in the search pin down.
  const std::string prompt = body["prompt"];
  EXPECT_TRUE(prompt.starts_with("你是专业局部图像编辑师。")) << prompt;
  EXPECT_NE(prompt.find("\n用户要求：一只手搭在肩膀上\n"), std::string::npos);
  EXPECT_EQ(output["editHistory"].size(), 1u);
  EXPECT_TRUE(output["name"].get<std::string>().starts_with("photo-AI编辑-"));
  const auto work = parse_image_work_json(read_file(output["path"].get<std::string>() + ".parameters.json").value());
  // Without an archivePrompt the record takes the prompt that was sent, here the built one.
  EXPECT_EQ(work->prompt, prompt);
  EXPECT_EQ(work->references.size(), 3u);
}

TEST_F(ReferenceProcessingTest, AnExpansionSendsTheLayoutFirstAndLeavesNoTemporaryFile) {
  // The 8×6 image sits at (2,1) on a 12×8 canvas. It ends at 2+8=10 and 1+6=7, which leaves two
  // pixels free on the right and one below.
  const Json source = image("cat.png", 8, 6);
  const Json output = resolved(process(Json{
      {"reference", source},
      {"expansion", Json{{"canvasWidth", 12}, {"canvasHeight", 8}, {"imageX", 2}, {"imageY", 1}}},
      {"prompt", "向外延展草地，不要保留红色标记"}}));

  // Two uploads in the original form: the layout, then the unexpanded image.
  const auto uploads = fake_.requests_to("/v1/files/upload");
  ASSERT_EQ(uploads.size(), 2u);
  // The order matters because the prompt calls picture 1 the target canvas; the file names in the
  // upload bodies tell the two apart.
  EXPECT_NE(uploads[0].body.find("cat-扩图标注.png"), std::string::npos);
  EXPECT_NE(uploads[1].body.find("cat.png"), std::string::npos);
  const std::string prompt = (*parse_json(submits().at(0).body))["prompt"];
  EXPECT_TRUE(prompt.starts_with("这是图像向外延展（outpainting）任务。图1是唯一的目标画布")) << prompt;
  EXPECT_NE(prompt.find("目标画布 12×8 像素；原图矩形左上角 (2,1)，大小 8×6。"), std::string::npos);
  // The user's words 红色标记 have become 占位底色或区域标记; the rest of the sentence is unchanged.
  EXPECT_TRUE(prompt.ends_with("\n向外延展草地，不要保留占位底色或区域标记")) << prompt;
  EXPECT_TRUE(expansion_leftovers().empty());

  EXPECT_TRUE(output["name"].get<std::string>().starts_with("cat-AI扩图-"));
  // Unlike an edit, an expansion does not put the source into the history.
  EXPECT_EQ(output["editHistory"], Json::array());
  const auto work = parse_image_work_json(read_file(output["path"].get<std::string>() + ".parameters.json").value());
  EXPECT_EQ(work->source, "expansion");
  EXPECT_EQ(work->prompt, prompt);
  // Two images were uploaded, but the record names the user's own image alone and not the layout,
  // which is gone after the call.
  ASSERT_EQ(work->references.size(), 1u);
  EXPECT_EQ(work->references[0].id, "id-cat.png");
}

TEST_F(ReferenceProcessingTest, AMaskedExpansionSendsTheLayoutWithItsMaskAndMergesTheAnswer) {
  use_service("seedance-json-image", "seedream-4");
  // A flat colour is easy to tell from the pattern of the original. The answer is twice 12×8 in
  // both directions, so the merge has to bring it down to the canvas size.
  const Image answer_image = filled_image(24, 16, 0x204060FF, ColourType::Rgb);  // twice the canvas, same shape
  // The picture comes back inline as base64, so no task is polled. This path says "images" where
  // the one in submits() says "image".
  fake_.enqueue("POST", "/v1/images/generations",
                testing::ScriptedResponse{200, {{"Content-Type", "application/json"}},
                                          write_json(Json{{"data", {{{"b64_json", base64_encode(*encode_png(answer_image))}}}}})});
  const Json source = image("dog.png", 8, 6);
  const Json output = resolved(process(Json{
      {"reference", source},
      {"expansion", Json{{"canvasWidth", 12}, {"canvasHeight", 8}, {"imageX", 2}, {"imageY", 1}}},
      {"prompt", "对红色区域进行延展"}}));

  const auto posted = fake_.requests_to("/v1/images/generations");
  ASSERT_EQ(posted.size(), 1u);
  const Json body = *parse_json(posted[0].body);
  EXPECT_EQ(body["images"].size(), 1u);  // the layout alone
  ASSERT_TRUE(body.contains("mask"));
  // The height is 2048 × 8 / 12 = 1365.33, cut to 1365; the 1:1 from process plays no part.
  EXPECT_EQ(body["size"], "2048x1365");  // the layout's 12:8 at 2K
  const std::string prompt = body["prompt"];
  EXPECT_TRUE(prompt.starts_with("Extend the supplied image into the white region of the separate mask.")) << prompt;
  EXPECT_TRUE(prompt.ends_with("\n对扩展区域进行延展")) << prompt;
  // The mask: white outside the image, black inside beyond the two-pixel band.
  const std::string mask_url = body["mask"];
  // The base64 text follows the first comma of the data URL. With no comma, npos + 1 wraps to 0
  // and the whole string would be decoded.
  const Image mask = *decode_image(base64_decode(mask_url.substr(mask_url.find(',') + 1)).value(), {}, Orientation::Ignore);
  // The image covers x 2 to 9 and y 1 to 6. (0,0) lies outside. (2,1) is the image's corner and
  // still white, (3,2) is one pixel in and grey, and (5,3) is three pixels in from the left and
  // two from the top, so it lies past the band and is black.
  EXPECT_EQ(mask.rgba[mask.offset(0, 0)], 255);
  EXPECT_EQ(mask.rgba[mask.offset(2, 1)], 255);
  EXPECT_EQ(mask.rgba[mask.offset(3, 2)], 128);
  EXPECT_EQ(mask.rgba[mask.offset(5, 3)], 0);

  // The saved image is the merge: the model's colour around, the original pixels inside its one-pixel band.
  const Image saved = *decode_image(read_file(output["path"].get<std::string>()).value(), {}, Orientation::Ignore);
  EXPECT_EQ(saved.width, 12u);
  EXPECT_EQ(saved.height, 8u);
  EXPECT_EQ((std::vector<std::uint8_t>(saved.rgba.begin(), saved.rgba.begin() + 4)),
            (std::vector<std::uint8_t>{0x20, 0x40, 0x60, 0xFF}));
  const Image original = testing::pattern_image(8, 6);
  // The loops skip the outermost ring of the 8×6 image: x runs from 1 to 6 and y from 1 to 4.
  // Adding the image's position turns (1,1) of the original into (3,2) of the canvas.
  for (std::uint32_t y = 1; y < 5; ++y) {
    for (std::uint32_t x = 1; x < 7; ++x) {
      EXPECT_EQ(saved.rgba[saved.offset(x + 2, y + 1)], original.rgba[original.offset(x, y)]) << x << "," << y;
    }
  }
  EXPECT_TRUE(expansion_leftovers().empty());
}

TEST_F(ReferenceProcessingTest, AMaskedContextOutpaintSendsTheLayoutWithThePagesMask) {
  use_service("seedance-json-image", "seedream-4");
  const std::string answer = *encode_png(filled_image(10, 5, 0x204060FF, ColourType::Rgb));
  fake_.enqueue("POST", "/v1/images/generations",
                testing::ScriptedResponse{200, {{"Content-Type", "application/json"}},
                                          write_json(Json{{"data", {{{"b64_json", base64_encode(answer)}}}}})});
  // The roles go by position: layout, mask, whole image. With this protocol the second moves into
  // the mask field and the third is not sent, so one entry is left under images.
  const Json references = Json::array({image("layout.png", 10, 5), image("gen-mask.png", 10, 5), image("whole.png", 4, 4)});
  const Json output = resolved(process(Json{{"reference", image("whole.png", 4, 4)}, {"references", references},
                                            {"outpaintContext", true}, {"prompt", "延展四周的街景"}}));
  const Json body = *parse_json(fake_.requests_to("/v1/images/generations").at(0).body);
  EXPECT_EQ(body["images"].size(), 1u);
  EXPECT_TRUE(body.contains("mask"));
  EXPECT_EQ(body["prompt"], "延展四周的街景");
  EXPECT_EQ(body["size"], "2048x1024");  // the mask's 10:5 at 2K
  EXPECT_EQ(read_file(output["path"].get<std::string>()).value(), answer);  // the page merges it
}

// Under the service from SetUp all three references are uploaded as images, the mask among them,
// and the page's prompt is sent as it is.
TEST_F(ReferenceProcessingTest, AContextOutpaintSendsThePagesThreeImages) {
  const Json layout = image("layout.png", 10, 10);
  const Json references = Json::array({layout, image("gen-mask.png", 10, 10), image("whole.png", 6, 6)});
  const Json output = resolved(process(Json{{"reference", image("whole.png", 6, 6)}, {"references", references},
                                            {"outpaintContext", true}, {"prompt", "延展四周的街景"}}));
  EXPECT_EQ(fake_.requests_to("/v1/files/upload").size(), 3u);
  EXPECT_EQ((*parse_json(submits().at(0).body))["prompt"], "延展四周的街景");
  EXPECT_TRUE(output["name"].get<std::string>().starts_with("whole-AI扩图-"));
  EXPECT_EQ(output["editHistory"], Json::array());
}

TEST_F(ReferenceProcessingTest, EveryRefusalComesBeforeAnyUpload) {
  const Json source = image("a.png", 8, 6);
  const Json video = image("clip.mp4", 8, 6, "video");
  // A valid frame, since 8×6 at (0,0) fits into 12×8. The cases that use it fail for the
  // combination or the model, not for the geometry.
  const Json frame{{"canvasWidth", 12}, {"canvasHeight", 8}, {"imageX", 0}, {"imageY", 0}};
  const std::string context_refusal = "上下文扩图需要布局图、生成蒙版与完整原图，不能同时执行其他编辑。";
  const std::string layer_refusal = "局部编辑缺少原图、区域图或涂鸦引导图。";
  struct Case {
    std::string name;
    Json args;
    std::string expected;
  };
  // The numbers lie just past their limits. "short" keeps four characters after trimming, one
  // below five; "long" has 2001 against 2000; "image outside" ends at 1+8=9 on a canvas 8 wide;
  // "narrow mask" is 9 wide beside a layout of 10. A case without its own prompt gets the default
  // from process, which is long enough.
  const Case cases[] = {
      {"video", {{"reference", video}}, "只有图片素材可以使用 AI 编辑。"},
      {"context of two", {{"reference", source}, {"outpaintContext", true}, {"references", {source, source}}},
       context_refusal},
      {"context with a frame",
       {{"reference", source}, {"outpaintContext", true}, {"references", {source, source, source}}, {"expansion", frame}},
       context_refusal},
      {"frame and layer", {{"reference", source}, {"expansion", frame}, {"layerAiAction", "erase"}},
       "局部编辑不能同时执行扩图。"},
      {"sketch of two", {{"reference", source}, {"layerAiAction", "sketch"}, {"references", {source, source}}},
       layer_refusal},
      {"erase of three", {{"reference", source}, {"layerAiAction", "erase"}, {"references", {source, source, source}}},
       layer_refusal},
      {"modify without text",
       {{"reference", source}, {"layerAiAction", "modify"}, {"references", {source, source}}, {"prompt", "  "}},
       "请输入想要修改或生成的内容。"},
      {"short", {{"reference", source}, {"prompt", "  晚霞天空 "}}, "图片处理提示词至少需要 5 个字符。"},
      {"long", {{"reference", source}, {"prompt", std::string(2001, 'a')}}, "图片处理提示词不能超过 2000 个字符。"},
      {"video among references", {{"reference", source}, {"references", {source, video}}},
       "图片预置只能读取图片素材。"},
      {"empty canvas",
       {{"reference", source}, {"expansion", {{"canvasWidth", 0}, {"canvasHeight", 100}, {"imageX", 0}, {"imageY", 0}}}},
       "扩图画布尺寸超出安全范围。"},
      {"image outside",
       {{"reference", source}, {"expansion", {{"canvasWidth", 8}, {"canvasHeight", 6}, {"imageX", 1}, {"imageY", 0}}}},
       "扩图标注范围没有完整包含原图，请重新调整裁切框。"},
      {"narrow mask",
       {{"reference", source}, {"outpaintContext", true},
        {"references", {image("l.png", 10, 10), image("narrow.png", 9, 10), source}}},
       "扩图上下文和生成蒙版尺寸不一致。"},
      {"video as the whole image",
       {{"reference", source}, {"outpaintContext", true},
        {"references", {image("l.png", 10, 10), image("m.png", 10, 10), video}}},
       "扩图参考必须是图片。"},
      // The Seedance payload's own rules, met with stand-in links before the real uploads (layout made already).
      {"text-only model with an image", {{"reference", source}, {"expansion", frame}, {"model", "veveduda-image-g2-t2i"}, {"resolution", "1k"}},
       "模型 zhenzhen-image-g2-t2i 仅支持文生图，不能接入参考图；请移除参考图或在图像输出节点改用图生图模型。"},
  };
  for (const Case& c : cases) EXPECT_EQ(process(c.args).json, write_json(Json(c.expected))) << c.name;
  // The fake is shared by all the cases, so one look after the loop covers every one of them.
  EXPECT_TRUE(fake_.requests().empty());
  // The model case draws its layout before it is refused, so this also checks the removal on that
  // path.
  EXPECT_TRUE(expansion_leftovers().empty());
  EXPECT_FALSE(fs::exists(folder_.path() / "out" / "AI 图片处理"));
}

TEST_F(ReferenceProcessingTest, AFailedUploadStillRemovesTheLayout) {
  fake_.enqueue("POST", "/v1/files/upload", testing::ScriptedResponse{500, {}, R"({"error":{"message":"down"}})"});
  const auto answer = process(Json{{"reference", image("p.png", 4, 4)},
                                   {"expansion", {{"canvasWidth", 6}, {"canvasHeight", 4}, {"imageX", 1}, {"imageY", 0}}}});
  EXPECT_FALSE(answer.resolved());
  // An expansion needs two uploads. A count of one shows that the failed one was not repeated and
  // the original was not sent after it.
  EXPECT_EQ(fake_.requests_to("/v1/files/upload").size(), 1u);
  EXPECT_TRUE(submits().empty());
  EXPECT_TRUE(expansion_leftovers().empty());
}

class StoryboardTest : public ReferenceProcessingTest {
 protected:
  // The model is null, so the one in the settings applies; the refusal test relies on this when it
  // changes the model through use_service.
  CommandAnswer storyboard(Json references, int count, std::string prompt = "清晨的海边，女孩沿着沙滩奔跑") {
    return caller_.call("generate_storyboard_images",
                        write_json(Json{{"references", std::move(references)}, {"prompt", prompt}, {"count", count},
                                        {"size", "16:9"}, {"resolution", "1k"}, {"model", nullptr}}));
  }
};

TEST_F(StoryboardTest, TenFramesKeepTheirOrderAndNameTheirFailures) {
  // The fake refuses prompts that contain one of these texts. The blanks around the number keep a
  // match to one frame: "第 1 张" would not match frame 10.
  fake_.fail_seedance_images_with_prompts({"请输出第 3 张", "请输出第 7 张"});
  const Json references = Json::array({image("girl.png"), image("clip.mp4", 8, 6, "video"), image("beach.png")});
  const Json result = resolved(storyboard(references, 10));

  std::vector<std::string> aliases;
  for (const Json& frame : result["images"]) {
    aliases.push_back(frame["alias"]);
    const std::string name = frame["name"];
    EXPECT_TRUE(name.starts_with("分镜-")) << name;
    EXPECT_EQ(fs::path(frame["path"].get<std::string>()).parent_path(), folder_.path() / "out" / "AI 分镜图");
    EXPECT_EQ(read_file(frame["path"].get<std::string>()).value(), FakeImageTasks::default_image());
  }
  // Failed frames leave gaps instead of shifting the numbers, so 分镜 4 follows 分镜 2 and index 2
  // below is frame 4.
  EXPECT_EQ(aliases, (std::vector<std::string>{"分镜 1", "分镜 2", "分镜 4", "分镜 5", "分镜 6", "分镜 8", "分镜 9",
                                               "分镜 10"}));
  EXPECT_TRUE(result["images"][2]["name"].get<std::string>().find("-04-") != std::string::npos);
  EXPECT_EQ(result["failures"], (Json{"第 3 张：内容审核未通过：请输出第 3 张", "第 7 张：内容审核未通过：请输出第 7 张"}));

  // The two images were uploaded once for all frames; every frame asked with the storyboard capability.
  const auto uploads = fake_.requests_to("/v1/files/upload");
  ASSERT_EQ(uploads.size(), 2u);
  for (const auto& upload : uploads) EXPECT_EQ(upload.header("x-velmora-capability"), "storyboard");
  const auto posted = submits();
  // The two refused frames were submitted as well, and neither was tried again.
  ASSERT_EQ(posted.size(), 10u);
  std::set<std::string> prompts;
  for (const auto& submit : posted) {
    EXPECT_EQ(submit.header("x-velmora-capability"), "storyboard");
    const Json body = *parse_json(submit.body);
    EXPECT_EQ(body["images"].size(), 2u);
    prompts.insert(body["prompt"].get<std::string>());
  }
  EXPECT_EQ(prompts.size(), 10u);
  // The set sorts by bytes. Frame 1 comes before frame 10 because the blank after its 1 (0x20) is
  // smaller than the digit 0 (0x30), so begin() is frame 1.
  EXPECT_EQ(*prompts.begin(), "清晨的海边，女孩沿着沙滩奔跑\n\n请输出第 1 张独立分镜图，与其余分镜保持人物、场景和参考素材的一致性，"
                              "但使用不同且连贯的镜头画面。");
  EXPECT_EQ(resolved(caller_.call("list_image_works")).size(), 8u);
}

TEST_F(StoryboardTest, EveryGeminiFrameNamesTheTypeOfEachReference) {
  use_service("gemini-image", "gemini-3-pro-image");
  const Json result = resolved(storyboard(Json::array({image("girl.png"), image("beach.png")}), 4));
  EXPECT_EQ(result["images"].size(), 4u) << result;
  std::vector<testing::RecordedRequest> asked = fake_.requests();
  std::erase_if(asked, [](const testing::RecordedRequest& r) { return !r.path().ends_with(":generateContent"); });
  ASSERT_EQ(asked.size(), 4u);
  for (const auto& request : asked) {
    const Json parts = (*parse_json(request.body))["contents"][0]["parts"];
    // One text part and two images; the loop starts at 1 to pass over the text.
    ASSERT_EQ(parts.size(), 3u) << request.body.substr(0, 200);
    for (std::size_t at = 1; at < parts.size(); ++at) EXPECT_EQ(parts[at]["inlineData"]["mimeType"], "image/png") << at;
  }
}

TEST_F(StoryboardTest, EveryFrameFailingRejectsTheCallWithTheFirstLine) {
  // This text is part of the instruction added to each frame, so all three fail. With no image to
  // show, the call is rejected with the line of frame 1.
  fake_.fail_seedance_images_with_prompts({"请输出第"});
  EXPECT_EQ(storyboard(Json::array({image("a.png")}), 3).json, write_json(Json("第 1 张：内容审核未通过：请输出第")));
}

TEST_F(StoryboardTest, RefusalsComeBeforeAnyUpload) {
  Json fifteen = Json::array();
  for (int i = 0; i < 15; ++i) fifteen.push_back(image("r" + std::to_string(i) + ".png", 2, 2));
  const Json one = Json::array({image("a.png")});
  struct Case {
    std::string name;
    CommandAnswer answer;
    std::string expected;
  };
  // The calls run while the table is built, so they still use the model from SetUp; use_service
  // must come after it. "videos only" has nothing left once the video is dropped, and "short"
  // keeps four characters after trimming.
  const Case cases[] = {
      {"videos only", storyboard(Json::array({image("v.mp4", 2, 2, "video")}), 2), "分镜脚本至少需要一张上游图片素材。"},
      {"fifteen", storyboard(fifteen, 2), "图片生成最多支持 14 张参考图；当前接入了 15 张，请移除多余素材后重试。"},
      {"none", storyboard(one, 0), "分镜图数量需要在 1 到 10 张之间。"},
      {"eleven", storyboard(one, 11), "分镜图数量需要在 1 到 10 张之间。"},
      {"short", storyboard(one, 2, "  四个字符  "), "分镜脚本提示词至少需要 5 个字符。"},
      {"long", storyboard(one, 2, std::string(8001, 'a')), "分镜脚本提示词不能超过 8000 个字符。"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.answer.json, write_json(Json(c.expected))) << c.name;
  // The Seedance rules of the model, met with stand-in links before the uploads.
  use_service("seedance-image", "veveduda-image-g2-t2i");
  EXPECT_EQ(storyboard(one, 2).json,
            write_json(Json("模型 zhenzhen-image-g2-t2i 仅支持文生图，不能接入参考图；请移除参考图或在图像输出节点改用图生图模型。")));
  EXPECT_TRUE(fake_.requests().empty());
}

}  // namespace
}  // namespace velmora
