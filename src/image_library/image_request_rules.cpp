/*
 * Maps the page's model, size and resolution words to what an image request may carry. Input is
 * first trimmed and lowercased, then the model id selects a family, and the family's lists or
 * arithmetic give the result. Sizes for OpenAI-style requests always fall back to something
 * usable, while quality words, Gemini settings and reference counts are refused with a message for
 * the user. The functions keep no state, so the same input gives the same answer before a request
 * and when it is archived.
 */
#include "image_library/image_request_rules.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <utility>

#include "core/text.h"
#include "image_library/fill_text.h"

namespace velmora {
namespace {

// The comparisons below use lowercase words without spaces, so " 4K " must become "4k" before it
// reaches them.
std::string normalized(std::string_view text) { return to_ascii_lowercase(trim(text)); }

// An entry must be two plain numbers around a colon, because flexible_size dereferences the parsed
// sides unchecked. The fixed-size models list their ratios separately, so a new entry here does
// not reach those lists.
constexpr std::array<std::string_view, 10> kRatios = {"1:1", "2:3", "3:2", "3:4", "4:3",
                                                      "4:5", "5:4", "9:16", "16:9", "21:9"};

bool is_listed_ratio(std::string_view size) {
  for (std::string_view ratio : kRatios) {
    if (ratio == size) return true;
  }
  return false;
}

// Expects normalized text: "1792X1024" with a capital X would not match. Other pixel sizes, such
// as "1536x1024", have no ratio here.
std::optional<std::string> canonical_ratio_of_normalized(std::string_view size) {
  if (size == "1024x1024") return "1:1";
  if (size == "1024x1792") return "9:16";
  if (size == "1792x1024") return "16:9";
  if (is_listed_ratio(size)) return std::string(size);
  return std::nullopt;
}

bool is_one_of(std::string_view text, std::initializer_list<std::string_view> words) {
  for (std::string_view word : words) {
    if (text == word) return true;
  }
  return false;
}


// Integer division drops the remainder: 1365 / 16 is 85, which gives 1360.
std::uint32_t down_to_16(std::uint32_t value) { return value / 16 * 16; }

// Sizes for models that take any width and height: the ratio's shape at the resolution's length, capped at
// the pixel count of 3840x2160.
std::string flexible_size(std::string_view size, std::string_view resolution) {
  // Stays 1:1 for "auto", an empty size or an unlisted ratio such as "7:3", so those become
  // squares.
  std::uint32_t ratio_w = 1, ratio_h = 1;
  if (const auto ratio = canonical_ratio_of_normalized(size)) {
    const auto colon = ratio->find(':');
    ratio_w = *image_ratio_side(std::string_view(*ratio).substr(0, colon));
    ratio_h = *image_ratio_side(std::string_view(*ratio).substr(colon + 1));
  }
  // The starting values serve "2k" and also any word the two branches below do not know.
  std::uint32_t longer = 2048, square = 2048;
  // Squares have their own length: at this level a square is 1024 wide, while other shapes get
  // 1536 on the longer side.
  if (is_one_of(resolution, {"1k", "low"})) {
    longer = 1536;
    square = 1024;
  } else if (is_one_of(resolution, {"4k", "high", "xhigh", "max"})) {
    longer = 3840;
    square = 3840;
  }
  std::uint32_t width = square, height = square;
  if (ratio_w > ratio_h) {
    width = longer;
    // Multiplying before dividing matters in integers: 3840 * 9 / 16 is 2160, whereas 9 / 16 alone
    // would be 0.
    height = longer * ratio_h / ratio_w;
  } else if (ratio_w < ratio_h) {
    width = longer * ratio_w / ratio_h;
    height = longer;
  }
  width = down_to_16(width);
  height = down_to_16(height);
  constexpr std::uint64_t kPixelCap = 3840ull * 2160ull;
  // "16:9" at 4K is exactly 3840x2160 and passes untouched. A 4K square starts at 3840x3840, which
  // gives a scale of sqrt(0.5625) = 0.75 and a result of 2880x2880.
  if (std::uint64_t{width} * height > kPixelCap) {
    const double scale = std::sqrt(static_cast<double>(kPixelCap) / (static_cast<double>(width) * height));
    // Both sides are rounded down, so the product cannot climb back over the cap, and the minimum
    // of 16 keeps a side from becoming 0. "2:3" at 4K goes from 2560x3840 to about 2351x3527 and
    // ends as 2336x3520.
    const auto scaled = [&](std::uint32_t side) {
      auto value = static_cast<std::uint32_t>(side * scale);
      if (value <= 16) value = 16;
      return down_to_16(value);
    };
    width = scaled(width);
    height = scaled(height);
  }
  return std::to_string(width) + "x" + std::to_string(height);
}

}  // namespace

std::optional<std::uint32_t> image_ratio_side(std::string_view text) {
  // from_chars accepts no plus sign, so one is removed by hand; a second one, or a minus, still
  // fails.
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The end check refuses trailing text such as "3x", and the error code covers numbers beyond 32
  // bits.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<std::string> canonical_image_aspect_ratio(std::string_view size) {
  return canonical_ratio_of_normalized(normalized(size));
}

std::string openai_image_size_for_resolution(std::string_view model, std::string_view size_text,
                                             std::string_view resolution) {
  const std::string id = image_model_id(model);
  const std::string size = normalized(size_text);
  // The only family here whose size depends on the resolution word. It has to be tested first, or
  // these models would fall through to the three fixed sizes at the end.
  if (id.starts_with("gpt-image-2") || id.contains("nano-banana") || id.contains("nano_banana")) {
    return flexible_size(size, normalized(resolution));
  }
  if (id == "dall-e-2") {
    // A ratio is not translated for this model: "16:9" gives the square "1024x1024".
    return is_one_of(size, {"256x256", "512x512", "1024x1024"}) ? size : "1024x1024";
  }
  if (id == "dall-e-3") {
    if (is_one_of(size, {"2:3", "3:4", "4:5", "9:16", "1024x1792"})) return "1024x1792";
    if (is_one_of(size, {"3:2", "4:3", "5:4", "16:9", "21:9", "1792x1024"})) return "1792x1024";
    return "1024x1024";
  }
  if (size.empty() || size == "auto") return "auto";
  if (is_one_of(size, {"1:1", "1024x1024"})) return "1024x1024";
  if (is_one_of(size, {"3:2", "4:3", "5:4", "16:9", "21:9", "1536x1024", "1792x1024"})) return "1536x1024";
  if (is_one_of(size, {"2:3", "3:4", "4:5", "9:16", "1024x1536", "1024x1792"})) return "1024x1536";
  // Ratios outside the lists are judged by orientation alone: "7:3" is landscape and gives
  // "1536x1024", "+3:+7" gives "1024x1536". Text without a colon, an unreadable side or equal
  // sides such as "10:10" end as the square.
  const auto colon = size.find(':');
  if (colon == std::string::npos) return "1024x1024";
  const auto a = image_ratio_side(std::string_view(size).substr(0, colon));
  const auto b = image_ratio_side(std::string_view(size).substr(colon + 1));
  if (!a || !b || *a == *b) return "1024x1024";
  return *a > *b ? "1536x1024" : "1024x1536";
}

// Success with an empty optional means the request carries no quality, which is different from a
// refusal. This is stricter than the size rule: an unknown word fails here, while flexible_size
// treats it as 2K.
Result<std::optional<std::string>> openai_image_quality(std::string_view model, std::string_view resolution_text) {
  const std::string id = image_model_id(model);
  const std::string resolution = normalized(resolution_text);
  if (id == "dall-e-2") {
    // An empty resolution is refused for both DALL-E models, although the general rule below reads
    // it as "medium".
    if (is_one_of(resolution, {"1k", "standard"})) return std::optional<std::string>{};
    return fail_message("DALL-E 2 仅支持标准画质；请将画质设为 1K。");
  }
  if (id == "dall-e-3") {
    if (is_one_of(resolution, {"1k", "standard"})) return std::optional<std::string>("standard");
    if (is_one_of(resolution, {"2k", "hd"})) return std::optional<std::string>("hd");
    return fail_message("DALL-E 3 不支持所选画质；请选择 1K（standard）或 2K（hd）。");
  }
  if (is_one_of(resolution, {"", "2k", "medium"})) return std::optional<std::string>("medium");
  if (is_one_of(resolution, {"1k", "low"})) return std::optional<std::string>("low");
  if (is_one_of(resolution, {"4k", "high"})) return std::optional<std::string>("high");
  if (resolution == "auto") return std::optional<std::string>("auto");
  return fail_message(fill_text("OpenAI Images 不支持画质“{}”；请选择 1K、2K 或 4K。", {resolution}));
}

Result<Json> gemini_image_config(std::string_view model, std::string_view size_text, std::string_view resolution_text) {
  Json config = Json::object();
  const std::string size = normalized(size_text);
  // The pixel sizes that canonical_image_aspect_ratio translates are not translated here, so
  // "1024x1024" is refused. "auto" and "adaptive" simply leave aspectRatio out.
  if (is_listed_ratio(size)) {
    config["aspectRatio"] = size;
  } else if (!is_one_of(size, {"", "auto", "adaptive"})) {
    return fail_message(fill_text("Gemini 图片协议不支持画幅“{}”。", {size}));
  }
  const std::string id = image_model_id(model);
  // Returns before the resolution is looked at, so even "8k" passes for these models. The
  // nano-banana test is an exact match; "nano-banana-pro" goes on and gets an imageSize.
  if (id.contains("gemini-2.5-flash-image") || id == "nano-banana") return config;
  const std::string resolution = normalized(resolution_text);
  if (is_one_of(resolution, {"1k", "2k", "4k"})) {
    std::string upper = resolution;
    // The accepted words all have two characters, so index 1 is the letter: "2k" becomes "2K".
    upper[1] = 'K';
    config["imageSize"] = upper;
  } else if (!is_one_of(resolution, {"", "auto"})) {
    return fail_message(fill_text("Gemini 图片协议不支持画质“{}”。", {resolution}));
  }
  return config;
}

AppError too_many_image_references(std::size_t count) {
  return AppError::Message(fill_text("图片生成最多支持 {} 张参考图；当前接入了 {} 张，请移除多余素材后重试。",
                                       {std::to_string(kMaxImageReferences), std::to_string(count)}));
}

Status validate_seedance_image_reference_count(std::string_view model, std::size_t count) {
  // The general limit comes first, so 15 references get the general sentence for any model, and a
  // model's own sentence appears from 11 to 14.
  if (count > kMaxImageReferences) return fail(too_many_image_references(count));
  const std::string id = image_model_id(model);
  if (id == "flux-3-image" && count > 10) return fail_message("模型 flux-3-image 最多支持 10 张参考图。");
  if (id == "veveduda-image-g2-i2i") {
    if (count == 0) return fail_message("模型 zhenzhen-image-g2-i2i 至少需要一张参考图。");
    if (count > 10) {
      return fail_message(fill_text(
          "模型 zhenzhen-image-g2-i2i 最多支持 {} 张参考图；当前接入了 {} 张，请移除多余素材后重试。",
          {"10", std::to_string(count)}));
    }
  }
  return {};
}

}  // namespace velmora
