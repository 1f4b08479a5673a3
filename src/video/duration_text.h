#pragma once

// Durations typed as text: an optional leading "+" and decimal digits, read as an unsigned number of the given
// width. Each video protocol applies its own range to the number.

#include <algorithm>
#include <charconv>
#include <optional>
#include <string_view>

namespace velmora {

template <class Unsigned>
std::optional<Unsigned> parse_plus_digits(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  Unsigned value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace velmora
