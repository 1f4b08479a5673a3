/*
 * Checks the size, prompt and refusal rules of `seedance_json_image` as plain functions, then its
 * `request` over HTTP against a fake model service. The pure tests compare tables of inputs with
 * exact sizes or the start of a message. The request test writes pictures to a temporary folder,
 * sends them through the fixture's client and reads back what the fake recorded. Its steps share
 * one fake, so the request counts add up from step to step and a queued answer must be used by the
 * very next request.
 */
#include "image_library/seedance_json_image.h"

#include <gtest/gtest.h>

#include "build_config.h"
#include "fakes/model_services/fake_model_services.h"
#include "imaging/base64.h"
#include "imaging/image_codec.h"
#include "support/image_fixtures.h"
#include "support/storage_fixture.h"
#include "support/temp_folder.h"

namespace velmora {
namespace {

using testing::FakeModelServices;
using testing::kFakeServiceKey;
using testing::ScriptedResponse;

// The longer side is 1024, 2048 or 4096 and the other is scaled and rounded to the nearest pixel:
// 21:9 at 2048 gives 2048 * 9 / 21 = 877.7, so 878. Pixel sizes work as ratios too: 1024x1792 at
// 2k gives 2048 * 1024 / 1792 = 1170.3, so 1170.
TEST(SeedanceJsonImageTest, OutputSizeFollowsRatioAndResolution) {
  struct Case {
    std::string ratio, resolution, expected;
  };
  // Edge rows: a ratio that cannot be used, such as a zero side or a capital X as separator, falls
  // back to a square. Blanks around the ratio and plus signs are accepted. An extreme ratio such
  // as 1:100000 rounds to zero, so the short side is held at one pixel.
  const Case cases[] = {
      {"16:9", "2k", "2048x1152"},  {"9:16", "1k", "576x1024"},  {"4:3", "4K", "4096x3072"},
      {"auto", "2k", "2048x2048"},  {"1024x1792", "2k", "1170x2048"},
      {"21:9", " 1k", "2048x878"},  // the resolution is not trimmed
      {"0:5", "1k", "1024x1024"},   {" +3:+2 ", "1k", "1024x683"}, {"1X2", "1k", "1024x1024"},
      {"1:100000", "1k", "1x1024"},
  };
  for (const Case& c : cases) EXPECT_EQ(seedance_json_image::output_size(c.ratio, c.resolution), c.expected) << c.ratio;
}

// `check` receives only a count and a mask flag, so these rules can refuse a request before a
// reference file is opened.
TEST(SeedanceJsonImageTest, EndpointAndCountRulesNeedNoFile) {
  const std::string relay = std::string("https://") + build::kExternalRelayHost + "/v1";
  std::string upper_relay = relay;
  // The cast to unsigned char matters because std::toupper is undefined for negative values other
  // than EOF, which a plain char may hold.
  for (char& c : upper_relay) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  struct Case {
    std::string base_url, model;
    std::size_t references;
    bool masked;
    std::string expected;  // the start of the refusal; empty: accepted
  };
  // The relay rule needs both the host and the model: capitals or a vendor prefix do not get round
  // it, while the same model on another host passes, as does an address that does not parse. Ten
  // references are the last accepted count. With a mask exactly one is accepted, so both 0 and 2
  // are refused.
  const Case cases[] = {
      {relay, "flux-3-image", 0, false, std::string(build::kExternalRelayHost) + "的 flux-3-image 请在模型池中选择"},
      {upper_relay, "Vendor/FLUX-3-Image", 1, false, std::string(build::kExternalRelayHost) + "的 flux-3-image"},
      {"https://other.example/v1", "Vendor/FLUX-3-Image", 1, false, ""},
      {"not a url", "flux-3-image", 1, false, ""},
      {"https://api.example", "seedream-4", 11, false, "Seedance Images JSON 最多支持 10 张参考图。"},
      {"https://api.example", "seedream-4", 10, false, ""},
      {"https://api.example", "seedream-4", 2, true, "蒙版扩图必须使用一张布局图和独立蒙版。"},
      {"https://api.example", "seedream-4", 0, true, "蒙版扩图必须使用一张布局图和独立蒙版。"},
      {"https://api.example", "seedream-4", 1, true, ""},
  };
  for (const Case& c : cases) {
    const Status checked = seedance_json_image::check(c.base_url, c.model, c.references, c.masked);
    const std::string text = checked ? std::string() : app_error_text(checked.error());
    // Every text starts with an empty string, so the second half is what makes an accepting row
    // fail when a refusal comes back.
    EXPECT_TRUE(text.starts_with(c.expected) && (c.expected.empty() == text.empty())) << c.base_url << ": " << text;
  }
}

TEST(SeedanceJsonImageTest, MaskPromptReplacesTheRedMarkingWordsAndKeeps900Characters) {
  // The phrases overlap, so the order of replacement shows here: the long phrase at the end of the
  // prompt contains 红色标注, and replacing that shorter one first would leave 纯蒙版的空白区域 instead of
  // 白色蒙版区域.
  const std::string prompt = seedance_json_image::mask_prompt("对红色区域进行补全，红色标注与红色标记都要去掉，纯红色标注的空白区域要自然");
  EXPECT_TRUE(prompt.starts_with("Extend the supplied image into the white region of the separate mask."));
  EXPECT_TRUE(prompt.ends_with("\n对扩展区域进行补全，蒙版与蒙版标记都要去掉，白色蒙版区域要自然")) << prompt;
  // Of 1000 characters, 900 follow the line break; the break in the expected ending proves that no
  // more than 900 were kept.
  const std::string long_prompt = seedance_json_image::mask_prompt(std::string(1000, 'a'));
  EXPECT_TRUE(long_prompt.ends_with("\n" + std::string(900, 'a')));
}

class SeedanceJsonRequestTest : public ::testing::Test {
 protected:
  // Puts the bytes on disk because `request` is handed references by path, not by content. The
  // name doubles as the id, and a second call with the same name writes to the same path.
  MediaReference reference(const std::string& name, const std::string& bytes) {
    const auto path = folder_.path() / name;
    testing::write_text_file(path, bytes);
    MediaReference file;
    file.id = file.name = name;
    file.path = path.string();
    file.kind = "image";
    file.size = bytes.size();
    return file;
  }

