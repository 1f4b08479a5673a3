/*
 * Writes and reads ZIP archives through libzip, with its own checks around it. A writer collects
 * entries against a temporary path, and libzip compresses them when the archive is finished, after
 * which the file replaces the destination. A reader first scans the central directory by hand,
 * checks that entries do not overlap, then opens the same archive in libzip and requires both
 * views to match. Later reads go by index, so the hand-read list and libzip's must keep the same
 * order. Failures come back as ZipError values.
 */
#include "media/zip_archive.h"

#include <fcntl.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <optional>
#include <system_error>
#include <utility>

#include "core/fs.h"

namespace velmora {
namespace fs = std::filesystem;
namespace {

ZipError archive_error(std::string reason) { return {ZipError::Kind::Archive, std::move(reason)}; }
// Takes an errno value. Callers must pick it up before another system call can overwrite it.
ZipError file_failure(int error_number) {
  return {ZipError::Kind::File, std::error_code(error_number, std::system_category()).message()};
}
ZipError file_failure(const AppError& error) { return {ZipError::Kind::File, app_error_text(error)}; }

// For the case where zip_open fails and leaves only a code, with no archive to ask for its text.
// The text is copied into a string before zip_error_fini releases the memory behind it.
std::string libzip_error_text(int code) {
  zip_error_t error;
  zip_error_init_with_code(&error, code);
  std::string text = zip_error_strerror(&error);
  zip_error_fini(&error);
  return text;
}

// DOS date and time of 1980-01-01 00:00:00, the earliest a ZIP entry can carry: the same bytes on every run.
constexpr zip_uint16_t kDosDate1980 = (0 << 9) | (1 << 5) | 1;
constexpr zip_uint16_t kDosMidnight = 0;
// The upper 16 bits of the external attributes hold the Unix mode, hence the shift. The scan below
// takes it out again with the opposite shift.
constexpr zip_uint32_t kRegularFile0644 = 0100644u << 16;

// The record that ends every archive without entries; libzip would remove such a file instead of writing it.
constexpr std::string_view kEmptyArchive("PK\x05\x06\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0", 22);

// ---- the central directory, read by hand ----
//
// libzip hands names out as C strings, so a name with a NUL in it reaches us cut or altered. The central
// directory is therefore read here first, byte for byte, and libzip must agree with it entry by entry.

using ReadAt = std::function<bool(std::uint64_t offset, std::size_t length, std::string& out)>;

// The fixed part of the end record, without the comment that may follow it.
constexpr std::size_t kEndRecordBytes = 22;
// The comment's length is a two-byte field, so the end record starts at most 22 + 65,535 = 65,557
// bytes before the end of the file.
constexpr std::size_t kMaxCommentBytes = 0xFFFF;
constexpr std::size_t kCentralHeaderBytes = 46;
constexpr std::size_t kLocalHeaderBytes = 30;
constexpr unsigned kMadeOnUnix = 3;
constexpr std::size_t kStreamBufferBytes = 64 * 1024;

// Reads a little-endian number: the bytes 34 12 give 0x1234. The casts to unsigned char matter
// where char is signed, since a byte such as 0xFF would otherwise spread its sign over the upper
// bits. The caller must have checked that both bytes exist.
std::uint16_t u16(std::string_view bytes, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at]) |
                                    static_cast<unsigned char>(bytes[at + 1]) << 8);
}

std::uint32_t u32(std::string_view bytes, std::size_t at) {
  return static_cast<std::uint32_t>(u16(bytes, at)) | static_cast<std::uint32_t>(u16(bytes, at + 2)) << 16;
}

struct EntrySpan {
  std::uint64_t header_offset;
  std::uint64_t compressed_size;
};

