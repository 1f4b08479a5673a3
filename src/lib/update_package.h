#pragma once

// Installing a verified update package. The package is a gzip-compressed ustar archive holding the program
// `velmora` and whatever it ships beside it. Each version is unpacked into a folder of its own under the user's
// install root, and the link `current` is swapped to it in one rename, so a start always finds either the old
// version whole or the new one whole.
//
//   <root>/versions/<version>/velmora
//   <root>/current -> versions/<version>

#include <filesystem>
#include <string_view>

#include "core/error.h"
#include "lib/app_paths.h"

namespace velmora {

inline constexpr std::string_view kUpdateProgramName = "velmora";
inline constexpr std::string_view kUpdatePackageInvalid = "更新包内容无效。";

// `$XDG_DATA_HOME/velmora-ai`, beside the data folder: the program's files, kept apart from the user's data.
Result<std::filesystem::path> update_install_root(const EnvironmentLookup& environment = process_environment);

// The program of the version that `current` names.
std::filesystem::path installed_program(const std::filesystem::path& root);

// Unpacks the archive into `destination`, which must be an empty folder. Only plain files and folders with
// relative names are accepted; links, devices, names with ".." and repeated names refuse the whole package.
Status unpack_update_archive(std::string_view gzip_bytes, const std::filesystem::path& destination);

// Unpacks the package as `version` and makes it current. The package must hold an executable `velmora`.
// On failure nothing that `current` names has changed.
Status install_update_package(const std::filesystem::path& root, std::string_view version,
                              std::string_view gzip_bytes);

}  // namespace velmora
