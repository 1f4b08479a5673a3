/*
 * Reads, checks and creates the id kept in one file of the data folder. Both public getters read
 * through the same helper, which treats an unreadable file and an invalid id alike as no id. One
 * getter then picks a replacement and writes it, the other answers an error.
 */
#include "services/device_id.h"

#include <algorithm>

#include "core/fs.h"
#include "core/ids.h"
#include "core/text.h"

namespace velmora {
namespace {

constexpr std::size_t kMinDeviceIdLength = 8;
constexpr std::size_t kMaxDeviceIdLength = 200;
// Room for a valid id with generous blanks around it; a larger file cannot hold one.
constexpr std::uint64_t kMaxDeviceIdFileBytes = 64 * 1024;

bool is_device_id_character(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_';
}

std::optional<std::string> read_stored_device_id(const std::filesystem::path& app_data_dir) {
  auto text = read_file(platform_device_id_path(app_data_dir), kMaxDeviceIdFileBytes);
  if (!text) return std::nullopt;
  return normalize_platform_device_id(*text);
}

}  // namespace

std::filesystem::path platform_device_id_path(const std::filesystem::path& app_data_dir) {
  return app_data_dir / "platform-device-id";
}

std::optional<std::string> normalize_platform_device_id(std::string_view text) {
  const std::string_view id = trim(text);
  // Length is counted in bytes after trimming; the ASCII check below makes bytes and characters
  // the same for an accepted id.
  if (id.size() < kMinDeviceIdLength || id.size() > kMaxDeviceIdLength) return std::nullopt;
  if (!std::all_of(id.begin(), id.end(), is_device_id_character)) return std::nullopt;
  return std::string(id);
}

Result<std::string> get_platform_device_id(const std::filesystem::path& app_data_dir,
                                           std::optional<std::string> legacy_device_id) {
  if (auto stored = read_stored_device_id(app_data_dir)) return std::move(*stored);
  std::optional<std::string> id;
  if (legacy_device_id) id = normalize_platform_device_id(*legacy_device_id);
  // The 36 characters of a UUID are hex digits and "-", so the id passes the check when it is read
  // back.
  if (!id) id = uuid_v4();
  // A failed write returns its error and no id, since the next call could not find that id again.
  VL_TRY_STATUS(write_file_atomically(platform_device_id_path(app_data_dir), *id, FileMode::OwnerOnly));
  return std::move(*id);
}

Result<std::string> stored_platform_device_id(const std::filesystem::path& app_data_dir) {
  if (auto stored = read_stored_device_id(app_data_dir)) return std::move(*stored);
  return fail_message("缺少有效的电脑标识，请重新登录。");
}

}  // namespace velmora
