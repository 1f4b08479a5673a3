#pragma once

// Writing a generated or composed image under a fresh name. The file is filled under a hidden temporary name,
// flushed, and then put at its final name only if nothing has that name yet (see place_without_replacing, which
// needs no hard links, so FAT and exFAT drives work); a name already taken gets a "-2", "-3", ... before its
// extension. So two images made in the same instant never overwrite each other, and no reader ever sees half a
// file.

#include <filesystem>
#include <string_view>

#include "core/error.h"
#include "records/media_reference.h"

namespace velmora {

// Writes `bytes` as "<folder>/<stem>.<extension>" (or the first free suffixed name); answers the path.
Result<std::filesystem::path> write_new_image_file(const std::filesystem::path& folder, std::string_view stem,
                                                   std::string_view extension, std::string_view bytes);

// Creates `folder` with its missing parents, writes the image as above and answers an image reference to it with a fresh id; alias, role and history are the caller's.
Result<MediaReference> write_new_image_reference(const std::filesystem::path& folder, std::string_view stem,
                                                 std::string_view extension, std::string_view bytes);

}  // namespace velmora
