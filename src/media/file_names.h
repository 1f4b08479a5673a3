#pragma once

// How the program names files: the one rule that turns user text into a single file or folder name, the parts
// of a name read as a path (last component, stem, extension) and the content type a name implies. Every room
// that names or inspects a file uses these, so a name is read the same way everywhere.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// The name given when nothing usable is left of the user's text.
inline constexpr std::string_view kUnnamedWork = "未命名作品";

// Turns user text into one file or folder name: control characters and " * / : < > ? \ | become "_", white
// space is trimmed from both ends, trailing dots and spaces are removed, an empty result becomes
// "未命名作品", and the result is cut to its first 60 code points. Never empty, "." or "..", never holds "/",
// so joining it to a folder always names a direct child of that folder.
std::string sanitize_filename(std::string_view text);

// The steps of a path given as text, as the system walks it: "/" first for an absolute path, then each name;
// empty and "." steps name nothing, so "a//b/./c/" and "a/b/c" have the same steps.
std::vector<std::string_view> path_steps(std::string_view path);

// The last component of a path given as text: slashes and "." steps are skipped, so "a.b/" gives "a.b" and
// "a/." gives "a". Absent when there is none: empty text, "/", ".", or a path whose last step is "..".
std::optional<std::string_view> path_file_name(std::string_view path);

// The parts of a file name (a last component, as above) around its last dot. A name without a dot, or whose
// only dot is its first character (".png"), is all stem and has no extension; "clip." has the stem "clip" and
// an empty extension, which no table of extensions contains.
std::string_view file_name_stem(std::string_view name);
std::optional<std::string_view> file_name_extension(std::string_view name);

// The extension of a path's last component, absent when the path has no last component or the name has none.
std::optional<std::string_view> path_extension(std::string_view path);

// The MIME type declared for a file, from its path's extension with ASCII letters lower-cased;
// "application/octet-stream" for any other, none, or text that is not valid UTF-8.
std::string_view media_content_type(std::string_view path);

}  // namespace velmora
