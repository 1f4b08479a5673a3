/*
 * Reads a local picture, proves that it decodes and makes it small enough to embed in a chat
 * request. The full path opens and reads the file under a size cap, checks and decodes it once,
 * then hands pixels and original bytes to fitted. The other two entry points use parts of it: one
 * stops after the check, the other decodes by itself and goes straight to fitting. A picture
 * within the limits keeps its original bytes; others are scaled or re-encoded until they fit.
 */
#include "text/reverse_image.h"

#include <algorithm>
#include <cmath>

#include "core/text.h"
#include "imaging/image_codec.h"
#include "imaging/image_format.h"
#include "imaging/resample.h"
#include "text/local_input_file.h"

namespace velmora {
namespace {

constexpr std::uint64_t kMaxFileBytes = 31'457'280;  // 30 MiB
constexpr std::uint32_t kMaxDecodedSide = 16'384;
constexpr std::uint64_t kMaxDecodedBytes = 268'435'456;
constexpr double kMaxLongerSide = 1536;
// Applies together with the side limit: 1536 by 1536 would be 2,359,296 pixels, so a square
// picture is held to about 1224 a side.
constexpr double kMaxArea = 1'500'000;
constexpr std::size_t kMaxEncodedBytes = 1'000'000;
// Tried from best to worst, stopping at the first that fits.
constexpr std::uint8_t kJpegQualities[] = {88, 80, 72};

constexpr std::string_view kEmptyOrTooLarge = "反推图片为空或超过 30MB。";

bool size_accepted(std::uint64_t size) { return size >= 1 && size <= kMaxFileBytes; }

PixelSize scaled_box(const Image& image, double factor) {
  const auto side = [&](std::uint32_t length) {
    // Rounding down keeps the box within the limit, and the floor of 1 keeps a very thin picture
    // from losing a side: 1 by 3000 at 0.5 gives 1 by 1500.
    return static_cast<std::uint32_t>(std::max(1.0, std::floor(static_cast<double>(length) * factor)));
  };
  return PixelSize{side(image.width), side(image.height)};
}

Image shrunk_into(const Image& image, PixelSize box) {
  return area_average(image, fit_into(PixelSize{image.width, image.height}, box));
}

struct Encoding {
  std::string bytes;
  bool fits = false;
};

// One round: JPEG at falling qualities, or PNG once; the last encoding when none fits.
Result<Encoding> encode_round(const Image& image, bool as_png) {
  // An encoder failure ends the round with an error, while a result that is too large is only
  // marked as not fitting.
  const auto encoded = [](CodecResult<std::string> result) -> Result<Encoding> {
    if (!result) return fail_message(result.error().message);
    const bool fits = result->size() <= kMaxEncodedBytes;
    return Encoding{std::move(*result), fits};
  };
  if (as_png) return encoded(encode_png(image));
  Encoding last;
  for (std::uint8_t quality : kJpegQualities) {
    last = VL_TRY(encoded(encode_jpeg(image, quality)));
    if (last.fits) return last;
  }
  // Returned although too large, because fitted works out the next scale from its size.
  return last;
}

struct ValidatedPicture {
  std::string mime_type;
  Image image;  // upright, as the upload decoder gives it
};

// The proof of soundness and the picture to fit are one decode: the validation limits are stricter than the
// upload decoder's and turning by the EXIF orientation cannot fail, so a second decode could only repeat this one.
Result<ValidatedPicture> validated_picture(std::string_view bytes) {
  const auto format = sniff_image_format(bytes);
  if (!format) return fail_message("反推素材不是可识别的图片文件。");
  if (!is_decodable(*format)) return fail_message("反推素材格式不受支持；仅支持 JPEG、PNG 和 WebP。");
  const DecodeLimits limits{.max_pixel_bytes = kMaxDecodedBytes, .max_side = kMaxDecodedSide};
  auto decoded = decode_image(bytes, limits, Orientation::Apply);
  if (!decoded) return fail_message("反推素材不是有效图片或尺寸过大：" + decoded.error().message);
  return ValidatedPicture{std::string(image_content_type(*format)), std::move(*decoded)};
}

Result<PreparedImage> fitted(Image image, std::string bytes, std::string_view mime_type) {
  const double width = image.width;
  const double height = image.height;
  // The 1.0 prevents enlarging. For 4000 by 3000 the side limit gives 0.384 and the area limit
  // about 0.354; the smaller wins and the box is 1414 by 1060.
  const double scale = std::min({kMaxLongerSide / std::max(width, height), std::sqrt(kMaxArea / (width * height)), 1.0});
  // The only way out that keeps the original format, WebP included. A picture with small sides but
  // too many bytes goes on and is first re-encoded at full size.
  if (scale == 1.0 && bytes.size() <= kMaxEncodedBytes) return PreparedImage{std::move(bytes), std::string(mime_type)};
  if (scale < 1.0) image = shrunk_into(image, scaled_box(image, scale));

  // JPEG cannot hold transparency, so a picture with alpha stays PNG in every round and can only
  // get smaller by scaling.
  const bool as_png = image.has_alpha();
  while (true) {
    Encoding encoding = VL_TRY(encode_round(image, as_png));
    if (encoding.fits) return PreparedImage{std::move(encoding.bytes), as_png ? "image/png" : "image/jpeg"};
    // Nothing is left to shrink at 1 by 1; without this exit the loop could run forever.
    if (image.width == 1 && image.height == 1) return fail_message("反推图片无法压缩到安全大小，请更换图片。");
    // Encoded size grows roughly with area, hence the square root, with 0.9 as margin. At
    // 4,000,000 bytes the factor is 0.45; at 1,100,000 it would be about 0.858 and is capped at
    // 0.85, so a near miss still shrinks noticeably.
    const double factor =
        std::min(0.9 * std::sqrt(static_cast<double>(kMaxEncodedBytes) / static_cast<double>(encoding.bytes.size())), 0.85);
    image = shrunk_into(image, scaled_box(image, factor));
  }
}

}  // namespace

Result<std::string> validate_reverse_image(std::string_view bytes) {
  ValidatedPicture picture = VL_TRY(validated_picture(bytes));
  return std::move(picture.mime_type);
}

Result<PreparedImage> prepare_reverse_image(std::string bytes, std::string_view mime_type) {
  // The given type is not checked against the bytes, yet it is returned with them when they pass
  // unchanged, so the caller must supply the right one.
  auto decoded = decode_upload_image(bytes);
  if (!decoded) return fail_message("反推素材无法压缩：" + decoded.error().message);
  return fitted(std::move(*decoded), std::move(bytes), mime_type);
}

Result<PreparedImage> read_validated_reverse_image(std::string_view path) {
  const std::string_view trimmed = trim(path);
  if (trimmed.empty()) return fail_message("反推素材路径为空。");
  const LocalInputFile file = VL_TRY(open_local_input(trimmed, kMaxFileBytes,
                                                       LocalInputRefusals{.cannot_open = "反推素材不存在或无法访问。",
                                                                          .no_metadata = "无法读取反推素材信息。",
                                                                          .not_regular = "反推素材路径不是普通文件。",
                                                                          .bad_size = kEmptyOrTooLarge}));
  std::string bytes = VL_TRY(read_capped(file, kMaxFileBytes));
  // Checks the bytes actually read, whatever size the file had when it was opened.
  if (!size_accepted(bytes.size())) return fail_message(std::string(kEmptyOrTooLarge));
  ValidatedPicture picture = VL_TRY(validated_picture(bytes));
  return fitted(std::move(picture.image), std::move(bytes), picture.mime_type);
}

}  // namespace velmora
