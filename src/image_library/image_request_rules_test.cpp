/*
 * Pins the request rules with tables of input and expected text: sizes for models with free
 * dimensions, sizes for models with fixed ones, quality words, Gemini settings and reference
 * limits. Refusals are compared by their full sentence, in the same column as accepted values
 * where a table holds both. The expected sizes are written out as literals, so a change in
 * rounding or in the pixel cap shows up as a changed row.
 */
#include "image_library/image_request_rules.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

// Flattens a result to text so that one column can hold both outcomes; it takes Status as well as
// Result, since it needs only a truth test and error().
std::string refusal(const auto& result) { return result ? std::string("accepted") : app_error_text(result.error()); }

TEST(ImageRequestRulesTest, FlexibleSizesCoverEveryRatioAndLevel) {
  struct Row {
    std::string ratio, low, middle, high;
  };
  // The columns are the 1K, 2K and 4K levels. Rounding shows in "21:9" at 1K: 1536 * 9 / 21 is
  // 658, which drops to 656. At 4K most longer sides fall short of 3840 because of the pixel cap;
  // "9:16", "16:9" and "21:9" fit under it and keep the full length.
  const Row table[] = {
      {"1:1", "1024x1024", "2048x2048", "2880x2880"},  {"2:3", "1024x1536", "1360x2048", "2336x3520"},
      {"3:2", "1536x1024", "2048x1360", "3520x2336"},  {"3:4", "1152x1536", "1536x2048", "2480x3312"},
      {"4:3", "1536x1152", "2048x1536", "3312x2480"},  {"4:5", "1216x1536", "1632x2048", "2560x3216"},
      {"5:4", "1536x1216", "2048x1632", "3216x2560"},  {"9:16", "864x1536", "1152x2048", "2160x3840"},
      {"16:9", "1536x864", "2048x1152", "3840x2160"},  {"21:9", "1536x656", "2048x864", "3840x1632"},
  };
  for (const Row& row : table) {
    // The spellings cover a vendor prefix, capitals, outer spaces and the underscore form, which
    // must all reach the same family.
    for (const std::string model : {"gpt-image-2", " Vendor/NANO-Banana-Pro ", "x/nano_banana"}) {
      EXPECT_EQ(openai_image_size_for_resolution(model, row.ratio, "1k"), row.low) << row.ratio << model;
      EXPECT_EQ(openai_image_size_for_resolution(model, row.ratio, "low"), row.low) << row.ratio;
      EXPECT_EQ(openai_image_size_for_resolution(model, row.ratio, "2k"), row.middle) << row.ratio;
      // An unknown word is not an error for sizes; it lands on the 2K level.
      EXPECT_EQ(openai_image_size_for_resolution(model, row.ratio, "whatever"), row.middle) << row.ratio;
      EXPECT_EQ(openai_image_size_for_resolution(model, row.ratio, " 4K "), row.high) << row.ratio;
      EXPECT_EQ(openai_image_size_for_resolution(model, row.ratio, "max"), row.high) << row.ratio;
    }
  }
  // A classic pixel size counts as its ratio: "1792x1024" is read as 16:9, and 2048 * 9 / 16 gives
  // 1152.
  EXPECT_EQ(openai_image_size_for_resolution("gpt-image-2", "1792x1024", "2k"), "2048x1152");
  EXPECT_EQ(openai_image_size_for_resolution("gpt-image-2", "auto", "2k"), "2048x2048");
  // "7:3" is not a listed ratio, so this family makes it a square, while gpt-image-1 in the next
  // test turns it into a landscape size.
  EXPECT_EQ(openai_image_size_for_resolution("gpt-image-2", "7:3", "1k"), "1024x1024");
}

TEST(ImageRequestRulesTest, OtherModelsSizes) {
  struct Case {
    std::string model, size, expected;
  };
  // Covers the listed sizes and the fallbacks: a ratio judged by its orientation, equal sides, a
  // word without a colon, a side that is no number, and signed sides. Only the empty and "auto"
  // sizes of gpt-image-1 stay "auto"; dall-e-3 turns "auto" into its square.
  const Case cases[] = {
      {"gpt-image-1", "7:3", "1536x1024"},   {"gpt-image-1", "10:10", "1024x1024"}, {"gpt-image-1", "wide", "1024x1024"},
      {"gpt-image-1", "", "auto"},           {"gpt-image-1", " AUTO", "auto"},      {"gpt-image-1", "+3:+7", "1024x1536"},
      {"gpt-image-1", "3:x", "1024x1024"},   {"gpt-image-1", "16:9", "1536x1024"},  {"gpt-image-1", "1024x1792", "1024x1536"},
      {"dall-e-2", "512x512", "512x512"},    {"dall-e-2", "16:9", "1024x1024"},     {"dall-e-3", "21:9", "1792x1024"},
      {"dall-e-3", "9:16", "1024x1792"},     {"dall-e-3", "auto", "1024x1024"},
  };
  // The resolution is fixed at "2k" because these models' sizes do not depend on it.
  for (const Case& c : cases) EXPECT_EQ(openai_image_size_for_resolution(c.model, c.size, "2k"), c.expected) << c.size;
  EXPECT_EQ(canonical_image_aspect_ratio(" 1792X1024 "), "16:9");
  EXPECT_EQ(canonical_image_aspect_ratio("21:9"), "21:9");
  EXPECT_EQ(canonical_image_aspect_ratio(""), std::nullopt);
}

