/*
 * Saves a finished video in a folder of its own, together with a JSON copy of its task. Response
 * pieces go to a temporary file, whose layout is checked once the transfer ends; only a recognised
 * video is flushed and renamed to its final name. Transport and disk errors come back as errors,
 * while a bad status, an empty body or a body that is no video is reported in the download record,
 * which the saving step turns into a message.
 */
#include "video/result_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "core/file_name_bytes.h"
#include "core/fs.h"
#include "core/json.h"
#include "core/record.h"

namespace velmora {
namespace {

constexpr std::string_view kVideoFileName = "video.mp4";
constexpr std::string_view kParametersFileName = "parameters.json";

// "3f2a-91bc-77" gives "3f2a91bc"; an id without ASCII letters or digits gives "task", so the
// folder name keeps its three parts.
std::string id_suffix(std::string_view id) {
  std::string suffix;
  for (const char c : id) {
    // Plain ranges do not depend on the locale, and no byte of a multi-byte UTF-8 character falls
    // into them.
    const bool ascii_alphanumeric = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (ascii_alphanumeric) suffix += c;
    if (suffix.size() == 8) break;
  }
  return suffix.empty() ? "task" : suffix;
}

// Bounds the walk through a file of tiny boxes: at the minimum of 8 bytes each, 4096 boxes cover
// only 32 KiB.
constexpr int kMaxTopLevelBoxes = 4096;

std::uint64_t big_endian(const unsigned char* bytes, int count) {
  std::uint64_t value = 0;
  // The bytes 00 00 01 20 give 288. A count above 8 would push the first bytes out of the value.
  for (int i = 0; i < count; ++i) value = (value << 8) | bytes[i];
  return value;
}

bool is_box_type(const unsigned char* type) {
  for (int i = 0; i < 4; ++i) {
    if (type[i] < 0x20 || type[i] > 0x7e) return false;
  }
  return true;
}

// Must be called straight after the failed call, before another one can change errno.
AppError errno_failure() { return file_error(std::error_code(errno, std::generic_category())); }

// The ".part" file a download streams into; removed unless it was renamed into place.
class PartFile {
 public:
  explicit PartFile(std::filesystem::path path) : path_(std::move(path)) {}
  // The path is removed even when nothing was written, which also clears a part file left behind
  // by an earlier run.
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
      // Opened with the first piece, so an empty answer creates no file. O_TRUNC drops old bytes
      // that would otherwise trail behind a shorter download.
      fd_ = ::open(path_.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);  // read back for its signature
      if (fd_ < 0) return fail(errno_failure());
    }
    // A write may take fewer bytes than offered, or be interrupted before taking any; both cases
    // go round again with what is left.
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

  // False while no file is open. A commit relies on this having been true, because it flushes the
  // descriptor without testing it.
  bool holds_video() const { return fd_ >= 0 && is_video_container(fd_); }