// Every entry's local header and data must lie before the central directory and apart from every other entry's:
// sixteen entries naming one compressed stream would unpack it sixteen times. The local header gives the real
// start of the data (its name and extra field may differ in length from the central copy).
ZipResult<void> check_data_apart(std::vector<EntrySpan> spans, std::uint64_t directory_offset, const ReadAt& read_at) {
  // Sorted by offset, each entry has to be compared only with the end of the one before it. The
  // directory may list entries in another order than their data.
  std::ranges::sort(spans, {}, &EntrySpan::header_offset);
  std::uint64_t free_from = 0;
  std::string header;
  for (const EntrySpan& span : spans) {
    // Two entries with the same offset fail here even when they hold no data, because the first
    // has already moved free_from past its 30-byte header.
    if (span.header_offset < free_from) return std::unexpected(archive_error("entries of the archive overlap"));
    if (span.header_offset + kLocalHeaderBytes > directory_offset || !read_at(span.header_offset, kLocalHeaderBytes, header) ||
        header.compare(0, 4, "PK\x03\x04") != 0) {
      return std::unexpected(archive_error("the central directory is damaged"));
    }
    // An entry at offset 0 with a 5-byte name, no extra field and 11 compressed bytes ends at 0 +
    // 30 + 5 + 0 + 11 = 46, so the next may start at 46 but not at 45. The sum is made in 64 bits
    // and cannot wrap, as its parts are 16-bit and 32-bit fields.
    free_from = span.header_offset + kLocalHeaderBytes + u16(header, 26) + u16(header, 28) + span.compressed_size;
    if (free_from > directory_offset) return std::unexpected(archive_error("an entry reaches past its archive's data"));
  }
  return {};
}

