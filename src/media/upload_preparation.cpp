#include "media/upload_preparation.h"

#include <array>
#include <optional>
#include <utility>

#include "core/text.h"
#include "imaging/full_decode_limit.h"
#include "imaging/image_codec.h"
#include "imaging/image_format.h"
#include "imaging/resample.h"
#include "media/file_names.h"

namespace velmora {
namespace {

constexpr std::uint64_t kSmartSizeThreshold = 8u * 1024u * 1024u;  // larger files are re-encoded
constexpr std::uint32_t kSmartSideLimit = 4096;
constexpr std::uint8_t kSmartQuality = 95;
constexpr std::uint32_t kFastSideLimit = 2048;
constexpr std::uint8_t kFastQuality = 88;

enum class UploadMode { Smart, Fast, Original, Unknown };

UploadMode upload_mode(std::string_view text) {
  if (text == "smart") return UploadMode::Smart;
  if (text == "fast") return UploadMode::Fast;
  if (text == "original") return UploadMode::Original;
  return UploadMode::Unknown;
}

// The extension of the path's last component with ASCII letters lower-cased; empty when there is none.
std::string lowered_extension(std::string_view path) {
  const auto extension = path_extension(path);
  return extension ? to_ascii_lowercase(*extension) : std::string();
}

}  // namespace

std::string upload_file_name(std::string_view name, std::string_view extension) {
  std::string_view stem = "reference";
  if (const auto component = path_file_name(name)) {
    const std::string_view candidate = file_name_stem(*component);
    if (is_valid_utf8(candidate)) stem = candidate;
  }
  return std::string(stem) + "." + std::string(extension);
}

PreparedUpload original_upload(const MediaReference& reference, std::string bytes) {
  PreparedUpload upload;
  upload.originalSize = bytes.size();
  const auto format = reference.kind == "image" ? sniff_image_format(bytes) : std::nullopt;
  if (format && is_decodable(*format)) {
    const std::string_view content_type = image_content_type(*format);
    upload.fileName = media_content_type(reference.name) == content_type
                          ? reference.name
                          : upload_file_name(reference.name, image_extension(*format));
    upload.contentType = content_type;
  } else {
    upload.fileName = reference.name;
    upload.contentType = media_content_type(reference.path);
  }
  upload.bytes = std::move(bytes);
  return upload;
}

CodecResult<PreparedUpload> prepare_upload(const MediaReference& reference, std::string bytes, std::string_view mode_text) {
  const UploadMode mode = upload_mode(mode_text);
  // The file may have changed since it was added, and its name proves nothing: only a picture goes up as one.
  if (reference.kind == "image") {
    const auto format = sniff_image_format(bytes);
    if (!format || !is_decodable(*format)) return codec_failure("文件内容不是 JPG、PNG 或 WEBP 图片");
  }
  // Kind, mode and extension come first, so these files are never decoded.
  if (reference.kind != "image" || mode == UploadMode::Original) return original_upload(reference, std::move(bytes));
  if (mode == UploadMode::Smart && lowered_extension(reference.path) == "png") {
    return original_upload(reference, std::move(bytes));
  }
  // The decoded picture lives until the re-encoding below: it takes one of the program's few full-decode slots.
  const FullDecodeSlot slot;
  auto decoded = decode_upload_image(bytes);
  // An image that cannot be decoded is sent as it is.
  if (!decoded) return original_upload(reference, std::move(bytes));
  Image image = std::move(*decoded);
  if (mode == UploadMode::Smart && image.has_alpha()) return original_upload(reference, std::move(bytes));

  const bool fast = mode == UploadMode::Fast;
  const std::uint32_t limit = fast ? kFastSideLimit : kSmartSideLimit;
  const std::uint8_t quality = fast ? kFastQuality : kSmartQuality;
  if (!fast && bytes.size() <= kSmartSizeThreshold && image.longer_side() <= kSmartSideLimit) {
    return original_upload(reference, std::move(bytes));
  }
  if (image.longer_side() > limit) {
    const PixelSize fitted = fit_into({image.width, image.height}, {limit, limit});
    image = area_average(image, fitted);
  }

  const bool png = image.has_alpha();
  auto encoded = png ? encode_png(image) : encode_jpeg(image, quality);
  if (!encoded) return std::unexpected(std::move(encoded).error());
  // A re-encoding that is not smaller than the file is of no use.
  if (encoded->size() >= bytes.size()) return original_upload(reference, std::move(bytes));
  PreparedUpload upload;
  upload.originalSize = bytes.size();
  upload.fileName = upload_file_name(reference.name, png ? "png" : "jpg");
  upload.contentType = png ? "image/png" : "image/jpeg";
  upload.bytes = std::move(*encoded);
  upload.optimized = true;
  return upload;
}

}  // namespace velmora
