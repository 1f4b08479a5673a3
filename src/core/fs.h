#pragma once

// File helpers. Files are written whole (a reader never sees half a file, a crash never leaves one), paths that
// come from outside the program are checked before use, and containment and deletion never trust a link.
// Failures are AppError::File carrying the system's own description.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "core/error.h"

namespace velmora {

AppError file_error(const std::error_code& error);

enum class FileMode {
  Default,    // what the umask allows, like any new file
  OwnerOnly,  // 0600: files holding sessions and device identity
};

// Writes the bytes to a temporary file in the same folder, flushes it to disk, renames it over `path` and
// flushes the folder. On failure the temporary file is removed and `path` keeps its earlier content.
Status write_file_atomically(const std::filesystem::path& path, std::string_view bytes,
                             FileMode mode = FileMode::Default);

// A fresh hidden name in the same folder as `path`, for a file that is filled first and renamed over `path` at
// the end, so that nobody ever sees it half written.
std::filesystem::path temporary_sibling(const std::filesystem::path& path);

// Flushes the filled temporary file to disk, renames it over `destination` and flushes the folder. On failure
// the temporary file is removed and `destination` keeps its earlier content.
Status replace_with_temporary(const std::filesystem::path& temporary, const std::filesystem::path& destination);

// Copies the file's bytes to a temporary sibling of `destination` and puts it in place as above; an existing
// destination is replaced. The copy does not follow the source's link nature: it copies what the source names.
Status copy_file_atomically(const std::filesystem::path& source, const std::filesystem::path& destination);

// Copies the file's bytes into a fresh hidden sibling of `destination`, flushed to disk, and answers its path;
// the caller puts it in place (or removes it). On failure nothing is left behind.
Result<std::filesystem::path> copy_to_temporary_sibling(const std::filesystem::path& source,
                                                        const std::filesystem::path& destination);

enum class Placement { Placed, NameTaken };

// Renames the filled temporary file to `destination` only when nothing exists there, in one step with the test;
// NameTaken leaves the temporary file where it was for another try.
Result<Placement> place_without_replacing(const std::filesystem::path& temporary,
                                          const std::filesystem::path& destination);

Result<std::string> read_file(const std::filesystem::path& path);

// As above, refusing a file of more than `max_bytes` (the system's "File too large") without reading it all.
Result<std::string> read_file(const std::filesystem::path& path, std::uint64_t max_bytes);

// Creates the folder and its missing parents and restricts the folder itself to its owner (0700).
Status create_private_directory(const std::filesystem::path& path);

// A path handed in from outside (the page, a database row, a provider's answer). Empty text and text holding a
// NUL are refused: the system would cut the name at the NUL and act on another file.
Result<std::filesystem::path> path_from_outside(std::string_view text);

// A path handed to the system as the user gave it. Text holding a NUL is refused the way the system refuses an
// invalid argument (a file error): the system would cut the name at the NUL and act on another file.
Result<std::filesystem::path> path_for_system(std::string_view text);

enum class Containment {
  AnyDepth,     // anywhere below the root
  DirectChild,  // an entry of the root folder itself
};

// Whether `candidate` lies below `root`, both resolved with links and ".." followed as far as they exist, and
// compared name by name (so "/a/bc" is not inside "/a/b"). The root itself is not within itself; a path that
// cannot be resolved is not within anything.
bool is_within(const std::filesystem::path& candidate, const std::filesystem::path& root,
               Containment containment = Containment::AnyDepth);

// Removes a file, a link (the link, never its target) or a folder with everything inside it, never following
// a link found inside. A path that does not exist is already removed.
Status remove_path_no_follow(const std::filesystem::path& path);

}  // namespace velmora
