#pragma once

// ZIP archives written byte by byte, so a test can build what no well-behaved writer would: names with a NUL or
// a climbing path, link entries, wrong checksums, sizes that announce far more than the archive holds.

#include <zlib.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velmora::testing {

struct HandMadeEntry {
  HandMadeEntry(std::string name, std::string data, std::optional<std::uint32_t> unix_mode = {},
                bool wrong_checksum = false, std::optional<std::uint32_t> announced_size = {})
      : name(std::move(name)),
        data(std::move(data)),
        unix_mode(unix_mode),
        wrong_checksum(wrong_checksum),
        announced_size(announced_size) {}

  std::string name;
  std::string data;
  std::optional<std::uint32_t> unix_mode;  // file type and permission bits, recorded as made on Unix
  bool wrong_checksum = false;
  std::optional<std::uint32_t> announced_size;  // the uncompressed size claimed, when not the data's
};

inline void put16(std::string& out, unsigned v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>((v >> 8) & 0xFF));
}

inline void put32(std::string& out, unsigned long v) {
  put16(out, static_cast<unsigned>(v & 0xFFFF));
  put16(out, static_cast<unsigned>((v >> 16) & 0xFFFF));
}

// Stored (uncompressed) entries, or "deflated" ones when a size is announced, so the claim is never checked
// against the data before it is read.
inline std::string hand_made_zip(const std::vector<HandMadeEntry>& entries) {
  std::string zip;
  std::string directory;
  for (const HandMadeEntry& entry : entries) {
    auto crc = crc32(0, reinterpret_cast<const Bytef*>(entry.data.data()), static_cast<uInt>(entry.data.size()));
    if (entry.wrong_checksum) crc ^= 0xFFFFu;
    const unsigned method = entry.announced_size ? 8 : 0;
    const unsigned long size = entry.announced_size.value_or(static_cast<std::uint32_t>(entry.data.size()));
    const std::size_t offset = zip.size();
    put32(zip, 0x04034b50); put16(zip, 20); put16(zip, 0); put16(zip, method); put16(zip, 0); put16(zip, 0x21);
    put32(zip, crc); put32(zip, entry.data.size()); put32(zip, size); put16(zip, entry.name.size()); put16(zip, 0);
    zip += entry.name;
    zip += entry.data;
    put32(directory, 0x02014b50); put16(directory, entry.unix_mode ? (3u << 8 | 20) : 20); put16(directory, 20);
    put16(directory, 0); put16(directory, method); put16(directory, 0); put16(directory, 0x21); put32(directory, crc);
    put32(directory, entry.data.size()); put32(directory, size); put16(directory, entry.name.size());
    put16(directory, 0); put16(directory, 0); put16(directory, 0); put16(directory, 0);
    put32(directory, entry.unix_mode ? static_cast<unsigned long>(*entry.unix_mode) << 16 : 0); put32(directory, offset);
    directory += entry.name;
  }
  const std::size_t directory_offset = zip.size();
  zip += directory;
  put32(zip, 0x06054b50); put16(zip, 0); put16(zip, 0); put16(zip, entries.size()); put16(zip, entries.size());
  put32(zip, directory.size()); put32(zip, directory_offset); put16(zip, 0);
  return zip;
}

// Raw Deflate (no zlib header), as ZIP entries carry it.
inline std::string raw_deflate(std::string_view plain) {
  z_stream stream{};
  deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&stream, static_cast<uLong>(plain.size())), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(plain.data()));
  stream.avail_in = static_cast<uInt>(plain.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

// One really deflated local entry named by a central directory entry per name, all pointing at it: a few
// kilobytes that a reader trusting the directory unpacks once per name.
inline std::string overlapping_entries_zip(const std::vector<std::string>& names, std::string_view plain) {
  const std::string packed = raw_deflate(plain);
  const auto crc = crc32(0, reinterpret_cast<const Bytef*>(plain.data()), static_cast<uInt>(plain.size()));
  std::string zip;
  put32(zip, 0x04034b50); put16(zip, 20); put16(zip, 0); put16(zip, 8); put16(zip, 0); put16(zip, 0x21);
  put32(zip, crc); put32(zip, packed.size()); put32(zip, plain.size()); put16(zip, names.front().size()); put16(zip, 0);
  zip += names.front();
  zip += packed;
  std::string directory;
  for (const std::string& name : names) {
    put32(directory, 0x02014b50); put16(directory, 20); put16(directory, 20); put16(directory, 0); put16(directory, 8);
    put16(directory, 0); put16(directory, 0x21); put32(directory, crc); put32(directory, packed.size());
    put32(directory, plain.size()); put16(directory, name.size()); put16(directory, 0); put16(directory, 0);
    put16(directory, 0); put16(directory, 0); put32(directory, 0); put32(directory, 0);
    directory += name;
  }
  const std::size_t directory_offset = zip.size();
  zip += directory;
  put32(zip, 0x06054b50); put16(zip, 0); put16(zip, 0); put16(zip, names.size()); put16(zip, names.size());
  put32(zip, directory.size()); put32(zip, directory_offset); put16(zip, 0);
  return zip;
}

inline std::string hand_made_zip(std::string_view name, std::string_view data) {
  return hand_made_zip({HandMadeEntry{std::string(name), std::string(data)}});
}

}  // namespace velmora::testing
