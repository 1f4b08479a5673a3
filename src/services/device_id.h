#pragma once

// The id by which the platform tells this installation apart. Created once, kept in "platform-device-id" in the
// data folder (owner-only), and handed to the page and to the backend's own platform requests.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.h"

namespace velmora {

std::filesystem::path platform_device_id_path(const std::filesystem::path& app_data_dir);

// The trimmed id when it is valid: 8 to 200 characters, each an ASCII letter, a digit, "-", "." or "_".
std::optional<std::string> normalize_platform_device_id(std::string_view text);

// The stored id when the file holds a valid one (the file is then left alone). Otherwise the page's older id
// when it is valid, else a new random UUID, written to the file before it is answered.
Result<std::string> get_platform_device_id(const std::filesystem::path& app_data_dir,
                                           std::optional<std::string> legacy_device_id);

// The stored id for the backend's own platform requests. Never creates or repairs the file: until the page has
// asked for the id, those requests are refused.
Result<std::string> stored_platform_device_id(const std::filesystem::path& app_data_dir);

}  // namespace velmora
