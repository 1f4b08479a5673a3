#pragma once

// User sentences with "{}" placeholders filled in order (the compiler's library has no std::format yet).

#include <initializer_list>
#include <string>
#include <string_view>

namespace velmora {

inline std::string fill_text(std::string_view pattern, std::initializer_list<std::string_view> values) {
  std::string out;
  auto value = values.begin();
  for (std::size_t at = 0; at < pattern.size();) {
    if (value != values.end() && pattern.compare(at, 2, "{}") == 0) {
      out += *value++;
      at += 2;
    } else {
      out += pattern[at++];
    }
  }
  return out;
}

}  // namespace velmora
