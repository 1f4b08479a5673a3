#pragma once

// Writing a generated or composed image under a fresh name. The file is filled under a hidden temporary name,
// flushed, and then linked to its final name only if nothing has that name yet; a name already taken gets a
// "-2", "-3", ... before its extension. So two images made in the same instant never overwrite each other,
// and no reader ever sees half a file.

#include <filesystem>
#include <string_view>

#include "core/error.h"
#include "records/media_reference.h"

namespace velmora {

// Whether the new name is flushed to disk at once, or by a write into the same folder that follows right away
// (an archived image's side file is renamed into place there, and that flush carries the image's name too).
enum class FolderFlush { Now, ByNextWrite };

// Writes `bytes` as "<folder>/<stem>.<extension>" (or the first free suffixed name); answers the path.
Result<std::filesystem::path> write_new_image_file(const std::filesystem::path& folder, std::string_view stem,
                                                   std::string_view extension, std::string_view bytes,
                                                   FolderFlush flush = FolderFlush::Now);

// Creates `folder` with its missing parents, writes the image as above (the name flushed by the archive's next
// write) and answers an image reference to it with a fresh id; alias, role and history are the caller's.
Result<MediaReference> write_new_image_reference(const std::filesystem::path& folder, std::string_view stem,
                                                 std::string_view extension, std::string_view bytes);

}  // namespace velmora