// Finds the end record, follows it to the central directory and walks that entry by entry. Each
// length is checked against the bytes still left before it is used. The result keeps the
// directory's order, which the index arguments of the reader depend on.
ZipResult<std::vector<ZipEntry>> scan_central_directory(std::uint64_t archive_size, const ReadAt& read_at) {
  const ZipError not_zip = archive_error("not a ZIP archive");
  // This also keeps the subtraction at the start of the search from wrapping, since the tail then
  // holds at least 22 bytes.
  if (archive_size < kEndRecordBytes) return std::unexpected(not_zip);
  const std::uint64_t tail_size = std::min<std::uint64_t>(archive_size, kEndRecordBytes + kMaxCommentBytes);
  const std::uint64_t tail_start = archive_size - tail_size;
  std::string tail;
  if (!read_at(tail_start, static_cast<std::size_t>(tail_size), tail)) return std::unexpected(not_zip);

  // The last end record whose comment fits in the file.
  std::optional<std::size_t> end;
  // Searches backwards from the last place where a whole end record fits. The + 1 is undone by the
  // decrement in the condition, so a 22-byte tail is tried once, at 0. The signature may also
  // occur inside a comment, so a match counts only if its own comment length stays within the
  // file.
  for (std::size_t at = tail.size() - kEndRecordBytes + 1; at-- > 0;) {
    if (tail.compare(at, 4, "PK\x05\x06") != 0) continue;
    if (at + kEndRecordBytes + u16(tail, at + 20) <= tail.size()) {
      end = at;
      break;
    }
  }
  if (!end) return std::unexpected(not_zip);
  const std::string_view record(tail.data() + *end, kEndRecordBytes);
  const std::uint16_t disk = u16(record, 4), directory_disk = u16(record, 6);
  const std::uint16_t disk_entries = u16(record, 8), entries = u16(record, 10);
  const std::uint32_t directory_size = u32(record, 12), directory_offset = u32(record, 16);
  // In ZIP64 archives, fields filled with ones say that the real value stands elsewhere, and a
  // 20-byte locator sits right before the end record. Taking such a value literally would point to
  // the wrong place. The test for 20 keeps the subtraction from wrapping.
  if (entries == 0xFFFF || directory_size == 0xFFFF'FFFF || directory_offset == 0xFFFF'FFFF ||
      (*end >= 20 && tail.compare(*end - 20, 4, "PK\x06\x07") == 0)) {
    return std::unexpected(archive_error("ZIP64 archives are not supported"));
  }
  // On a single disk, the count for this disk and the total count are the same number.
  if (disk != 0 || directory_disk != 0 || disk_entries != entries) {
    return std::unexpected(archive_error("archives split over several disks are not supported"));
  }
  const std::uint64_t end_offset = tail_start + *end;
  // One operand is widened first, because two 32-bit values could wrap and pass. The check also
  // bounds the next read: the directory's buffer can never be larger than the archive itself.
  if (std::uint64_t{directory_offset} + directory_size > end_offset) {
    return std::unexpected(archive_error("the central directory lies outside the archive"));
  }

  std::string directory;
  if (!read_at(directory_offset, directory_size, directory)) return std::unexpected(not_zip);
  std::vector<ZipEntry> found;
  found.reserve(entries);
  std::vector<EntrySpan> spans;
  spans.reserve(entries);
  std::size_t at = 0;
  for (std::size_t i = 0; i < entries; ++i) {
    // The offset never passes the directory's size, because each step forward was checked first,
    // so this subtraction cannot wrap. A count higher than the entries present ends here.
    if (directory.size() - at < kCentralHeaderBytes || directory.compare(at, 4, "PK\x01\x02") != 0) {
      return std::unexpected(archive_error("the central directory is damaged"));
    }
    const std::size_t name_bytes = u16(directory, at + 28);
    // Name, extra field and comment follow the fixed header. All three are skipped to reach the
    // next entry, though only the name is kept.
    const std::size_t rest = name_bytes + u16(directory, at + 30) + u16(directory, at + 32);
    if (directory.size() - at - kCentralHeaderBytes < rest) {
      return std::unexpected(archive_error("the central directory is damaged"));
    }
    // Compressed size, uncompressed size and local header offset: any of them filled with ones
    // refers to a ZIP64 extra field, which is not read here.
    if (u32(directory, at + 20) == 0xFFFF'FFFF || u32(directory, at + 24) == 0xFFFF'FFFF ||
        u32(directory, at + 42) == 0xFFFF'FFFF) {
      return std::unexpected(archive_error("ZIP64 entries are not supported"));
    }
    std::string name = directory.substr(at + kCentralHeaderBytes, name_bytes);
    // This comes before libzip sees the archive. Its C strings would end at the NUL, and "a\0b"
    // would pass as "a".
    if (name.find('\0') != std::string::npos) {
      return std::unexpected(ZipError{ZipError::Kind::UnsafeName, "an entry name contains a NUL byte"});
    }
    std::optional<std::uint32_t> unix_mode;
    // The upper byte of the "made by" field names the system. Only for Unix do the upper 16 bits
    // of the external attributes count as a mode; otherwise it stays absent, which differs from a
    // mode of 0.
    if ((u16(directory, at + 4) >> 8) == kMadeOnUnix) unix_mode = u32(directory, at + 38) >> 16;
    found.push_back({std::move(name), u32(directory, at + 24), u32(directory, at + 20), unix_mode});
    spans.push_back({u32(directory, at + 42), u32(directory, at + 20)});
    at += kCentralHeaderBytes + rest;
  }
  if (auto apart = check_data_apart(std::move(spans), directory_offset, read_at); !apart) {
    return std::unexpected(apart.error());
  }
  return found;
}

// libzip must see exactly the entries we read, in the same order and under the same names.
ZipResult<void> agree_with_libzip(zip_t* archive, const std::vector<ZipEntry>& entries) {
  const ZipError disagreement = archive_error("the central directory is damaged");
  if (zip_get_num_entries(archive, 0) != static_cast<zip_int64_t>(entries.size())) return std::unexpected(disagreement);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    // The raw flag asks for the stored bytes without conversion, so they compare equal to the
    // bytes cut out by hand.
    const char* name = zip_get_name(archive, i, ZIP_FL_ENC_RAW);
    if (!name || entries[i].name != name) return std::unexpected(disagreement);
  }
  return {};
}

}  // namespace

// ---- writer ----

