#pragma once

// A media reference to a local file, with only the fields a test cares about set.

#include <cstdint>
#include <string>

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

}  // namespace velmora::testing
