/*
 * Opens a local file for input and reads it under a byte limit, holding the descriptor in an owner
 * that closes it. Callers open first, then pass the owner to read_capped, which enforces the limit
 * again on the bytes that really arrive.
 */
#include "text/local_input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace velmora {

LocalInputFile::~LocalInputFile() {
  if (fd_ >= 0) ::close(fd_);
}

Result<LocalInputFile> open_local_input(std::string_view path, std::uint64_t max_bytes, const LocalInputRefusals& refusals) {
  const auto refused = [](std::string_view sentence) { return fail_message(std::string(sentence)); };
  // A NUL would cut the name short and open another file than the one named.
  if (path.empty() || path.find('\0') != std::string_view::npos) return refused(refusals.cannot_open);
  const int fd = ::open(std::string(path).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return refused(refusals.cannot_open);
  // Owned from here on, so the refusals below close the descriptor; the size is not known yet.
  LocalInputFile file(fd, 0);
  struct stat info {};
  if (::fstat(fd, &info) != 0) return refused(refusals.no_metadata);
  if (!S_ISREG(info.st_mode)) return refused(refusals.not_regular);
  const auto size = static_cast<std::uint64_t>(info.st_size);
  if (size < 1 || size > max_bytes) return refused(refusals.bad_size);
  // release() leaves -1 in the first owner, so its destructor does not close the descriptor handed
  // on.
  return LocalInputFile(file.release(), size);
}

Result<std::string> read_capped(const LocalInputFile& file, std::uint64_t max_bytes) {
  std::string bytes;
  char buffer[64 * 1024];
  while (bytes.size() <= max_bytes) {
    // With a limit of 10 the first read asks for 11 bytes; reaching 11 ends the loop.
    const std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(sizeof buffer, max_bytes + 1 - bytes.size()));
    const ssize_t got = ::read(file.fd(), buffer, wanted);
    if (got < 0) {
      if (errno == EINTR) continue;
      return fail(AppError::File(std::strerror(errno)));
    }
    if (got == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
  return bytes;
}

}  // namespace velmora