ZipWriter::ZipWriter(fs::path destination, fs::path temporary, zip* archive)
    : destination_(std::move(destination)), temporary_(std::move(temporary)), archive_(archive) {}

// The other writer loses its archive pointer, so its destructor neither discards the archive nor
// removes the temporary file. Moving the deque leaves its strings where they are, which libzip's
// sources rely on because they point into them.
ZipWriter::ZipWriter(ZipWriter&& other) noexcept
    : destination_(std::move(other.destination_)),
      temporary_(std::move(other.temporary_)),
      archive_(std::exchange(other.archive_, nullptr)),
      names_(std::move(other.names_)),
      contents_(std::move(other.contents_)) {}

ZipWriter::~ZipWriter() { discard(); }

// Safe to call again: the pointer is cleared on the first call, and later calls return at once.
// The result of the removal is ignored, because the temporary file may not exist yet.
void ZipWriter::discard() {
  if (!archive_) return;
  zip_discard(std::exchange(archive_, nullptr));
  ::unlink(temporary_.c_str());
}

ZipResult<ZipWriter> ZipWriter::begin(const fs::path& destination) {
  const fs::path temporary = temporary_sibling(destination);
  int code = 0;
  // libzip writes nothing before `finish`; ZIP_EXCL keeps it from ever taking over someone else's file.
  zip_t* archive = zip_open(temporary.c_str(), ZIP_CREATE | ZIP_EXCL, &code);
  if (!archive) return std::unexpected(archive_error(libzip_error_text(code)));
  return ZipWriter(destination, temporary, archive);
}

ZipResult<void> ZipWriter::add(std::string_view name, std::string bytes) {
  if (!archive_) return std::unexpected(archive_error("the archive is already finished"));
  if (name.find('\0') != std::string_view::npos) {
    return std::unexpected(archive_error("an entry name cannot contain a NUL byte"));
  }
  // The set compares with std::less<>, so a string_view is looked up without building a string.
  if (names_.contains(name)) return std::unexpected(archive_error("the archive already has an entry named " + std::string(name)));
  // The limit itself is refused, since 0xFFFFFFFF is the ZIP64 marker. The largest entry accepted
  // has 0xFFFFFFFE bytes.
  if (bytes.size() >= kMaxZipEntryBytes) {
    return std::unexpected(archive_error("entries of 4 GiB or more are not supported"));
  }
  // libzip is told not to free the buffer (the last argument, 0) and reads it only in finish. A
  // deque keeps its elements in place as it grows. In a vector they would move, and a short string
  // carries its bytes inside the object itself.
  const std::string& kept = contents_.emplace_back(std::move(bytes));
  zip_source_t* source = zip_source_buffer(archive_, kept.data(), kept.size(), 0);
  if (!source) return std::unexpected(archive_error(zip_strerror(archive_)));
  return add_source(name, source, ZipCompression::Deflate);
}

ZipResult<void> ZipWriter::add_file(std::string_view name, const fs::path& file, ZipCompression compression) {
  if (!archive_) return std::unexpected(archive_error("the archive is already finished"));
  if (name.find('\0') != std::string_view::npos) {
    return std::unexpected(archive_error("an entry name cannot contain a NUL byte"));
  }
  if (names_.contains(name)) return std::unexpected(archive_error("the archive already has an entry named " + std::string(name)));
  std::error_code error;
  const std::uintmax_t size = fs::file_size(file, error);
  if (error) return std::unexpected(ZipError{ZipError::Kind::File, error.message()});
  if (size >= kMaxZipEntryBytes) return std::unexpected(file_failure(EFBIG));
  // Start 0 and length -1 take the file from its beginning to its end.
  zip_source_t* source = zip_source_file(archive_, file.c_str(), 0, -1);
  if (!source) return std::unexpected(archive_error(zip_strerror(archive_)));
  return add_source(name, source, compression);
}

