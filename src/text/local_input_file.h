#pragma once

// A local file the user named as input to reverse analysis (a still image or a video), opened and checked
// before anything is read: it must exist, be a regular file and hold an accepted number of bytes. Each caller
// words the refusals for its own kind of file.

#include <cstdint>
#include <string>
#include <string_view>

#include "core/error.h"

namespace velmora {

struct LocalInputRefusals {
  std::string_view cannot_open;
  std::string_view no_metadata;
  std::string_view not_regular;
  std::string_view bad_size;
};

// Owns the descriptor; closes it on every way out.
class LocalInputFile {
 public:
  LocalInputFile(int fd, std::uint64_t size) : fd_(fd), size_(size) {}
  ~LocalInputFile();
  LocalInputFile(LocalInputFile&& other) noexcept : fd_(other.fd_), size_(other.size_) { other.fd_ = -1; }
  LocalInputFile(const LocalInputFile&) = delete;
  LocalInputFile& operator=(const LocalInputFile&) = delete;
  LocalInputFile& operator=(LocalInputFile&&) = delete;

  int fd() const { return fd_; }
  std::uint64_t size() const { return size_; }  // from the metadata, checked against the limit
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
  std::uint64_t size_;
};

// The file at `path` (used as given), holding 1 to `max_bytes` bytes. It is opened non-blocking, so that naming
// a pipe cannot stall the task before the regular-file check refuses it.
Result<LocalInputFile> open_local_input(std::string_view path, std::uint64_t max_bytes, const LocalInputRefusals& refusals);

// The file's content from its current offset, at most one byte more than `max_bytes` (so a file that grew after
// its size was checked is still caught); a read error is the file failure with the system's cause.
Result<std::string> read_capped(const LocalInputFile& file, std::uint64_t max_bytes);

}  // namespace velmora
