#pragma once

// The reading side of the legacy works library: from the one path the user chose, find where an older
// installation kept its records (its database, a JSON export, or only loose videos), read them as raw JSON
// values, index the media files lying under the chosen folder, and find the files a record names.
//
// The legacy folder is someone else's data: nothing here writes to it, and a record's media path is only ever
// answered with a media file, so a crafted library cannot name a key file or a document to be copied in.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/error.h"
#include "core/json.h"

namespace velmora::library_import {

// Lower-cased file name → the first media file of that name met by the walk.
using MediaIndex = std::unordered_map<std::string, std::filesystem::path>;

struct Reading {
  std::vector<Json> records;                          // in the source's order
  std::optional<std::filesystem::path> database;      // only when the records came from a database
};

// A record's text that names a remote file, which is never looked for on this computer.
bool is_web_address(std::string_view text);

// A path as text, invalid UTF-8 replaced by U+FFFD, as every reply and stored record carries it.
std::string path_text(const std::filesystem::path& path);

// The lower-cased extension of the path's last component; empty when there is none ("a", ".mp4", "a.") or it
// is not valid UTF-8.
std::string extension(const std::filesystem::path& path);

// Whether the extension is one of the twelve media extensions, and one of the four video ones.
bool is_media_extension(std::string_view lowered_extension);
bool is_video_extension(std::string_view lowered_extension);

// The folder the media of a chosen path lie in: the folder holding it when it is a regular file, else itself.
std::filesystem::path media_folder_of(const std::filesystem::path& chosen);

// A legacy database in the folder or at most three levels below it, depth first in listing order. Links to
// folders are not followed (a file link is taken for what it names).
std::optional<std::filesystem::path> find_database(const std::filesystem::path& folder);

// Adds the media files of the folder and of at most six levels below it; the first file of a name stays. Links
// to folders are not followed.
void collect_media(const std::filesystem::path& folder, MediaIndex& index);

// The existing media file a record's text names, or none: web addresses, other kinds of files, and relative
// texts outside the media folder are never answered.
std::optional<std::filesystem::path> resolve_media(const std::optional<std::string>& text,
                                                   const std::filesystem::path& media_folder, const MediaIndex& index);

// The records behind the chosen path: its database, else its JSON export (at most 256 MiB, read no further
// than the size the file announces), else its loose videos.
Result<Reading> read_records(const std::filesystem::path& chosen);

// The record made for a video file found on its own, given its modification time as RFC 3339 text.
Json loose_video_record(const std::filesystem::path& video, const std::string& modified);

}  // namespace velmora::library_import
