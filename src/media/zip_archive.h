#pragma once

// The program's ZIP files, on libzip. The writer makes what every archive of ours looks like (Deflate entries,
// the fixed time 1980-01-01 00:00:00, mode 0644, no name twice, no ZIP64) and puts the finished file in place
// only at the end. The reader sees entry names as the bytes stored in the archive.

#include <cstdint>
#include <deque>
#include <expected>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

struct zip;

namespace velmora {

// Entries of 4 GiB or more would need ZIP64, which our archives never use.
inline constexpr std::uint64_t kMaxZipEntryBytes = 0xFFFF'FFFFull;

struct ZipError {
  enum class Kind {
    Archive,  // the ZIP layer refused or failed; `reason` is its text
    File,     // the file system failed; `reason` is the system's text
  };
  Kind kind;
  std::string reason;
};

template <class T>
using ZipResult = std::expected<T, ZipError>;

class ZipWriter {
 public:
  // An archive that will replace `destination` when finished. Until then it is a hidden temporary file in the
  // same folder, so a destination that is also one of the sources is read whole before it is replaced, and a
  // failed archive leaves any earlier file at the destination untouched.
  static ZipResult<ZipWriter> begin(const std::filesystem::path& destination);

  ZipWriter(ZipWriter&&) noexcept;
  ZipWriter& operator=(ZipWriter&&) = delete;
  ~ZipWriter();  // an unfinished archive is discarded

  bool contains(std::string_view name) const { return names_.contains(name); }

  // Adds an entry holding `bytes`. Refused: a name already in the archive (exact bytes), 4 GiB or more.
  ZipResult<void> add(std::string_view name, std::string bytes);

  // Compresses, writes the central directory and puts the archive at the destination.
  ZipResult<void> finish();

 private:
  ZipWriter(std::filesystem::path destination, std::filesystem::path temporary, zip* archive);
  void discard();

  std::filesystem::path destination_;
  std::filesystem::path temporary_;
  zip* archive_ = nullptr;
  std::set<std::string, std::less<>> names_;
  std::deque<std::string> contents_;  // kept alive until libzip has compressed them at `finish`
};

struct ZipEntry {
  std::string name;  // the stored bytes, never decoded or cleaned
  std::uint64_t size = 0;
};

class ZipReader {
 public:
  static ZipResult<ZipReader> open(const std::filesystem::path& path);
  static ZipResult<ZipReader> from_bytes(std::string bytes);

  ZipReader(ZipReader&&) noexcept;
  ZipReader& operator=(ZipReader&&) = delete;
  ~ZipReader();

  const std::vector<ZipEntry>& entries() const { return entries_; }

  // The uncompressed bytes of entry `index`; an entry larger than `max_bytes` is refused without reading it.
  ZipResult<std::string> read(std::size_t index, std::uint64_t max_bytes) const;

 private:
  ZipReader(std::unique_ptr<const std::string> bytes, zip* archive, std::vector<ZipEntry> entries);

  std::unique_ptr<const std::string> bytes_;  // the archive itself when read from memory
  zip* archive_ = nullptr;
  std::vector<ZipEntry> entries_;
};

}  // namespace velmora
