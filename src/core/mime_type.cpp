/*
 * Judges a content type by its essence alone: the text before the first semicolon, trimmed, must
 * be two non-empty runs of token characters around a slash.
 */
#include "core/mime_type.h"

#include <algorithm>

#include "core/text.h"

namespace velmora {
namespace {

bool is_token_char(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

bool is_token(std::string_view text) { return !text.empty() && std::all_of(text.begin(), text.end(), is_token_char); }

}  // namespace

std::optional<std::string> mime_type_problem(std::string_view text) {
  const std::string_view essence = trim(text.substr(0, text.find(';')));
  const auto slash = essence.find('/');
  if (slash == std::string_view::npos) return "the MIME type \"" + std::string(text) + "\" has no subtype";
  // Only the first slash splits, so "a/b/c" fails on the slash left in "b/c"; an empty side, as in
  // "image/", gets this same message.
  if (!is_token(essence.substr(0, slash)) || !is_token(essence.substr(slash + 1))) {
    return "the MIME type \"" + std::string(text) + "\" contains an invalid character";
  }
  return std::nullopt;
}

}  // namespace velmora
