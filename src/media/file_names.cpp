/*
 * Cleans user text into a single name and takes names and paths apart as plain text, without
 * touching the file system. Path questions build on one another: the steps give the last
 * component, that gives the extension, and the extension selects the content type. The functions
 * that split text return views into the caller's text, which must outlive them.
 */
#include "media/file_names.h"

#include <array>
#include <utility>

#include "core/text.h"

namespace velmora {
namespace {

constexpr std::size_t kFileNameCodePoints = 60;

// Covers U+0000 to U+001F, and U+007F to U+009F, besides the listed punctuation.
bool refused_in_file_name(char32_t c) {
  if (c <= 0x1F || (c >= 0x7F && c <= 0x9F)) return true;
  switch (c) {
    case U'"': case U'*': case U'/': case U':': case U'<': case U'>': case U'?': case U'\\': case U'|':
      return true;
    default:
      return false;
  }
}

// Keys are in lower case because the lookup lowers the extension before comparing.
constexpr std::array<std::pair<std::string_view, std::string_view>, 11> kContentTypes{{
    {"jpg", "image/jpeg"},
    {"jpeg", "image/jpeg"},
    {"png", "image/png"},
    {"webp", "image/webp"},
    {"mp4", "video/mp4"},
    {"m4v", "video/mp4"},
    {"mov", "video/quicktime"},
    {"mp3", "audio/mpeg"},
    {"wav", "audio/wav"},
    {"m4a", "audio/mp4"},
    {"aac", "audio/aac"},
}};

}  // namespace

std::string sanitize_filename(std::string_view text) {
  std::string replaced;
  replaced.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const Utf8Step step = decode_utf8_step(text, at);
    // Each refused character becomes its own "_", so runs are not merged. Malformed bytes take the
    // other branch, which advances by the count it returns.
    if (step.well_formed && refused_in_file_name(step.code_point)) {
      replaced.push_back('_');
      at += step.length;
    } else {
      at += append_lossy_utf8_step(replaced, text, at);
    }
  }
  // Trimming follows replacement, so a leading tab has already become "_" and stays. The loop
  // below takes dots and spaces together, since removing one can expose the other: "report. . .."
  // ends as "report".
  std::string_view name = trim(replaced);
  while (!name.empty() && (name.back() == '.' || name.back() == ' ')) name.remove_suffix(1);
  if (name.empty()) return std::string(kUnnamedWork);
  // The cut comes last, so a space at position 60 can end the result.
  return take_code_points(name, kFileNameCodePoints);
}

std::vector<std::string_view> path_steps(std::string_view path) {
  std::vector<std::string_view> steps;
  // The empty step before this leading slash is skipped in the loop, so the root is recorded here.
  if (path.starts_with('/')) steps.push_back("/");
  while (!path.empty()) {
    const auto slash = path.find('/');
    const std::string_view step = path.substr(0, slash);
    path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
    if (!step.empty() && step != ".") steps.push_back(step);
  }
  return steps;
}

std::optional<std::string_view> path_file_name(std::string_view path) {
  const auto steps = path_steps(path);
  if (steps.empty() || steps.back() == "/" || steps.back() == "..") return std::nullopt;
  return steps.back();
}

std::string_view file_name_stem(std::string_view name) {
  const auto dot = name.rfind('.');
  // A dot at position 0 starts the stem rather than an extension.
  if (dot == std::string_view::npos || dot == 0) return name;
  return name.substr(0, dot);
}

std::optional<std::string_view> file_name_extension(std::string_view name) {
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  // For "clip." this is an empty view, which is different from absent.
  return name.substr(dot + 1);
}

std::optional<std::string_view> path_extension(std::string_view path) {
  const auto name = path_file_name(path);
  if (!name) return std::nullopt;
  return file_name_extension(*name);
}

std::string_view media_content_type(std::string_view path) {
  const auto extension = path_extension(path);
  if (!extension || !is_valid_utf8(*extension)) return "application/octet-stream";
  const std::string lowered = to_ascii_lowercase(*extension);
  for (const auto& [known, type] : kContentTypes) {
    if (lowered == known) return type;
  }
  return "application/octet-stream";
}

}  // namespace velmora
