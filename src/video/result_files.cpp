#include "video/result_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "core/fs.h"
#include "core/json.h"
#include "core/record.h"
#include "media/file_names.h"

namespace velmora {
namespace {

constexpr std::string_view kVideoFileName = "video.mp4";
constexpr std::string_view kParametersFileName = "parameters.json";

std::string id_suffix(std::string_view id) {
  std::string suffix;
  for (const char c : id) {
    const bool ascii_alphanumeric = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (ascii_alphanumeric) suffix += c;
    if (suffix.size() == 8) break;
  }
  return suffix.empty() ? "task" : suffix;
}

AppError errno_failure() { return file_error(std::error_code(errno, std::generic_category())); }

// The ".part" file a download streams into; removed unless it was renamed into place.
class PartFile {
 public:
  explicit PartFile(std::filesystem::path path) : path_(std::move(path)) {}
  ~PartFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!renamed_) {
      std::error_code ignored;
      std::filesystem::remove(path_, ignored);
    }
  }
  PartFile(const PartFile&) = delete;
  PartFile& operator=(const PartFile&) = delete;

  Status append(std::string_view bytes) {
    if (fd_ < 0) {
      fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
      if (fd_ < 0) return fail(errno_failure());
    }
    while (!bytes.empty()) {
      const ssize_t written = ::write(fd_, bytes.data(), bytes.size());
      if (written < 0) {
        if (errno == EINTR) continue;
        return fail(errno_failure());
      }
      bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return {};
  }

  // Flushes the file, renames it over `destination` and flushes the folder.
  Status commit(const std::filesystem::path& destination) {
    if (::fsync(fd_) != 0 || ::close(std::exchange(fd_, -1)) != 0) return fail(errno_failure());
    std::error_code error;
    std::filesystem::rename(path_, destination, error);
    if (error) return fail(file_error(error));
    renamed_ = true;
    const std::filesystem::path folder = destination.has_parent_path() ? destination.parent_path() : ".";
    if (const int folder_fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); folder_fd >= 0) {
      ::fsync(folder_fd);
      ::close(folder_fd);
    }
    return {};
  }

 private:
  std::filesystem::path path_;
  int fd_ = -1;
  bool renamed_ = false;
};

}  // namespace

std::string result_folder_name(const VideoTask& task, SystemTime now) {
  const auto created = parse_rfc3339(task.createdAt);
  const std::string stamp = created ? second_stamp(*created) : utc_second_stamp(now);
  return stamp + "-" + sanitize_filename(task.title) + "-" + id_suffix(task.id);
}

std::string task_parameters_json(const VideoTask& task) { return write_json_pretty(encode_json(task)); }

Result<StreamedDownload> stream_download_to_file(const HttpClient& http, HttpRequest request,
                                                 const std::filesystem::path& destination) {
  PartFile part(std::filesystem::path(destination) += ".part");
  StreamedDownload download;
  request.max_body_bytes = kMaxVideoDownloadBytes;
  request.body_sink = [&](std::uint16_t status, std::string_view piece) -> Status {
    if (status < 200 || status >= 300) return {};  // an error page is not a video; only its status matters
    download.bytes += piece.size();
    return part.append(piece);
  };
  const HttpResponse response = VL_TRY(http.send(request));
  download.status = response.status;
  if (response.is_success() && download.bytes > 0) VL_TRY_STATUS(part.commit(destination));
  return download;
}

Result<std::string> save_task_result(const HttpClient& http, HttpRequest request, const VideoTask& task,
                                     const std::filesystem::path& output_directory) {
  const std::filesystem::path folder = output_directory / result_folder_name(task);
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) return fail(file_error(error));
  const std::filesystem::path video = folder / kVideoFileName;
  const StreamedDownload download = VL_TRY(stream_download_to_file(http, std::move(request), video));
  if (download.status < 200 || download.status >= 300) {
    return fail_message("下载生成结果失败：HTTP " + std::to_string(download.status));
  }
  if (download.bytes == 0) return fail_message("下载生成结果失败：视频内容为空");
  VL_TRY_STATUS(write_file_atomically(folder / kParametersFileName, task_parameters_json(task)));
  return video.string();
}

}  // namespace velmora
