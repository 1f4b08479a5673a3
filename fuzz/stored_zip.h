/*
 * Builds the archive in one pass: each part appends its header and data to one string and its
 * directory record to another, and the two are joined in front of the end record. The
 * little-endian helpers write the numeric fields, so the bytes don't depend on the host. Sizes and
 * offsets take 32 bits and the part count 16, with no ZIP64 records.
 */
#pragma once

// ZIP packages built in memory with stored (uncompressed) entries, so that the fuzzer's mutations reach the
// parts themselves rather than dying in a Deflate stream.

#include <zlib.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace velmora::fuzzing {

inline std::string le16(std::uint32_t v) { return {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)}; }
// Low half first: le32(0x01020304) gives the bytes 04 03 02 01.
inline std::string le32(std::uint32_t v) { return le16(v & 0xFFFF) + le16(v >> 16); }

inline std::string stored_zip(const std::vector<std::pair<std::string, std::string>>& parts) {
  std::string archive, directory;
  for (const auto& [name, data] : parts) {
    const auto crc = static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
    const auto size = static_cast<std::uint32_t>(data.size());
    // Taken before the local header is appended, so it points at that header; the first part gets
    // 0.
    const auto offset = static_cast<std::uint32_t>(archive.size());
    // The size appears twice because stored data has equal compressed and uncompressed sizes. The
    // DOS date 0x21 is 1 January 1980, which keeps the output the same on every run.
    archive += "PK\x03\x04" + le16(20) + le16(0) + le16(0) + le16(0) + le16(0x21) + le32(crc) + le32(size) +
               le32(size) + le16(static_cast<std::uint32_t>(name.size())) + le16(0) + name + data;
    directory += "PK\x01\x02" + le16(20) + le16(20) + le16(0) + le16(0) + le16(0) + le16(0x21) + le32(crc) +
                 le32(size) + le32(size) + le16(static_cast<std::uint32_t>(name.size())) + le16(0) + le16(0) +
                 le16(0) + le16(0) + le32(0) + le32(offset) + name;
  }
  const auto count = static_cast<std::uint32_t>(parts.size());
  // The directory follows the parts directly, so its offset is the archive's size.
  return archive + directory + "PK\x05\x06" + le16(0) + le16(0) + le16(count) + le16(count) +
         le32(static_cast<std::uint32_t>(directory.size())) + le32(static_cast<std::uint32_t>(archive.size())) +
         le16(0);
}

}  // namespace velmora::fuzzing
