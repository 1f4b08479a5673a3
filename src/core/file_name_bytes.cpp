/*
 * Cuts a text to a byte limit by stepping over whole decoded characters until the next would not
 * fit.
 */
#include "core/file_name_bytes.h"

#include "core/text.h"

namespace velmora {

std::string_view take_bytes_of_whole_characters(std::string_view text, std::size_t max_bytes) {
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t step = decode_utf8_step(text, at).length;
    if (at + step > max_bytes) break;
    at += step;
  }
  return text.substr(0, at);
}

}  // namespace velmora