  // Every input but the references and the mask is fixed, so two sends differ only in those. The
  // ratio 16:9 with 2k is what gives the 2048x1152 expected in the body.
  Result<GeneratedImage> send(const std::vector<MediaReference>& references, const Image* mask) {
    const std::string base = fake_.url("/v1");
    const ImageRequestInputs inputs{base, kFakeServiceKey, "seedream-4", "把画面向外延展", "16:9", "2k"};
    return seedance_json_image::request(*client_, inputs, references, mask);
  }

  testing::TempFolder folder_{"velmora-json-image"};
  FakeModelServices fake_;
  std::unique_ptr<HttpClient> client_ = HttpClient::create().value();
};

TEST_F(SeedanceJsonRequestTest, EveryReferenceGoesAsAPngDataUrlAndTheMaskMustMatchTheLayout) {
  // One picture with an alpha channel stored as PNG and one opaque picture stored as JPEG, so the
  // test sees a reference that has to change format before it fits a PNG data URL.
  const Image transparent = testing::pattern_image(8, 6, ColourType::Rgba);
  const Image opaque = testing::pattern_image(5, 5);
  const auto plain = send({reference("a.png", *encode_png(transparent)), reference("b.jpg", *encode_jpeg(opaque, 90))},
                          nullptr);
  ASSERT_TRUE(plain) << app_error_text(plain.error());
  const auto posts = fake_.requests_to("/v1/images/generations");
  ASSERT_EQ(posts.size(), 1u);
  const Json body = *parse_json(posts[0].body);
  EXPECT_EQ(body["size"], "2048x1152");
  ASSERT_EQ(body["images"].size(), 2u);
  for (const Json& image : body["images"]) {
    const std::string url = image.get<std::string>();
    ASSERT_TRUE(url.starts_with("data:image/png;base64,"));
    // The prefix "data:image/png;base64," is 22 characters long, so the rest is pure base64, and
    // decoding it proves that the payload is a real picture.
    EXPECT_TRUE(decode_upload_image(*base64_decode(url.substr(22))));
  }
  EXPECT_FALSE(body.contains("mask"));
  EXPECT_EQ(posts[0].header("authorization"), "Bearer " + std::string(kFakeServiceKey));

  // A mask one row taller than the layout is refused before anything is sent.
  const Image mask = filled_image(8, 7, 0xffffffff, ColourType::Rgba);
  const auto mismatched = send({reference("layout.png", *encode_png(transparent))}, &mask);
  EXPECT_EQ(app_error_text(mismatched.error()), "原图与扩图蒙版尺寸不一致。");
  // Still the one request from the first step: the mismatch of 8x7 against 8x6 was found locally.
  EXPECT_EQ(fake_.requests_to("/v1/images/generations").size(), 1u);

  // A mask of the layout's size goes beside the one layout image.
  const Image fitting = filled_image(8, 6, 0xffffffff, ColourType::Rgba);
  const auto masked_ok = send({reference("layout.png", *encode_png(transparent))}, &fitting);
  ASSERT_TRUE(masked_ok) << app_error_text(masked_ok.error());
  EXPECT_EQ(fake_.requests_to("/v1/images/generations").size(), 2u);

  // A provider refusal of a masked request says the mask is the experiment.
  fake_.enqueue("POST", "/v1/images/generations",
                ScriptedResponse{400, {{"Content-Type", "application/json"}}, R"({"error":{"message":"mask unsupported"}})"});
  // The queued 400 answers this request; the earlier sends had nothing queued and got the fake's
  // default success. The provider's own message must survive behind the prefix.
  const auto refused = send({reference("layout.png", *encode_png(transparent))}, &fitting);
  const std::string text = app_error_text(refused.error());
  EXPECT_TRUE(text.starts_with("独立蒙版试验请求失败（该渠道尚未确认支持 mask）：")) << text;
  EXPECT_NE(text.find("mask unsupported"), std::string::npos) << text;
  const Json masked = *parse_json(fake_.requests_to("/v1/images/generations").back().body);
  EXPECT_TRUE(masked["mask"].get<std::string>().starts_with("data:image/png;base64,"));

  // The same status without a mask must not blame the mask, so the prefix depends on the request
  // and not on the error.
  fake_.enqueue("POST", "/v1/images/generations",
                ScriptedResponse{400, {{"Content-Type", "application/json"}}, R"({"error":{"message":"bad size"}})"});
  const auto unmasked = send({reference("layout.png", *encode_png(transparent))}, nullptr);
  EXPECT_FALSE(app_error_text(unmasked.error()).starts_with("独立蒙版"));
}

}  // namespace
}  // namespace velmora
