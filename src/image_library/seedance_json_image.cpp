/*
 * Makes an image with a single JSON POST that carries the reference pictures inside the body as
 * PNG data URLs, optionally with a separate mask. The endpoint, reference count and mask rules are
 * checked first, then the files are decoded and encoded again, and the response is read as an
 * OpenAI-style image answer. Helpers turn a ratio and a resolution level into pixel sizes and
 * reword a prompt written for red marking into one for a mask.
 */
#include "image_library/seedance_json_image.h"

#include <algorithm>
#include <cmath>

#include "build_config.h"
#include "core/api_error.h"
#include "core/fs.h"
#include "core/json_order.h"
#include "core/text.h"
#include "core/url.h"
#include "image_library/fill_text.h"
#include "image_library/image_request_rules.h"
#include "image_library/openai_image.h"
#include "imaging/full_decode_limit.h"
#include "imaging/base64.h"
#include "imaging/image_codec.h"
#include "services/endpoints.h"
#include "services/keyed_request.h"
#include "services/protocols.h"

namespace velmora::seedance_json_image {
namespace {

constexpr std::string_view kProtocol = protocol::kSeedanceJsonImage;
// Counted in code points of the reworded prompt; the fixed English instructions in front of it are
// not included.
constexpr std::size_t kMaxPromptCharacters = 900;

struct Ratio {
  std::uint32_t width = 1;
  std::uint32_t height = 1;
};

// Reads "16:9" and "16x9" alike. Text without a separator, such as "auto", and a side that is
// unreadable or zero fall back to 1:1, so the caller never divides by zero.
Ratio parse_ratio(std::string_view text) {
  std::string ratio(trim(text));
  std::replace(ratio.begin(), ratio.end(), 'x', ':');
  const auto colon = ratio.find(':');
  if (colon == std::string::npos) return {};
  const auto width = image_ratio_side(std::string_view(ratio).substr(0, colon));
  const auto height = image_ratio_side(std::string_view(ratio).substr(colon + 1));
  if (!width || !height || *width == 0 || *height == 0) return {};
  return {*width, *height};
}

// The search goes on behind the inserted text, so a replacement that contains `from` is not
// replaced again. `from` must not be empty, or the loop would not end.
std::string replace_all(std::string text, std::string_view from, std::string_view to) {
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

}  // namespace

// The longer side gets the full length of the level and the other is scaled to the ratio: "16:9"
// at "2k" gives 2048 and 2048 * 9 / 16 = 1152, so "2048x1152". A level other than "1k" or "4k"
// counts as 2048.
std::string output_size(std::string_view ratio_text, std::string_view resolution) {
  const Ratio ratio = parse_ratio(ratio_text);
  const std::string level = to_ascii_lowercase(resolution);
  const double longest = level == "1k" ? 1024 : level == "4k" ? 4096 : 2048;
  const double larger = std::max(ratio.width, ratio.height);
  const auto side = [&](std::uint32_t part) {
    // An extreme ratio can round the short side down to 0, so it is held at 1 pixel or more.
    return std::max<long long>(std::llround(longest * part / larger), 1);
  };
  return std::to_string(side(ratio.width)) + "x" + std::to_string(side(ratio.height));
}

Status validate_endpoint(std::string_view base_url, std::string_view model) {
  const auto parts = parse_url(trim(base_url));
  const std::string_view host = build::kExternalRelayHost;
  // Refuses one combination, this model on the relay host. A base URL that cannot be parsed passes
  // here, as this check has no opinion on it.
  if (!parts || !equals_ignoring_ascii_case(parts->host, host) || image_model_id(model) != "flux-3-image") return {};
  return fail_message(std::string(host) +
                      "的 flux-3-image 请在模型池中选择「Seedance 异步图片协议」，再重试。官方文档使用 "
                      "/v1/image/generations 和公开参考图地址；未确认支持独立 mask，不能使用 JSON 蒙版试验协议。");
}

Status check(std::string_view base_url, std::string_view model, std::size_t references, bool masked) {
  VL_TRY_STATUS(validate_endpoint(base_url, model));
  if (references > kMaxReferences) return fail_message("Seedance Images JSON 最多支持 10 张参考图。");
  // The mask describes one layout picture, so with none or several it would be unclear which
  // picture it belongs to.
  if (masked && references != 1) return fail_message("蒙版扩图必须使用一张布局图和独立蒙版。");
  return {};
}

Result<std::string> png_url(const Image& image) {
  auto png = encode_png(image);
  if (!png) return fail_message(png.error().message);
  return "data:image/png;base64," + base64_encode(*png);
}

std::string mask_prompt(std::string_view prompt) {
  std::string text(prompt);
  // The longest phrase goes first because it contains "红色标注". With the short replacement first, it
  // would become "纯蒙版的空白区域" and no longer match here.
  text = replace_all(std::move(text), "纯红色标注的空白区域", "白色蒙版区域");
  text = replace_all(std::move(text), "对红色区域进行", "对扩展区域进行");
  text = replace_all(std::move(text), "红色标注", "蒙版");
  text = replace_all(std::move(text), "红色标记", "蒙版标记");
  return "Extend the supplied image into the white region of the separate mask. Black protects the original; gray "
         "permits a narrow transition. Keep the same camera, perspective, subjects and object positions. Continue "
         "structures across the boundary without repeating objects or strips of the original. Return the complete "
         "input canvas at the requested aspect ratio. The neutral placeholder and mask must not appear in the "
         "result.\n" +
         take_code_points(text, kMaxPromptCharacters);
}

// `mask` is borrowed, and null means a request without one. The prompt is sent as given:
// mask_prompt is not applied here, so a caller that wants the rewording must do it beforehand.
Result<GeneratedImage> request(const HttpClient& client, const ImageRequestInputs& inputs,
                               const std::vector<MediaReference>& references, const Image* mask) {
  VL_TRY_STATUS(check(inputs.base_url, inputs.model, references.size(), mask != nullptr));
  Json images = Json::array();
  std::optional<std::pair<std::uint32_t, std::uint32_t>> first_size;
  for (const MediaReference& reference : references) {
    const auto path = VL_TRY(path_from_outside(reference.path));
    const std::string bytes = VL_TRY(read_file(path));
    // Taken after the file is read and given back at the end of each pass, so no slot is held
    // during the HTTP request.
    const FullDecodeSlot slot;  // held while the picture is decoded and encoded again
    auto decoded = decode_upload_image(bytes);
    if (!decoded) return fail_message(decoded.error().message);
    if (!first_size) first_size = std::pair{decoded->width, decoded->height};
    images.push_back(VL_TRY(png_url(*decoded)));
  }
  Json body = Json::object();
  if (!images.empty()) body["images"] = std::move(images);
  if (mask) {
    // Sizes are compared in decoded pixels, since the mask marks regions of the first picture by
    // position.
    if (!first_size || first_size->first != mask->width || first_size->second != mask->height) {
      return fail_message("原图与扩图蒙版尺寸不一致。");
    }
    body["mask"] = VL_TRY(png_url(*mask));
  }
  body["model"] = std::string(inputs.model);
  body["n"] = 1;
  body["prompt"] = std::string(inputs.prompt);
  body["size"] = output_size(inputs.size, inputs.resolution);

  HttpRequest post =
      provider_json_request(HttpMethod::Post, openai_image_generations_url(inputs.base_url), kProtocol, inputs.key);
  post.headers.push_back({"Content-Type", "application/json"});
  post.body = write_json(body);
  post.max_body_bytes = kMaxImageResultBytes;
  const HttpResponse response = VL_TRY(client.send(post));
  auto image = openai_image_answer(client, response);
  // Adds the hint about mask support when a masked request was refused by status. If the status
  // was a success but the answer held no usable image, the reader's own error is kept.
  if (!image && mask && !response.is_success()) {
    return fail_message(fill_text("独立蒙版试验请求失败（该渠道尚未确认支持 mask）：{}", {app_error_text(image.error())}));
  }
  return image;
}

}  // namespace velmora::seedance_json_image