TEST(ImageRequestRulesTest, QualitiesAndTheirRefusals) {
  struct Case {
    std::string model, resolution, expected;
  };
  // "none" stands for an accepted request without a quality, a word the rules never return
  // themselves. The empty resolution appears twice because dall-e-2 refuses it and gpt-image-1
  // takes it as "medium". The " ULTRA" row shows that the message quotes the cleaned text, not
  // what was typed.
  const Case cases[] = {
      {"dall-e-2", "1k", "none"},
      {"dall-e-2", "2k", "DALL-E 2 仅支持标准画质；请将画质设为 1K。"},
      {"dall-e-2", "", "DALL-E 2 仅支持标准画质；请将画质设为 1K。"},
      {"dall-e-3", "HD", "hd"},
      {"dall-e-3", "standard", "standard"},
      {"dall-e-3", "4k", "DALL-E 3 不支持所选画质；请选择 1K（standard）或 2K（hd）。"},
      {"gpt-image-1", "Medium ", "medium"},
      {"gpt-image-1", "", "medium"},
      {"gpt-image-1", "1K", "low"},
      {"gpt-image-1", "high", "high"},
      {"gpt-image-1", "auto", "auto"},
      {"gpt-image-1", " ULTRA", "OpenAI Images 不支持画质“ultra”；请选择 1K、2K 或 4K。"},
  };
  for (const Case& c : cases) {
    const auto quality = openai_image_quality(c.model, c.resolution);
    const std::string got = quality ? quality->value_or("none") : app_error_text(quality.error());
    EXPECT_EQ(got, c.expected) << c.model << " " << c.resolution;
  }
}

TEST(ImageRequestRulesTest, GeminiConfigurations) {
  struct Case {
    std::string model, size, resolution, expected;
  };
  // The "8k" rows show the order of the rules: the Pro model refuses it, while the flash model and
  // plain nano-banana never look at the resolution. "NANO-Banana-Pro" does get an imageSize, so
  // the short name must not match as a prefix.
  const Case cases[] = {
      {"gemini-3-pro-image", "16:9", "2k", R"({"aspectRatio":"16:9","imageSize":"2K"})"},
      {"gemini-3-pro-image", "adaptive", "2K", R"({"imageSize":"2K"})"},
      {"gemini-3-pro-image", "", "", "{}"},
      {"gemini-3-pro-image", "1024x1024", "2k", "Gemini 图片协议不支持画幅“1024x1024”。"},
      {"gemini-3-pro-image", "1:1", "8k", "Gemini 图片协议不支持画质“8k”。"},
      {"gemini-2.5-flash-image", "1:1", "8k", R"({"aspectRatio":"1:1"})"},
      {"x/nano-banana", "auto", "8k", "{}"},
      {"Vendor/NANO-Banana-Pro", "auto", "4k", R"({"imageSize":"4K"})"},
  };
  for (const Case& c : cases) {
    const auto config = gemini_image_config(c.model, c.size, c.resolution);
    EXPECT_EQ(config ? write_json(*config) : app_error_text(config.error()), c.expected) << c.model << c.size;
  }
}

TEST(ImageRequestRulesTest, ReferenceCountCaps) {
  struct Case {
    std::string model;
    std::size_t count;
    std::string expected;
  };
  // The counts sit on both sides of each limit: 14 and 15 in general, 10 and 11 for flux-3-image.
  // The "i2i" model also has a lower bound, so 0 is refused, and the "t2i" row shows that its
  // similar name does not inherit the limit of 10.
  const Case cases[] = {
      {"any-model", 14, "accepted"},
      {"any-model", 15, "图片生成最多支持 14 张参考图；当前接入了 15 张，请移除多余素材后重试。"},
      {"flux-3-image", 10, "accepted"},
      {"x/FLUX-3-image", 11, "模型 flux-3-image 最多支持 10 张参考图。"},
      {"veveduda-image-g2-i2i", 0, "模型 zhenzhen-image-g2-i2i 至少需要一张参考图。"},
      {"veveduda-image-g2-i2i", 11,
       "模型 zhenzhen-image-g2-i2i 最多支持 10 张参考图；当前接入了 11 张，请移除多余素材后重试。"},
      {"veveduda-image-g2-t2i", 14, "accepted"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(refusal(validate_seedance_image_reference_count(c.model, c.count)), c.expected) << c.model << c.count;
  }
}

}  // namespace
}  // namespace velmora