  // Flushes the file, renames it over `destination` and flushes the folder.
  Status commit(const std::filesystem::path& destination) {
    // The contents reach the disk before the final name points to them. The descriptor is cleared
    // as it is closed, so the destructor does not close the same number again.
    if (::fsync(fd_) != 0 || ::close(std::exchange(fd_, -1)) != 0) return fail(errno_failure());
    std::error_code error;
    std::filesystem::rename(path_, destination, error);
    if (error) return fail(file_error(error));
    // Set before the folder flush, whose outcome is ignored because the video already stands under
    // its final name.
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

bool is_video_container(int fd) {
  struct stat info {};
  if (::fstat(fd, &info) != 0 || info.st_size < 8) return false;
  const auto size = static_cast<std::uint64_t>(info.st_size);
  unsigned char head[16];
  if (::pread(fd, head, 4, 0) != 4) return false;
  if (big_endian(head, 4) == 0x1A45DFA3) return true;  // the EBML header of Matroska and WebM

  std::uint64_t offset = 0;
  // A box starts with a 4-byte length, which includes this header, and a 4-byte type. With an ftyp
  // of 32 bytes and an mdat of 1000, the third box is read at offset 1032.
  for (int box = 0; box < kMaxTopLevelBoxes && offset + 8 <= size; ++box) {
    const ssize_t got = ::pread(fd, head, sizeof head, static_cast<off_t>(offset));
    if (got < 8 || !is_box_type(head + 4)) return false;
    const std::string_view type(reinterpret_cast<const char*>(head + 4), 4);
    // Only the first box must have one of these types; later boxes of unknown type are stepped
    // over by their length.
    if (box == 0 && type != "ftyp" && type != "moov" && type != "mdat" && type != "free" && type != "skip" &&
        type != "wide") {
      return false;
    }
    if (type == "moov") return true;
    std::uint64_t length = big_endian(head, 4);
    if (length == 0) return false;  // runs to the end without a moov before it
    // A length of 1 says that the real one follows the type as 8 bytes, so it must cover at least
    // that 16-byte header.
    if (length == 1) {
      if (got < 16) return false;
      length = big_endian(head + 8, 8);
      if (length < 16) return false;
    } else if (length < 8) {
      return false;
    }
    // Subtracting avoids the overflow that offset + length could reach with a huge 64-bit length;
    // the loop condition keeps offset below size.
    if (length > size - offset) return false;
    offset += length;
  }
  return false;
}

std::string result_folder_name(const VideoTask& task, FileNameRule safe_name, SystemTime now) {
  // With a readable creation time the name does not depend on the clock, so a repeated download
  // lands in the same folder.
  const auto created = parse_rfc3339(task.createdAt);
  const std::string stamp = created ? second_stamp(*created) : utc_second_stamp(now);
  const std::string suffix = id_suffix(task.id);
  // The 2 stands for the two hyphens. The limit counts bytes, so the title is cut at a whole
  // character to fit what remains.
  const std::size_t room = kMaxFileNameBytes - stamp.size() - suffix.size() - 2;
  return stamp + "-" + std::string(take_bytes_of_whole_characters(safe_name(task.title), room)) + "-" + suffix;
}

std::string task_parameters_json(const VideoTask& task) { return write_json_pretty(encode_json(task)); }

Result<StreamedDownload> stream_download_to_file(const HttpClient& http, HttpRequest request,
                                                 const std::filesystem::path& destination,
                                                 const DownloadStillWanted& still_wanted) {
  // Appending to the path's text gives "video.mp4.part" in the same folder, which keeps the rename
  // within one directory.
  PartFile part(std::filesystem::path(destination) += ".part");
  StreamedDownload download;
  request.max_body_bytes = kMaxVideoDownloadBytes;
  request.body_sink = [&](std::uint16_t status, std::string_view piece) -> Status {
    if (status < 200 || status >= 300) return {};  // an error page is not a video; only its status matters
    if (still_wanted && !still_wanted()) return fail_message("下载已取消：任务已删除");
    download.bytes += piece.size();
    return part.append(piece);
  };
  const HttpResponse response = VL_TRY(http.send(request));
  download.status = response.status;
  download.video = download.bytes > 0 && part.holds_video();
  // Without this commit the temporary file is deleted on return, and the record tells the caller
  // why nothing was saved.
  if (response.is_success() && download.video) VL_TRY_STATUS(part.commit(destination));
  return download;
}

Result<std::string> save_task_result(const HttpClient& http, HttpRequest request, const VideoTask& task,
                                     const std::filesystem::path& output_directory, FileNameRule safe_name,
                                     const DownloadStillWanted& still_wanted) {
  const std::filesystem::path folder = output_directory / result_folder_name(task, safe_name);
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) return fail(file_error(error));
  const std::filesystem::path video = folder / kVideoFileName;
  const StreamedDownload download = VL_TRY(stream_download_to_file(http, std::move(request), video, still_wanted));
  // Checked first, because the body of an error answer is not counted and would otherwise be
  // reported as an empty video.
  if (download.status < 200 || download.status >= 300) {
    return fail_message("下载生成结果失败：HTTP " + std::to_string(download.status));
  }
  if (download.bytes == 0) return fail_message("下载生成结果失败：视频内容为空");
  if (!download.video) return fail_message("下载生成结果失败：下载的内容不是视频文件");
  // Reached only with the video in place. The file records the task as passed in, so later changes
  // by the caller do not appear in it.
  VL_TRY_STATUS(write_file_atomically(folder / kParametersFileName, task_parameters_json(task)));
  return video.string();
}

}  // namespace velmora
