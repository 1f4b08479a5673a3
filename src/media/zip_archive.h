#pragma once

// The program's ZIP files, on libzip. The writer makes what every archive of ours looks like (Deflate entries
// unless the caller stores media as it is, the fixed time 1980-01-01 00:00:00, mode 0644, no name twice, no
// ZIP64) and puts the finished file in place only at the end. The reader sees entry names as the bytes stored in the archive.

#include <cstdint>
#include <deque>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/expected.h"

struct zip;
struct zip_source;

namespace velmora {

// Entries of 4 GiB or more would need ZIP64, which our archives never use.
inline constexpr std::uint64_t kMaxZipEntryBytes = 0xFFFF'FFFFull;

// Deflate cannot shrink anything by more than about 1,032 to 1: an entry that claims a larger ratio lies about
// its size, and is refused before a byte of it is unpacked. Entries up to the grace size are read whatever they
// claim (their real size is checked as they are read).
inline constexpr std::uint64_t kMaxZipCompressionRatio = 1040;
inline constexpr std::uint64_t kZipRatioGraceBytes = 4ull << 20;

struct ZipError {
  enum class Kind {
    Archive,  // the ZIP layer refused or failed; `reason` is its text
    File,     // the file system failed; `reason` is the system's text
    UnsafeName,  // an entry name holds a NUL byte: it would reach libzip and the system cut short
  };
  Kind kind;
  std::string reason;
};

// How an entry's bytes are kept. Media that is already compressed (pictures, video) gains nothing from Deflate
// and would spend most of an archive's time in it, so its archives store it as it is.
enum class ZipCompression { Deflate, Store };

template <class T>
using ZipResult = Expected<T, ZipError>;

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

  // Adds an entry holding the file's bytes, read from the file while the archive is finished rather than held
  // in memory. Same refusals as `add`, judged by the file's size now.
  ZipResult<void> add_file(std::string_view name, const std::filesystem::path& file,
                           ZipCompression compression = ZipCompression::Deflate);

  // Compresses, writes the central directory and puts the archive at the destination.
  ZipResult<void> finish();

 private:
  ZipWriter(std::filesystem::path destination, std::filesystem::path temporary, zip* archive);
  void discard();
  ZipResult<void> add_source(std::string_view name, zip_source* source, ZipCompression compression);

  std::filesystem::path destination_;
  std::filesystem::path temporary_;
  zip* archive_ = nullptr;
  std::set<std::string, std::less<>> names_;
  std::deque<std::string> contents_;  // kept alive until libzip has compressed them at `finish`
};

struct ZipEntry {
  std::string name;  // the stored bytes, never decoded or cleaned
  std::uint64_t size = 0;
  std::uint64_t compressed_size = 0;
  // The Unix file mode of an entry made on Unix (its type bits say file, folder, link or device); absent for
  // entries made elsewhere.
  std::optional<std::uint32_t> unix_mode;
};

// Opening reads the central directory by hand and refuses an archive whose entries share or overlap their data
// (one compressed stream named by many entries is the classic way to make a small file unpack to gigabytes).
// Reading refuses an entry that claims more than the ratio above allows.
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

  // Hands the uncompressed bytes of entry `index` to `take` a piece at a time (64 KiB at most), so a reader that
  // needs only a little of a large entry never holds it whole. Refused like `read` when the entry announces more
  // than `max_bytes` or holds more or fewer bytes than it announces. When `take` answers Stop, reading ends
  // there and succeeds: the reason is the taker's to keep.
  enum class PieceAnswer { Continue, Stop };
  ZipResult<void> read_pieces(std::size_t index, std::uint64_t max_bytes,
                              const std::function<PieceAnswer(std::string_view)>& take) const;

  // Streams the uncompressed bytes of entry `index` into a new file at `target` (replacing a file of that name,
  // never following a link there) and returns their count. An entry announcing more than `max_bytes`, or
  // holding more or fewer bytes than it announces, is refused. Opening the entry fails as Archive; a read, a
  // checksum mismatch or a write fails as File, and the partial file is removed.
  ZipResult<std::uint64_t> extract_to_file(std::size_t index, const std::filesystem::path& target,
                                           std::uint64_t max_bytes) const;

 private:
  ZipReader(std::unique_ptr<const std::string> bytes, zip* archive, std::vector<ZipEntry> entries);
  // The entry's uncompressed size, refused when above `max_bytes` or past the compression ratio.
  ZipResult<std::uint64_t> announced_size(std::size_t index, std::uint64_t max_bytes) const;

  std::unique_ptr<const std::string> bytes_;  // the archive itself when read from memory
  zip* archive_ = nullptr;
  std::vector<ZipEntry> entries_;
};

}  // namespace velmora