// Shared last step of add and add_file, which have already checked that the archive is open and
// the name is new and free of NUL bytes. It takes over the source, so callers must not free it,
// even on failure.
ZipResult<void> ZipWriter::add_source(std::string_view name, zip_source_t* source, ZipCompression compression) {
  // A string_view need not end in a NUL, but libzip expects a C string.
  const std::string owned_name(name);
  const zip_int64_t index = zip_file_add(archive_, owned_name.c_str(), source, ZIP_FL_ENC_UTF_8);
  if (index < 0) {
    // libzip owns the source only once zip_file_add has succeeded. Freeing it after that point
    // would free it twice.
    zip_source_free(source);
    return std::unexpected(archive_error(zip_strerror(archive_)));
  }
  const auto entry = static_cast<zip_uint64_t>(index);
  const zip_int32_t method = compression == ZipCompression::Store ? ZIP_CM_STORE : ZIP_CM_DEFLATE;
  // Compression flags of 0 leave the level at its default. Without a set time, libzip would record
  // one from the source or the clock, and equal content would give different archives.
  if (zip_set_file_compression(archive_, entry, method, 0) != 0 ||
      zip_file_set_dostime(archive_, entry, kDosMidnight, kDosDate1980, 0) != 0 ||
      zip_file_set_external_attributes(archive_, entry, 0, ZIP_OPSYS_UNIX, kRegularFile0644) != 0) {
    return std::unexpected(archive_error(zip_strerror(archive_)));
  }
  names_.insert(owned_name);
  return {};
}

// Ends the writer in every case: afterwards the archive pointer is null, and further add or finish
// calls are refused.
ZipResult<void> ZipWriter::finish() {
  if (!archive_) return std::unexpected(archive_error("the archive is already finished"));
  // libzip is left out here. Its handle is dropped first, then the fixed end record is written
  // straight to the destination.
  if (names_.empty()) {
    discard();
    if (auto written = write_file_atomically(destination_, kEmptyArchive); !written) {
      return std::unexpected(file_failure(written.error()));
    }
    return {};
  }
  if (zip_close(archive_) != 0) {
    // The text belongs to the archive, so it is copied before discard destroys it. A failed
    // zip_close leaves the handle open, and discard has to release it.
    ZipError error = archive_error(zip_strerror(archive_));
    discard();
    return std::unexpected(std::move(error));
  }
  // A successful zip_close has already freed the archive, so the pointer is cleared without
  // zip_discard. Only now may the buffers go.
  archive_ = nullptr;
  contents_.clear();
  if (auto placed = replace_with_temporary(temporary_, destination_); !placed) {
    return std::unexpected(file_failure(placed.error()));
  }
  return {};
}

// ---- reader ----

ZipReader::ZipReader(std::unique_ptr<const std::string> bytes, zip* archive, std::vector<ZipEntry> entries)
    : bytes_(std::move(bytes)), archive_(archive), entries_(std::move(entries)) {}

// Moving the unique_ptr leaves the string object where it is, so the libzip source that points
// into its bytes stays valid.
ZipReader::ZipReader(ZipReader&& other) noexcept
    : bytes_(std::move(other.bytes_)),
      archive_(std::exchange(other.archive_, nullptr)),
      entries_(std::move(other.entries_)) {}

ZipReader::~ZipReader() {
  // The body runs before the members are destroyed, so the bytes from memory still exist while
  // libzip lets go of them.
  if (archive_) zip_discard(archive_);
}

