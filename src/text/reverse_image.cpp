#include "text/reverse_image.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "core/text.h"
#include "imaging/image_codec.h"
#include "imaging/image_format.h"
#include "imaging/resample.h"

namespace velmora {
namespace {

constexpr std::uint64_t kMaxFileBytes = 31'457'280;  // 30 MiB
constexpr std::uint32_t kMaxDecodedSide = 16'384;
constexpr std::uint64_t kMaxDecodedBytes = 268'435'456;
constexpr double kMaxLongerSide = 1536;
constexpr double kMaxArea = 1'500'000;
constexpr std::size_t kMaxEncodedBytes = 1'000'000;
constexpr std::uint8_t kJpegQualities[] = {88, 80, 72};

constexpr std::string_view kEmptyOrTooLarge = "反推图片为空或超过 30MB。";

// Closes the descriptor on every way out.
class OpenFile {
 public:
  explicit OpenFile(int fd) : fd_(fd) {}
  ~OpenFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_;
};

bool size_accepted(std::uint64_t size) { return size >= 1 && size <= kMaxFileBytes; }

// At most one byte more than the limit, so a file that grew after its size was checked is still caught.
Result<std::string> read_capped(int fd) {
  std::string bytes;
  char buffer[64 * 1024];
  while (bytes.size() <= kMaxFileBytes) {
    const std::size_t wanted = std::min<std::size_t>(sizeof buffer, kMaxFileBytes + 1 - bytes.size());
    const ssize_t got = ::read(fd, buffer, wanted);
    if (got < 0) {
      if (errno == EINTR) continue;
      return fail(AppError::File(std::strerror(errno)));
    }
    if (got == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
  return bytes;
}

PixelSize scaled_box(const Image& image, double factor) {
  const auto side = [&](std::uint32_t length) {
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
  return last;
}

}  // namespace

Result<std::string> validate_reverse_image(std::string_view bytes) {
  const auto format = sniff_image_format(bytes);
  if (!format) return fail_message("反推素材不是可识别的图片文件。");
  if (!is_decodable(*format)) return fail_message("反推素材格式不受支持；仅支持 JPEG、PNG 和 WebP。");
  const DecodeLimits limits{.max_pixel_bytes = kMaxDecodedBytes, .max_side = kMaxDecodedSide};
  const auto decoded = decode_image(bytes, limits, Orientation::Ignore);
  if (!decoded) return fail_message("反推素材不是有效图片或尺寸过大：" + decoded.error().message);
  return std::string(image_content_type(*format));
}

Result<PreparedImage> prepare_reverse_image(std::string bytes, std::string_view mime_type) {
  auto decoded = decode_upload_image(bytes);
  if (!decoded) return fail_message("反推素材无法压缩：" + decoded.error().message);
  Image image = std::move(*decoded);
  const double width = image.width;
  const double height = image.height;
  const double scale = std::min({kMaxLongerSide / std::max(width, height), std::sqrt(kMaxArea / (width * height)), 1.0});
  if (scale == 1.0 && bytes.size() <= kMaxEncodedBytes) return PreparedImage{std::move(bytes), std::string(mime_type)};
  if (scale < 1.0) image = shrunk_into(image, scaled_box(image, scale));

  const bool as_png = image.has_alpha();
  while (true) {
    Encoding encoding = VL_TRY(encode_round(image, as_png));
    if (encoding.fits) return PreparedImage{std::move(encoding.bytes), as_png ? "image/png" : "image/jpeg"};
    if (image.width == 1 && image.height == 1) return fail_message("反推图片无法压缩到安全大小，请更换图片。");
    const double factor =
        std::min(0.9 * std::sqrt(static_cast<double>(kMaxEncodedBytes) / static_cast<double>(encoding.bytes.size())), 0.85);
    image = shrunk_into(image, scaled_box(image, factor));
  }
}

Result<PreparedImage> read_validated_reverse_image(std::string_view path) {
  const std::string_view trimmed = trim(path);
  if (trimmed.empty()) return fail_message("反推素材路径为空。");
  // A NUL would cut the name short and open another file than the one named.
  if (trimmed.find('\0') != std::string_view::npos) return fail_message("反推素材不存在或无法访问。");
  // Non-blocking, so that naming a pipe cannot stall the task before the regular-file check refuses it.
  const OpenFile file(::open(std::string(trimmed).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (file.fd() < 0) return fail_message("反推素材不存在或无法访问。");
  struct stat info {};
  if (::fstat(file.fd(), &info) != 0) return fail_message("无法读取反推素材信息。");
  if (!S_ISREG(info.st_mode)) return fail_message("反推素材路径不是普通文件。");
  if (!size_accepted(static_cast<std::uint64_t>(info.st_size))) return fail_message(std::string(kEmptyOrTooLarge));
  std::string bytes = VL_TRY(read_capped(file.fd()));
  if (!size_accepted(bytes.size())) return fail_message(std::string(kEmptyOrTooLarge));
  const std::string mime_type = VL_TRY(validate_reverse_image(bytes));
  return prepare_reverse_image(std::move(bytes), mime_type);
}

}  // namespace velmora
