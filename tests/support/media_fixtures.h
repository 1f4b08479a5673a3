#pragma once

// A media reference to a local file, with only the fields a test cares about set, and the smallest file laid out
// as an MP4 video.

#include <cstdint>
#include <string>
#include <string_view>

#include "records/media_reference.h"

namespace velmora::testing {

inline MediaReference media_reference(std::string name, std::string path, std::string kind, std::uint64_t size = 0) {
  MediaReference reference;
  reference.id = "ref-1";
  reference.name = std::move(name);
  reference.path = std::move(path);
  reference.kind = std::move(kind);
  reference.size = size;
  return reference;
}

// An MP4 file as a player sees its outline: `ftyp`, an empty `moov` and `payload` as the media data.
inline std::string mp4_bytes(std::string_view payload) {
  const auto box = [](std::string_view type, std::string_view body) {
    const std::uint32_t size = static_cast<std::uint32_t>(8 + body.size());
    std::string bytes{static_cast<char>(size >> 24), static_cast<char>(size >> 16), static_cast<char>(size >> 8),
                      static_cast<char>(size)};
    return bytes.append(type).append(body);
  };
  return box("ftyp", std::string_view("isom\0\0\x02\0isom", 12)) + box("moov", "") + box("mdat", payload);
}

}  // namespace velmora::testing
