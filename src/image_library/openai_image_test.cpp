/*
 * Covers the two steps that need no network: building the request fields and refusing an edit.
 * Results are compared as exact text, so the order of the fields, the absence of optional ones and
 * the wording of refusals are all pinned.
 */
#include "image_library/openai_image.h"

#include <gtest/gtest.h>

#include "build_config.h"

namespace velmora {
namespace {

// Success and refusal both become one string, so a table row needs a single expected value. The
// prompt is padded with blanks, which makes each accepted row check the trimming too.
std::string fields(std::string base_url, std::string model, std::string size, std::string resolution) {
  const ImageRequestInputs inputs{base_url, "k", model, " 一只猫 ", size, resolution};
  const auto built = openai_image_fields(inputs);
  return built ? write_json(*built) : app_error_text(built.error());
}

TEST(OpenAiImageFieldsTest, RelaysGetTheirExtraFieldsAndTheRulesRefuseBeforeAnythingIsBuilt) {
  // The host comes from the build configuration, so the test follows whatever host was built in.
  const std::string relay_host = std::string("https://") + build::kExternalRelayHost + "/v1";
  struct Case {
    std::string base_url, model, size, resolution, expected;
  };
  // Size and quality depend on model and resolution together: 16:9 gives 1536x1024 for gpt-image-1
  // at 2k but 3840x2160 for gpt-image-2 at 4K. The last two rows are refused by the quality rule.
  const Case cases[] = {
      {"https://api.example.com/v1", " gpt-image-1 ", "16:9", "2k",
       R"({"model":"gpt-image-1","prompt":"一只猫","n":1,"size":"1536x1024","quality":"medium"})"},
      // The maker's relay, its path segment written in capitals: the word as chosen and the canonical ratio.
      {"https://hub.example.com/VELMORA-API/v1", "gpt-image-2", "16:9", " 4K ",
       R"({"model":"gpt-image-2","prompt":"一只猫","n":1,"size":"3840x2160","resolution":"4K","velmora_aspect_ratio":"16:9","quality":"high"})"},
      {"https://hub.example.com/velmora-api", "gpt-image-1", "auto", "1k",
       R"({"model":"gpt-image-1","prompt":"一只猫","n":1,"size":"auto","resolution":"1k","quality":"low"})"},
      {relay_host, "gpt-image-1", "1:1", "2k",
       R"({"model":"gpt-image-1","prompt":"一只猫","n":1,"size":"1024x1024","response_format":"url","quality":"medium"})"},
      {"https://api.example.com", "dall-e-2", "512x512", "1k",
       R"({"model":"dall-e-2","prompt":"一只猫","n":1,"size":"512x512"})"},
      {"https://api.example.com", "dall-e-2", "512x512", "2k", "DALL-E 2 仅支持标准画质；请将画质设为 1K。"},
      {"https://api.example.com", "gpt-image-1", "1:1", " Ultra", "OpenAI Images 不支持画质“ultra”；请选择 1K、2K 或 4K。"},
  };
  for (const Case& c : cases) EXPECT_EQ(fields(c.base_url, c.model, c.size, c.resolution), c.expected) << c.model;
}

TEST(OpenAiImageEditTest, CountAndModelRefusals) {
  struct Case {
    std::string model;
    std::size_t references;
    std::string expected;  // empty: accepted
  };
  // The first two rows mark the limit, 14 accepted and 15 refused. The padded name in capitals
  // shows that the model is matched by its normalised id.
  const Case cases[] = {
      {"gpt-image-1", 15, "图片生成最多支持 14 张参考图；当前接入了 15 张，请移除多余素材后重试。"},
      {"gpt-image-1", 14, ""},
      {"dall-e-3", 1, "DALL-E 3 不支持图片编辑；请改用 GPT Image 模型或移除参考图。"},
      {" OpenAI/DALL-E-3 ", 1, "DALL-E 3 不支持图片编辑；请改用 GPT Image 模型或移除参考图。"},
      {"dall-e-2", 2, "DALL-E 2 图片编辑仅支持一张参考图。"},
      {"dall-e-2", 1, ""},
  };
  for (const Case& c : cases) {
    const Status checked = check_openai_image_edit(c.model, c.references);
    // Success is mapped to the empty string to match the table.
    EXPECT_EQ(checked ? std::string() : app_error_text(checked.error()), c.expected) << c.model << " " << c.references;
  }
}

}  // namespace
}  // namespace velmora
