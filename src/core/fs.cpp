#include "core/fs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>  // renameat2
#include <limits>
#include <optional>
#include <vector>

#include "core/file_name_bytes.h"
#include "core/ids.h"

namespace velmora {

namespace fs = std::filesystem;

namespace {

AppError errno_error(int error_number) { return file_error(std::error_code(error_number, std::system_category())); }

// Closes the descriptor when the scope ends unless it was closed explicitly (a close that must be checked).
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  Status close() {
    const int result = ::close(fd_);
    fd_ = -1;
    // After a failed close the descriptor is gone anyway on Linux; only the write-back error matters.
    if (result != 0 && errno != EINTR) return fail(errno_error(errno));
    return {};
  }

 private:
  int fd_;
};

Status write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return fail(errno_error(errno));
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
}

Status fill_and_flush(FileDescriptor& file, std::string_view bytes, FileMode mode) {
  // The umask can only narrow the creation mode; set 0600 exactly so the owner can always rewrite the file.
  if (mode == FileMode::OwnerOnly && ::fchmod(file.get(), 0600) != 0) return fail(errno_error(errno));
  VL_TRY_STATUS(write_all(file.get(), bytes));
  if (::fsync(file.get()) != 0) return fail(errno_error(errno));
  return file.close();
}

// Creates `temp` (never an existing file) and writes it whole; removes it again when anything fails.
Status write_temp_file(const fs::path& temp, std::string_view bytes, FileMode mode) {
  const mode_t permissions = mode == FileMode::OwnerOnly ? 0600 : 0666;
  FileDescriptor file(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, permissions));
  if (!file.valid()) return fail(errno_error(errno));
  Status filled = fill_and_flush(file, bytes, mode);
  if (!filled) ::unlink(temp.c_str());
  return filled;
}

Status flush_folder(const fs::path& folder) {
  FileDescriptor directory(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!directory.valid()) return fail(errno_error(errno));
  // Some file systems cannot flush a folder; the rename itself has happened then and is all they offer.
  if (::fsync(directory.get()) != 0 && errno != EINVAL) return fail(errno_error(errno));
  return {};
}

std::optional<fs::path> resolve(const fs::path& path) {
  std::error_code error;
  const fs::path absolute = fs::absolute(path, error);
  if (error) return std::nullopt;
  fs::path resolved = fs::weakly_canonical(absolute, error);
  if (error) return std::nullopt;
  return resolved;
}

fs::path folder_of(const fs::path& path) { return path.has_parent_path() ? path.parent_path() : fs::path("."); }

Status rename_into_place(const fs::path& temp, const fs::path& destination) {
  if (::rename(temp.c_str(), destination.c_str()) != 0) {
    const int rename_error = errno;
    ::unlink(temp.c_str());
    return fail(errno_error(rename_error));
  }
  return flush_folder(folder_of(destination));
}

// Reads the open file to its end in pieces handed to `take`, refusing ("File too large") more than `max_bytes`.
// A regular file is refused as soon as it gives more than the size it announced: a file under /proc announces
// nothing and streams without end (a link to /proc/self/pagemap would fill memory or disk), and one that grows
// while it is read has no content we could name. A pipe or device has no size and is held to `max_bytes` alone.
template <class Take>
Status read_bounded(int fd, std::uint64_t max_bytes, std::size_t piece_bytes, Take&& take) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) return fail(errno_error(errno));
  const bool regular = S_ISREG(info.st_mode);
  const std::uint64_t announced = regular ? static_cast<std::uint64_t>(info.st_size) : max_bytes;
  if (announced > max_bytes) return fail(errno_error(EFBIG));
  std::vector<char> buffer(piece_bytes);
  std::uint64_t total = 0;
  for (;;) {
    const ssize_t got = ::read(fd, buffer.data(), buffer.size());
    if (got < 0) {
      if (errno == EINTR) continue;
      return fail(errno_error(errno));
    }
    if (got == 0) return {};
    total += static_cast<std::uint64_t>(got);
    if (total > announced) return fail(errno_error(EFBIG));
    VL_TRY_STATUS(take(std::string_view(buffer.data(), static_cast<std::size_t>(got)), announced));
  }
}

}  // namespace

AppError file_error(const std::error_code& error) { return AppError::File(error.message()); }

fs::path temporary_sibling(const fs::path& path) {
  // A hidden name with a random part: O_EXCL then guarantees we never write into someone else's file. The
  // name of `path` gives way (at a character boundary) so that the temporary name fits as well.
  const std::string random = uuid_v4().substr(0, 8);
  const std::size_t added = 1 + 1 + random.size() + 4;  // the leading dot, the dot before the random part, ".tmp"
  const std::string name = path.filename().string();
  return folder_of(path) /
         ("." + std::string(take_bytes_of_whole_characters(name, kMaxFileNameBytes - added)) + "." + random + ".tmp");
}

Status write_file_atomically(const fs::path& path, std::string_view bytes, FileMode mode) {
  const fs::path temp = temporary_sibling(path);
  VL_TRY_STATUS(write_temp_file(temp, bytes, mode));
  return rename_into_place(temp, path);
}