ZipResult<ZipReader> ZipReader::open(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(file_failure(errno));
  const off_t size = ::lseek(fd, 0, SEEK_END);
  // pread takes its own offset, so the earlier seek to the end does not matter. It may return less
  // than asked, hence the loop. An interrupted call is repeated, and reaching the end of the file
  // early counts as failure.
  const ReadAt read_at = [fd](std::uint64_t offset, std::size_t length, std::string& out) {
    out.assign(length, '\0');
    std::size_t done = 0;
    while (done < length) {
      const ssize_t got = ::pread(fd, out.data() + done, length - done, static_cast<off_t>(offset + done));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return false;
      done += static_cast<std::size_t>(got);
    }
    return true;
  };
  auto entries = size < 0 ? std::unexpected(file_failure(errno))
                          : scan_central_directory(static_cast<std::uint64_t>(size), read_at);
  ::close(fd);
  if (!entries) return std::unexpected(std::move(entries).error());

  int code = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &code);
  if (!archive) return std::unexpected(archive_error(libzip_error_text(code)));
  // The reader owns the archive from here on, so a failed comparison below releases it through the
  // destructor.
  ZipReader reader(nullptr, archive, std::move(*entries));
  if (auto agreed = agree_with_libzip(archive, reader.entries_); !agreed) return std::unexpected(agreed.error());
  return reader;
}

ZipResult<ZipReader> ZipReader::from_bytes(std::string bytes) {
  // The string lives on the heap so that its address survives moves of the reader. Even a short
  // string, which keeps its bytes inside itself, then stays put.
  auto owned = std::make_unique<const std::string>(std::move(bytes));
  const std::string& data = *owned;
  const ReadAt read_at = [&data](std::uint64_t offset, std::size_t length, std::string& out) {
    // Testing the offset first keeps the subtraction from wrapping. Adding offset and length
    // instead could overflow.
    if (offset > data.size() || data.size() - offset < length) return false;
    out.assign(data, static_cast<std::size_t>(offset), length);
    return true;
  };
  auto entries = scan_central_directory(data.size(), read_at);
  if (!entries) return std::unexpected(std::move(entries).error());

  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_buffer_create(data.data(), data.size(), 0, &error);
  zip_t* archive = source ? zip_open_from_source(source, ZIP_RDONLY, &error) : nullptr;
  if (!archive) {
    // Opening takes over the source only when it succeeds. After a failure it still belongs to
    // this function.
    if (source) zip_source_free(source);
    std::string reason = zip_error_strerror(&error);
    zip_error_fini(&error);
    return std::unexpected(archive_error(std::move(reason)));
  }
  zip_error_fini(&error);
  ZipReader reader(std::move(owned), archive, std::move(*entries));
  if (auto agreed = agree_with_libzip(archive, reader.entries_); !agreed) return std::unexpected(agreed.error());
  return reader;
}

// The gate in front of each read: it checks the index, the caller's limit and the ratio before
// anything is unpacked. The size it returns is what the readers later hold the real data to.
ZipResult<std::uint64_t> ZipReader::announced_size(std::size_t index, std::uint64_t max_bytes) const {
  if (index >= entries_.size()) return std::unexpected(archive_error("no such entry"));
  zip_stat_t stat;
  zip_stat_init(&stat);
  if (zip_stat_index(archive_, index, 0, &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE)) {
    return std::unexpected(archive_error(zip_strerror(archive_)));
  }
  if (stat.size > max_bytes) return std::unexpected(archive_error("the entry is too large"));
  const std::uint64_t compressed = entries_[index].compressed_size;
  // 6 MiB claimed from 100 bytes gives 6,291,456 / 1040 = 6,049, which is above 100 and refused.
  // Dividing rather than multiplying avoids overflow.
  if (stat.size > kZipRatioGraceBytes && stat.size / kMaxZipCompressionRatio > compressed) {
    return std::unexpected(archive_error("the entry claims to be compressed beyond any real file"));
  }
  return stat.size;
}

// Collects the pieces of read_pieces into one string. After an error the part already collected is
// dropped.
ZipResult<std::string> ZipReader::read(std::size_t index, std::uint64_t max_bytes) const {
  std::string content;
  // Reserved, not written: room an entry only claims costs address space, never memory.
  if (index < entries_.size()) content.reserve(static_cast<std::size_t>(std::min(entries_[index].size, max_bytes)));
  auto whole = read_pieces(index, max_bytes, [&](std::string_view piece) {
    content += piece;
    return PieceAnswer::Continue;
  });
  if (!whole) return std::unexpected(std::move(whole).error());
  return content;
}

