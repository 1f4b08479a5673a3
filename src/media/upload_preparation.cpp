#include "media/upload_preparation.h"

#include <array>
#include <optional>
#include <utility>

#include "core/text.h"
#include "imaging/image_codec.h"
#include "imaging/image_format.h"
#include "imaging/resample.h"

namespace velmora {
namespace {

constexpr std::uint64_t kSmartSizeThreshold = 8u * 1024u * 1024u;  // larger files are re-encoded
constexpr std::uint32_t kSmartSideLimit = 4096;
constexpr std::uint8_t kSmartQuality = 95;
constexpr std::uint32_t kFastSideLimit = 2048;
constexpr std::uint8_t kFastQuality = 88;
constexpr std::string_view kOctetStream = "application/octet-stream";

enum class UploadMode { Smart, Fast, Original, Unknown };

UploadMode upload_mode(std::string_view text) {
  if (text == "smart") return UploadMode::Smart;
  if (text == "fast") return UploadMode::Fast;
  if (text == "original") return UploadMode::Original;
  return UploadMode::Unknown;
}

// The last component of a path, as the platform's path rules name it: trailing slashes do not count, and ".."
// (or nothing) is no name at all.
std::optional<std::string_view> last_component(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  const auto slash = path.rfind('/');
  const std::string_view component = slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (component.empty() || component == "." || component == "..") return std::nullopt;
  return component;
}

// The position of the dot before the extension; none when the component has no dot or only a leading one.
std::optional<std::size_t> extension_dot(std::string_view component) {
  const auto dot = component.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  return dot;
}

std::string path_extension(std::string_view path) {
  const auto component = last_component(path);
  if (!component) return {};
  const auto dot = extension_dot(*component);
  return dot ? to_ascii_lowercase(component->substr(*dot + 1)) : std::string();
}

}  // namespace

std::string upload_file_name(std::string_view name, std::string_view extension) {
  std::string_view stem = "reference";
  if (const auto component = last_component(name)) {
    const auto dot = extension_dot(*component);
    const std::string_view candidate = dot ? component->substr(0, *dot) : *component;
    if (is_valid_utf8(candidate)) stem = candidate;
  }
  return std::string(stem) + "." + std::string(extension);
}

std::string_view media_content_type(std::string_view path) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 11> kTypes{{
      {"jpg", "image/jpeg"}, {"jpeg", "image/jpeg"}, {"png", "image/png"}, {"webp", "image/webp"},
      {"mp4", "video/mp4"}, {"m4v", "video/mp4"}, {"mov", "video/quicktime"}, {"mp3", "audio/mpeg"},
      {"wav", "audio/wav"}, {"m4a", "audio/mp4"}, {"aac", "audio/aac"},
  }};
  const std::string extension = path_extension(path);
  for (const auto& [known, type] : kTypes) {
    if (extension == known) return type;
  }
  return kOctetStream;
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
  // Kind, mode and extension come first, so these files are never decoded.
  if (reference.kind != "image" || mode == UploadMode::Original) return original_upload(reference, std::move(bytes));
  if (mode == UploadMode::Smart && path_extension(reference.path) == "png") {
    return original_upload(reference, std::move(bytes));
  }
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
