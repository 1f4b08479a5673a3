/*
 * Fills a temporary file first and then tries one name after another until the file can be placed.
 * The reference variant creates the folder beforehand and describes the written file afterwards.
 * System errors travel as file errors made from errno.
 */
#include "image_library/new_image_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>

#include "core/file_name_bytes.h"
#include "core/fs.h"
#include "core/ids.h"
#include "core/text.h"

namespace velmora {
namespace {

// The highest suffix tried. Its five digits also set the room kept for the counter in the name.
constexpr unsigned kMaxNameAttempts = 10000;

// Call it straight after the failed system call, before another call can change errno.
AppError errno_error() { return file_error(std::error_code(errno, std::generic_category())); }

// A write may take fewer bytes than offered, so the rest is offered again; one interrupted by a
// signal is simply repeated.
Status write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return fail(errno_error());
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
}

Status fill_temporary(const std::filesystem::path& temporary, std::string_view bytes) {
  // O_EXCL makes an existing file at this path an error instead of writing into it.
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return fail(errno_error());
  Status written = write_all(fd, bytes);
  if (written && ::fsync(fd) != 0) written = fail(errno_error());
  // The descriptor is closed whatever happened before, but a close error is reported only when no
  // earlier one is waiting.
  if (::close(fd) != 0 && written) written = fail(errno_error());
  return written;
}

}  // namespace

Result<std::filesystem::path> write_new_image_file(const std::filesystem::path& folder, std::string_view stem,
                                                   std::string_view extension, std::string_view bytes) {
  const std::string dot_extension = extension.empty() ? std::string() : "." + std::string(extension);
  // The stem gives way (at a character boundary) so that stem, counter and extension fit in one name.
  const std::size_t counter_bytes = 1 + std::to_string(kMaxNameAttempts).size();
  // For ".png" 6 + 4 = 10 bytes are held back: the dash, five digits and the extension. The room
  // is kept even when no counter is needed, so each candidate shares the same stem.
  stem = take_bytes_of_whole_characters(stem, kMaxFileNameBytes - counter_bytes - dot_extension.size());
  const std::filesystem::path first = folder / (std::string(stem) + dot_extension);
  const std::filesystem::path temporary = temporary_sibling(first);
  VL_TRY_STATUS(fill_temporary(temporary, bytes));
  // The names run "cat.png", "cat-2.png" and so on up to "cat-10000.png".
  for (unsigned suffix = 1; suffix <= kMaxNameAttempts; ++suffix) {
    const std::filesystem::path candidate =
        suffix == 1 ? first : folder / (std::string(stem) + "-" + std::to_string(suffix) + dot_extension);
    auto placed = place_without_replacing(temporary, candidate);
    // An error ends the search; a name that is merely taken comes back as a success other than
    // Placed and leads to the next suffix.
    if (!placed) {
      ::unlink(temporary.c_str());
      return fail(placed.error());
    }
    if (*placed == Placement::Placed) return candidate;
  }
  ::unlink(temporary.c_str());
  return fail(file_error(std::make_error_code(std::errc::file_exists)));
}

Result<MediaReference> write_new_image_reference(const std::filesystem::path& folder, std::string_view stem,
                                                 std::string_view extension, std::string_view bytes) {
  std::error_code created;
  std::filesystem::create_directories(folder, created);
  // A folder that already exists is not an error here.
  if (created) return fail(file_error(created));
  const std::filesystem::path path =
      VL_TRY(write_new_image_file(folder, stem, extension, bytes));
  MediaReference output;
  output.id = uuid_v4();
  output.name = lossy_utf8(path.filename().string());
  output.path = lossy_utf8(path.string());
  output.kind = "image";
  output.size = bytes.size();
  return output;
}

}  // namespace velmora