ZipResult<void> ZipReader::read_pieces(std::size_t index, std::uint64_t max_bytes,
                                       const std::function<PieceAnswer(std::string_view)>& take) const {
  const auto size = announced_size(index, max_bytes);
  if (!size) return std::unexpected(size.error());
  zip_file_t* file = zip_fopen_index(archive_, index, 0);
  if (!file) return std::unexpected(archive_error(zip_strerror(archive_)));
  std::string piece(64 * 1024, '\0');
  std::uint64_t done = 0;
  zip_int64_t got = 0;
  while ((got = zip_fread(file, piece.data(), piece.size())) > 0) {
    done += static_cast<std::uint64_t>(got);
    // More than announced is noticed at the first byte past it, before it is handed on.
    if (done > *size) break;
    // A stop skips the size comparison below, since the rest of the entry was never read.
    if (take(std::string_view(piece.data(), static_cast<std::size_t>(got))) == PieceAnswer::Stop) {
      zip_fclose(file);
      return {};
    }
  }
  // The text is copied before zip_fclose frees it. After too much data, got is still positive, so
  // the reason stays empty and the size comparison reports the error. That comparison also catches
  // an entry that ends early.
  std::string reason = got < 0 ? zip_file_strerror(file) : std::string();
  zip_fclose(file);
  if (!reason.empty()) return std::unexpected(archive_error(std::move(reason)));
  if (done != *size) return std::unexpected(archive_error("the entry's size does not match its data"));
  return {};
}

}  // namespace velmora

namespace velmora {

// Makes the same checks as read_pieces but writes to a file. The entry is opened before the
// target, so an entry that cannot be opened leaves an existing target as it was.
ZipResult<std::uint64_t> ZipReader::extract_to_file(std::size_t index, const fs::path& target,
                                                    std::uint64_t max_bytes) const {
  const auto size = announced_size(index, max_bytes);
  if (!size) return std::unexpected(size.error());
  zip_file_t* file = zip_fopen_index(archive_, index, 0);
  if (!file) return std::unexpected(archive_error(zip_strerror(archive_)));
  const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) {
    // Closing the entry may change errno, so it is saved first.
    const int saved = errno;
    zip_fclose(file);
    return std::unexpected(file_failure(saved));
  }
  std::optional<ZipError> failure;
  std::uint64_t done = 0;
  std::vector<char> buffer(kStreamBufferBytes);
  for (;;) {
    const zip_int64_t got = zip_fread(file, buffer.data(), buffer.size());
    if (got < 0) {
      failure = ZipError{ZipError::Kind::File, zip_file_strerror(file)};
      break;
    }
    if (got == 0) break;
    done += static_cast<std::uint64_t>(got);
    // Tested before writing, so surplus bytes never reach the disk.
    if (done > *size) {
      failure = ZipError{ZipError::Kind::File, "the entry's size does not match its data"};
      break;
    }
    // write may take only part of the buffer, so the loop goes on from where it stopped. Its break
    // leaves only this inner loop, and the failure test after it ends the outer one.
    for (std::size_t written = 0; written < static_cast<std::size_t>(got);) {
      const ssize_t put = ::write(fd, buffer.data() + written, static_cast<std::size_t>(got) - written);
      if (put < 0 && errno == EINTR) continue;
      if (put < 0) {
        failure = file_failure(errno);
        break;
      }
      written += static_cast<std::size_t>(put);
    }
    if (failure) break;
  }
  zip_fclose(file);
  if (!failure && done != *size) failure = ZipError{ZipError::Kind::File, "the entry's size does not match its data"};
  // Some file systems report a failed write only on close. An earlier failure keeps its place, as
  // it is nearer to the cause.
  if (::close(fd) != 0 && !failure) failure = file_failure(errno);
  if (failure) {
    ::unlink(target.c_str());
    return std::unexpected(std::move(*failure));
  }
  return done;
}

}  // namespace velmora
