/*
 * Follows a pointer one token at a time, descending from the root without copying any value. A
 * missing member, a bad index or a scalar met too early gives nullptr.
 */
#include "core/json_pointer.h"

#include <charconv>
#include <string>

namespace velmora {
namespace {

std::string unescaped_token(std::string_view token) {
  std::string name;
  name.reserve(token.size());
  for (std::size_t at = 0; at < token.size(); ++at) {
    // One pass decodes each escape once: `~01` becomes `~1`, not `/`. A tilde before anything else
    // is kept as it is.
    if (token[at] == '~' && at + 1 < token.size() && (token[at + 1] == '0' || token[at + 1] == '1')) {
      name += token[at + 1] == '0' ? '~' : '/';
      ++at;
    } else {
      name += token[at];
    }
  }
  return name;
}

bool parse_index(std::string_view token, std::size_t& index) {
  // A leading zero would name the same element two ways; the pointer syntax forbids it.
  if (token.empty() || (token.size() > 1 && token.front() == '0')) return false;
  const auto [rest, error] = std::from_chars(token.data(), token.data() + token.size(), index);
  // Trailing characters, as in `1x`, and numbers too large for the type are refused.
  return error == std::errc() && rest == token.data() + token.size();
}

}  // namespace

const Json* json_pointer_value(const Json& root, std::string_view pointer) {
  const Json* at = &root;
  while (!pointer.empty()) {
    if (pointer.front() != '/') return nullptr;
    pointer.remove_prefix(1);
    const auto end = pointer.find('/');
    const std::string_view token = pointer.substr(0, end);
    // The rest keeps its leading slash for the next round: `/a/0` gives token `a` and rest `/0`.
    pointer = end == std::string_view::npos ? std::string_view() : pointer.substr(end);
    if (at->is_object()) {
      const auto member = at->find(unescaped_token(token));
      if (member == at->end()) return nullptr;
      at = &*member;
    } else if (at->is_array()) {
      std::size_t index = 0;
      if (!parse_index(token, index) || index >= at->size()) return nullptr;
      at = &(*at)[index];
    } else {
      return nullptr;
    }
  }
  return at;
}

}  // namespace velmora
