#include "media/media_inspection.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <system_error>
#include <utility>

#include "core/fs.h"
#include "core/ids.h"
#include "core/text.h"
#include "imaging/image_format.h"
#include "media/file_names.h"

namespace velmora {
namespace {

constexpr std::uint64_t kMebibyte = 1'048'576;
constexpr std::uint64_t kImageLimitMb = 30;
constexpr std::uint64_t kAudioLimitMb = 50;
constexpr std::uint64_t kDefaultVideoLimitMb = 50;
constexpr std::uint64_t kLargestVideoLimitMb = 2048;
constexpr std::size_t kImageSignatureBytes = 64;

struct MediaKind {
  std::string_view extension;
  std::string_view kind;
};

constexpr std::array<MediaKind, 11> kKinds{{
    {"jpg", "image"}, {"jpeg", "image"}, {"png", "image"}, {"webp", "image"},
    {"mp4", "video"}, {"m4v", "video"}, {"mov", "video"},
    {"mp3", "audio"}, {"wav", "audio"}, {"m4a", "audio"}, {"aac", "audio"},
}};

std::optional<std::string_view> kind_of(std::string_view path) {
  const auto extension = path_extension(path);
  if (!extension || !is_valid_utf8(*extension)) return std::nullopt;
  const std::string lowered = to_ascii_lowercase(*extension);
  for (const auto& entry : kKinds) {
    if (entry.extension == lowered) return entry.kind;
  }
  return std::nullopt;
}

// The last component as text, or `fallback` when there is none or it is not valid UTF-8.
std::string file_name_or(std::string_view path, std::string_view fallback) {
  const auto name = path_file_name(path);
  return std::string(name && is_valid_utf8(*name) ? *name : fallback);
}

// The size the file system reports for the path, following links; a folder has one too.
Result<std::uint64_t> reported_size(const std::string& path) {
  const auto system = VL_TRY(path_for_system(path));
  struct stat info {};
  if (::stat(system.c_str(), &info) != 0) return fail(file_error(std::error_code(errno, std::system_category())));
  return static_cast<std::uint64_t>(info.st_size);
}

// The first `count` bytes of a regular file (fewer when it is shorter); none for anything else. Opened without
// waiting, so a FIFO named like a picture cannot hold the window.
std::optional<std::string> read_file_head(const std::string& path, std::size_t count) {
  const auto system = path_for_system(path);
  if (!system) return std::nullopt;
  const int fd = ::open(system->c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return std::nullopt;
  std::string bytes(count, '\0');
  ssize_t got = -1;
  struct stat info {};
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) got = ::pread(fd, bytes.data(), count, 0);
  ::close(fd);
  if (got < 0) return std::nullopt;
  bytes.resize(static_cast<std::size_t>(got));
  return bytes;
}

// Whether the file's leading bytes are a JPEG, PNG or WebP picture. A name is only a claim: a text file renamed
// ".png" would otherwise be sent to a paid service as an image. Reads a few bytes, whatever the file's size.
bool starts_as_usable_image(const std::string& path) {
  const auto head = read_file_head(path, kImageSignatureBytes);
  if (!head) return false;
  const auto format = sniff_image_format(*head);
  return format && is_decodable(*format);
}

}  // namespace

Result<std::vector<MediaReference>> inspect_media(const std::vector<std::string>& paths,
                                                  std::optional<std::uint64_t> max_video_size_mb) {
  const std::uint64_t video_limit_mb =
      max_video_size_mb ? std::clamp(*max_video_size_mb, kDefaultVideoLimitMb, kLargestVideoLimitMb)
                        : kDefaultVideoLimitMb;
  std::vector<MediaReference> references;
  references.reserve(paths.size());
  for (const std::string& path : paths) {
    const std::uint64_t size = VL_TRY(reported_size(path));
    const auto kind = kind_of(path);
    if (!kind || (*kind == "image" && !starts_as_usable_image(path))) {
      return fail_message("不支持的素材格式：" + file_name_or(path, "未知文件"));
    }
    const std::uint64_t limit_mb = *kind == "image" ? kImageLimitMb
                                   : *kind == "audio" ? kAudioLimitMb
                                                      : video_limit_mb;
    if (size > limit_mb * kMebibyte) {
      return fail_message(file_name_or(path, "文件") + " 超过 " + std::to_string(limit_mb) + "MB 的素材限制。");
    }
    MediaReference reference;
    reference.id = uuid_v4();
    reference.name = file_name_or(path, "素材");
    reference.path = path;
    reference.kind = std::string(*kind);
    reference.size = size;
    references.push_back(std::move(reference));
  }
  return references;
}

}  // namespace velmora