Status replace_with_temporary(const fs::path& temporary, const fs::path& destination) {
  auto flushed = [&]() -> Status {
    FileDescriptor file(::open(temporary.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file.valid() || ::fsync(file.get()) != 0) return fail(errno_error(errno));
    return file.close();
  }();
  if (!flushed) {
    ::unlink(temporary.c_str());
    return flushed;
  }
  return rename_into_place(temporary, destination);
}

Result<fs::path> copy_to_temporary_sibling(const fs::path& source, const fs::path& destination) {
  FileDescriptor input(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
  if (!input.valid()) return fail(errno_error(errno));
  const fs::path temp = temporary_sibling(destination);
  FileDescriptor output(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
  if (!output.valid()) return fail(errno_error(errno));
  auto copied = [&]() -> Status {
    // Bounded by the size the source announces, so a file that never ends cannot fill the disk.
    VL_TRY_STATUS(read_bounded(input.get(), std::numeric_limits<std::uint64_t>::max(), 256 * 1024,
                               [&](std::string_view piece, std::uint64_t) { return write_all(output.get(), piece); }));
    if (::fsync(output.get()) != 0) return fail(errno_error(errno));
    return output.close();
  }();
  if (!copied) {
    ::unlink(temp.c_str());
    return fail(std::move(copied).error());
  }
  return temp;
}

Status copy_file_atomically(const fs::path& source, const fs::path& destination) {
  const fs::path temp = VL_TRY(copy_to_temporary_sibling(source, destination));
  return rename_into_place(temp, destination);
}

Result<Placement> place_without_replacing(const fs::path& temporary, const fs::path& destination) {
  // The kernel tests and renames in one step, so an entry that appears after our own look is never replaced.
  if (::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, destination.c_str(), RENAME_NOREPLACE) != 0) {
    if (errno == EEXIST) return Placement::NameTaken;
    // Some file systems (FAT and exFAT through FUSE among them) know no such rename, and FAT has no hard links
    // either: the name is claimed with an exclusive create, which every file system has, and the filled file
    // is renamed over that empty claim of ours.
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return fail(errno_error(errno));
    const int claim = ::open(destination.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (claim < 0) {
      if (errno == EEXIST) return Placement::NameTaken;
      return fail(errno_error(errno));
    }
    ::close(claim);
    if (::rename(temporary.c_str(), destination.c_str()) != 0) {
      const int failure = errno;
      ::unlink(destination.c_str());
      return fail(errno_error(failure));
    }
  }
  VL_TRY_STATUS(flush_folder(folder_of(destination)));
  return Placement::Placed;
}

Result<std::string> read_file(const fs::path& path, std::uint64_t max_bytes) {
  FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!file.valid()) return fail(errno_error(errno));
  std::string content;
  VL_TRY_STATUS(read_bounded(file.get(), max_bytes, 64 * 1024, [&](std::string_view piece, std::uint64_t announced) {
    if (content.empty() && announced < max_bytes) content.reserve(static_cast<std::size_t>(announced));
    content.append(piece);
    return Status{};
  }));
  return content;
}

Result<std::string> read_file(const fs::path& path) {
  return read_file(path, std::numeric_limits<std::uint64_t>::max());
}

Status create_private_directory(const fs::path& path) {
  std::error_code error;
  fs::create_directories(path, error);
  if (error) return fail(file_error(error));
  fs::permissions(path, fs::perms::owner_all, fs::perm_options::replace, error);
  if (error) return fail(file_error(error));
  return {};
}

Result<fs::path> path_from_outside(std::string_view text) {
  if (text.empty() || text.find('\0') != std::string_view::npos) return fail_message("路径无效。");
  return fs::path(text);
}

Result<fs::path> path_for_system(std::string_view text) {
  if (text.find('\0') != std::string_view::npos) return fail(errno_error(EINVAL));
  return fs::path(text);
}

bool is_within(const fs::path& candidate, const fs::path& root, Containment containment) {
  const auto resolved_candidate = resolve(candidate);
  const auto resolved_root = resolve(root);
  if (!resolved_candidate || !resolved_root) return false;

  auto remaining = resolved_candidate->begin();
  const auto candidate_end = resolved_candidate->end();
  for (const fs::path& name : *resolved_root) {
    if (name.empty()) continue;  // the trailing separator of "/a/b/"
    if (remaining == candidate_end || *remaining != name) return false;
    ++remaining;
  }
  std::size_t depth = 0;
  for (; remaining != candidate_end; ++remaining) {
    if (!remaining->empty()) ++depth;
  }
  return containment == Containment::DirectChild ? depth == 1 : depth >= 1;
}

Status remove_path_no_follow(const fs::path& path) {
  // remove_all looks at each entry without following links: a link is unlinked, a real folder is emptied and
  // removed, and a missing path is no error.
  std::error_code error;
  fs::remove_all(path, error);
  if (error) return fail(file_error(error));
  return {};
}

}  // namespace velmora
