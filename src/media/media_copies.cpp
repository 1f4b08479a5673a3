#include "media/media_copies.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <system_error>

#include <unistd.h>

#include "core/fs.h"
#include "core/text.h"
#include "media/file_names.h"
#include "media/zip_archive.h"

namespace velmora {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view kChooseDestination = "请选择保存路径。";
constexpr std::size_t kMaxCopiedExtension = 10;

Status create_parent_folders(const fs::path& path) {
  if (!path.has_parent_path()) return {};
  std::error_code error;
  fs::create_directories(path.parent_path(), error);
  if (error) return fail(file_error(error));
  return {};
}

bool usable_extension(std::string_view extension) {
  return !extension.empty() && extension.size() <= kMaxCopiedExtension &&
         std::all_of(extension.begin(), extension.end(), [](char c) {
           return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
         });
}

// The source path's extension when it has one (usable or not), else the name's; then the kind's.
std::string extension_for_copy(const MediaReference& reference, std::string_view source) {
  auto extension = path_extension(source);
  if (!extension) extension = path_extension(reference.name);
  if (extension && is_valid_utf8(*extension) && usable_extension(*extension)) return to_ascii_lowercase(*extension);
  if (reference.kind == "image") return "jpg";
  if (reference.kind == "audio") return "mp3";
  return "mp4";
}

// The destination with ".extension" after its last component, when it has none; a path without a last
// component ("/", "..") is left as it is.
std::string with_extension(std::string_view destination, const MediaReference& reference, std::string_view source) {
  if (path_extension(destination)) return std::string(destination);
  const auto name = path_file_name(destination);
  if (!name) return std::string(destination);
  const std::size_t name_end = static_cast<std::size_t>(name->data() - destination.data()) + name->size();
  return std::string(destination.substr(0, name_end)) + "." + extension_for_copy(reference, source);
}

// The same file under another name (a link, a ".." detour, a hard link) must not be copied onto itself: the
// copy would replace the file with itself at best.
bool same_file(std::string_view source, std::string_view destination) {
  if (path_steps(source) == path_steps(destination)) return true;
  std::error_code error;
  return fs::equivalent(fs::path(source), fs::path(destination), error) && !error;
}

std::string archive_entry_name(std::string_view name, std::size_t position) {
  std::string entry(trim(name));
  for (char& c : entry) {
    if (std::string_view("/\\:*?\"<>|").find(c) != std::string_view::npos) c = '-';
  }
  // "." and ".." would name the folder of the entry or the one above it when the archive is unpacked.
  if (entry.empty() || entry == "." || entry == "..") entry = "image-" + std::to_string(position);
  return entry;
}

std::string unused_entry_name(std::string name, const ZipWriter& archive) {
  if (!archive.contains(name)) return name;
  for (std::size_t suffix = 2;; ++suffix) {
    std::string candidate = name + "-" + std::to_string(suffix);
    if (!archive.contains(candidate)) return candidate;
  }
}

// The file of an entry, when it can be read now and can be an entry of ours (under 4 GiB). Its bytes are read
// only while the archive is finished, one file at a time, so a selection of any size never sits in memory.
std::optional<fs::path> readable_entry_file(std::string_view path) {
  auto system = path_for_system(path);
  if (!system) return std::nullopt;
  std::error_code error;
  if (!fs::is_regular_file(*system, error) || fs::file_size(*system, error) >= kMaxZipEntryBytes || error) {
    return std::nullopt;
  }
  if (::access(system->c_str(), R_OK) != 0) return std::nullopt;
  return std::move(*system);
}

AppError zip_failure(const ZipError& error, std::string_view archive_prefix) {
  if (error.kind == ZipError::Kind::File) return AppError::File(error.reason);
  return AppError::Message(std::string(archive_prefix) + error.reason);
}

}  // namespace

Result<std::string> copy_media_reference(const MediaReference& reference, std::string_view destination_text) {
  const std::string_view source_text = trim(reference.path);
  if (source_text.empty()) return fail_message("素材没有可用的本地文件。");
  const auto source = path_for_system(source_text);
  std::error_code error;
  const auto status = source ? fs::status(*source, error) : fs::file_status();
  if (!source || error) return fail_message("素材的本地文件不存在或无法访问。");
  if (!fs::is_regular_file(status)) return fail_message("素材路径不是可复制的文件。");
  const std::string_view trimmed_destination = trim(destination_text);
  if (trimmed_destination.empty()) return fail_message(std::string(kChooseDestination));

  const std::string destination = with_extension(trimmed_destination, reference, source_text);
  const fs::path destination_path = VL_TRY(path_for_system(destination));
  if (same_file(source_text, destination)) return lossy_utf8(destination);
  VL_TRY_STATUS(create_parent_folders(destination_path));
  VL_TRY_STATUS(copy_file_atomically(*source, destination_path));
  return lossy_utf8(destination);
}

Result<std::string> download_media_references_archive(const std::vector<MediaReference>& references,
                                                      std::string_view destination_text) {
  if (references.empty()) return fail_message("没有可下载的图片。");
  const std::string_view destination = trim(destination_text);
  if (destination.empty()) return fail_message(std::string(kChooseDestination));
  const fs::path destination_path = VL_TRY(path_for_system(destination));
  VL_TRY_STATUS(create_parent_folders(destination_path));

  // Written beside the destination and put in place at the end: a destination that is also one of the
  // sources is read before it is replaced, and a failed archive leaves an earlier file as it was.
  auto writer = ZipWriter::begin(destination_path);
  if (!writer) return fail(AppError::File(writer.error().reason));
  for (std::size_t i = 0; i < references.size(); ++i) {
    const std::size_t position = i + 1;
    const auto file = readable_entry_file(trim(references[i].path));
    if (!file) return fail_message("无法读取第 " + std::to_string(position) + " 张图片。");
    const std::string name = unused_entry_name(archive_entry_name(references[i].name, position), *writer);
    // Pictures and videos are compressed already: Deflate would only cost time.
    if (auto added = writer->add_file(name, *file, ZipCompression::Store); !added) {
      return fail(zip_failure(added.error(), "创建压缩包条目失败："));
    }
  }
  if (auto finished = writer->finish(); !finished) return fail(zip_failure(finished.error(), "完成压缩包失败："));
  return lossy_utf8(destination);
}

Result<std::string> ensure_video_preview(std::string_view) {
  return fail_message("兼容视频预览仅在 Windows 播放失败时启用。");
}

}  // namespace velmora
